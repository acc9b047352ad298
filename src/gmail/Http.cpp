/*
 * Runs one HTTP exchange as a coroutine: send() starts the request, suspends until the reply
 * finishes, and turns it into an Answer or a ConnectionError. Cancelling aborts the reply, which
 * wakes the coroutine by the same finished signal. postForm() only prepares a body with
 * encodeQuery() and goes through send().
 */
#include "gmail/Http.h"

#include "gmail/MailError.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

#include <memory>

namespace Http {

namespace {

// Consulted only when a reply has no status, so an HTTP failure such as 404 is never classified
// here.
ConnectionError::Cause causeOf(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return ConnectionError::Cause::HostNotFound;
    case QNetworkReply::ConnectionRefusedError:
        return ConnectionError::Cause::Refused;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // the transfer timeout ends a request this way
        return ConnectionError::Cause::Timeout;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::UnknownNetworkError:
        return ConnectionError::Cause::Dropped;
    default:
        return ConnectionError::Cause::Other; // TLS and protocol faults are not "offline"
    }
}

} // namespace

// `network` is held by reference across the suspension, so it must outlive the task; the other
// parameters are the coroutine's own copies.
QCoro::Task<Answer> send(QNetworkAccessManager &network, QNetworkRequest request, QByteArray method, QByteArray body,
                         Async::CancelToken token)
{
    token.check();
    request.setTransferTimeout(int(stallLimit.count()));
    // A 302 comes back as an Answer with status 302 instead of the request being repeated at
    // another address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        network.sendCustomRequest(request, method, body), [](QNetworkReply *r) { r->deleteLater(); });
    Async::Wake wake;
    // Queued: the caller resumes after the reply's own signal has returned, so it may
    // drop the reply and its network manager at once.
    QObject::connect(reply.get(), &QNetworkReply::finished, reply.get(), [&wake] { wake.fire(false); }, Qt::QueuedConnection);
    QNetworkReply *raw = reply.get();
    const int cancelId = token.onCancel([raw] { raw->abort(); });
    // A reply already finished before the connect above would never signal again, and waiting for
    // it would hang.
    if (!reply->isFinished())
        co_await Async::WakeAwaiter{&wake};
    // The callback holds a bare pointer to the reply, so it must go before the reply does.
    token.removeCallback(cancelId);
    // Comes before the error is read: an aborted reply reports OperationCanceledError, which
    // causeOf() would call a timeout.
    token.check();

    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A missing status attribute converts to 0. A 500 sets error() too, but has a status and is
    // returned.
    if (answer.status == 0)
        throw ConnectionError(causeOf(reply->error()), reply->errorString());
    answer.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
    answer.body = reply->readAll();
    answer.retryAfter = reply->rawHeader("Retry-After");
    co_return answer;
}

QCoro::Task<Answer> postForm(QNetworkAccessManager &network, QUrl url, QList<std::pair<QString, QString>> fields)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    auto sending = send(network, request, "POST", encodeQuery(fields));
    co_return co_await std::move(sending);
}

QByteArray encodeQuery(const QList<std::pair<QString, QString>> &items)
{
    QByteArray out;
    for (const auto &[key, value] : items) {
        // Even an empty key and value add "=", so this is true only for the first pair: a → "1+1",
        // b → "x y" gives a=1%2B1&b=x%20y.
        if (!out.isEmpty())
            out += '&';
        out += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    return out;
}

} // namespace Http
