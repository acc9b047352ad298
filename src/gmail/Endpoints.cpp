/*
 * Decides where requests go: a set installed with use() wins as a whole, and otherwise each of the
 * four URLs may be replaced from the settings. current() works this out on every call and returns
 * a copy, so a copy already handed out doesn't follow later changes.
 */
#include "gmail/Endpoints.h"

#include "platform/Defaults.h"

#include <QHostAddress>

#include <optional>

namespace {

std::optional<Endpoints> installed;

} // namespace

Endpoints Endpoints::current()
{
    if (installed)
        return *installed;
    Endpoints endpoints;
    fromSettings(endpoints.api, "gmailEndpoint");
    fromSettings(endpoints.upload, "gmailUploadEndpoint");
    fromSettings(endpoints.authorize, "googleAuthorizeEndpoint");
    fromSettings(endpoints.token, "googleTokenEndpoint");
    return endpoints;
}
void Endpoints::fromSettings(QUrl &url, const char *key)
{
    const std::optional<QString> stored = Defaults::standard().string(QString::fromLatin1(key));
    const QUrl candidate(stored.value_or(QString()), QUrl::StrictMode);
    // Tokens and the client secret travel in clear over http: only to this machine (tests).
    const QString host = candidate.host();
    // The name is compared separately because QHostAddress parses only numeric addresses. Plain
    // http to localhost is taken, while http to a remote host leaves `url` as it was.
    const bool loopback = host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback();
    if (candidate.isValid() && !host.isEmpty()
        && (candidate.scheme() == QLatin1String("https") || (candidate.scheme() == QLatin1String("http") && loopback)))
        url = candidate;
}

void Endpoints::use(const Endpoints &endpoints) { installed = endpoints; }
void Endpoints::reset() { installed.reset(); }
