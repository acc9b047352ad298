#include "imap/IMAPSync.h"

#include "imap/Autodiscover.h"
#include "imap/FolderPosition.h"
#include "imap/FolderSync.h"
#include "imap/IMAPArgs.h"
#include "imap/IMAPError.h"
#include "imap/IMAPFetch.h"
#include "imap/IMAPParse.h"
#include "imap/MSAuth.h"
#include "imap/RowFetch.h"
#include "model/Address.h"
#include "model/MIMEParse.h"
#include "model/Store.h"
#include "model/StoreError.h"
#include "model/StoreWriter.h"
#include "platform/Async.h"
#include "platform/Clock.h"
#include "platform/Keychain.h"

#include <QCoroFuture>
#include <QPointer>
#include <QCoroTimer>
#include <QRandomGenerator>
#include <QThreadPool>
#include <QTimer>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <coroutine>
#include <limits>
#include <utility>

IMAPSync::IMAPSync(Requests &requests, QObject *parent) : QObject(parent), m_requests(requests) {}

IMAPSync::~IMAPSync() = default;

StoreWriter &IMAPSync::writer()
{
    if (!m_writer || m_writer->path() != store->path())
        m_writer = std::make_unique<StoreWriter>(store->path());
    return *m_writer;
}

std::optional<std::pair<QString, quint32>> IMAPSync::movedTo(const QString &key) const
{
    const auto it = moved.constFind(key);
    if (it == moved.cend())
        return std::nullopt;
    return std::pair{it->folder, it->uid};
}

std::optional<QString> IMAPSync::undoFolder(const QString &key) const
{
    const auto it = moved.constFind(key);
    if (it == moved.cend())
        return std::nullopt;
    return it->from;
}

SerialGate &IMAPSync::gate(const QString &address)
{
    auto &slot = m_gates[address];
    if (!slot)
        slot = std::make_unique<SerialGate>();
    return *slot;
}

QSet<QString> IMAPSync::labels(const std::optional<IMAPToken> &flags, const QString &base)
{
    QSet<QString> seen;
    if (flags)
        for (const IMAPToken &flag : flags->items())
            seen.insert(flag.text().value_or(QString()).toLower());
    QSet<QString> result{base};
    if (!seen.contains(QStringLiteral("\\seen")))
        result.insert(QStringLiteral("UNREAD"));
    if (seen.contains(QStringLiteral("\\flagged")))
        result.insert(QStringLiteral("STARRED"));
    return result;
}

std::optional<std::pair<quint32, QString>> IMAPSync::parse(const QString &gid)
{
    const qsizetype bar = gid.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return std::nullopt;
    bool ok = false;
    const quint32 uid = gid.left(bar).toUInt(&ok);
    if (!ok)
        return std::nullopt;
    return std::pair{uid, gid.mid(bar + 1)};
}

IMAPSync::Folders IMAPSync::pick(const std::vector<std::pair<QString, QSet<QString>>> &list, const QString &prefix)
{
    const auto find = [&](const QString &flag, const QStringList &names, const QString &fallback) {
        for (const auto &[name, flags] : list)
            if (flags.contains(flag))
                return name;
        for (const QString &usual : names)
            for (const auto &[name, flags] : list)
                if (name.compare(usual, Qt::CaseInsensitive) == 0
                    || (!prefix.isEmpty() && name.size() == prefix.size() + usual.size() && name.startsWith(prefix, Qt::CaseInsensitive)
                        && QStringView(name).mid(prefix.size()).compare(usual, Qt::CaseInsensitive) == 0))
                    return name;
        return prefix + fallback;
    };
    Folders f;
    f.inbox = Mail::inboxLabel;
    f.sent = find(QStringLiteral("\\sent"), {"Sent Messages", "Sent", "Sent Items"}, QStringLiteral("Sent Messages"));
    f.archive = find(QStringLiteral("\\archive"), {"Archive", "Archives"}, QStringLiteral("Archive"));
    f.trash = find(QStringLiteral("\\trash"), {"Deleted Messages", "Trash", "Deleted Items"},
                   QStringLiteral("Deleted Messages"));
    f.drafts = find(QStringLiteral("\\drafts"), {"Drafts"}, QStringLiteral("Drafts"));
    f.junk = find(QStringLiteral("\\junk"), {"Junk", "Junk E-mail", "Spam", "Bulk Mail"}, QStringLiteral("Junk"));
    return f;
}

QString IMAPSync::searchCriteria(const QString &query, const std::optional<QString> &criteria)
{
    const QString result = criteria ? *criteria : QStringLiteral("TEXT ") + IMAPArgs::quote(query);
    for (QChar c : result)
        if (c.unicode() > 0x7f)
            return QStringLiteral("CHARSET UTF-8 ") + result;
    return result;
}

namespace {

// "[UIDVALIDITY 123]" and the like, anywhere in a line's atoms.
std::optional<quint32> responseCode(const std::vector<IMAPToken> &tokens, const QString &name)
{
    const QString prefix = QLatin1Char('[') + name + QLatin1Char(' ');
    for (const IMAPToken &t : tokens) {
        const QString text = t.text().value_or(QString());
        if (text.startsWith(prefix, Qt::CaseInsensitive)) {
            bool ok = false;
            const quint32 n = text.mid(prefix.size()).chopped(1).toUInt(&ok);
            if (ok)
                return n;
        }
    }
    return std::nullopt;
}

// Where each source UID went, by the COPYUID codes ("[COPYUID v src dst]") in the texts:
// the two sets name their UIDs in the same order.
QHash<quint32, quint32> copiedUids(const QStringList &texts)
{
    static const QRegularExpression code(QStringLiteral("\\[COPYUID \\d+ ([\\d:,]+) ([\\d:,]+)\\]"),
                                         QRegularExpression::CaseInsensitiveOption);
    QHash<quint32, quint32> where;
    for (const QString &text : texts) {
        for (auto it = code.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            const auto from = IMAPConnection::uidSet(m.captured(1));
            const auto to = IMAPConnection::uidSet(m.captured(2));
            if (from.size() == to.size())
                for (size_t i = 0; i < from.size(); ++i)
                    where.insert(from[i], to[i]);
        }
    }
    return where;
}

// A UID set naming exactly these UIDs, runs written as ranges.
QString uidSetText(QList<quint32> uids)
{
    std::sort(uids.begin(), uids.end());
    uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
    QStringList parts;
    for (qsizetype i = 0; i < uids.size();) {
        qsizetype j = i;
        while (j + 1 < uids.size() && uids[j + 1] == uids[j] + 1)
            ++j;
        parts << (j == i ? QString::number(uids[i]) : QString::number(uids[i]) + QLatin1Char(':') + QString::number(uids[j]));
        i = j + 1;
    }
    return parts.join(QLatin1Char(','));
}

QString messageIdFetch(const QString &uids)
{
    return QStringLiteral("UID FETCH %1 (UID BODY.PEEK[HEADER.FIELDS (MESSAGE-ID)])").arg(uids);
}

// The Message-IDs in the answer to messageIdFetch(), by UID; a message that is gone has none.
QHash<quint32, QString> fetchedMessageIds(const IMAPReply &reply)
{
    QHash<quint32, QString> ids;
    for (const auto &tokens : IMAPParse::untagged(reply)) {
        if (tokens.size() < 3)
            continue;
        const auto items = IMAPParse::fetchItems(tokens[2].items());
        const QString id = MIMEParse::parse(items.value(QStringLiteral("BODY[]")).bytes)
                               .header(QStringLiteral("message-id"))
                               .value_or(QString())
                               .trimmed();
        if (!id.isEmpty())
            ids.insert(items.value(QStringLiteral("UID")).text().value_or(QString()).toUInt(), id);
    }
    return ids;
}

QStringList lineTexts(const IMAPReply &reply)
{
    QStringList texts;
    for (const IMAPLine &line : reply)
        if (!line.empty())
            texts << QString::fromUtf8(line.front().bytes);
    return texts;
}

QSet<QString> namesOf(const std::vector<std::pair<QString, QSet<QString>>> &listing)
{
    QSet<QString> names;
    for (const auto &[name, flags] : listing)
        names.insert(name);
    return names;
}

// The special folders made when first needed: their use, and the name most servers and
// clients give them, by which pick() finds them again should the server not keep the use.
// Junk is never made (an account without one has no Spam), nor Drafts (drafts stay local).
struct MadeFolder {
    QString IMAPApi::Folders::*slot;
    const char *use;
    const char *name;
};
constexpr MadeFolder madeFolders[] = {
    {&IMAPApi::Folders::sent, "\\Sent", "Sent"},
    {&IMAPApi::Folders::trash, "\\Trash", "Trash"},
    {&IMAPApi::Folders::archive, "\\Archive", "Archive"},
};

bool alreadyExists(const IMAPError &error)
{
    return error.kind() == IMAPError::Kind::Refused && error.text().contains(QLatin1String("[ALREADYEXISTS]"), Qt::CaseInsensitive);
}

} // namespace

void IMAPSync::dropSession(const QString &address)
{
    m_sessions.erase(address);
}

bool IMAPSync::atConnectionLimit(const IMAPError &error)
{
    if (error.kind() != IMAPError::Kind::Refused)
        return false;
    const QString text = error.text().trimmed();
    // RFC 5530's codes for a limit reached and a passing unavailability, and the words
    // of servers that send neither ("Too many simultaneous connections").
    return text.startsWith(QLatin1String("[LIMIT]"), Qt::CaseInsensitive)
           || text.startsWith(QLatin1String("[UNAVAILABLE]"), Qt::CaseInsensitive)
           || text.contains(QLatin1String("connections"), Qt::CaseInsensitive);
}

std::chrono::milliseconds IMAPSync::limitPause(int tries)
{
    // Doubling from half a second up to eight, each spread over half to one and a half
    // of itself, so that the programs refused together do not all come back together.
    const qint64 base = std::min<qint64>(500LL << std::min(tries - 1, 4), 8000);
    return std::chrono::milliseconds(base / 2 + qint64(QRandomGenerator::global()->bounded(quint32(base))));
}

QCoro::Task<> IMAPSync::closeSessions()
{
    QStringList open;
    for (const auto &[address, s] : m_sessions)
        if (s.connection)
            open.append(address);
    for (const QString &address : std::as_const(open)) {
        auto job = [this, address]() -> QCoro::Task<> {
            const auto found = m_sessions.find(address);
            if (found == m_sessions.end() || !found->second.connection)
                co_return;
            const std::unique_ptr<IMAPConnection> connection = std::move(found->second.connection);
            dropSession(address);
            try {
                co_await connection->run(QStringLiteral("LOGOUT"));
            } catch (...) {
                // The server may hang up before its OK to LOGOUT; the session is closed
                // either way when the connection goes.
            }
        };
        co_await gate(address).run(job);
    }
}

QCoro::Task<> IMAPSync::settle()
{
    std::vector<SerialGate *> gates;
    for (const auto &[address, gate] : m_gates)
        gates.push_back(gate.get());
    // A gate runs its jobs in order: an empty job ends after everything queued before it.
    for (SerialGate *gate : gates)
        co_await gate->run([]() -> QCoro::Task<> { co_return; });
    // Its destructor writes what was handed over first; the next write makes a new one.
    m_writer.reset();
}

QCoro::Task<IMAPSync::Session *> IMAPSync::session(const Account &account)
{
    Session &s = m_sessions[account.email];
    if (s.connection && s.connection->isOpen())
        co_return &s;
    const MailServers servers = account.servers();
    std::optional<QString> secret; // the password, or Microsoft's access token
    if (account.isOutlook()) {
        secret = co_await MSAuth::accessToken(account.email);
    } else {
        auto asking = m_requests.password(account.email);
        secret = co_await std::move(asking);
        if (!secret)
            throw TextFailure(QStringLiteral("Signed out: sign in to this account again."));
    }
    // Until it is the session's, the connection being opened is held by the engine, not by
    // this frame: an engine that goes meanwhile ends its thread as it ends a session's,
    // where a frame left waiting would keep that thread working past the engine and the
    // process's exit (which frees what its TLS handshake uses).
    IMAPConnection *connection = nullptr;
    try {
        for (int tries = 1;; ++tries) {
            auto made = std::make_unique<IMAPConnection>(servers.imapHost, servers.imapPort);
            connection = made.get();
            m_opening.emplace(connection, std::move(made));
            try {
                co_await connection->open();
                if (account.isOutlook())
                    co_await signInWithToken(*connection, account.email, *secret);
                else
                    co_await connection->login(account.email, *secret);
                break;
            } catch (const IMAPError &error) {
                // The server's words stand once it has refused for long enough.
                if (!atConnectionLimit(error) || tries >= limitTries)
                    throw;
            }
            m_opening.erase(std::exchange(connection, nullptr));
            co_await Clock::shared().sleep(limitPause(tries));
        }
        s.capabilities = co_await connection->capabilities();
        // Not inside a conditional expression: gcc 12 hands back a broken string from a co_await there.
        s.prefix.clear();
        if (s.capabilities.contains(QStringLiteral("NAMESPACE")))
            s.prefix = co_await connection->personalPrefix();
        const auto listing = co_await connection->list();
        s.folders = pick(listing, s.prefix);
        s.listed = namesOf(listing);
    } catch (...) {
        m_opening.erase(connection);
        throw;
    }
    s.connection = std::move(m_opening.extract(connection).mapped());
    co_return &s;
}

QCoro::Task<std::vector<std::pair<QString, QSet<QString>>>> IMAPSync::relist(Session &session)
{
    auto listing = co_await session.connection->list();
    session.folders = pick(listing, session.prefix);
    session.listed = namesOf(listing);
    co_return listing;
}

QString IMAPSync::createCommand(const QString &folder, const QString &use, const QSet<QString> &capabilities)
{
    QString command = QStringLiteral("CREATE ") + IMAPArgs::quote(folder);
    if (!use.isEmpty() && capabilities.contains(QStringLiteral("CREATE-SPECIAL-USE")))
        command += QStringLiteral(" (USE (") + use + QStringLiteral("))");
    return command;
}

QCoro::Task<QString> IMAPSync::madeIfMissing(Session &session, QString Folders::*slot)
{
    // Copied out: gcc 12 moves from a reference named by co_return, emptying the session's name.
    if (const QString folder = (*session.folders).*slot; session.listed.contains(folder))
        co_return folder;
    const auto made = std::find_if(std::begin(madeFolders), std::end(madeFolders),
                                   [&](const MadeFolder &m) { return m.slot == slot; });
    Q_ASSERT(made != std::end(madeFolders));
    // Where the server keeps the user's folders: beside INBOX, or under it on servers whose
    // personal namespace is "INBOX." (a folder at the root is refused there).
    const QString name = session.prefix + QString::fromLatin1(made->name);
    const QString use = QString::fromLatin1(made->use);
    IMAPConnection &c = *session.connection;
    bool done = false;
    if (session.capabilities.contains(QStringLiteral("CREATE-SPECIAL-USE"))) {
        try {
            co_await c.run(createCommand(name, use, session.capabilities));
            done = true;
        } catch (const IMAPError &error) {
            // [USEATTR]: the server gives that use to no folder made here; a plain folder
            // of the usual name still serves. Made meanwhile by another client is made.
            if (error.kind() != IMAPError::Kind::Refused)
                throw;
            done = alreadyExists(error);
        }
    }
    if (!done) {
        try {
            co_await c.run(createCommand(name, {}, session.capabilities));
        } catch (const IMAPError &error) {
            if (!alreadyExists(error))
                throw;
        }
    }
    session.listed.insert(name);
    (*session.folders).*slot = name;
    co_return name;
}

QCoro::Task<IMAPSync::Selected> IMAPSync::select(IMAPConnection &connection, const QString &folder)
{
    // A failed SELECT leaves no folder selected.
    Session *owner = nullptr;
    for (auto &[address, s] : m_sessions)
        if (s.connection.get() == &connection)
            owner = &s;
    if (owner)
        owner->selected.clear();
    const IMAPReply reply = co_await connection.run(QStringLiteral("SELECT ") + IMAPArgs::quote(folder));
    if (owner)
        owner->selected = folder;
    Selected selected;
    for (const auto &tokens : IMAPParse::untagged(reply)) {
        if (auto v = responseCode(tokens, QStringLiteral("UIDVALIDITY")))
            selected.validity = *v;
        if (auto v = responseCode(tokens, QStringLiteral("UIDNEXT")))
            selected.uidNext = *v;
        if (tokens.size() >= 2 && tokens[1].text().value_or(QString()).toUpper() == QLatin1String("EXISTS"))
            selected.exists = tokens[0].text().value_or(QString()).toUInt();
    }
    co_return selected;
}

void IMAPSync::remember(const Session &session, quint32 uid)
{
    for (const auto &[address, s] : m_sessions)
        if (&s == &session)
            m_returned[address].insert(uid);
}

QList<Mail> IMAPSync::cachedRows(const QString &address, const QString &folder) const
{
    QList<Mail> rows = store->folderRows(address, folder);
    rows.removeIf([](const Mail &mail) { return !parse(mail.gid); });
    return rows;
}

QCoro::Task<QList<Mail>> IMAPSync::adopt(IMAPConnection &connection, const Account &account, QString folder, QString label,
                                          QList<Mail> cached)
{
    QList<quint32> uids;
    for (const Mail &m : std::as_const(cached))
        uids << parse(m.gid)->first;
    IMAPReply reply = co_await connection.run(QStringLiteral("UID FETCH ") + uidSetText(uids) + IMAPFetch::rowItems);
    const QString address = account.email;
    auto work = [reply = std::move(reply), address, folder, label] {
        return IMAPFetch::fetchedOf(reply, address, folder, label, 0).rows;
    };
    // Named, not temporaries: gcc 12 destroys temporaries passed to a coroutine twice.
    const QFuture<QList<Mail>> parsing = QtConcurrent::run(std::move(work));
    const QPointer<QObject> alive(&connection);
    const QList<Mail> fetched = co_await IMAPFetch::whileAlive(parsing, alive);
    QHash<QString, Mail> now;
    for (const Mail &m : fetched)
        now.insert(m.gid, m);
    // The same message: the same arrival, sender and subject under that UID.
    QList<Mail> kept;
    QStringList gone;
    for (const Mail &m : std::as_const(cached)) {
        const auto at = now.constFind(m.gid);
        if (at != now.cend() && at->date.toSecsSinceEpoch() == m.date.toSecsSinceEpoch() && at->fromEmail == m.fromEmail
            && at->subject == m.subject)
            kept << m;
        else
            gone << m.gid;
    }
    if (!gone.isEmpty()) {
        store->deleteMessages(address, gone);
        emit rowsDropped(address, gone);
        emit bodiesStale(address);
    }
    co_return kept;
}

QCoro::Task<> IMAPSync::syncFolder(const Account &account, Session &session, const QString &folder, const QString &label)
{
    FolderSync sync(*this, account, session, folder, label);
    co_await sync.select();
    if (sync.stored && !sync.positioned())
        sync.dropRecreated();
    else if (!sync.stored && !sync.cached.isEmpty())
        co_await sync.adopt();
    co_await sync.mirrorChanges();
    co_await sync.fetchNewer();
    QList<quint32> wanted;
    if (!sync.uidNext())
        wanted = co_await sync.freshUids();
    else if (sync.stored->pending)
        wanted = co_await sync.remainingUids();
    co_await sync.fetchFirst(wanted);
    co_await sync.storePosition();
    sync.announceArrivals();
}

QCoro::Task<> IMAPSync::syncSent(const Account &account, Session &session)
{
    // Many servers have none until a first send makes it.
    if (!session.listed.contains(session.folders->sent))
        co_return;
    std::exception_ptr refused;
    try {
        co_await syncFolder(account, session, session.folders->sent, QStringLiteral("SENT"));
    } catch (const IMAPError &error) {
        if (error.kind() != IMAPError::Kind::Refused)
            throw;
        refused = std::current_exception();
    }
    if (!refused)
        co_return;
    // Deleted elsewhere since the session listed it: nothing is left there to sync.
    co_await relist(session);
    if (session.listed.contains(session.folders->sent))
        std::rethrow_exception(refused);
}

QCoro::Task<> IMAPSync::add(QString email, QString password, MailServers servers)
{
    IMAPConnection connection(servers.imapHost, servers.imapPort);
    co_await connection.open();
    co_await connection.login(email, password);
    try {
        co_await connection.run(QStringLiteral("LOGOUT"));
    } catch (...) {
        // Signed in is what counted; a rough goodbye changes nothing.
    }
    connection.close();
    auto storing = m_requests.storePassword(email, password);
    co_await std::move(storing);
    m_requests.registerAccount(email, servers, std::nullopt);
}

MailServers IMAPSync::defaultOutlookServers()
{
    MailServers servers;
    servers.imapHost = Autodiscover::outlookImapHost;
    servers.imapPort = 993;
    servers.smtpHost = Autodiscover::outlookSmtpHost;
    servers.smtpPort = 587;
    servers.smtpTLS = false;
    servers.source = QStringLiteral("preset");
    return servers;
}

QCoro::Task<> IMAPSync::addOutlook(QString email)
{
    const Auth::SignIn signedIn = co_await MSAuth::signIn(email);
    const MailServers servers = outlookServers;
    std::exception_ptr failure;
    try {
        IMAPConnection connection(servers.imapHost, servers.imapPort);
        co_await connection.open();
        co_await signInWithToken(connection, email, signedIn.accessToken);
        try {
            co_await connection.run(QStringLiteral("LOGOUT"));
        } catch (...) {
            // Signed in is what counted.
        }
        connection.close();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // A sign-in that can't read mail must not linger as a half-added account.
        MSAuth::forget(email);
        co_await Keychain::remove(MSAuth::keychainAccount(email), Keychain::gmailService);
        std::rethrow_exception(failure);
    }
    m_requests.registerAccount(email, servers, QStringLiteral("xoauth2"));
}

QCoro::Task<> IMAPSync::signInWithToken(IMAPConnection &connection, QString email, QString token)
{
    try {
        co_await connection.authenticate(email, token);
    } catch (const IMAPError &) {
        // The server may have revoked the token early; the next sign-in fetches a new one.
        MSAuth::forget(email);
        throw;
    }
}

QCoro::Task<int> IMAPSync::loadOlder(Account account)
{
    int added = 0;
    auto job = [&]() -> QCoro::Task<> {
        Session *s = co_await session(account);
        const QString inbox = s->folders->inbox;
        const Selected selected = co_await select(*s->connection, inbox);
        if (!s->inboxUids || s->inboxUids->first != selected.validity) {
            // Never more than the folder holds: the ranges are the server's word.
            const QList<quint32> all = co_await IMAPFetch::newestUids(*s->connection, s->capabilities, selected.exists);
            s->inboxUids = std::pair{selected.validity, all};
        }
        quint32 oldest = std::numeric_limits<quint32>::max();
        for (const Mail &m : cachedRows(account.email, inbox))
            oldest = std::min(oldest, parse(m.gid)->first);
        const QList<quint32> &all = s->inboxUids->second;
        const qsizetype end = std::lower_bound(all.begin(), all.end(), oldest) - all.begin();
        const qsizetype begin = std::max<qsizetype>(0, end - olderBatch);
        const QList<quint32> batch = all.mid(begin, end - begin);
        if (batch.isEmpty())
            co_return;
        const QStringList sets = IMAPFetch::batches(batch, {olderBatch, olderBatch});
        // Named, not a temporary: gcc 12 destroys temporaries passed to a coroutine twice.
        const RowFetch fetch{.connection = *s->connection, .account = account, .rowSets = sets, .snippetSets = sets,
                             .folder = inbox, .label = Mail::inboxLabel, .keepRows = true};
        const QList<Mail> rows = co_await fetchRows(fetch);
        added = int(rows.size());
    };
    co_await gate(account.email).run(job);
    co_return added;
}

QCoro::Task<> IMAPSync::once(Account account)
{
    auto job = [this, &account]() -> QCoro::Task<> {
        // A kept session may have been dropped by the server since the last job (idle
        // limits, a folder deleted elsewhere): such a session gets one fresh start.
        bool reused = m_sessions.count(account.email) && m_sessions[account.email].connection;
        for (;;) {
            try {
                Session *s = co_await session(account);
                co_await syncFolder(account, *s, s->folders->inbox, Mail::inboxLabel);
                co_await syncSent(account, *s);
                co_return;
            } catch (const IMAPError &e) {
                dropSession(account.email);
                if (!reused || e.kind() != IMAPError::Kind::Closed)
                    throw;
            } catch (...) {
                // A broken session is not reused; the next pass signs in afresh.
                dropSession(account.email);
                throw;
            }
            reused = false;
        }
    };
    co_await gate(account.email).run(job);
    emit sortPending();
}

QCoro::Task<QByteArray> IMAPSync::raw(Account account, Mail mail)
{
    const auto where = parse(mail.gid);
    if (!where)
        throw IMAPError::unexpected(QStringLiteral("not an IMAP message"));
    auto job = [this, &account, &where]() -> QCoro::Task<QByteArray> {
        Session *s = co_await session(account);
        // Reading mail one after another stays in the folder already open.
        if (s->selected != where->second)
            co_await select(*s->connection, where->second);
        const auto reply = IMAPParse::untagged(
            co_await s->connection->run(QStringLiteral("UID FETCH %1 (UID BODY.PEEK[])").arg(where->first)));
        for (const auto &tokens : reply) {
            if (tokens.size() < 3)
                continue;
            const auto items = IMAPParse::fetchItems(tokens[2].items());
            if (items.value(QStringLiteral("UID")).text() == QString::number(where->first))
                co_return items.value(QStringLiteral("BODY[]")).bytes;
        }
        throw IMAPError::unexpected(QStringLiteral("the message is no longer on the server"));
    };
    co_return co_await gate(account.email).run(job);
}

QCoro::Task<Opened> IMAPSync::body(Account account, Mail mail)
{
    const QByteArray bytes = co_await raw(account, mail);
    // Off the main thread: a hostile message must not freeze the window. (The future is
    // named: gcc 12 mishandles a temporary inside co_await.)
    const QFuture<ParsedMail> parsing = QtConcurrent::run([bytes] { return MIMEParse::parse(bytes); });
    const ParsedMail parsed = co_await parsing;
    Opened opened;
    opened.html = parsed.shownHtml();
    for (const ParsedMail::Part &part : parsed.attachments) {
        Attachment a;
        a.name = part.name;
        a.mime = part.mime;
        a.size = part.data.size();
        a.id = part.path;
        a.message = mail.gid;
        a.account = account.email;
        opened.attachments << a;
    }
    opened.unsubscribe = parsed.header(QStringLiteral("list-unsubscribe")).value_or(QString());
    opened.unsubscribePost = parsed.header(QStringLiteral("list-unsubscribe-post")).value_or(QString());
    opened.ics = parsed.calendar.value_or(QString());
    co_return opened;
}

QCoro::Task<QByteArray> IMAPSync::attachment(Account account, Mail mail, QString path)
{
    // Just the part, by its section number, and its MIME header for how it is encoded. Part
    // "1" may be the whole body of a message that is not multipart: that one comes whole.
    static const QRegularExpression section(QStringLiteral("^[1-9][0-9]{0,8}(\\.[1-9][0-9]{0,8})*$"));
    const auto where = parse(mail.gid);
    if (where && path != QLatin1String("1") && section.match(path).hasMatch()) {
        auto job = [this, &account, &where, &path]() -> QCoro::Task<std::optional<QByteArray>> {
            Session *s = co_await session(account);
            if (s->selected != where->second)
                co_await select(*s->connection, where->second);
            const auto reply = IMAPParse::untagged(co_await s->connection->run(
                QStringLiteral("UID FETCH %1 (UID BODY.PEEK[%2.MIME] BODY.PEEK[%2])").arg(where->first).arg(path)));
            std::optional<QByteArray> header, body;
            for (const auto &tokens : reply) {
                if (tokens.size() < 3)
                    continue;
                const auto &items = tokens[2].items();
                for (size_t i = 0; i + 1 < items.size(); i += 2) {
                    const QString name = items[i].text().value_or(QString()).toUpper();
                    if (name == QStringLiteral("BODY[%1.MIME]").arg(path) && items[i + 1].kind == IMAPToken::Kind::String)
                        header = items[i + 1].bytes;
                    else if (name == QStringLiteral("BODY[%1]").arg(path) && items[i + 1].kind == IMAPToken::Kind::String)
                        body = items[i + 1].bytes;
                }
            }
            if (!header || !body || header->isEmpty())
                co_return std::nullopt;
            const MIMEParse::Split head = MIMEParse::split(*header);
            co_return MIMEParse::decode(*body, head.headers.value(QStringLiteral("content-transfer-encoding")));
        };
        if (const std::optional<QByteArray> part = co_await gate(account.email).run(job))
            co_return *part;
    }
    const QByteArray bytes = co_await raw(account, mail);
    const QFuture<ParsedMail> parsing = QtConcurrent::run([bytes] { return MIMEParse::parse(bytes); });
    const ParsedMail parsed = co_await parsing;
    for (const ParsedMail::Part &part : parsed.attachments)
        if (part.path == path)
            co_return part.data;
    throw IMAPError::unexpected(QStringLiteral("the attachment is no longer in the message"));
}

namespace {

// The messages' UIDs by the folder they are in, folders in the order first met; messages
// that are not IMAP messages are left out.
std::vector<std::pair<QString, QList<quint32>>> byFolder(const QList<Mail> &mails)
{
    std::vector<std::pair<QString, QList<quint32>>> groups;
    for (const Mail &mail : mails) {
        const auto where = IMAPSync::parse(mail.gid);
        if (!where)
            continue;
        auto group = std::find_if(groups.begin(), groups.end(), [&](const auto &g) { return g.first == where->second; });
        if (group == groups.end())
            group = groups.insert(groups.end(), {where->second, {}});
        group->second << where->first;
    }
    return groups;
}

} // namespace

QCoro::Task<> IMAPSync::move(Account account, QList<Mail> mails, QString folder)
{
    const auto groups = byFolder(mails);
    if (groups.empty())
        throw IMAPError::unexpected(QStringLiteral("not an IMAP message"));
    auto job = [&]() -> QCoro::Task<> {
        Session *s = co_await session(account);
        for (const auto &[from, uids] : groups)
            co_await move(*s, uids, from, folder);
    };
    co_await gate(account.email).run(job);
    QStringList gids;
    for (const Mail &mail : std::as_const(mails))
        gids << mail.gid;
    try {
        store->deleteMessages(account.email, gids);
    } catch (const StoreError &error) {
        // The server moved them: not a failed move, a cache that has to catch up.
        emit cacheBehind(account.email, gids, error.description());
    }
}

QCoro::Task<> IMAPSync::untrash(Account account, Mail mail)
{
    const QList<Mail> one{mail};
    co_await untrash(account, one);
}

QCoro::Task<> IMAPSync::untrash(Account account, QList<Mail> mails)
{
    // Back where each came from when that was recorded (the record is kept under the
    // message's key from before it was trashed), else to the inbox: one move per target.
    std::vector<std::pair<QString, QList<Mail>>> targets;
    QStringList recordKeys;
    for (const Mail &mail : std::as_const(mails)) {
        const auto where = parse(mail.gid);
        if (!where)
            throw IMAPError::unexpected(QStringLiteral("not an IMAP message"));
        QString target = Mail::inboxLabel;
        for (auto it = moved.cbegin(); it != moved.cend(); ++it)
            if (it->folder == where->second && it->uid == where->first)
                target = it->from, recordKeys << it.key();
        auto group = std::find_if(targets.begin(), targets.end(), [&](const auto &g) { return g.first == target; });
        if (group == targets.end())
            group = targets.insert(targets.end(), {target, {}});
        group->second << mail;
    }
    for (const auto &[target, group] : targets)
        co_await move(account, group, target);
    for (const QString &key : std::as_const(recordKeys))
        moved.remove(key);
}

QCoro::Task<std::optional<quint32>> IMAPSync::move(Session &session, quint32 uid, const QString &from, const QString &to)
{
    const QList<quint32> one{uid};
    const QHash<quint32, quint32> where = co_await move(session, one, from, to);
    co_return where.contains(uid) ? std::optional(where.value(uid)) : std::nullopt;
}

QCoro::Task<QHash<quint32, quint32>> IMAPSync::move(Session &session, QList<quint32> uids, QString from, QString to)
{
    IMAPConnection &c = *session.connection;
    const QString set = uidSetText(uids);
    co_await select(c, from);
    const bool uidplus = session.capabilities.contains(QStringLiteral("UIDPLUS"));
    // Without COPYUID the new UIDs are found again by the messages' Message-IDs.
    QHash<quint32, QString> messageIds;
    if (!uidplus)
        messageIds = fetchedMessageIds(co_await c.run(messageIdFetch(set)));
    const QSet<quint32> moving(uids.cbegin(), uids.cend());
    QStringList texts;
    const QStringList commands = IMAPConnection::moveCommands(std::vector<quint32>(uids.cbegin(), uids.cend()), to,
                                                              session.capabilities);
    for (const QString &command : commands) {
        if (command == QLatin1String("EXPUNGE")) {
            // A plain EXPUNGE would also remove what another client flagged \Deleted
            // and meant to keep for now: skip it while others are flagged.
            const QList<quint32> flagged = IMAPFetch::searchedUids(co_await c.run(QStringLiteral("UID SEARCH DELETED")));
            if (std::any_of(flagged.cbegin(), flagged.cend(), [&](quint32 uid) { return !moving.contains(uid); }))
                continue;
        }
        texts << lineTexts(co_await c.run(command)) << c.lastStatus();
    }
    QHash<quint32, quint32> where = copiedUids(texts);
    if (where.size() < moving.size() && !messageIds.isEmpty()) {
        co_await select(c, to);
        for (auto it = messageIds.cbegin(); it != messageIds.cend(); ++it) {
            if (where.contains(it.key()) || !moving.contains(it.key()))
                continue;
            const QList<quint32> found = IMAPFetch::searchedUids(
                co_await c.run(QStringLiteral("UID SEARCH HEADER Message-ID ") + IMAPArgs::quote(it.value())));
            if (!found.isEmpty())
                where.insert(it.key(), found.back());
        }
    }
    if (to == session.folders->inbox)
        for (quint32 now : std::as_const(where))
            remember(session, now);
    co_return where;
}

QCoro::Task<> IMAPSync::modify(Account account, Mail mail, QSet<QString> add, QSet<QString> remove)
{
    const QList<Mail> one{mail};
    co_await modify(account, one, add, remove);
}

QCoro::Task<> IMAPSync::modify(Account account, QList<Mail> mails, QSet<QString> add, QSet<QString> remove)
{
    auto job = [&]() -> QCoro::Task<> {
        Session *s = co_await session(account);
        const Folders &folders = *s->folders;
        if (add.contains(Mail::inboxLabel)) {
            co_await backToInbox(*s, mails);
            co_return;
        }
        const auto groups = byFolder(mails);
        for (const auto &[folder, uids] : groups) {
            std::optional<QString> target;
            if (add.contains(QStringLiteral("TRASH")))
                target = co_await madeIfMissing(*s, &Folders::trash);
            else if (remove.contains(Mail::inboxLabel) && folder == folders.inbox)
                target = co_await madeIfMissing(*s, &Folders::archive);
            if (target) {
                const QHash<quint32, quint32> where = co_await move(*s, uids, folder, *target);
                for (const Mail &mail : std::as_const(mails))
                    if (const auto at = parse(mail.gid); at && at->second == folder)
                        moved.insert(mail.id(), {*target, where.value(at->first, 0), folder});
                continue;
            }
            const QString set = uidSetText(uids);
            QStringList stores;
            const auto flag = [&](const char *label, const char *flag, bool setWhenAdded) {
                if (add.contains(QLatin1String(label)))
                    stores << QStringLiteral("UID STORE %1 %2FLAGS.SILENT (%3)").arg(set).arg(setWhenAdded ? '+' : '-').arg(flag);
                else if (remove.contains(QLatin1String(label)))
                    stores << QStringLiteral("UID STORE %1 %2FLAGS.SILENT (%3)").arg(set).arg(setWhenAdded ? '-' : '+').arg(flag);
            };
            flag("STARRED", "\\Flagged", true);
            flag("UNREAD", "\\Seen", false);
            if (stores.isEmpty())
                continue;
            co_await select(*s->connection, folder);
            for (const QString &command : std::as_const(stores))
                co_await s->connection->run(command);
        }
    };
    co_await gate(account.email).run(job);
}

QCoro::Task<> IMAPSync::backToInbox(Session &session, QList<Mail> mails)
{
    const Folders &folders = *session.folders;
    // Recorded moves go back where they came from, one move per (folder, origin).
    std::vector<std::pair<std::pair<QString, QString>, QList<quint32>>> recorded;
    QStringList recordedKeys;
    QList<Mail> unrecorded;
    // The gid each message's row had, by (folder it sits in now, UID there).
    QHash<std::pair<QString, quint32>, QString> formerGids;
    for (const Mail &mail : std::as_const(mails)) {
        const auto it = moved.constFind(mail.id());
        if (it == moved.cend() || it->uid == 0) {
            if (parse(mail.gid))
                unrecorded << mail;
            continue;
        }
        const std::pair<QString, QString> route{it->folder, it->from};
        auto group = std::find_if(recorded.begin(), recorded.end(), [&](const auto &g) { return g.first == route; });
        if (group == recorded.end())
            group = recorded.insert(recorded.end(), {route, {}});
        group->second << it->uid;
        recordedKeys << mail.id();
        formerGids.insert({it->folder, it->uid}, mail.gid);
    }
    QHash<QString, QString> returned;
    const auto gidIn = [](const QString &folder, quint32 uid) { return QString::number(uid) + QLatin1Char('|') + folder; };
    for (const auto &[route, uids] : recorded) {
        const QHash<quint32, quint32> where = co_await move(session, uids, route.first, route.second);
        for (auto at = where.cbegin(); at != where.cend(); ++at)
            if (const QString former = formerGids.value({route.first, at.key()}); !former.isEmpty())
                returned.insert(former, gidIn(route.second, at.value()));
    }
    for (const QString &key : std::as_const(recordedKeys))
        moved.remove(key);

    // Nothing says where these went (moved in another run, or their new UIDs were never
    // learnt): each is looked for where its row says it is, by its Message-ID. Not
    // finding one fails the change, so the caller restores the rows instead of showing
    // a move the server never saw.
    for (const Mail &mail : std::as_const(unrecorded)) {
        const auto [uid, folder] = *parse(mail.gid);
        co_await select(*session.connection, folder);
        const QString messageId =
            fetchedMessageIds(co_await session.connection->run(messageIdFetch(QString::number(uid)))).value(uid);
        std::optional<quint32> copy;
        if (!messageId.isEmpty()) {
            const QList<quint32> found = IMAPFetch::searchedUids(co_await session.connection->run(
                QStringLiteral("UID SEARCH HEADER Message-ID ") + IMAPArgs::quote(messageId)));
            if (!found.isEmpty())
                copy = found.back();
        }
        if (!copy)
            throw IMAPError::unexpected(QStringLiteral("the message to move back to the inbox is no longer where it was"));
        if (folder != folders.inbox) {
            if (const std::optional<quint32> now = co_await move(session, *copy, folder, folders.inbox))
                returned.insert(mail.gid, gidIn(folders.inbox, *now));
        }
        moved.remove(mail.id());
    }
    if (!returned.isEmpty() && !mails.isEmpty())
        emit rowsReturned(mails.front().account, returned);
}

QStringList IMAPSync::emptyTrashCommands()
{
    return {QStringLiteral("UID STORE 1:* +FLAGS.SILENT (\\Deleted)"), QStringLiteral("EXPUNGE")};
}

QCoro::Task<> IMAPSync::emptyTrash(Account account)
{
    auto job = [&]() -> QCoro::Task<> {
        Session *s = co_await session(account);
        const QString trash = s->folders->trash;
        if (!s->listed.contains(trash))
            co_return; // no Trash, nothing in it
        const Selected selected = co_await select(*s->connection, trash);
        const QStringList commands = selected.exists > 0 ? emptyTrashCommands() : QStringList();
        for (const QString &command : commands)
            co_await s->connection->run(command);
        QStringList ids;
        for (const Mail &m : cachedRows(account.email, trash))
            ids << m.gid;
        if (ids.isEmpty())
            co_return;
        try {
            store->deleteMessages(account.email, ids);
        } catch (const StoreError &error) {
            // The Trash is empty on the server: only the cache has to catch up.
            emit cacheBehind(account.email, ids, error.description());
        }
    };
    co_await gate(account.email).run(job);
}

QCoro::Task<QStringList> IMAPSync::search(QString query, Account account, std::optional<QString> criteria)
{
    lastSearchError.reset();
    QStringList keys;
    auto job = [&]() -> QCoro::Task<> {
        Session *s = co_await session(account);
        // Whole words only: "presentation" does not name Sent.
        static const QRegularExpression separators(QStringLiteral("\\W+"));
        const QStringList words = query.toLower().split(separators, Qt::SkipEmptyParts);
        QString folder = s->folders->inbox, label = Mail::inboxLabel;
        if (words.contains(QLatin1String("sent")))
            folder = s->folders->sent, label = QStringLiteral("SENT");
        else if (words.contains(QLatin1String("trash")))
            folder = s->folders->trash, label = QStringLiteral("TRASH");
        else if (words.contains(QLatin1String("spam")))
            folder = s->folders->junk, label = QStringLiteral("SPAM");
        if (!s->listed.contains(folder))
            co_return; // a folder the account does not have holds nothing
        const Selected selected = co_await select(*s->connection, folder);
        // Hits cached before the folder's first sync keep their UIDVALIDITY, so that sync
        // keeps them too.
        const QString key = FolderPosition::key(account.email, folder);
        if (!store->history(key))
            store->setHistory(FolderPosition{selected.validity, std::nullopt, std::nullopt}.text(), key);
        const auto found = IMAPParse::untagged(
            co_await s->connection->run(QStringLiteral("UID SEARCH ") + searchCriteria(query, criteria)));
        QList<quint32> uids;
        for (const auto &tokens : found)
            for (size_t i = 1; i < tokens.size(); ++i)
                uids << tokens[i].text().value_or(QString()).toUInt();
        std::sort(uids.begin(), uids.end(), std::greater<>());
        uids = uids.mid(0, searchLimit);
        // Each hit is looked up by its key: reading the folder's cached rows to tell
        // which are known took longer than the search itself in a large folder.
        QStringList missing;
        for (quint32 uid : std::as_const(uids)) {
            const QString gid = QString::number(uid) + QLatin1Char('|') + folder;
            keys << account.email + QLatin1Char('/') + gid;
            if (!store->row(account.email, gid))
                missing << QString::number(uid);
        }
        const QStringList sets{missing.join(QLatin1Char(','))};
        const RowFetch fetch{.connection = *s->connection, .account = account, .rowSets = sets, .snippetSets = sets,
                             .folder = folder, .label = label};
        if (!missing.isEmpty())
            co_await fetchRows(fetch);
    };
    try {
        co_await gate(account.email).run(job);
    } catch (...) {
        lastSearchError = describe(std::current_exception());
        keys.clear();
    }
    co_return keys;
}

QCoro::Task<> IMAPSync::send(Account account, Draft draft, QByteArray raw, SMTP::Options options)
{
    QStringList to;
    for (const QString &list : {draft.to, draft.cc, draft.bcc})
        for (const Address::Pair &pair : Address::list(list))
            if (!pair.email.isEmpty())
                to << pair.email;
    if (to.isEmpty())
        throw IMAPError::unexpected(QStringLiteral("no recipient"));
    SMTP::Secret secret;
    if (account.isOutlook()) {
        const QString token = co_await MSAuth::accessToken(account.email);
        secret = SMTP::Secret::bearer(token);
    } else {
        std::optional<QString> password;
        auto asking = m_requests.password(account.email);
        password = co_await std::move(asking);
        if (!password)
            throw TextFailure(QStringLiteral("Signed out: sign in to this account again."));
        secret = SMTP::Secret::password(*password);
    }
    try {
        co_await SMTP::send(account.servers(), account.email, secret, account.email, to, raw, options);
    } catch (const IMAPError &) {
        // A bearer token the server refused may have been revoked early: the next try
        // fetches a new one.
        if (account.isOutlook())
            MSAuth::forget(account.email);
        throw;
    }
    // Not awaited: the send is done; the copy follows on its own.
    storeSentCopy(this, account, raw);
}

QCoro::Task<> IMAPSync::storeSentCopy(IMAPSync *self, Account account, QByteArray raw)
{
    try {
        co_await self->appendSent(account, raw);
    } catch (...) {
        // The mail went out; only the copy is missing, and the next pass shows Sent as
        // the server has it. Nothing to wake.
        co_return;
    }
    emit self->sentFiled(account.email);
}

QCoro::Task<> IMAPSync::open(Account account, QString folder, QString label)
{
    auto job = [&]() -> QCoro::Task<> {
        Session *s = co_await session(account);
        co_await syncFolder(account, *s, folder, label);
    };
    co_await gate(account.email).run(job);
}

QCoro::Task<IMAPSync::FolderListing> IMAPSync::folderList(Account account)
{
    FolderListing listing;
    auto job = [&]() -> QCoro::Task<> {
        Session *s = co_await session(account);
        auto asking = relist(*s);
        listing.folders = co_await std::move(asking);
        listing.special = *s->folders;
    };
    co_await gate(account.email).run(job);
    co_return listing;
}

QCoro::Task<> IMAPSync::unarchive(Account account, QStringList gids)
{
    auto job = [&]() -> QCoro::Task<> {
        Session *s = co_await session(account);
        QList<quint32> uids;
        for (const QString &gid : std::as_const(gids)) {
            const auto where = parse(gid);
            if (!where || where->second != s->folders->archive)
                throw IMAPError::unexpected(QStringLiteral("where the snoozed mail was archived is unknown"));
            uids << where->first;
        }
        if (uids.isEmpty())
            co_return;
        if (!s->listed.contains(s->folders->archive))
            throw IMAPError::unexpected(QStringLiteral("the snoozed mail is no longer in Archive"));
        co_await select(*s->connection, s->folders->archive);
        const QList<quint32> found =
            IMAPFetch::searchedUids(co_await s->connection->run(QStringLiteral("UID SEARCH UID ") + uidSetText(uids)));
        for (quint32 uid : std::as_const(uids))
            if (!std::binary_search(found.cbegin(), found.cend(), uid))
                throw IMAPError::unexpected(QStringLiteral("the snoozed mail is no longer in Archive"));
        co_await move(*s, uids, s->folders->archive, s->folders->inbox);
    };
    co_await gate(account.email).run(job);
}

void IMAPSync::remove(const QString &address)
{
    dropSession(address);
    MSAuth::forget(address);
    m_requests.deleteSecrets(address);
}

QCoro::Task<bool> IMAPSync::sentHolds(Account account, QString messageId)
{
    bool found = false;
    auto job = [&]() -> QCoro::Task<> {
        Session *s = co_await session(account);
        if (!s->listed.contains(s->folders->sent))
            co_return; // no Sent folder, nothing filed there
        IMAPConnection &c = *s->connection;
        co_await select(c, s->folders->sent);
        const auto hits = IMAPParse::untagged(
            co_await c.run(QStringLiteral("UID SEARCH HEADER Message-ID ") + IMAPArgs::quote(messageId)));
        for (const auto &tokens : hits)
            found = found || (tokens.size() > 1 && tokens[0].text().value_or(QString()).compare(QLatin1String("SEARCH"), Qt::CaseInsensitive) == 0);
    };
    co_await gate(account.email).run(job);
    co_return found;
}

QCoro::Task<> IMAPSync::appendSent(Account account, QByteArray raw)
{
    auto job = [&]() -> QCoro::Task<> {
        Session *s = co_await session(account);
        const QString sent = co_await madeIfMissing(*s, &Folders::sent);
        co_await s->connection->run(QStringLiteral("APPEND ") + IMAPArgs::quote(sent) + QStringLiteral(" (\\Seen)"), raw);
    };
    co_await gate(account.email).run(job);
}
