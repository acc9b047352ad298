#pragma once

#include "platform/Async.h"

#include <QCoroTask>
#include <QImage>
#include <QSet>
#include <QString>
#include <QUrl>

#include <optional>

// Sender logos: the icon of an organisation's site, fetched once from a favicon service
// and kept in memory for the run and on disk (logos/<domain>.png in the data folder) for
// later runs. Everything here runs on the main thread; failures are silent, the avatar
// keeps its initials.
namespace Logos {

// The organisation's domain of an address: the last two labels, or three when the last
// is a two-letter country code under co, com, org, net, ac or gov. Lower case. None when
// the part after "@" has no dot. Pure.
std::optional<QString> domain(const QString &address);

// The domains of personal mail services, which never get a logo.
const QSet<QString> &personal();

// The form of a domain used for its file and its request: the IDNA (ASCII) form, only
// letters, digits and hyphens in non-empty labels joined by dots. None for anything
// else, so no domain can name a path outside the logos folder.
std::optional<QString> plain(const QString &domain);

// The folder of the disk cache (made on first use; a failure is ignored).
QString folder();

// The favicon service: its root comes from the "faviconEndpoint" setting (tests point
// it at loopback), else the public service.
QUrl endpoint();
QUrl request(const QString &domain);

// The logo of an address: none while sender logos are off, for personal and .edu
// domains, and when the domain has none.
QCoro::Task<std::optional<QImage>> image(QString address, Async::CancelToken token = {});
// The logo of a domain: memory, then disk, then the service. Only a real answer without
// a usable image is remembered as "no logo" for the run; a cancelled request or one
// that never got an answer is asked again next time.
QCoro::Task<std::optional<QImage>> imageOfDomain(QString domain, Async::CancelToken token = {});

// The image loaded this run for a (plain) domain; any thread.
std::optional<QImage> loaded(const QString &domain);
// Whether the domain is remembered as having no logo this run.
bool missing(const QString &domain);
// Forgets memory and misses (tests; a new run).
void forget();

} // namespace Logos
