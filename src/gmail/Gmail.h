#pragma once

#include "gmail/GMessage.h"
#include "gmail/GRecords.h"
#include "gmail/MailError.h"
#include "gmail/Pacer.h"
#include "platform/Async.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QNetworkAccessManager;

// The client of Gmail's REST API for one address. It paces its requests (one start every
// 40 ms, several may be in flight), renews its access token from the refresh token in the
// key chain, and retries Google's rate and quota refusals a few times. Every operation
// throws MailError (http for a refused request), ConnectionError when no answer came,
// or a Failure of ours for an answer it can't read or an id of the wrong form.
class Gmail : public QObject {
    Q_OBJECT

public:
    using Query = QList<std::pair<QString, QString>>;

    // A client with no token yet: it signs in with the stored refresh token first.
    explicit Gmail(QString address, QObject *parent = nullptr);
    // A client that already holds an access token (right after sign-in).
    Gmail(QString address, QString token, QDateTime expiry, QObject *parent = nullptr);
    ~Gmail() override;

    QString address() const { return m_address; }

    // Whether a refusal is Google saying "slow down": 429, or 403 whose reason speaks
    // of a quota or a rate.
    static bool tooFast(int status, const QString &reason);

    // The generic request under "gmail/v1/users/me/": the answer as T (a G… record, or
    // the JSON object itself). With `upload`, the raw message goes to the upload root as
    // a multipart body after `json` as its metadata.
    template <typename T = QJsonObject>
    QCoro::Task<T> call(QString path, Query query = {}, QByteArray method = "GET", std::optional<QJsonObject> json = {},
                        std::optional<QByteArray> upload = {});

    struct Page {
        QStringList ids;
        std::optional<QString> next;
    };
    struct Changes {
        QSet<QString> ids;
        QString history;
    };

    // One page of matches, newest first, at most `max` ids.
    QCoro::Task<QStringList> list(std::optional<QString> q, std::optional<QString> label, int max);
    QCoro::Task<Page> page(std::optional<QString> label, std::optional<QString> token, int size);
    // The newest n message ids.
    QCoro::Task<QStringList> recent(int n);
    // Labels and the headers the list needs (or those named); none when the message is gone (404).
    QCoro::Task<std::optional<GMessage>> metadata(QString id, QStringList headers = metadataHeaders);
    QCoro::Task<GMessage> full(QString id);
    // The message's RFC 822 bytes.
    QCoro::Task<QByteArray> raw(QString id);
    QCoro::Task<QByteArray> attachment(QString message, QString id);
    // Every message of a thread with its labels and From, To, Cc, Subject and Date.
    QCoro::Task<QList<GMessage>> thread(QString id);
    // Every message id named since `since`, and the newest history id. A history id
    // Gmail no longer has gives MailError::http with 404.
    QCoro::Task<Changes> changes(QString since);
    QCoro::Task<> modify(QString id, QSet<QString> add, QSet<QString> remove);
    QCoro::Task<> send(QByteArray raw, std::optional<QString> thread);
    // Creates or replaces a server draft (a draft gone from the server is made anew);
    // returns its id.
    QCoro::Task<QString> saveDraft(std::optional<QString> id, QByteArray raw, std::optional<QString> thread);
    // Deletes a server draft; one that is already gone counts as deleted.
    QCoro::Task<> deleteDraft(QString id);
    // The send-as identities other than the primary one, verified or needing no check.
    QCoro::Task<QList<GSendAs::Item>> aliases();
    // Whether a message of label SENT carries this Message-ID: one list request searching
    // "rfc822msgid:". An id that is not "<left@right>" of plain address characters is
    // refused with a Failure of ours before any request: it is stored text and must only
    // ever name one message, never widen or change the search.
    QCoro::Task<bool> sentHolds(QString messageId);
    // The search of sentHolds for an id, none for an id of another form.
    static std::optional<QString> messageIdSearch(const QString &messageId);

    // The headers that metadata() asks for.
    static const QStringList metadataHeaders;

private:
    QCoro::Task<Page> listing(std::optional<QString> q, std::optional<QString> label, std::optional<QString> token, int size);
    QCoro::Task<QJsonObject> request(QString path, Query query, QByteArray method, std::optional<QJsonObject> json,
                                     std::optional<QByteArray> upload);
    // Makes sure m_token holds a token with more than a minute left.
    QCoro::Task<> token();
    QCoro::Task<bool> renew();
    [[noreturn]] static void unreadable(const QString &path);

    QString m_address;
    QString m_token;
    QDateTime m_expiry;
    Pacer m_pacer;
    Async::SharedTask<bool> m_renewal;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

template <typename T>
QCoro::Task<T> Gmail::call(QString path, Query query, QByteArray method, std::optional<QJsonObject> json,
                           std::optional<QByteArray> upload)
{
    // Arguments go into a named task first: GCC 12 may destroy temporaries of a co_await
    // expression twice.
    auto asking = request(path, std::move(query), std::move(method), std::move(json), std::move(upload));
    QJsonObject answer = co_await std::move(asking);
    if constexpr (std::is_same_v<T, QJsonObject>) {
        co_return answer;
    } else {
        std::optional<T> record = T::fromJson(answer);
        if (!record)
            unreadable(path);
        co_return std::move(*record);
    }
}
