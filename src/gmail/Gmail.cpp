/*
 * Turns mail operations into paced, authorised requests to Gmail and the JSON answers into
 * records. An operation builds a path and a query and hands them through call() to request(),
 * which asks token() for a valid access token, waits for a slot of m_pacer, sends, and then
 * returns the object, tries again or throws. Requests in flight share m_token and m_expiry, and
 * m_renewal lets them wait for one renewal together. Ids pass segment() before they enter a path.
 * A 404 is caught just where an item that is gone is a normal outcome.
 */
#include "gmail/Gmail.h"

#include "gmail/Auth.h"
#include "gmail/B64.h"
#include "gmail/Client.h"
#include "gmail/Endpoints.h"
#include "gmail/Http.h"
#include "gmail/MIME.h"
#include "platform/Clock.h"
#include "platform/Keychain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUuid>

using namespace std::chrono_literals;

namespace {

// One request may start every 40 ms: Gmail's per-user quota allows about that many.
constexpr auto slotLength = 40ms;
// Renew the access token when it has less than this left.
constexpr qint64 renewSeconds = 60;
// Retries of a rate or quota refusal after the first try.
constexpr int retries = 3;
// A longer Retry-After than this is not waited out: the caller's next pass comes first.
constexpr auto longestWait = 60s;
// Above this a message goes as an upload: base64 in JSON grows it by a third, and the
// JSON body of send and drafts is far smaller than the 35 MB an upload may carry.
constexpr qsizetype largestJsonMessage = 4 * 1024 * 1024;

// The path under the per-user root: only segments of letters, digits, "_" and "-", the
// form of every Gmail id, so an id can never reach another path or add a query.
void checkPath(const QString &path)
{
    // Each segment needs at least one character: "labels" and "messages/18c/trash" match, while an
    // empty path, "/labels", "a//b" and "a?b" don't.
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9_-]+(/[A-Za-z0-9_-]+)*$"));
    if (!valid.match(path).hasMatch())
        throw TextFailure(QStringLiteral("Not a Gmail request: “%1” has characters no Gmail id has.").arg(path));
}

// An id as one path segment; anything else is refused before a request is made.
QString segment(const QString &id)
{
    // checkPath() can't replace this test: "a/b" is a valid path, but as an id it would add a
    // segment and so name another resource.
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9_-]+$"));
    if (!valid.match(id).hasMatch())
        throw TextFailure(QStringLiteral("Not a Gmail id: “%1”.").arg(id));
    return id;
}

// Google's own message for a refusal, else the status line's phrase.
QString reasonOf(const Http::Answer &answer)
{
    // A body that isn't JSON, or has no such member, falls through these conversions as empty
    // objects and ends as an empty message. The result matters beyond display: request() hands it
    // to tooFast(), where its wording decides whether a 403 is tried again.
    const QJsonObject error = QJsonDocument::fromJson(answer.body).object().value(QStringLiteral("error")).toObject();
    const QString message = error.value(QStringLiteral("message")).toString();
    return message.isEmpty() ? QString::fromUtf8(answer.reason) : message;
}

std::chrono::milliseconds backoff(int attempt, const QByteArray &retryAfter)
{
    // Retry-After counts here when it is a whole number of seconds: "5" waits 5 s, "120" is cut to
    // 60 s. The header's date form doesn't parse as a number and falls through to the computed
    // wait.
    bool ok = false;
    const int seconds = retryAfter.trimmed().toInt(&ok);
    if (ok && seconds >= 0)
        return std::min<std::chrono::milliseconds>(std::chrono::seconds(seconds), longestWait);
    // The wait doubles with each attempt, and up to half of it is added at random so that parallel
    // requests don't all come back at once. With a backoff of 1000 ms, attempt 3 waits 4000 ms
    // plus 0 to 2000 ms. attempt must start at 1, or the shift count would be negative.
    const auto base = Endpoints::current().backoff * (1 << (attempt - 1));
    return base + std::chrono::milliseconds(QRandomGenerator::global()->bounded(qint64(base.count() / 2 + 1)));
}

// A query of one item. Queries are not built from brace lists inside coroutines:
// GCC 12 can free such a list's array before the loop that uses it comes round again.
Gmail::Query only(const QString &key, const QString &value)
{
    Gmail::Query query;
    query.append({key, value});
    return query;
}

// The order of a QSet is arbitrary, so this suits only arrays whose order means nothing, such as
// label ids.
QJsonArray array(const QSet<QString> &set)
{
    QJsonArray out;
    for (const QString &item : set)
        out.append(item);
    return out;
}

} // namespace

// Gmail returns just the headers asked for by name, so one that is not listed here is absent from
// what metadata() gives by default.
const QStringList Gmail::metadataHeaders{
    QStringLiteral("From"),          QStringLiteral("To"),         QStringLiteral("Cc"),         QStringLiteral("Reply-To"),
    QStringLiteral("Subject"),       QStringLiteral("Date"),       QStringLiteral("Message-ID"),
    QStringLiteral("List-Id"),       QStringLiteral("List-Unsubscribe"), QStringLiteral("X-Autoreply"),
    QStringLiteral("X-Autorespond"), QStringLiteral("Precedence"), QStringLiteral("Auto-Submitted"),
};

// The empty token and the expiry in 1970 each make the first token() call renew.
Gmail::Gmail(QString address, QObject *parent)
    : QObject(parent), m_address(std::move(address)), m_expiry(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)),
      m_pacer(slotLength), m_network(std::make_unique<QNetworkAccessManager>())
{
}

Gmail::Gmail(QString address, QString token, QDateTime expiry, QObject *parent) : Gmail(std::move(address), parent)
{
    m_token = std::move(token);
    m_expiry = std::move(expiry);
}

// Defined here because the header only declares QNetworkAccessManager, and unique_ptr needs the
// complete type to delete it.
Gmail::~Gmail() = default;

bool Gmail::tooFast(int status, const QString &reason)
{
    if (status == 429)
        return true;
    // A 403 for another reason, such as a missing permission, would not change with waiting, so it
    // is not counted as too fast and request() throws it at once.
    return status == 403 &&
           (reason.contains(QLatin1String("quota"), Qt::CaseInsensitive) || reason.contains(QLatin1String("rate"), Qt::CaseInsensitive));
}

void Gmail::unreadable(const QString &path)
{
    throw TextFailure(QStringLiteral("Gmail's answer to “%1” could not be read.").arg(path));
}

QCoro::Task<> Gmail::token()
{
    // A token with 60 seconds or less left is renewed already, so that it doesn't run out while
    // the request waits for its slot or is on its way.
    if (!m_token.isEmpty() && Clock::shared().now().secsTo(m_expiry) > renewSeconds)
        co_return;
    // Parallel requests share one renewal.
    if (!m_renewal.isRunning())
        m_renewal = Async::SharedTask<bool>(renew());
    // The copy keeps this coroutine on the renewal it found, even if m_renewal is assigned again
    // while it waits. If that renewal throws, the callers sharing it get no token and their
    // requests are not sent.
    const auto renewal = m_renewal;
    co_await renewal.result();
}

QCoro::Task<bool> Gmail::renew()
{
    // The task gets a name before it is awaited, here and in the methods below, for the GCC 12
    // reason given in Gmail::call().
    auto reading = Keychain::get(m_address, Keychain::gmailService);
    const std::optional<QString> refresh = co_await std::move(reading);
    // An empty stored token is treated like none: the user has to sign in again, and no request is
    // made with it.
    if (!refresh || refresh->isEmpty())
        throw MailError::signedOut();
    const std::optional<Client> client = Client::load();
    if (!client)
        throw MailError::noClient();
    auto refreshing = Auth::refresh(*client, *refresh);
    const Auth::Tokens tokens = co_await std::move(refreshing);
    // Both members change with no await in between, so no other coroutine meets the new token with
    // the old expiry. expires_in is in seconds: 3600 sets the expiry 3,600,000 ms after the answer
    // came in.
    m_token = tokens.access_token;
    m_expiry = Clock::shared().now().addMSecs(qint64(tokens.expires_in * 1000));
    co_return true;
}

QCoro::Task<QJsonObject> Gmail::request(QString path, Query query, QByteArray method, std::optional<QJsonObject> json,
                                        std::optional<QByteArray> upload)
{
    checkPath(path);
    const Endpoints endpoints = Endpoints::current();
    QByteArray body;
    QByteArray contentType;
    if (upload) {
        // The boundary must not occur in the message, or the body would be split at the wrong
        // place; a fresh UUID makes that practically impossible.
        const QString boundary = QStringLiteral("tidewick-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        body = MIME::related(json.value_or(QJsonObject()), *upload, boundary);
        contentType = "multipart/related; boundary=" + boundary.toLatin1();
        // Tells Gmail that the body holds the metadata and the message together, which is what
        // related() has just built.
        query.append({QStringLiteral("uploadType"), QStringLiteral("multipart")});
    } else if (json) {
        body = QJsonDocument(*json).toJson(QJsonDocument::Compact);
        contentType = "application/json";
    }
    // Root and path are joined as plain text. checkPath() refuses a leading slash in the path, so
    // the root has to end with one.
    QUrl url((upload ? endpoints.upload : endpoints.api).toString() + path);
    // The query is already percent-encoded by encodeQuery(), and strict mode takes it without
    // trying to correct it.
    if (!query.isEmpty())
        url.setQuery(QString::fromLatin1(Http::encodeQuery(query)), QUrl::StrictMode);

    // The loop ends by returning or throwing. A request refused with 429 every time is sent four
    // times: attempts 1 to 3 wait and go round again, the fourth answer is thrown. renewed allows
    // one repeat after a 401, so a token that Google keeps refusing can't loop for ever.
    bool renewed = false;
    for (int attempt = 1;; ++attempt) {
        // The token is read from the member after the await: a QString handed through
        // co_await has been seen to arrive empty with GCC 12.
        co_await token();
        const QString bearer = m_token;
        // Each try takes its own slot, retries included. It is taken after the token, because a
        // renewal in between could delay the start well past the slot.
        co_await m_pacer.slot();
        QNetworkRequest request(url);
        request.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
        if (!contentType.isEmpty())
            request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        // An exception from sending leaves the loop, so a request whose answer was lost is not
        // repeated here. That matters for send(): Gmail may already have taken the message, and a
        // second try could deliver it twice.
        auto sending = Http::send(*m_network, request, method, body);
        const Http::Answer answer = co_await std::move(sending);
        if (answer.status >= 200 && answer.status < 300) {
            // Some requests, such as deleting a draft, succeed without a body. They give an empty
            // object, which call() still refuses for a record with a required member.
            if (answer.body.trimmed().isEmpty())
                co_return QJsonObject();
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(answer.body, &error);
            // Valid JSON that is not an object, such as an array, is refused too, since the
            // records are read from objects.
            if (error.error != QJsonParseError::NoError || !document.isObject())
                unreadable(path);
            co_return document.object();
        }
        const QString reason = reasonOf(answer);
        if (answer.status == 401 && !renewed) {
            // The token was revoked or expired early: renew once and try again.
            renewed = true;
            // An empty token makes token() renew whatever m_expiry says; without this the refused
            // token would be sent again.
            m_token.clear();
            continue;
        }
        if (tooFast(answer.status, reason) && attempt <= retries) {
            auto waiting = Clock::shared().sleep(backoff(attempt, answer.retryAfter));
            co_await std::move(waiting);
            continue;
        }
        throw MailError::http(answer.status, reason);
    }
}

QCoro::Task<Gmail::Page> Gmail::listing(std::optional<QString> q, std::optional<QString> label, std::optional<QString> token, int size)
{
    // Gmail pages hold at most 500 ids.
    Query query = only(QStringLiteral("maxResults"), QString::number(std::clamp(size, 1, 500)));
    if (q)
        query.append({QStringLiteral("q"), *q});
    if (label)
        query.append({QStringLiteral("labelIds"), *label});
    if (token)
        query.append({QStringLiteral("pageToken"), *token});
    auto asking = call<GMessageList>(QStringLiteral("messages"), query);
    const GMessageList list = co_await std::move(asking);
    // Size 0 still asks for one id, as the range starts at 1, and the cut here then returns none.
    // Size 800 asks for 500 and returns at most that many.
    co_return Page{list.ids.mid(0, size), list.nextPageToken};
}

QCoro::Task<Gmail::Page> Gmail::page(std::optional<QString> label, std::optional<QString> token, int size)
{
    auto asking = listing(std::nullopt, label, token, size);
    co_return co_await std::move(asking);
}

QCoro::Task<QStringList> Gmail::list(std::optional<QString> q, std::optional<QString> label, int max)
{
    auto asking = listing(q, label, std::nullopt, max);
    const Page one = co_await std::move(asking);
    // The token of the next page is dropped, so a max above 500 still gives at most one page.
    co_return one.ids;
}

QCoro::Task<QStringList> Gmail::recent(int n)
{
    QStringList ids;
    std::optional<QString> next;
    // For n = 1200 with full pages this asks for 500, 500 and 200 ids. With n at 0 or below no
    // request is made.
    while (ids.size() < n) {
        auto paging = page(std::nullopt, next, std::min<int>(500, n - int(ids.size())));
        const Page one = co_await std::move(paging);
        ids += one.ids;
        next = one.next;
        // An empty page ends the search even when it names a next one, so a run of empty pages
        // can't keep the loop going.
        if (!next || one.ids.isEmpty())
            break;
    }
    co_return ids.mid(0, n);
}

QCoro::Task<std::optional<GMessage>> Gmail::metadata(QString id, QStringList headers)
{
    Query query = only(QStringLiteral("format"), QStringLiteral("metadata"));
    // Gmail takes several headers as the same key repeated, not as one joined value.
    for (const QString &name : std::as_const(headers))
        query.append({QStringLiteral("metadataHeaders"), name});
    std::optional<GMessage> message;
    try {
        auto asking = call<GMessage>(QStringLiteral("messages/") + segment(id), query);
        message = co_await std::move(asking);
    } catch (const MailError &error) {
        // A 404 leaves message unset, which tells the caller that the message is gone. Other
        // refusals go on to the caller, so a network or quota problem isn't mistaken for a deleted
        // message.
        if (error.kind() != MailError::Kind::Http || error.status() != 404)
            throw;
    }
    co_return message;
}

QCoro::Task<GMessage> Gmail::full(QString id)
{
    Query query = only(QStringLiteral("format"), QStringLiteral("full"));
    auto asking = call<GMessage>(QStringLiteral("messages/") + segment(id), query);
    co_return co_await std::move(asking);
}

QCoro::Task<QByteArray> Gmail::raw(QString id)
{
    const QString path = QStringLiteral("messages/") + segment(id);
    Query query = only(QStringLiteral("format"), QStringLiteral("raw"));
    auto asking = call(path, query);
    const QJsonObject answer = co_await std::move(asking);
    const auto bytes = B64::decode(answer.value(QStringLiteral("raw")).toString());
    // toString() gives an empty text for a missing member, so the isString() test is what keeps a
    // missing "raw" from passing as a message without content.
    if (!bytes || !answer.value(QStringLiteral("raw")).isString())
        unreadable(path);
    co_return *bytes;
}

QCoro::Task<QByteArray> Gmail::attachment(QString message, QString id)
{
    // Each id is checked on its own before the path is joined, so a slash inside one of them is
    // refused.
    const QString path = QStringLiteral("messages/") + segment(message) + QStringLiteral("/attachments/") + segment(id);
    auto asking = call(path);
    const QJsonObject answer = co_await std::move(asking);
    const auto bytes = B64::decode(answer.value(QStringLiteral("data")).toString());
    if (!bytes)
        unreadable(path);
    co_return *bytes;
}

QCoro::Task<QList<GMessage>> Gmail::thread(QString id)
{
    Query query = only(QStringLiteral("format"), QStringLiteral("metadata"));
    for (const char *name : {"From", "To", "Cc", "Reply-To", "Subject", "Date"})
        query.append({QStringLiteral("metadataHeaders"), QString::fromLatin1(name)});
    const QString path = QStringLiteral("threads/") + segment(id);
    auto asking = call(path, query);
    const QJsonObject answer = co_await std::move(asking);
    QList<GMessage> messages;
    // One message that can't be read fails the whole thread, so a caller doesn't take a partial
    // thread for a complete one.
    for (const QJsonValue &value : answer.value(QStringLiteral("messages")).toArray()) {
        const auto message = GMessage::fromJson(value.toObject());
        if (!message)
            unreadable(path);
        messages.append(*message);
    }
    co_return messages;
}

QCoro::Task<Gmail::Changes> Gmail::changes(QString since)
{
    Changes out;
    out.history = since;
    std::optional<QString> next;
    do {
        // startHistoryId stays the same on each page and only the page token moves on. Using a
        // page's historyId here instead would change the question halfway through.
        Query query = only(QStringLiteral("startHistoryId"), since);
        if (next)
            query.append({QStringLiteral("pageToken"), *next});
        auto asking = call<GHistory>(QStringLiteral("history"), query);
        const GHistory page = co_await std::move(asking);
        out.ids.unite(page.ids);
        // The last page's id is the one that remains. The result is returned after the last page
        // only, so when a page fails the caller gets no new history id and can ask again from the
        // same since without missing a change.
        out.history = page.historyId;
        next = page.nextPageToken;
    } while (next);
    co_return out;
}

QCoro::Task<> Gmail::modify(QString id, QSet<QString> add, QSet<QString> remove)
{
    const QString path = QStringLiteral("messages/") + segment(id);
    // Exactly the one label TRASH takes Gmail's own trash request. TRASH together with another
    // label goes to "/modify" like other changes.
    if (add == QSet<QString>{QStringLiteral("TRASH")}) {
        auto trashing = call(path + QStringLiteral("/trash"), Query(), "POST");
        co_await std::move(trashing);
        co_return;
    }
    QJsonObject change;
    change.insert(QStringLiteral("addLabelIds"), array(add));
    change.insert(QStringLiteral("removeLabelIds"), array(remove));
    auto changing = call(path + QStringLiteral("/modify"), Query(), "POST", change);
    co_await std::move(changing);
}

QCoro::Task<> Gmail::send(QByteArray raw, std::optional<QString> thread)
{
    QJsonObject meta;
    if (thread)
        meta.insert(QStringLiteral("threadId"), *thread);
    // The comparison is strict: a message of exactly 4,194,304 bytes still goes as JSON, as about
    // 5.6 million base64 characters. An upload carries the bytes in its own part, so meta then
    // holds at most the thread id.
    if (raw.size() > largestJsonMessage) {
        auto uploading = call(QStringLiteral("messages/send"), Query(), "POST", meta, raw);
        co_await std::move(uploading);
        co_return;
    }
    meta.insert(QStringLiteral("raw"), B64::encode(raw));
    auto sending = call(QStringLiteral("messages/send"), Query(), "POST", meta);
    co_await std::move(sending);
}

QCoro::Task<QString> Gmail::saveDraft(std::optional<QString> id, QByteArray raw, std::optional<QString> thread)
{
    QJsonObject message;
    if (thread)
        message.insert(QStringLiteral("threadId"), *thread);
    // One decision serves both places: either "raw" is in the JSON or the bytes go as the upload,
    // never both.
    const bool asUpload = raw.size() > largestJsonMessage;
    if (!asUpload)
        message.insert(QStringLiteral("raw"), B64::encode(raw));
    QJsonObject body;
    body.insert(QStringLiteral("message"), message);
    const std::optional<QByteArray> upload = asUpload ? std::optional<QByteArray>(raw) : std::nullopt;
    // body and upload are passed as copies, so they are still whole for the second request if the
    // replacement finds no draft.
    if (id) {
        try {
            auto replacing = call<GDraft>(QStringLiteral("drafts/") + segment(*id), Query(), "PUT", body, upload);
            const GDraft draft = co_await std::move(replacing);
            co_return draft.id;
        } catch (const MailError &error) {
            if (error.kind() != MailError::Kind::Http || error.status() != 404)
                throw;
            // Deleted on the server meanwhile: make a new one below.
        }
    }
    // This stands outside the handler because C++ allows no co_await inside a catch block. It runs
    // for a new draft and after a 404, and the id returned then differs from the one passed in, so
    // the caller has to keep the returned one. A 404 from this request is thrown.
    auto creating = call<GDraft>(QStringLiteral("drafts"), Query(), "POST", body, upload);
    const GDraft draft = co_await std::move(creating);
    co_return draft.id;
}

QCoro::Task<> Gmail::deleteDraft(QString id)
{
    try {
        auto deleting = call(QStringLiteral("drafts/") + segment(id), Query(), "DELETE");
        co_await std::move(deleting);
    } catch (const MailError &error) {
        // Gone already is the result that was asked for, so a 404 ends normally and a repeated
        // delete does no harm.
        if (error.kind() != MailError::Kind::Http || error.status() != 404)
            throw;
    }
}

QCoro::Task<QList<GSendAs::Item>> Gmail::aliases()
{
    auto asking = call<GSendAs>(QStringLiteral("settings/sendAs"));
    const GSendAs all = co_await std::move(asking);
    QList<GSendAs::Item> out;
    for (const GSendAs::Item &item : all.sendAs) {
        // An identity without the flag counts as not primary and stays in.
        if (item.isPrimary.value_or(false))
            continue;
        // No status means that no check is needed, so the identity is kept. With a status,
        // "accepted" is kept and another value such as "pending" is left out.
        if (item.verificationStatus && *item.verificationStatus != QLatin1String("accepted"))
            continue;
        out.append(item);
    }
    co_return out;
}

std::optional<QString> Gmail::messageIdSearch(const QString &messageId)
{
    // Letters, digits and the other characters of an address's dot-atoms: no quote, no
    // backslash, no blank, no bracket or parenthesis, so the quoted value can't end early
    // and nothing in it is read as another search term.
    static const QRegularExpression form(
        QStringLiteral("^<?([A-Za-z0-9!#$%&'*+/=?^_`{|}~.-]{1,250}@[A-Za-z0-9!#$%&'*+/=?^_`{|}~.-]{1,250})>?$"));
    // The angle brackets are optional and stay outside the captured part: both "<a.1@host>" and
    // "a.1@host" give rfc822msgid:"a.1@host". An id without "@", or with more than 250 characters
    // on either side, gives none.
    const QRegularExpressionMatch match = form.match(messageId.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    return QStringLiteral("rfc822msgid:\"") + match.captured(1) + QLatin1Char('"');
}

QCoro::Task<bool> Gmail::sentHolds(QString messageId)
{
    const std::optional<QString> search = messageIdSearch(messageId);
    if (!search)
        throw TextFailure(QStringLiteral("Not a Message-ID that can be looked up: “%1”.").arg(messageId));
    // One id is enough to answer yes or no, so the page size is 1. A failed request throws and is
    // not reported as false, which would claim that the message isn't there.
    auto asking = listing(search, QStringLiteral("SENT"), std::nullopt, 1);
    const Page found = co_await std::move(asking);
    co_return !found.ids.isEmpty();
}
