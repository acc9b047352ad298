#pragma once

#include "platform/Async.h"

#include <QByteArray>
#include <QNetworkRequest>

class QNetworkAccessManager;

// One HTTP exchange on the event loop. Only an answer with a status comes back; a
// request that got none throws ConnectionError with its cause.
namespace Http {

struct Answer {
    int status = 0;
    QByteArray reason; // the status line's phrase
    QByteArray body;
    QByteArray retryAfter; // the Retry-After header, when sent
};

// At most this long without progress before a request counts as timed out.
constexpr std::chrono::milliseconds stallLimit{60'000};

QCoro::Task<Answer> send(QNetworkAccessManager &network, QNetworkRequest request, QByteArray method,
                         QByteArray body = {}, Async::CancelToken token = {});

// A form-encoded POST (the OAuth token endpoint).
QCoro::Task<Answer> postForm(QNetworkAccessManager &network, QUrl url, QList<std::pair<QString, QString>> fields);

// Each value percent-encoded on its own, so "+", "&" and "=" inside it stay data.
QByteArray encodeQuery(const QList<std::pair<QString, QString>> &items);

} // namespace Http
