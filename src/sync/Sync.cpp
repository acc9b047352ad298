#include "sync/Sync.h"

#include "gmail/Auth.h"
#include "gmail/Client.h"
#include "gmail/Gmail.h"
#include "gmail/MailError.h"
#include "imap/IMAPSync.h"
#include "mailbox/Mailbox.h"
#include "model/SavedDraft.h"
#include "model/Store.h"
#include "model/StoreError.h"
#include "platform/Clock.h"
#include "platform/Keychain.h"
#include "sync/Accounts.h"
#include "mailbox/Labels.h"
#include "model/MIMEParse.h"
#include "sync/GmailClient.h"
#include "platform/SafeFile.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QtConcurrent/QtConcurrentRun>

#include <coroutine>

namespace {

// Resumes the awaiting coroutine from the event loop, so that whoever started it
// returns first.
struct Later {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) { Async::resumeLater(h); }
    void await_resume() const noexcept {}
};

bool isSlowDown(const MailError &error)
{
    return error.kind() == MailError::Kind::Http
           && (error.status() == 429
               || (error.status() == 403 && error.text().contains(QLatin1String("quota"), Qt::CaseInsensitive)));
}

} // namespace

Sync &Sync::shared()
{
    // Its clients, the IMAP engine and the key chain are connected by the composition root.
    static Sync *engine = new Sync(Mailbox::shared(), QDir(Store::folder()).filePath(QStringLiteral("mail.sqlite")));
    return *engine;
}

std::shared_ptr<GmailApi> Sync::gmailClient(const QString &address)
{
    return std::make_shared<GmailClient>(std::make_unique<Gmail>(address));
}

Sync::Sync(Mailbox &mailbox, const QString &storePath, QObject *parent)
    : QObject(parent), m_mailbox(mailbox), m_store(std::make_unique<Store>(storePath)),
      m_folder(QFileInfo(storePath).absolutePath())
{
    if (!m_mailbox.hooks.saveAccounts)
        m_mailbox.hooks.saveAccounts = [](const QList<Account> &accounts) { Accounts::save(accounts); };
    connect(&m_mailbox, &Mailbox::mailsChanged, this, [this] {
        if (!m_keying)
            ++m_othersChanges;
    });
    // has:attachment in the list asks this cache which stored bodies list attachments.
    m_mailbox.hooks.withAttachments = [this] {
        try {
            return m_store->withAttachments();
        } catch (const Failure &failure) {
            qWarning("could not read which messages have attachments: %s", failure.what());
            return QSet<QString>();
        }
    };
}

Sync::~Sync()
{
    m_mailbox.hooks.withAttachments = nullptr;
    for (auto &[address, loop] : m_loops)
        loop.token.cancel();
    if (m_prefetching)
        m_prefetching->cancel();
    if (m_retrying)
        m_retrying->cancel();
}

IMAPApi &Sync::imap() const
{
    if (!m_imap)
        throw TextFailure(QStringLiteral("This build can't reach this account's server."));
    return *m_imap;
}

void Sync::useIMAP(IMAPSync &engine)
{
    engine.store = m_store.get();
    // One pairing at a time: an engine used before stops talking to this one.
    if (m_imapEngine)
        QObject::disconnect(m_imapEngine, nullptr, this, nullptr);
    m_imapEngine = &engine;
    m_imap = &engine;
    connect(&engine, &IMAPSync::incoming, this, [this](const QString &, const QList<Mail> &rows) { emit incoming(rows); });
    connect(&engine, &IMAPSync::bodiesStale, this, qOverload<const QString &>(&Sync::forgetBodies));
    connect(&engine, &IMAPSync::sortPending, this, &Sync::sortPending);
    connect(&engine, &IMAPSync::sentFiled, this, &Sync::begin);
    connect(&engine, &IMAPSync::cacheBehind, this,
            [this](const QString &address, const QStringList &dropped, const QString &description) {
                cacheBehind(address, dropped, {}, description);
            });
    // The window follows the engine's cache writes by key, as they are made: a long
    // first sync shows its rows batch by batch, and no pass reads the cache again.
    // Both look at the list as it is when they run (they run again over a list read
    // meanwhile): a long sync's rows and snippets mostly fall outside the listed ones,
    // and only those inside are made ready for the list.
    connect(&engine, &IMAPSync::rowsStored, this, [this](const QString &, const QList<Mail> &rows) {
        keyed([this, rows] {
            QList<Mail> read;
            for (const Mail &row : m_mailbox.listable(rows, published))
                read << Store::asRead(row);
            m_mailbox.upsertRows(read, published);
        });
        m_mailbox.reselect();
    });
    connect(&engine, &IMAPSync::snippetsStored, this,
            [this](const QString &address, const QList<std::pair<QString, QString>> &snippets) {
                QHash<QString, QString> byGid;
                byGid.reserve(snippets.size());
                for (const auto &[gid, snippet] : snippets)
                    byGid.insert(gid, snippet);
                keyed([this, address, byGid] {
                    QHash<QString, QVariant> values;
                    for (const Mail &mail : m_mailbox.mails()) {
                        if (mail.account != address)
                            continue;
                        if (const auto at = byGid.constFind(mail.gid); at != byGid.cend())
                            values.insert(address + QLatin1Char('/') + mail.gid, MIMEParse::cleanSnippet(*at));
                    }
                    m_mailbox.patchRows(values, VisibleModel::SnippetRole);
                });
            });
    connect(&engine, &IMAPSync::rowsDropped, this, [this](const QString &address, const QStringList &gids) {
        QSet<QString> keys;
        for (const QString &gid : gids)
            keys.insert(address + QLatin1Char('/') + gid);
        const bool full = m_mailbox.mails().size() >= published;
        keyed([this, keys] { m_mailbox.removeRows(keys); });
        m_mailbox.reselect();
        // A full list has older rows in the cache to take the dropped ones' places.
        if (full)
            publish();
    });
    // Messages brought back to the inbox have new UIDs: their rows take the new keys, in the
    // list and the cache, and the selection follows, so the next pass finds them listed
    // instead of dropping the old keys and leaving the top row selected.
    connect(&engine, &IMAPSync::rowsReturned, this, [this](const QString &address, const QHash<QString, QString> &gids) {
        QList<Mail> rows;
        QStringList former;
        for (const Mail &mail : m_mailbox.mails())
            if (const auto now = gids.constFind(mail.gid); mail.account == address && now != gids.cend()) {
                former << mail.gid;
                rows << mail;
                rows.back().gid = *now;
                m_returned.insert(mail.id(), rows.back().id());
            }
        if (rows.isEmpty())
            return;
        const std::optional<QString> selected = m_mailbox.selected();
        keyed([this, address, gids] {
            QList<Mail> mails = m_mailbox.mails();
            for (Mail &mail : mails)
                if (const auto now = gids.constFind(mail.gid); mail.account == address && now != gids.cend())
                    mail.gid = *now;
            m_mailbox.setMails(mails);
        });
        const QString prefix = address + QLatin1Char('/');
        if (selected && selected->startsWith(prefix))
            if (const auto now = gids.constFind(selected->mid(prefix.size())); now != gids.cend())
                m_mailbox.setSelected(prefix + *now);
        // One write: the old key never goes without the new one.
        follow(address, former, rows);
    });
    // The header's count of an IMAP inbox is the server's, as Gmail's is.
    connect(&engine, &IMAPSync::inboxCounted, this, [this](const QString &address, qint64 messages) {
        m_mailbox.changeTotals([&](Totals &totals) { totals.insert(address, messages); });
    });
}

Account Sync::accountOf(const QString &address) const
{
    if (auto account = m_mailbox.account(address))
        return *account;
    Account missing;
    missing.email = address;
    return missing;
}

int Sync::nextTint() const
{
    // The first colour no account wears; past eight accounts, the count.
    QSet<int> used;
    for (const Account &account : m_mailbox.accounts())
        used.insert(account.tint);
    for (int tint = 0; tint < 8; ++tint) {
        if (!used.contains(tint))
            return tint;
    }
    return int(m_mailbox.accounts().size());
}

void Sync::registerIMAP(const QString &address, const MailServers &servers, std::optional<QString> auth)
{
    QList<Account> accounts = m_mailbox.accounts();
    auto found = std::find_if(accounts.begin(), accounts.end(), [&](const Account &a) { return a.email == address; });
    if (found == accounts.end()) {
        Account added;
        added.email = address;
        added.tint = nextTint();
        accounts.append(added);
        found = accounts.end() - 1;
    }
    found->kind = QStringLiteral("imap");
    found->imapHost = servers.imapHost;
    found->imapPort = servers.imapPort;
    found->smtpHost = servers.smtpHost;
    found->smtpPort = servers.smtpPort;
    found->smtpTLS = servers.smtpTLS;
    found->auth = auth;
    m_mailbox.setAccounts(accounts);
    Accounts::save(accounts);
    if (m_mailbox.errors().contains(address))
        m_mailbox.changeErrors([&](ErrorTexts &errors) { errors.remove(address); });
    begin(address);
}

void Sync::start()
{
    m_mailbox.setAccounts(Accounts::load());
    try {
        m_store->dropDrafts();
    } catch (const Failure &failure) {
        // Stale draft rows only clutter the list; the start goes on.
        qWarning("could not drop cached drafts: %s", failure.what());
    }
    if (m_services)
        m_services->pruneOffline();
    if (m_mailbox.accounts().isEmpty())
        m_mailbox.setShowAccounts(true);
    m_listing = true;
    startListed(); // runs on by itself
    if (auto *app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, this, &Sync::terminating);
        if (qobject_cast<QGuiApplication *>(app)) {
            connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive)
                    activated();
            });
        }
    }
}

QCoro::Task<> Sync::startListed()
{
    try {
        co_await publish();
    } catch (const Async::Cancelled &) {
        co_return; // the engine is gone
    }
    m_listing = false;
    // Timed mail and the passes compare with the listed rows (answered snoozes, new mail),
    // so they start once the rows are in.
    if (m_services) {
        m_services->notifySetup();
        m_services->timersLoad();
        m_services->timersStart(Clock::shared().now());
    }
    for (const Account &account : m_mailbox.accounts()) {
        begin(account.email);
        if (!account.isImap() && m_services)
            m_services->loadAliases(account.email);
    }
    for (const auto &then : std::exchange(m_afterListing, {}))
        then();
}

void Sync::whenListed(std::function<void()> then)
{
    if (m_listing)
        m_afterListing.push_back(std::move(then));
    else
        then();
}

void Sync::activated()
{
    // The start's own read has yet to list the rows; the passes and the Outbox start after it.
    if (m_listing)
        return;
    for (const Account &account : m_mailbox.accounts()) {
        if (!m_busy.contains(account.email))
            begin(account.email);
    }
    if (m_services)
        m_services->sendDue(std::nullopt, Clock::shared().now());
    const SavedDraft::Drafts stored = SavedDraft::load();
    if (QSet<QString>(stored.keyBegin(), stored.keyEnd())
        != QSet<QString>(m_mailbox.drafts().keyBegin(), m_mailbox.drafts().keyEnd()))
        m_mailbox.setDrafts(stored);
}

void Sync::terminating()
{
    if (m_services)
        m_services->keepWaiting();
}

std::optional<QUuid> Sync::loopToken(const QString &address) const
{
    if (!m_loopTokens.contains(address))
        return std::nullopt;
    return m_loopTokens.value(address);
}

bool Sync::isIMAP(const QString &address) const
{
    const auto account = m_mailbox.account(address);
    return account && account->isImap();
}

QString Sync::lastErrorPath() const { return QDir(m_folder).filePath(QStringLiteral("last-error.txt")); }

void Sync::checkInvariants() const
{
    Q_ASSERT(m_loopTokens.size() == qsizetype(m_loops.size()));
    for (const auto &[address, loop] : m_loops)
        Q_ASSERT(m_loopTokens.contains(address) && !loop.token.isCancelled());
    for (const QString &address : m_busy)
        Q_ASSERT(m_loops.count(address) > 0);
    for (const QString &address : m_again)
        Q_ASSERT(m_loops.count(address) > 0);
}

void Sync::begin(const QString &address)
{
    if (headless)
        return;
    const auto running = m_loops.find(address);
    if (running != m_loops.end() && m_busy.contains(address)) {
        m_again.insert(address);
        checkInvariants();
        return;
    }
    if (running != m_loops.end())
        running->second.token.cancel();
    const QUuid id = QUuid::createUuid();
    m_loopTokens.insert(address, id);
    Async::CancelToken token;
    m_loops[address] = Loop{token};
    checkInvariants();
    loop(address, id, token); // runs on by itself; the token ends it
}

QCoro::Task<> Sync::loop(QString address, QUuid id, Async::CancelToken token)
{
    co_await Later{};
    while (!token.isCancelled()) {
        m_busy.insert(address);
        // Only the current loop gets here: replacing or dropping a loop cancels it.
        Q_ASSERT(m_loopTokens.value(address) == id);
        checkInvariants();
        const Span pause = co_await once(address, token);
        // Replaced or removed meanwhile: its successor (or nobody) owns the state now. The
        // engine destroyed meanwhile cancelled the token too, and its members are gone.
        if (token.isCancelled() || m_loopTokens.value(address) != id)
            co_return;
        m_busy.remove(address);
        checkInvariants();
        emit passEnded(address);
        if (m_again.remove(address))
            continue;
        try {
            co_await Clock::shared().sleep(pause, token);
        } catch (const Async::Cancelled &) {
            co_return;
        }
    }
}

QCoro::Task<Sync::Span> Sync::once(QString address, Async::CancelToken token)
{
    // The kept cache writes land before anything this pass writes; while the cache still
    // refuses them, the pass would only fail at its first write.
    if (!catchUp())
        co_return isIMAP(address) ? imapPause : gmailPause;
    if (const auto account = m_mailbox.account(address); account && account->isImap())
        co_return co_await onceIMAP(*account, token);

    std::exception_ptr failure;
    try {
        const std::shared_ptr<GmailApi> gmail = client(address);
        const std::optional<QString> history = m_store->history(address);
        bool resync = !history || history->isEmpty();
        if (!resync) {
            std::optional<GmailApi::Changes> changes;
            try {
                changes = co_await Async::guard(token, gmail->changes(*history));
            } catch (const MailError &error) {
                // Gmail keeps history for a limited time only; older positions start over.
                if (error.kind() != MailError::Kind::Http || error.status() != 404)
                    throw;
                resync = true;
            }
            if (changes) {
                if (!changes->ids.isEmpty()) {
                    co_await refresh(address, QStringList(changes->ids.begin(), changes->ids.end()), true, token);
                    co_await readTotal(address, gmail, token);
                }
                token.check();
                // Only now: the changed rows are stored, so a failure above asks again.
                m_store->setHistory(changes->history, address);
            }
        }
        if (resync)
            co_await full(address, token);
        if (!m_mailbox.totals().contains(address))
            co_await readTotal(address, gmail, token);
        token.check();
        passed(address);
        m_cacheFailing.remove(address);
        if (m_mailbox.errors().contains(address))
            m_mailbox.changeErrors([&](ErrorTexts &errors) { errors.remove(address); });
        if (!m_backfilled.contains(address) && !isIMAP(address)) {
            m_backfilled.insert(address);
            const QStringList missing = m_store->missingTo(address, 300);
            if (!missing.isEmpty())
                co_await refresh(address, missing, false, token);
        }
        co_return gmailPause;
    } catch (...) {
        failure = std::current_exception();
    }
    // Removed, replaced or the engine destroyed meanwhile: nothing of this pass is shown.
    if (token.isCancelled())
        co_return gmailPause;
    co_return failed(address, failure, token);
}

Sync::Span Sync::failed(const QString &address, std::exception_ptr failure, const Async::CancelToken &token)
{
    // A cancelled pass, or one whose account was removed, records nothing.
    if (token.isCancelled())
        return gmailPause;
    try {
        std::rethrow_exception(failure);
    } catch (const Async::Cancelled &) {
        return gmailPause;
    } catch (const MailError &error) {
        if (isSlowDown(error)) {
            m_mailbox.changeErrors([&](ErrorTexts &errors) { errors.insert(address, slowDown); });
            return slowPause;
        }
    } catch (const StoreError &error) {
        cacheFailed(address, error.description());
        writeLastError(address, error.description());
        return gmailPause;
    } catch (...) {
        // Any other failure is described below.
    }
    const QString description = describe(failure);
    m_mailbox.changeErrors([&](ErrorTexts &errors) { errors.insert(address, description); });
    writeLastError(address, description);
    return gmailPause;
}

namespace {

// The sync position key under which a pass's end is recorded; no folder or Gmail history
// is kept under it.
QString passKey(const QString &address)
{
    return QStringLiteral("pass ended:") + address;
}

} // namespace

void Sync::passed(const QString &address)
{
    const QDateTime now = Clock::shared().now();
    m_mailbox.changeLastSync([&](SyncDates &dates) { dates.insert(address, now); });
    try {
        m_store->setHistory(now.toUTC().toString(Qt::ISODate), passKey(address));
    } catch (const StoreError &error) {
        // Only the MCP server reads it, to tell how old the cache is; the pass itself is
        // stored, and the next one records its end again.
        qWarning("could not record the end of a pass: %s", error.what());
    }
}

std::optional<QDateTime> Sync::lastPass(const QString &address)
{
    const std::optional<QString> stored = m_store->history(passKey(address));
    if (!stored)
        return std::nullopt;
    const QDateTime at = QDateTime::fromString(*stored, Qt::ISODate);
    return at.isValid() ? std::optional(at) : std::nullopt;
}

QCoro::Task<> Sync::closeSessions()
{
    if (m_imapEngine)
        co_await m_imapEngine->closeSessions();
}

QCoro::Task<> Sync::settle()
{
    if (m_imapEngine)
        co_await m_imapEngine->settle();
    catchUp();
}

void Sync::writeLastError(const QString &address, const QString &description)
{
    // One line: a description with line breaks would read as several failures.
    QString text = description;
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString line = Clock::shared().now().toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000 ")
                         + address + QStringLiteral(": ") + text + QLatin1Char('\n');
    // Failing to keep the line is not worth more than the failure it reports, but the
    // line before it stays whole.
    SafeFile::replace(lastErrorPath(), line.toUtf8());
}

QCoro::Task<Sync::Span> Sync::onceIMAP(Account account, Async::CancelToken token)
{
    std::exception_ptr failure;
    try {
        co_await Async::guard(token, imap().once(account));
    } catch (...) {
        failure = std::current_exception();
    }
    // Removed or replaced meanwhile: nothing of this pass is shown.
    if (token.isCancelled())
        co_return imapPause;
    // The IMAP engine writes the cache itself, also the part of a pass that failed later;
    // the paired engine has told the mailbox each change already, a stand-in has not.
    if (m_imap == m_imapEngine.data())
        m_mailbox.reselect();
    else
        co_await publish();
    if (!failure) {
        passed(account.email);
        m_cacheFailing.remove(account.email);
        if (m_mailbox.errors().contains(account.email))
            m_mailbox.changeErrors([&](ErrorTexts &errors) { errors.remove(account.email); });
        co_return imapPause;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const Async::Cancelled &) {
        co_return imapPause;
    } catch (const StoreError &error) {
        cacheFailed(account.email, error.description());
        co_return slowPause;
    } catch (...) {
        // Any other failure is described below.
    }
    const QString description = describe(failure);
    m_mailbox.changeErrors([&](ErrorTexts &errors) { errors.insert(account.email, description); });
    co_return slowPause;
}

std::shared_ptr<GmailApi> Sync::client(const QString &address)
{
    if (const auto found = m_clients.find(address); found != m_clients.end())
        return found->second;
    if (!m_gmail)
        throw TextFailure(QStringLiteral("This build can't reach this account's server."));
    auto made = m_gmail->client(address);
    m_clients[address] = made;
    return made;
}

void Sync::publishNow()
{
    try {
        m_mailbox.setMails(m_store->all(published));
    } catch (const Failure &failure) {
        qWarning("could not read the cached mail: %s", failure.what());
    }
    m_mailbox.reselect();
}

QCoro::Task<> Sync::publish()
{
    struct Read {
        QList<Mail> rows;
        QString failure;
    };
    const QPointer<Sync> alive(this);
    const QString path = m_store->path();
    for (int tries = 1;; ++tries) {
        const quint64 read = ++m_reads;
        const quint64 before = m_othersChanges;
        ++m_reading;
        QFuture<Read> reading = QtConcurrent::run([path] {
            try {
                Store::Lookup lookup(path);
                return Read{lookup.all(published), QString()};
            } catch (const Failure &failure) {
                return Read{{}, QString::fromUtf8(failure.what())};
            }
        });
        const Read done = co_await reading;
        // The engine is gone: nothing to show it in, and its own tasks that await this
        // one must not go on either, so they end as cancelled ones do.
        if (!alive)
            throw Async::Cancelled();
        --m_reading;
        bool again = false;
        if (!done.failure.isEmpty()) {
            qWarning("could not read the cached mail: %s", qPrintable(done.failure));
        } else if (m_othersChanges != before && tries < 3) {
            // The list changed by another hand than this engine's while reading: what
            // was read may lack that change, which can't be made again here.
            again = true;
        } else if (read > m_shown) { // else a newer read is shown already
            m_shown = read;
            m_keying = true;
            m_mailbox.setMails(done.rows);
            // The keyed changes made since this read was asked for, again: what was
            // read may predate them.
            std::erase_if(m_replay, [&](const auto &change) { return change.first < read; });
            for (const auto &[asked, change] : m_replay)
                change();
            m_keying = false;
        }
        if (m_reading == 0)
            m_replay.clear();
        if (!again)
            break;
    }
    m_mailbox.reselect();
}

void Sync::keyed(const std::function<void()> &change)
{
    m_keying = true;
    change();
    m_keying = false;
    if (m_reading > 0)
        m_replay.emplace_back(m_reads, change);
}

QCoro::Task<> Sync::refresh(QString address, QStringList ids, bool notify, Async::CancelToken token)
{
    const std::shared_ptr<GmailApi> gmail = client(address);
    QSet<QString> known;
    for (const Mail &mail : m_mailbox.mails()) {
        if (mail.account == address)
            known.insert(mail.gid);
    }
    QList<Mail> fetched;
    QStringList gone;
    std::vector<Async::Job> jobs;
    jobs.reserve(ids.size());
    for (const QString &id : ids) {
        jobs.push_back([gmail, id, &fetched, &gone](Async::CancelToken child) -> QCoro::Task<> {
            const std::optional<Mail> row = co_await Async::guard(child, gmail->metadata(id));
            // Drafts live on the server's draft list, never as mail rows.
            if (!row || row->labels.contains(QStringLiteral("DRAFT")))
                gone.append(id);
            else
                fetched.append(*row);
        });
    }
    // At most 4 in flight: the client paces requests, and more would only queue there.
    co_await Async::bounded(4, std::move(jobs), token);
    token.check();
    m_store->upsert(fetched);
    m_store->deleteMessages(address, gone);
    co_await publish();
    if (notify) {
        QList<Mail> arrived;
        for (const Mail &mail : fetched) {
            if (!known.contains(mail.gid) && mail.labels.contains(QStringLiteral("UNREAD"))
                && mail.labels.contains(Mail::inboxLabel))
                arrived.append(mail);
        }
        emit incoming(arrived);
    }
    emit sortPending();
}

QCoro::Task<> Sync::full(QString address, Async::CancelToken token)
{
    const std::shared_ptr<GmailApi> gmail = client(address);
    const QString history = co_await Async::guard(token, gmail->historyId());
    QSet<QString> known;
    for (const Mail &mail : m_store->all(published)) {
        if (mail.account == address)
            known.insert(mail.gid);
    }
    const QStringList newest = co_await Async::guard(token, gmail->recent(500));
    QStringList missing;
    for (const QString &id : newest) {
        if (!known.contains(id))
            missing.append(id);
    }
    // Runs of 50, each stored and shown before the next is fetched.
    for (qsizetype at = 0; at < missing.size(); at += 50)
        co_await refresh(address, missing.mid(at, 50), false, token);
    token.check();
    m_store->setHistory(history, address);
    co_await readTotal(address, gmail, token);
}

QCoro::Task<> Sync::readTotal(QString address, std::shared_ptr<GmailApi> gmail, Async::CancelToken token)
{
    const std::optional<qint64> total = co_await Async::guard(token, gmail->inboxTotal());
    m_mailbox.changeTotals([&](Totals &totals) {
        if (total)
            totals.insert(address, *total);
        else
            totals.remove(address);
    });
}

QCoro::Task<> Sync::addAccount()
{
    const std::optional<Client> oauth = Client::load();
    if (!oauth)
        throw MailError::noClient();
    const Auth::SignIn signIn = co_await Auth::signIn(*oauth);
    // Who signed in: the profile, asked with the new access token.
    auto probe = std::make_unique<Gmail>(QString(), signIn.accessToken, signIn.expiry);
    const GProfile profile = co_await probe->call<GProfile>(QStringLiteral("profile"));
    const QString address = profile.emailAddress;
    co_await Keychain::set(signIn.refreshToken, address, Keychain::gmailService);
    // The first pass goes on with the token it already has.
    m_clients[address] = std::make_shared<GmailClient>(std::make_unique<Gmail>(address, signIn.accessToken, signIn.expiry));
    if (!m_mailbox.account(address)) {
        QList<Account> accounts = m_mailbox.accounts();
        Account added;
        added.email = address;
        added.tint = nextTint();
        accounts.append(added);
        m_mailbox.setAccounts(accounts);
        Accounts::save(accounts);
    }
    if (m_mailbox.errors().contains(address))
        m_mailbox.changeErrors([&](ErrorTexts &errors) { errors.remove(address); });
    begin(address);
    if (m_services)
        m_services->loadAliases(address);
}

void Sync::removeAccount(const QString &address)
{
    if (const auto found = m_loops.find(address); found != m_loops.end()) {
        found->second.token.cancel();
        m_loops.erase(found);
    }
    m_loopTokens.remove(address);
    m_busy.remove(address);
    m_again.remove(address);
    checkInvariants();
    m_clients.erase(address);
    if (m_mailbox.aliases().contains(address))
        m_mailbox.changeAliases([&](Aliases &aliases) { aliases.remove(address); });
    if (m_services)
        m_services->forgetToken(address);
    if (m_imap)
        m_imap->remove(address);
    try {
        m_store->remove(address);
        m_store->setHistory(std::nullopt, passKey(address));
    } catch (const Failure &failure) {
        qWarning("could not drop the cached mail of a removed account: %s", failure.what());
    }
    emit accountRemoved(address);
    QList<Account> accounts = m_mailbox.accounts();
    accounts.removeIf([&](const Account &account) { return account.email == address; });
    m_mailbox.setAccounts(accounts);
    Accounts::save(accounts);
    if (m_mailbox.accountFilter() == address)
        m_mailbox.setAccountFilter(std::nullopt);
    // Its rows leave the list now; other accounts' older rows fill it after.
    QSet<QString> keys;
    for (const Mail &mail : m_mailbox.mails())
        if (mail.account == address)
            keys.insert(mail.id());
    keyed([this, keys] { m_mailbox.removeRows(keys); });
    publish();
}
