/*
 * Serves the app's mail to AI assistants as JSON-RPC messages, one per line, over standard input
 * and output. MCP::serve loads the accounts and cached rows and starts a thread that cuts the
 * input into lines and hands them to the main thread one at a time. There respond parses the line,
 * handle picks the method and call runs the tool against the mailbox and the sync engine, both
 * shared by successive requests. Tools report failure by throwing ToolFailure, which handle turns
 * into a protocol error or an error result. Replies go to stdout, so diagnostics must go to
 * stderr.
 */
#include "mcp/MCP.h"

#include "model/Address.h"
#include "mailbox/Demo.h"
#include "model/Draft.h"
#include "model/Folder.h"
#include "model/MCPPlain.h"
#include "mailbox/Mailbox.h"
#include "model/SavedDraft.h"
#include "model/SearchQuery.h"
#include "model/Store.h"
#include "model/StoreError.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "sync/Accounts.h"
#include "sync/Sync.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QFuture>
#include <QJsonDocument>
#include <QMetaObject>
#include <QSemaphore>
#include <QTextBoundaryFinder>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

#include <unistd.h>

namespace MCP {

namespace {

// Asked when the tools are listed, when a client initializes and again when send_message runs, so
// switching the setting off after a client fetched its list still stops the send.
bool sendingAllowed()
{
    // Read from the settings file each time: the window may have changed it.
    return Defaults::standard().boolean(QStringLiteral("mcpAllowSend"));
}

// The id goes back exactly as it came, number or string, since the client matches replies to
// requests by it.
QJsonObject reply(const QJsonValue &id, const QJsonObject &result)
{
    return {{QStringLiteral("jsonrpc"), QStringLiteral("2.0")}, {QStringLiteral("id"), id}, {QStringLiteral("result"), result}};
}

// For failures of the request itself, such as an unreadable line, an unknown method or bad
// parameters. A tool that started and failed is reported through textContent with isError instead.
QJsonObject error(const QJsonValue &id, int code, const QString &message)
{
    return {{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
            {QStringLiteral("id"), id},
            {QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}}}};
}

// The note becomes a second text item rather than being added to the first, so a list's first item
// stays pure JSON that a client can parse. isError is left out on success.
QJsonObject textContent(const QString &text, bool isError, const QString &note = {})
{
    QJsonArray content{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), text}}};
    if (!note.isEmpty())
        content.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), note}});
    QJsonObject result{{QStringLiteral("content"), content}};
    if (isError)
        result.insert(QStringLiteral("isError"), true);
    return result;
}

// What an account is to a reader of the server's texts: its provider by name where it is
// one of the known ones, else plainly IMAP (a host name says little to an assistant).
QString kindName(const Account &account)
{
    const QString provider = account.provider();
    for (const char *known : {"Gmail", "Outlook", "iCloud"})
        if (provider == QLatin1String(known))
            return provider;
    return QStringLiteral("IMAP");
}

// The kinds of the configured accounts, each once, in the accounts' order: "Gmail",
// "Gmail and iCloud", "Gmail, iCloud and IMAP".
QString kindsOf(const QList<Account> &accounts)
{
    QStringList kinds;
    for (const Account &account : accounts)
        if (const QString kind = kindName(account); !kinds.contains(kind))
            kinds.append(kind);
    // No accounts give an empty text, which instructions takes as the sign to leave out its
    // brackets; a single kind is returned without "and".
    if (kinds.size() < 2)
        return kinds.join(QString());
    const QString last = kinds.takeLast();
    return kinds.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

// For arguments the client got wrong: handle answers these with the JSON-RPC error -32602. Being
// noreturn, it may stand at the end of a function that returns a value, as in account and call.
[[noreturn]] void bad(const QString &text)
{
    throw ToolFailure(ToolFailure::badParams, text);
}

// For requests that were well formed but can't be carried out. handle answers with an ordinary
// result marked isError, so the assistant gets to read the text and can act on it.
[[noreturn]] void failed(const QString &text)
{
    throw ToolFailure(ToolFailure::failed, text);
}

// ---- the catalogue ----

const QJsonObject &idArg()
{
    static const QJsonObject schema{{QStringLiteral("type"), QStringLiteral("string")},
                                    {QStringLiteral("description"), QStringLiteral("A message id from list_messages or search_mail")}};
    return schema;
}

// The words in the description describe what call and draftOf do without the argument: the lists
// cover all accounts, while a draft that is no reply comes from the first one.
const QJsonObject &accountArg()
{
    static const QJsonObject schema{
        {QStringLiteral("type"), QStringLiteral("string")},
        {QStringLiteral("description"), QStringLiteral("Account email or pill label (default: all, or the first for drafts)")}};
    return schema;
}

// These numbers only tell the client what to send. count applies the same range and default by
// itself, so a change here needs the same change there.
const QJsonObject &limitArg()
{
    static const QJsonObject schema{{QStringLiteral("type"), QStringLiteral("integer")},
                                    {QStringLiteral("minimum"), 1},
                                    {QStringLiteral("maximum"), 100},
                                    {QStringLiteral("default"), 20}};
    return schema;
}

// Shared by create_draft and send_message, whose arguments are both read by draftOf: a key added
// here has no effect until draftOf reads it. Which keys are required is said separately, in tools.
const QJsonObject &compose()
{
    static const QJsonObject schema = [] {
        const QJsonObject addresses{{QStringLiteral("type"), QStringLiteral("string")},
                                    {QStringLiteral("description"), QStringLiteral("Comma-separated addresses")}};
        return QJsonObject{
            {QStringLiteral("to"), addresses},
            {QStringLiteral("cc"), addresses},
            {QStringLiteral("bcc"), QJsonObject{{QStringLiteral("type"), QStringLiteral("string")},
                                                {QStringLiteral("description"), QStringLiteral("Comma-separated addresses, hidden from the others")}}},
            {QStringLiteral("subject"), QJsonObject{{QStringLiteral("type"), QStringLiteral("string")}}},
            {QStringLiteral("body"), QJsonObject{{QStringLiteral("type"), QStringLiteral("string")},
                                                 {QStringLiteral("description"), QStringLiteral("Plain text")}}},
            {QStringLiteral("reply_to_id"),
             QJsonObject{{QStringLiteral("type"), QStringLiteral("string")},
                         {QStringLiteral("description"), QStringLiteral("Message id to reply to (threads it, sends from its account)")}}},
            {QStringLiteral("account"), accountArg()},
        };
    }();
    return schema;
}

// The four flags at the end have the same type, so mind their order at each call. They are hints
// for the client and enforce nothing; what may run is decided in handle and call. Only the
// description is read as UTF-8, so name and title must keep to Latin-1.
QJsonObject tool(const char *name, const char *title, const char *description, const QJsonObject &properties,
                 const QStringList &required, bool readOnly, bool destructive, bool idempotent, bool openWorld)
{
    return {{QStringLiteral("name"), QLatin1String(name)},
            {QStringLiteral("title"), QLatin1String(title)},
            {QStringLiteral("description"), QString::fromUtf8(description)},
            {QStringLiteral("inputSchema"), QJsonObject{{QStringLiteral("type"), QStringLiteral("object")},
                                                        {QStringLiteral("properties"), properties},
                                                        {QStringLiteral("required"), QJsonArray::fromStringList(required)}}},
            {QStringLiteral("annotations"), QJsonObject{{QStringLiteral("title"), QLatin1String(title)},
                                                        {QStringLiteral("readOnlyHint"), readOnly},
                                                        {QStringLiteral("destructiveHint"), destructive},
                                                        {QStringLiteral("idempotentHint"), idempotent},
                                                        {QStringLiteral("openWorldHint"), openWorld}}}};
}

// ---- rows ----

QString iso(const QDateTime &date)
{
    // The "Z" is quoted, so it is plain text and not derived from the date's zone. Without toUTC
    // first, 14:00 at two hours ahead of UTC would come out as 14:00:00Z instead of 12:00:00Z.
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

QString from(const Mail &mail)
{
    return mail.fromName.isEmpty() ? mail.fromEmail : mail.fromName + QStringLiteral(" <") + mail.fromEmail + QLatin1Char('>');
}

// One line of list_messages or search_mail. The id is the key that find takes back when a client
// names the message in a later call, so the two must agree on its form.
QJsonObject row(const Mail &mail)
{
    return {{QStringLiteral("id"), mail.id()},
            {QStringLiteral("account"), mail.account},
            {QStringLiteral("from"), from(mail)},
            {QStringLiteral("subject"), mail.subject},
            {QStringLiteral("snippet"), mail.snippet},
            {QStringLiteral("date"), iso(mail.date)},
            {QStringLiteral("unread"), mail.labels.contains(QStringLiteral("UNREAD"))},
            {QStringLiteral("starred"), mail.labels.contains(QStringLiteral("STARRED"))}};
}

// Takes rows from the front, so the list must already be in the order the client should see, with
// anything unwanted removed.
QJsonArray rows(const QList<Mail> &mails, int limit)
{
    QJsonArray out;
    for (const Mail &mail : mails) {
        if (out.size() >= limit)
            break;
        out.append(row(mail));
    }
    return out;
}

// The first `count` user-perceived characters of a text.
QString head(const QString &text, int count)
{
    // Counting graphemes instead of QChars keeps the cut from splitting an emoji or a letter from
    // its accent. A shorter text runs out of boundaries and is returned whole: "abc" with a count
    // of 5 finds boundaries 1, 2 and 3, then gets -1.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (int i = 0; i < count; ++i)
        if (finder.toNextBoundary() < 0)
            return text;
    return text.left(finder.position());
}

// The message by its key: among the rows loaded, else anywhere in the cache (a
// search_mail hit may be older than the rows loaded).
Mail find(Server &server, const QString &id)
{
    for (const Mail &mail : server.mailbox->mails())
        if (mail.id() == id)
            return mail;
    // Split at the first slash only, since the part after it may hold slashes of its own:
    // "account/12|Lists/Qt" gives "account" and "12|Lists/Qt". A text with no slash, or with
    // nothing before it, isn't looked up in the store.
    const qsizetype slash = id.indexOf(QLatin1Char('/'));
    if (server.sync && !server.mailbox->demo() && slash > 0)
        if (const std::optional<Mail> row = server.sync->store().row(id.left(slash), id.mid(slash + 1)))
            return *row;
    failed(QStringLiteral("No cached message ") + id + QStringLiteral("; get ids from list_messages or search_mail."));
}

// At most this many full-text hits, newest first, are judged for one search.
constexpr int searchDepth = 500;

} // namespace

// The rows of the cache whose index entry holds a query's words, read on a connection and
// a thread of their own, so that the match (the larger part of a search of the cache) runs
// while the server answers its part. One look-up at a time, in order.
class CacheSearch {
public:
    // Holds either rows or an error. One with neither is a valid answer too: cacheMatches gives it
    // when there is nothing to look up.
    struct Found {
        QList<Mail> rows;
        std::exception_ptr error;
    };

    // Only remembers the path; the connection is opened by the first look-up, on the pool's
    // thread.
    explicit CacheSearch(QString path) : m_path(std::move(path))
    {
        // With a single worker, two look-ups can never use m_lookup at the same moment, which is
        // why it needs no lock.
        m_pool.setMaxThreadCount(1);
    }
    // Tasks hold a bare pointer to this object. Members are destroyed in reverse order, m_lookup
    // before m_pool, so relying on the pool's own destructor to wait would let a running task use
    // a connection already gone.
    ~CacheSearch() { m_pool.waitForDone(); }

    // Returns at once with a future. The match and the limit are copied into the task, as the
    // caller's own may be gone by the time it runs.
    QFuture<Found> rows(const QString &match, int limit)
    {
        return QtConcurrent::run(&m_pool, [this, match, limit] {
            Found found;
            try {
                // If opening the store throws, m_lookup stays empty and the next look-up tries
                // again.
                if (!m_lookup)
                    m_lookup = std::make_unique<Store::Lookup>(m_path);
                found.rows = m_lookup->searchRows(match, limit);
            } catch (const StoreError &) {
                // Given back to the call, which fails as a read of the store on its own
                // thread would.
                found.error = std::current_exception();
            }
            return found;
        });
    }

private:
    QString m_path;
    QThreadPool m_pool;
    std::unique_ptr<Store::Lookup> m_lookup; // used on the pool's thread only
};

namespace {

// search_mail over the whole cache, started before the server is asked: the rows whose
// index entry holds the query's words (the rows loaded are only the newest).
QFuture<CacheSearch::Found> cacheMatches(Server &server, const QString &text)
{
    // A query that yields no full-text match, a demo mailbox or a missing sync gives a future that
    // is already finished and empty, so the caller can await it in the same way in each case.
    const std::optional<QString> match = SearchQuery(text).fullText();
    if (!match || !server.sync || server.mailbox->demo())
        return QtFuture::makeReadyFuture(CacheSearch::Found{});
    // Made at the first search and kept on the server, so later searches reuse its open
    // connection.
    if (!server.cacheSearch)
        server.cacheSearch = std::make_shared<CacheSearch>(server.sync->store().path());
    return server.cacheSearch->rows(*match, searchDepth);
}

// Those rows judged by the rest of the query, as the list judges a server's hits.
QList<Mail> cacheHits(Server &server, const QString &text, const std::optional<QString> &only,
                      const CacheSearch::Found &matched)
{
    // Thrown again here, in the call that awaited the look-up, so that it reaches handle and is
    // answered like other failures.
    if (matched.error)
        std::rethrow_exception(matched.error);
    if (matched.rows.isEmpty())
        return {};
    const SearchQuery query(text);
    QSet<QString> mine;
    for (const Account &account : server.mailbox->accounts())
        mine.insert(account.email.toLower());
    // The set of messages with attachments is read from the store only when the query asks about
    // attachments; otherwise an empty set is passed.
    const QSet<QString> attachments = query.attachment() ? server.sync->store().withAttachments() : QSet<QString>();
    const QDateTime now = QDateTime::currentDateTime();
    QList<Mail> found;
    // The plain == on the account is enough because account returned the address as configured,
    // not as the client spelled it.
    for (const Mail &mail : matched.rows)
        if ((!only || mail.account == *only) && query.filters(mail, mine, attachments, now) && query.scope(mail))
            found.append(mail);
    return found;
}

// The newest `limit` rows of both lists, each once (the first list's row when both hold
// it), newest first and those of one date in the order given. The list holds thousands of
// rows when the words are common: only pointers are sorted, and only the rows kept copied.
QList<Mail> newest(const QList<Mail> &list, const QList<Mail> &more, int limit)
{
    // Duplicates are looked for between the two lists, not within one, so each must hold a message
    // once. With A at 10:00 and C at 08:00 in the first, A and B at 09:00 in the second and a
    // limit of 2, the second A is skipped and the result is A, B.
    QSet<std::pair<QString, QString>> listed; // (account, gid): no id text made per row
    listed.reserve(list.size());
    std::vector<const Mail *> all;
    all.reserve(size_t(list.size() + more.size()));
    for (const Mail &mail : list) {
        listed.insert({mail.account, mail.gid});
        all.push_back(&mail);
    }
    for (const Mail &mail : more)
        if (!listed.contains({mail.account, mail.gid}))
            all.push_back(&mail);
    // The pointers refer into both arguments, so neither list may change until the kept rows are
    // copied out below.
    std::stable_sort(all.begin(), all.end(), [](const Mail *a, const Mail *b) { return a->date > b->date; });
    QList<Mail> kept;
    kept.reserve(std::min(qsizetype(limit), qsizetype(all.size())));
    for (size_t i = 0; i < all.size() && kept.size() < limit; ++i)
        kept.append(*all[i]);
    return kept;
}

// Addresses from an outside assistant (which mail text can steer) reach mail headers and
// the SMTP envelope: the text must read as a list of addresses, with no line breaks or
// other control characters.
QString addressList(const QString &key, const QString &text)
{
    // The whole text is checked, display names included, because the text itself is returned and
    // goes into the draft, not something rebuilt from the parsed pairs.
    for (QChar c : text)
        if (c.category() == QChar::Other_Control || c == QChar(0x2028) || c == QChar(0x2029))
            bad(key + QStringLiteral(" must not contain line breaks or control characters"));
    // Each address needs exactly one "@" with something on both sides and no space inside: "a@b"
    // passes, while "a@", "@b" and "a@b@c" are refused. One bad entry refuses the whole list.
    for (const Address::Pair &pair : Address::list(text)) {
        const QString email = pair.email.trimmed();
        if (email.count(QLatin1Char('@')) != 1 || email.startsWith(QLatin1Char('@')) || email.endsWith(QLatin1Char('@')) ||
            email.contains(QLatin1Char(' ')))
            bad(key + QStringLiteral(" must be comma-separated email addresses"));
    }
    return text;
}

// Builds and checks the message for both create_draft and send_message, throwing before anything
// is saved or sent. The sender is the account of the message replied to, else the account
// argument, else the first account; an account argument beside reply_to_id is not looked at.
Draft draftOf(Server &server, const QJsonObject &arguments)
{
    const Mailbox &mailbox = *server.mailbox;
    Draft draft;
    const std::optional<QString> replyID = string(arguments, QStringLiteral("reply_to_id"));
    std::optional<Mail> answered;
    if (replyID) {
        answered = find(server, *replyID);
        draft.from = answered->account;
    } else if (const std::optional<QString> chosen = account(mailbox, arguments)) {
        draft.from = *chosen;
    } else if (!mailbox.accounts().isEmpty()) {
        draft.from = mailbox.accounts().first().email;
    } else {
        failed(QStringLiteral("No accounts in Tidewick."));
    }
    draft.to = addressList(QStringLiteral("to"), need(arguments, QStringLiteral("to")));
    draft.cc = addressList(QStringLiteral("cc"), string(arguments, QStringLiteral("cc")).value_or(QString()));
    draft.bcc = addressList(QStringLiteral("bcc"), string(arguments, QStringLiteral("bcc")).value_or(QString()));
    draft.subject = need(arguments, QStringLiteral("subject"));
    draft.body = need(arguments, QStringLiteral("body"));
    // Set for a reply only, from the cached message found above; a new message keeps the defaults
    // of Draft.
    if (answered) {
        draft.thread = answered->thread;
        draft.replyTo = *answered;
    }
    return draft;
}

// The places list_messages may show.
QStringList listFolders()
{
    return {QStringLiteral("inbox"), QStringLiteral("starred"), QStringLiteral("sent"), QStringLiteral("all")};
}

QSet<QString> labelSet(const char *label)
{
    return {QString::fromLatin1(label)};
}

// Brace-initialised temporaries inside a co_await trip GCC 12: callers pass named values.
// The server's answer decides success; a cache that could not follow it yet is said after
// the tool's own words (" " and the failure), or nothing.
QCoro::Task<QString> modify(Server &server, QList<Mail> mails, QSet<QString> add, QSet<QString> remove)
{
    if (server.mailbox->demo() || !server.sync)
        co_return QString();
    // The changes go out one after another, each awaited. If one throws, the rest are not tried
    // and those before it stay changed.
    for (const Mail &mail : mails)
        co_await server.sync->modify(mail, add, remove);
    // Looked at after all the changes are through. The first account with a cache failure supplies
    // the note, and the others are not added to it.
    for (const Mail &mail : mails)
        if (const std::optional<QString> why = server.sync->cacheFailure(mail.account))
            co_return QLatin1Char(' ') + *why;
    co_return QString();
}

// An IMAP message moved to another folder has another key there: the words that give the
// client the id it now reads the message by, or nothing when the key stayed.
QString newID(Server &server, const Mail &mail)
{
    // The new key is put together in the form find expects: account, slash, number, bar, folder. A
    // message that became number 42 in "Archive" is announced as "account/42|Archive".
    IMAPApi *imap = server.sync && !server.mailbox->demo() ? server.sync->imapApi() : nullptr;
    const std::optional<std::pair<QString, quint32>> at = imap ? imap->movedTo(mail.id()) : std::nullopt;
    if (!at)
        return {};
    return QStringLiteral(" Its id is now ") + mail.account + QLatin1Char('/') + QString::number(at->second) + QLatin1Char('|') + at->first
           + QLatin1Char('.');
}

} // namespace

// ---- argument readers ----

std::optional<QString> string(const QJsonObject &arguments, const QString &key)
{
    // Absent and wrong are kept apart: a missing key gives nullopt and lets the caller choose a
    // default, while a key with another type, an explicit null included, is refused.
    if (!arguments.contains(key))
        return std::nullopt;
    const QJsonValue value = arguments.value(key);
    if (!value.isString())
        bad(key + QStringLiteral(" must be a string"));
    return value.toString();
}

// A text of blanks counts as missing, but what is returned is the text as sent, with its outer
// spaces kept.
QString need(const QJsonObject &arguments, const QString &key)
{
    const std::optional<QString> value = string(arguments, key);
    if (!value || value->trimmed().isEmpty())
        bad(key + QStringLiteral(" is required"));
    return *value;
}

// Returns nullopt for a missing key rather than false, because mark_read and star insist on a
// value while list_messages treats none as false.
std::optional<bool> boolean(const QJsonObject &arguments, const QString &key)
{
    if (!arguments.contains(key))
        return std::nullopt;
    const QJsonValue value = arguments.value(key);
    if (!value.isBool())
        bad(key + QStringLiteral(" must be true or false"));
    return value.toBool();
}

int count(const QJsonObject &arguments)
{
    if (!arguments.contains(QStringLiteral("limit")))
        return 20;
    const QJsonValue value = arguments.value(QStringLiteral("limit"));
    const double number = value.toDouble();
    if (!value.isDouble() || number != std::floor(number))
        bad(QStringLiteral("limit must be an integer"));
    // Out of range is brought into range, not refused: 0 becomes 1 and 500 becomes 100. Clamping
    // comes before the conversion, as a number like 1e300 doesn't fit an int.
    return int(std::clamp(number, 1.0, 100.0));
}

std::optional<QString> account(const Mailbox &mailbox, const QJsonObject &arguments)
{
    const std::optional<QString> value = string(arguments, QStringLiteral("account"));
    if (!value)
        return std::nullopt;
    // Accepts the email or the label in any letter case, and returns the email as configured so
    // that later comparisons can be exact. If two accounts share a label, the first one wins.
    for (const Account &a : mailbox.accounts())
        if (a.email.compare(*value, Qt::CaseInsensitive) == 0 || mailbox.label(a).compare(*value, Qt::CaseInsensitive) == 0)
            return a.email;
    bad(QStringLiteral("No account ") + *value + QStringLiteral("; see list_accounts"));
}

QString json(const QJsonValue &value)
{
    // QJsonDocument holds an array or an object at the top, so those two are written and any other
    // value yields "[]".
    QByteArray bytes;
    if (value.isArray())
        bytes = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    else if (value.isObject())
        bytes = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    else
        return QStringLiteral("[]");
    return bytes.isEmpty() ? QStringLiteral("[]") : QString::fromUtf8(bytes);
}

// The text and its line break go out in one write, and the flush makes the line visible at once.
void log(const QString &text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

// ---- catalogue and calls ----

QJsonArray tools(const Server &server)
{
    // Built anew on each request, because the outcome depends on the read-only flag and on a
    // setting that may change while the server runs. handle also checks a call's name against this
    // list, so it decides what may run as well as what is shown.
    QJsonArray out{
        tool("list_accounts", "List accounts", "The mail accounts in Tidewick: email, kind (gmail or imap) and pill label.",
             QJsonObject{}, {}, true, false, true, false),
        tool("list_messages", "List messages", "Recent mail from Tidewick's local cache, newest first, one row per conversation.",
             QJsonObject{{QStringLiteral("account"), accountArg()},
                         {QStringLiteral("folder"), QJsonObject{{QStringLiteral("type"), QStringLiteral("string")},
                                                                {QStringLiteral("enum"), QJsonArray{QStringLiteral("inbox"), QStringLiteral("starred"),
                                                                                                    QStringLiteral("sent"), QStringLiteral("all")}},
                                                                {QStringLiteral("default"), QStringLiteral("inbox")}}},
                         {QStringLiteral("unread_only"), QJsonObject{{QStringLiteral("type"), QStringLiteral("boolean")}}},
                         {QStringLiteral("limit"), limitArg()}},
             {}, true, false, true, false),
        tool("search_mail", "Search mail", "Searches the cache and the provider (Gmail search syntax works for Gmail accounts).",
             QJsonObject{{QStringLiteral("query"), QJsonObject{{QStringLiteral("type"), QStringLiteral("string")}}},
                         {QStringLiteral("account"), accountArg()},
                         {QStringLiteral("limit"), limitArg()}},
             {QStringLiteral("query")}, true, false, true, false),
        tool("read_message", "Read message",
             "One message as plain text with its headers, attachment names and the earlier messages of its conversation.",
             QJsonObject{{QStringLiteral("id"), idArg()}}, {QStringLiteral("id")}, true, false, true, false),
        tool("create_draft", "Create draft", "Saves a draft (Tidewick's drafts, and Gmail's Drafts for Gmail accounts). Never sends.",
             compose(), {QStringLiteral("to"), QStringLiteral("subject"), QStringLiteral("body")}, false, false, false, false),
        tool("archive", "Archive", "Archives the message's conversation (out of the inbox).", QJsonObject{{QStringLiteral("id"), idArg()}},
             {QStringLiteral("id")}, false, false, false, false),
        tool("mark_read", "Mark read or unread", "Marks the conversation read, or this message unread.",
             QJsonObject{{QStringLiteral("id"), idArg()}, {QStringLiteral("read"), QJsonObject{{QStringLiteral("type"), QStringLiteral("boolean")}}}},
             {QStringLiteral("id"), QStringLiteral("read")}, false, false, false, false),
        tool("star", "Star or unstar", "Stars or unstars the message.",
             QJsonObject{{QStringLiteral("id"), idArg()}, {QStringLiteral("starred"), QJsonObject{{QStringLiteral("type"), QStringLiteral("boolean")}}}},
             {QStringLiteral("id"), QStringLiteral("starred")}, false, false, false, false),
    };
    // Offered only while sending is allowed, and as the one tool marked destructive and
    // open-world.
    if (sendingAllowed() && !server.readOnly)
        out.append(tool("send_message", "Send email", "Sends an email now. Prefer create_draft unless the user asked to send.", compose(),
                        {QStringLiteral("to"), QStringLiteral("subject"), QStringLiteral("body")}, false, true, false, true));
    if (server.readOnly)
        for (qsizetype i = out.size() - 1; i >= 0; --i)
            if (writeTools.contains(out.at(i).toObject().value(QStringLiteral("name")).toString()))
                out.removeAt(i);
    return out;
}

// Runs one tool and gives back its text, or throws. The name and arguments are taken by value
// because the coroutine may go on after the caller's own are gone. It changes the shared mailbox
// across several awaits, which works because the reading thread lets one request through at a
// time.
QCoro::Task<QString> call(Server &server, QString name, QJsonObject arguments)
{
    Mailbox &mailbox = *server.mailbox;
    // Repeats for a direct caller what handle checks against the list, in the same words as for a
    // tool that doesn't exist.
    if (server.readOnly && writeTools.contains(name))
        bad(QStringLiteral("Unknown tool"));
    // The window may have synchronised since the last call. While the cache refuses
    // this process's writes, the rows in memory hold what the server said, the cache not.
    if (!mailbox.demo() && server.sync && !server.sync->keepsWrites()) {
        // The revision is read before the rows. If the window writes in between, the older
        // revision is remembered and the next call reads again; the other way round, that write
        // could go unnoticed.
        const auto revision = server.sync->store().revision();
        if (server.rowsRead != revision) {
            mailbox.setMails(server.sync->store().all(5000));
            server.rowsRead = revision;
        }
    }

    if (name == QLatin1String("list_accounts")) {
        QJsonArray out;
        // Any kind other than "imap" is reported as "gmail", so the client sees just the two kinds
        // the tool's description names.
        for (const Account &a : mailbox.accounts())
            out.append(QJsonObject{{QStringLiteral("email"), a.email},
                                   {QStringLiteral("kind"), a.kind == QLatin1String("imap") ? QStringLiteral("imap") : QStringLiteral("gmail")},
                                   {QStringLiteral("label"), mailbox.label(a)}});
        co_return json(out);
    }
    if (name == QLatin1String("list_messages")) {
        const QString folderText = string(arguments, QStringLiteral("folder")).value_or(QStringLiteral("inbox"));
        // Must come before the dereference of Folders::from below, which relies on the name being
        // a known folder. A name added to listFolders therefore has to be known there too.
        if (!listFolders().contains(folderText))
            bad(QStringLiteral("folder must be inbox, starred, sent or all"));
        // The mailbox keeps its view between calls, so a search left by search_mail or a chosen
        // category is cleared first; otherwise it would still narrow this list.
        mailbox.setSearch({});
        mailbox.setCategory(std::nullopt);
        mailbox.setFolder(*Folders::from(folderText));
        // Left set when the call ends: cacheAge reads the filter afterwards to name just the
        // accounts this list covers.
        mailbox.setAccountFilter(account(mailbox, arguments));
        const std::optional<bool> unreadOnly = boolean(arguments, QStringLiteral("unread_only"));
        QList<Mail> list = mailbox.visible();
        // Filtered before the limit is applied, so a limit of 20 means 20 unread rows and not the
        // unread ones among the first 20.
        if (unreadOnly.value_or(false))
            list.removeIf([](const Mail &m) { return !m.unread(); });
        co_return json(rows(list, count(arguments)));
    }
    if (name == QLatin1String("search_mail")) {
        const QString query = need(arguments, QStringLiteral("query"));
        const std::optional<QString> only = account(mailbox, arguments);
        mailbox.setAccountFilter(only);
        mailbox.setSearch(query);
        // Started ahead of the server's search, so both run at the same time, and awaited only
        // after the server has answered.
        const QFuture<CacheSearch::Found> matching = cacheMatches(server, query);
        if (!mailbox.demo() && server.sync) {
            QStringList accounts;
            // The provider is asked about the chosen account alone, or about each configured
            // account when none was named.
            if (only)
                accounts = {*only};
            else
                for (const Account &a : mailbox.accounts())
                    accounts.append(a.email);
            mailbox.setSearchHits(co_await server.sync->search(query, accounts));
        }
        const int limit = count(arguments);
        const CacheSearch::Found matched = co_await matching;
        // The mailbox's rows come first, so for a message found both ways its row is the one kept.
        // newest applies the limit to the merged list, after duplicates are gone.
        co_return json(rows(newest(mailbox.visible(), cacheHits(server, query, only, matched), limit), limit));
    }
    if (name == QLatin1String("read_message")) {
        Mail mail = find(server, need(arguments, QStringLiteral("id")));
        QString html;
        QJsonArray attachments;
        if (!mailbox.demo() && server.sync) {
            co_await server.sync->conversation(mail);
            // Fetching the conversation may have replaced the rows in memory, so the message is
            // taken again by its id. If it is no longer among them, the copy found at the start is
            // used.
            for (const Mail &again : mailbox.mails())
                if (again.id() == mail.id()) {
                    mail = again;
                    break;
                }
            const Opened opened = co_await server.sync->body(mail);
            html = opened.html;
            for (const Attachment &a : opened.attachments)
                attachments.append(a.name);
        } else {
            html = Demo::body(mail);
        }
        QJsonArray earlier;
        // Keeps strictly older messages, which leaves out the message itself and any with the very
        // same date. Their bodies are not included; the client can read one by its id.
        for (const Mail &m : mailbox.conversation(mail))
            if (m.date < mail.date)
                earlier.append(QJsonObject{{QStringLiteral("id"), m.id()},
                                           {QStringLiteral("from"), from(m)},
                                           {QStringLiteral("date"), iso(m.date)},
                                           {QStringLiteral("snippet"), m.snippet}});
        // A set has no fixed order, so the labels are sorted to give the same text for the same
        // message each time.
        QStringList labels(mail.labels.cbegin(), mail.labels.cend());
        labels.sort();
        // The body is cut after it was turned into plain text, so markup doesn't count towards the
        // 20000 characters.
        co_return json(QJsonObject{{QStringLiteral("id"), mail.id()},
                                   {QStringLiteral("account"), mail.account},
                                   {QStringLiteral("from"), from(mail)},
                                   {QStringLiteral("to"), mail.to},
                                   {QStringLiteral("cc"), mail.cc},
                                   {QStringLiteral("subject"), mail.subject},
                                   {QStringLiteral("date"), iso(mail.date)},
                                   {QStringLiteral("labels"), QJsonArray::fromStringList(labels)},
                                   {QStringLiteral("attachments"), attachments},
                                   {QStringLiteral("body"), head(MCP::plain(html), 20000)},
                                   {QStringLiteral("earlier"), earlier}});
    }
    if (name == QLatin1String("create_draft")) {
        Draft draft = draftOf(server, arguments);
        // Reads the saved drafts now, so that the test for an existing one below sees what is kept
        // at this moment.
        mailbox.setDrafts(SavedDraft::load());
        const std::optional<Account> owner = mailbox.account(draft.from);
        const bool isNew = !mailbox.drafts().contains(draft.key());
        // For IMAP accounts the draft has no copy on the server. The one kept here would be the
        // only one, so an existing draft under the same key is refused and not overwritten.
        if (owner && owner->kind == QLatin1String("imap")) {
            if (!isNew)
                failed(QStringLiteral("A draft for this is already kept in Tidewick; finish or discard it there first."));
            mailbox.changeDrafts([&](SavedDraft::Drafts &drafts) { drafts.insert(draft.key(), SavedDraft(draft)); });
            co_return QStringLiteral("Draft kept in Tidewick on this computer (") + kindName(*owner) + QStringLiteral(" drafts stay local).");
        }
        // The provider's copy is made first: its id has to be in the draft before it is kept
        // locally, and if saving throws, the local drafts are left as they were.
        if (server.sync)
            draft.gmailID = co_await server.sync->saveDraft(draft);
        // A draft the user already keeps under this key stays as it is.
        if (isNew)
            mailbox.changeDrafts([&](SavedDraft::Drafts &drafts) { drafts.insert(draft.key(), SavedDraft(draft)); });
        co_return QStringLiteral("Draft saved to Gmail's Drafts for ") + draft.from + QLatin1Char('.');
    }
    if (name == QLatin1String("archive")) {
        const Mail mail = find(server, need(arguments, QStringLiteral("id")));
        // Only the messages of the conversation that carry the inbox label are changed; its sent
        // or already archived ones are left alone.
        QList<Mail> targets;
        for (const Mail &m : mailbox.conversation(mail))
            if (m.labels.contains(Mail::inboxLabel))
                targets.append(m);
        // Nothing to move: saying "Archived." would claim a change that never happened.
        if (targets.isEmpty())
            co_return QStringLiteral("Not in the inbox: nothing was archived.");
        // Named sets, not braces in the call, for the compiler's sake as explained at modify.
        const QSet<QString> none, inbox{Mail::inboxLabel};
        const QString note = co_await modify(server, targets, none, inbox);
        // The new id is given for the message the client asked about, as that is the id it holds;
        // other messages of the conversation may have moved too.
        co_return QStringLiteral("Archived.") + newID(server, mail) + note;
    }
    if (name == QLatin1String("mark_read")) {
        const Mail mail = find(server, need(arguments, QStringLiteral("id")));
        const std::optional<bool> read = boolean(arguments, QStringLiteral("read"));
        if (!read)
            bad(QStringLiteral("read is required"));
        const QSet<QString> none, unread = labelSet("UNREAD");
        // Marking unread touches this one message, while marking read takes each unread message of
        // the conversation. If none is unread, the list is empty and modify has nothing to do.
        QList<Mail> targets = {mail};
        if (*read) {
            targets.clear();
            for (const Mail &m : mailbox.conversation(mail))
                if (m.unread())
                    targets.append(m);
        }
        // The label moves between the two arguments: reading removes UNREAD and adds nothing, and
        // marking unread adds it and removes nothing.
        const QString note = co_await modify(server, targets, *read ? none : unread, *read ? unread : none);
        co_return QStringLiteral("Done.") + note;
    }
    if (name == QLatin1String("star")) {
        const Mail mail = find(server, need(arguments, QStringLiteral("id")));
        const std::optional<bool> starred = boolean(arguments, QStringLiteral("starred"));
        if (!starred)
            bad(QStringLiteral("starred is required"));
        const QSet<QString> none, star = labelSet("STARRED");
        // Unlike archive and mark_read, this works on the single message and not on its
        // conversation.
        const QList<Mail> targets = {mail};
        const QString note = co_await modify(server, targets, *starred ? star : none, *starred ? none : star);
        co_return QStringLiteral("Done.") + note;
    }
    if (name == QLatin1String("send_message")) {
        // handle lets this name through even when the tool isn't listed, so that the assistant is
        // told how to turn sending on instead of "Unknown tool".
        if (!sendingAllowed() || server.readOnly)
            failed(QStringLiteral("Sending from AI tools is off. Turn it on in Tidewick › Settings › MCP, or use create_draft."));
        // Recipients, subject and body are all checked here, before anything goes out.
        const Draft draft = draftOf(server, arguments);
        if (!server.sync)
            failed(QStringLiteral("Nothing can be sent from the demo mailbox."));
        co_await server.sync->send(draft);
        co_return QStringLiteral("Sent from ") + draft.from + QStringLiteral(" to ") + arguments.value(QStringLiteral("to")).toString() +
            QLatin1Char('.');
    }
    // Each known tool returned above, so reaching this point means that the name matched none of
    // them.
    bad(QStringLiteral("Unknown tool"));
}

namespace {

// Units are rounded down: 119 seconds read "1 minute ago". Hours are used until two full days have
// passed, so 47 hours stay "47 hours ago" and 48 become "2 days ago".
QString ago(qint64 seconds)
{
    const auto count = [](qint64 n, const char *unit) {
        return QString::number(n) + QLatin1Char(' ') + QLatin1String(unit) + (n == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" ago");
    };
    if (seconds < 60)
        return QStringLiteral("less than a minute ago");
    if (seconds < 3600)
        return count(seconds / 60, "minute");
    if (seconds < 48 * 3600)
        return count(seconds / 3600, "hour");
    return count(seconds / 86400, "day");
}

// The rows come from the cache, which is as new as the last pass of the window (or of
// nothing, when it has not run): the lists say how old it is for the accounts they cover,
// so an assistant knows that mail read or moved elsewhere since may still show as it was.
QString cacheAge(Server &server)
{
    if (!server.sync || server.mailbox->demo())
        return {};
    // The filter that list_messages or search_mail has just set, so this must be called after the
    // tool and before another request changes it.
    const std::optional<QString> only = server.mailbox->accountFilter();
    const QDateTime now = Clock::shared().now();
    QStringList parts;
    for (const Account &account : server.mailbox->accounts()) {
        if (only && account.email != *only)
            continue;
        std::optional<QDateTime> last;
        try {
            last = server.sync->lastPass(account.email);
        } catch (const StoreError &error) {
            // The rows were just read; an unreadable record reads as no record.
            qWarning("could not read when an account was last synced: %s", error.what());
        }
        // A record later than this clock's present gives a negative distance, which is raised to 0
        // and reads as less than a minute ago.
        parts.append(last ? account.email + QStringLiteral(" was last synced ") + ago(std::max<qint64>(0, last->secsTo(now))) + QStringLiteral(" (")
                                + iso(*last) + QLatin1Char(')')
                          : account.email + QStringLiteral(" has never been synced"));
    }
    // With no account covered there is nothing to say; textContent leaves out an empty note.
    if (parts.isEmpty())
        return {};
    return QStringLiteral("Listed from Tidewick's cache, not the server: ") + parts.join(QStringLiteral("; "))
           + QStringLiteral(". Mail read, starred or moved elsewhere since may still show as it was.");
}

// Text for the assistant, sent once with the answer to initialize. The mode is the sentence on
// whether sending or changing is possible at that time.
QString instructions(const QList<Account> &accounts, const QString &mode)
{
    const QString kinds = kindsOf(accounts);
    return QStringLiteral("Mail from the Tidewick app's accounts") + (kinds.isEmpty() ? QString() : QStringLiteral(" (") + kinds + QLatin1Char(')'))
           + QStringLiteral(". Message ids come from list_messages or search_mail. ") + mode;
}

} // namespace

QCoro::Task<std::optional<QJsonObject>> handle(Server &server, QJsonObject request)
{
    // In JSON-RPC a message without an id is a notification and gets no reply. The test is for the
    // key itself, so an id of null still counts as a request; answer then drops the reply for
    // notifications alone.
    const bool hasID = request.contains(QStringLiteral("id"));
    const QJsonValue id = request.value(QStringLiteral("id"));
    const auto answer = [&](QJsonObject object) -> std::optional<QJsonObject> {
        if (!hasID)
            return std::nullopt;
        return object;
    };
    const QJsonValue methodValue = request.value(QStringLiteral("method"));
    if (!methodValue.isString())
        co_return answer(error(id, -32600, QStringLiteral("Invalid request")));
    const QString method = methodValue.toString();
    // Missing or oddly shaped params become an empty object, and each method then deals with the
    // absent keys.
    const QJsonObject params = request.value(QStringLiteral("params")).toObject();

    if (method == QLatin1String("initialize")) {
        // A requested protocol version that is in versions is confirmed; for any other the first
        // entry is offered, leaving it to the client whether to go on.
        const QString asked = params.value(QStringLiteral("protocolVersion")).toString();
        const QString sentence = server.readOnly    ? QStringLiteral("Read-only: nothing can be sent or changed.")
                                 : !sendingAllowed() ? QStringLiteral("Sending is off; create_draft saves a draft instead.")
                                                     : QStringLiteral("send_message sends for real.");
        co_return answer(reply(
            id, {{QStringLiteral("protocolVersion"), versions.contains(asked) ? asked : versions.first()},
                 {QStringLiteral("capabilities"), QJsonObject{{QStringLiteral("tools"), QJsonObject{}}}},
                 {QStringLiteral("serverInfo"), QJsonObject{{QStringLiteral("name"), QStringLiteral("tidewick")}, {QStringLiteral("version"), QStringLiteral("1.0")}}},
                 {QStringLiteral("instructions"), instructions(server.mailbox->accounts(), sentence)}}));
    }
    if (method == QLatin1String("ping"))
        co_return answer(reply(id, {}));
    if (method == QLatin1String("tools/list"))
        co_return answer(reply(id, {{QStringLiteral("tools"), tools(server)}}));
    if (method == QLatin1String("tools/call")) {
        // A notification is never answered, so it runs no tool: nobody would learn
        // what a change did or that it failed.
        if (!hasID)
            co_return std::nullopt;
        const QJsonValue nameValue = params.value(QStringLiteral("name"));
        if (!nameValue.isString())
            co_return answer(error(id, -32602, QStringLiteral("Unknown tool")));
        const QString name = nameValue.toString();
        // The name is checked against the very list the client would be given now, so a tool left
        // out of it can't be reached by guessing its name. send_message is the exception, outside
        // read-only mode.
        bool listed = false;
        for (const QJsonValue &t : tools(server))
            listed = listed || t.toObject().value(QStringLiteral("name")).toString() == name;
        if (!listed && !(name == QLatin1String("send_message") && !server.readOnly))
            co_return answer(error(id, -32602, QStringLiteral("Unknown tool")));
        // Absent arguments are none; any other shape is the client's mistake, not "{}".
        const QJsonValue argumentsValue = params.value(QStringLiteral("arguments"));
        if (!argumentsValue.isUndefined() && !argumentsValue.isNull() && !argumentsValue.isObject())
            co_return answer(error(id, -32602, QStringLiteral("arguments must be an object")));
        const QJsonObject arguments = argumentsValue.toObject();
        try {
            const QString text = co_await call(server, name, arguments);
            // Only the two lists get the note on the cache's age. It is worked out after call has
            // returned, since it depends on the account filter set there.
            const bool isList = name == QLatin1String("list_messages") || name == QLatin1String("search_mail");
            co_return answer(reply(id, textContent(text, false, isList ? cacheAge(server) : QString())));
        } catch (const ToolFailure &failure) {
            // Bad arguments are the client's error and become a protocol error; other tool
            // failures become a result the assistant can read.
            if (failure.kind == ToolFailure::badParams)
                co_return answer(error(id, -32602, failure.text));
            co_return answer(reply(id, textContent(failure.text, true)));
        } catch (...) {
            // Store, network and other errors end up here too, so the client gets a described
            // failure instead of silence.
            co_return answer(reply(id, textContent(describe(std::current_exception()), true)));
        }
    }
    co_return answer(error(id, -32601, QStringLiteral("Method not found: ") + method));
}

QCoro::Task<std::optional<QByteArray>> respond(Server &server, QString line)
{
    // Blank lines between messages are skipped without an answer.
    if (line.trimmed().isEmpty())
        co_return std::nullopt;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &parseError);
    std::optional<QJsonObject> out;
    QJsonValue id;
    if (parseError.error == QJsonParseError::NoError && document.isArray()) {
        // Valid JSON, but a batch: a request this server does not take (JSON-RPC 2.0 section 6).
        out = error(QJsonValue::Null, -32600, QStringLiteral("Invalid request"));
    } else if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        // The id is null because none could be read from such a line.
        out = error(QJsonValue::Null, -32700, QStringLiteral("Parse error"));
    } else {
        // Kept outside handle so that the internal error further down can still name the request
        // it belongs to.
        id = document.object().value(QStringLiteral("id"));
        out = co_await handle(server, document.object());
    }
    // Nothing to send, as after a notification.
    if (!out)
        co_return std::nullopt;
    QByteArray bytes = QJsonDocument(*out).toJson(QJsonDocument::Compact);
    // Every request is answered: a reply that cannot be written becomes an internal error,
    // so the client never waits for an answer that never comes.
    if (bytes.isEmpty())
        bytes = QJsonDocument(error(id, -32603, QStringLiteral("Internal error"))).toJson(QJsonDocument::Compact);
    // Compact JSON has no raw line breaks, so this one marks the end of the reply.
    co_return bytes + '\n';
}

// Takes the input in chunks of any size and returns the lines completed by this one, nullopt
// standing for a line that was too long. The rest waits in m_line: "ab\ncd" gives "ab", and a
// following "e\n" gives "cde".
QList<std::optional<QByteArray>> Lines::feed(QByteArrayView bytes)
{
    QList<std::optional<QByteArray>> out;
    while (!bytes.isEmpty()) {
        const qsizetype lf = bytes.indexOf('\n');
        const QByteArrayView piece = lf < 0 ? bytes : bytes.first(lf);
        // Once a line is over the limit its bytes are dropped until its line break, so memory
        // stays bounded. With a limit of 5, "hello" and a CR are 6 bytes and must pass here; take
        // removes the CR and then checks the true length.
        if (!m_over && m_line.size() + piece.size() > m_longest + 1) { // + 1: a CR before the LF
            m_over = true;
            m_line.clear();
            // clear may keep the buffer's memory, so squeeze is what gives it back.
            m_line.squeeze();
        }
        if (!m_over)
            m_line.append(piece);
        // No line break in what is left: the line goes on in the next chunk.
        if (lf < 0)
            break;
        out.append(take());
        bytes = bytes.sliced(lf + 1);
    }
    return out;
}

// Called at the end of input: a last line without a line break is still handed over, and one that
// was too long is still reported.
QList<std::optional<QByteArray>> Lines::finish()
{
    if (m_line.isEmpty() && !m_over)
        return {};
    return {take()};
}

// Ends the current line and resets the state for the next. The length is tested after the CR is
// removed, because feed lets one byte more through: 6 bytes without a CR at a limit of 5 are
// refused here.
std::optional<QByteArray> Lines::take()
{
    std::optional<QByteArray> line;
    if (m_line.endsWith('\r'))
        m_line.chop(1);
    if (!m_over && m_line.size() <= m_longest)
        line = m_line;
    m_line.clear();
    m_over = false;
    return line;
}

// The id is null, as the line was dropped without being parsed.
QByteArray tooLarge()
{
    return QJsonDocument(error(QJsonValue::Null, -32600, QStringLiteral("Request too large"))).toJson(QJsonDocument::Compact) + '\n';
}

namespace {

// How long an IMAP session stays open after the last answer.
constexpr std::chrono::seconds sessionIdle{1};

// How long the writes under way at the end of input may take.
constexpr std::chrono::seconds settleBound{30};

// Input ended: the writes under way (a Sent copy being filed, cache writes) end first,
// for at most settleBound, then the process ends with status 0.
void leave(Server server)
{
    // _exit runs no destructors and doesn't flush the C streams, so stdout is flushed by hand
    // first.
    const auto end = [] {
        std::fflush(stdout);
        _exit(0);
    };
    if (!server.sync)
        end();
    // Whichever comes first ends the process: this timer or the end of settle. Both need the main
    // event loop to keep running.
    QTimer::singleShot(settleBound, qApp, end);
    QCoro::connect(server.sync->settle(), qApp, end);
}

// Reads standard input off the main thread; waits for each line's reply to be written
// before it hands on the next, so requests are answered one at a time, in order.
class Reader : public QThread {
public:
    // Must be built on the main thread: the idle timer belongs to the thread that creates it and
    // may be started and stopped only there. answer does so, which is why run queues it to the
    // main thread instead of calling it.
    explicit Reader(Server server) : m_server(server)
    {
        // Many assistants may each run a server on one account, and the mail server
        // counts every open session against the user's limit: a session is kept only
        // while requests follow each other closely.
        m_idle.setSingleShot(true);
        m_idle.setInterval(sessionIdle);
        // Closes the sessions once a second has passed since the last reply with no new request.
        // Nobody waits for the result, hence the empty callback.
        QObject::connect(&m_idle, &QTimer::timeout, qApp, [sync = m_server.sync] {
            if (sync)
                QCoro::connect(sync->closeSessions(), qApp, [] {});
        });
    }

protected:
    void run() override
    {
        Lines lines;
        char buffer[65536];
        for (;;) {
            // A plain read returns as soon as some bytes are there. A buffered read could wait for
            // the block to fill, while the client is itself waiting for its answer.
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            // End of input and a read error are treated alike: what is left in lines is handed
            // over as a last line before the loop ends.
            const QList<std::optional<QByteArray>> ready = n > 0 ? lines.feed(QByteArrayView(buffer, n)) : lines.finish();
            for (const std::optional<QByteArray> &line : ready) {
                // The line is copied into the call, which runs later on the main thread. The
                // object itself is never deleted by serve, so it is still there then.
                QMetaObject::invokeMethod(qApp, [this, line] { answer(line); }, Qt::QueuedConnection);
                // Blocks until answer has released the semaphore. Each path through answer must
                // release it exactly once: a missing release stops the input for good, and an
                // extra one lets two requests overlap.
                m_done.acquire();
            }
            if (n <= 0)
                break;
        }
        // Queued after the last answer has finished, so every reply is written before leave can
        // end the process.
        QMetaObject::invokeMethod(qApp, [server = m_server] { leave(server); }, Qt::QueuedConnection);
    }

private:
    // Runs on the main thread only, so replies can't mix. The flush is needed because stdout is
    // fully buffered on a pipe and the reply would otherwise sit there.
    void write(const QByteArray &bytes)
    {
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        std::fflush(stdout);
    }

    void answer(const std::optional<QByteArray> &line)
    {
        // Stopped while a request is being worked on, so that the sessions aren't closed under it.
        m_idle.stop();
        if (!line) {
            write(tooLarge());
            m_done.release();
            return;
        }
        // The callback also runs when there is no reply to write, because the reading thread is
        // waiting for the release either way.
        QCoro::connect(respond(m_server, QString::fromUtf8(*line)), qApp, [this](const std::optional<QByteArray> &bytes) {
            if (bytes)
                write(*bytes);
            m_idle.start();
            m_done.release();
        });
    }

    Server m_server;
    // Starts at 0, so the first acquire waits for the first answer.
    QSemaphore m_done;
    QTimer m_idle;
};

} // namespace

// Returns as soon as the reading thread has started; the answers themselves run on the main event
// loop, which the caller has to keep going. sync must be set, as it is used here without a test.
void serve(Server server, const QStringList &arguments)
{
    server.sync->headless = true;
    // Has to be set before the Reader is made, since that keeps its own copy of the server.
    server.readOnly = arguments.contains(QStringLiteral("--read-only"));
    server.mailbox->setAccounts(Accounts::load());
    server.mailbox->setMails(server.sync->store().all(5000));
    log(QStringLiteral("tidewick mcp: %1 accounts, %2 cached messages").arg(server.mailbox->accounts().size()).arg(server.mailbox->mails().size()));
    // Not deleted anywhere here: it lives until leave ends the process.
    auto *reader = new Reader(server);
    reader->start();
}

} // namespace MCP
