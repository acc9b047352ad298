#pragma once

#include "gmail/MIME.h"
#include "mailbox/MailLabel.h"
#include "model/Account.h"
#include "model/Attachment.h"
#include "model/Contacts.h"
#include "model/Draft.h"
#include "model/Mail.h"
#include "model/MailServers.h"
#include "model/Opened.h"
#include "platform/Async.h"
#include "platform/Failure.h"
#include "sync/GmailApi.h"
#include "imap/IMAPApi.h"

#include <QDateTime>
#include <QPointer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class IMAPSync;
class Mailbox;
class Store;

// The sync engine: keeps every account up to date by a polling loop of its own, owns the
// cache connection and one Gmail client per Gmail account, and is the front through which
// bodies and mailbox operations pass. Main thread only.
//
// The engine lives for the whole process. A test may destroy its own engine once no pass
// is running (busy() is empty); the loops are cancelled then.
class Sync : public QObject {
    Q_OBJECT

public:
    using Span = std::chrono::milliseconds;
    static constexpr Span gmailPause{10'000};
    static constexpr Span imapPause{15'000};
    static constexpr Span slowPause{60'000};
    // Rows published to the window: the newest of all accounts.
    static constexpr int published = 5000;
    static inline const QString slowDown = QStringLiteral("Google asked Tidewick to slow down; trying again in a minute.");

    // What the engine asks of the subsystems around it: the key chain, preferences, the
    // composer, timed mail, notifications. The composition root hands one in (use); a
    // subsystem that leaves a call out fails to compile. Without one (tests) the engine
    // syncs alone.
    class Services {
    public:
        virtual ~Services() = default;
        // Deletes the Gmail refresh token of an address from the key chain.
        virtual void forgetToken(const QString &address) = 0;
        // Reads the account's send-as addresses into the mailbox.
        virtual void loadAliases(const QString &address) = 0;
        // At start, in this order: bodies older than the cache-days setting go, the
        // notifications are set up, the timed lists come into the mailbox, the minute tick
        // starts.
        virtual void pruneOffline() = 0;
        virtual void notifySetup() = 0;
        virtual void timersLoad() = 0;
        virtual void timersStart(QDateTime launch) = 0;
        // The Outbox and scheduled mail that are due go out (the application became active).
        virtual void sendDue(std::optional<QDateTime> launch, QDateTime now) = 0;
        // At quit: unsent mail is kept as saved drafts.
        virtual void keepWaiting() = 0;
        // The composer's outgoing HTML and inline images of a draft.
        virtual std::pair<QString, QList<MIME::Inline>> htmlParts(const Draft &draft) = 0;
        // The user's display name and Reply-To setting per account (preferences).
        virtual QMap<QString, QString> sendAsName() = 0;
        virtual QMap<QString, QString> replyToAddress() = 0;
    };

    static Sync &shared();
    // The Gmail client of an address on the real REST client.
    static std::shared_ptr<GmailApi> gmailClient(const QString &address);
    // An engine of its own on the cache file at `storePath` (tests).
    Sync(Mailbox &mailbox, const QString &storePath, QObject *parent = nullptr);
    ~Sync() override;

    // Hands in the services and the Gmail clients (nullptr: none); the caller keeps them
    // alive. Without clients a Gmail account fails its passes visibly.
    void use(Services *services) { m_services = services; }
    void useGmail(GmailClients *clients) { m_gmail = clients; }
    Services *services() const { return m_services; }
    // Set by the MCP server mode: no loop starts while it is set.
    bool headless = false;
    // Last measured heights of body views by body key; the reader keeps them here.
    QHash<QString, double> heights;

    // Pairs this engine with an IMAP engine: its IMAP calls go to `engine`, and the
    // engine's notifications (new mail, stored rows, stale bodies, filed Sent copies) come
    // back here.
    void useIMAP(IMAPSync &engine);
    // The IMAP calls alone (nullptr: none, IMAP accounts fail visibly); tests.
    void useIMAPApi(IMAPApi *imap) { m_imap = imap; }
    IMAPApi *imapApi() const { return m_imap; }
    // Adds an IMAP account the IMAP engine signed in to (or gives an existing one the new
    // servers), saves the list, clears its error and wakes it.
    // `auth` is "xoauth2" for an account that signs in with Microsoft.
    void registerIMAP(const QString &address, const MailServers &servers, std::optional<QString> auth = {});

    Store &store() { return *m_store; }
    Mailbox &mailbox() { return m_mailbox; }

    // Once at launch: accounts, cache, timed mail, one loop per account, and the
    // activation and termination handlers. The newest cached rows are read off this
    // thread, so the window's views compile meanwhile; timed mail and the loops start
    // once they are listed.
    void start();
    // Runs `then` once the rows start() reads are listed: at once when they are, or when
    // start() was never called (the demo).
    void whenListed(std::function<void()> then);
    // Wakes an account: starts its loop, or gives its running pass one more pass.
    void begin(const QString &address);
    // The application became active / is about to quit.
    void activated();
    void terminating();

    // Google sign-in in the browser, then the signed-in Gmail account is added (or, when
    // it is already there, signed in again) and woken. Throws the sign-in's failures.
    QCoro::Task<> addAccount();
    // Stops the account's loop and forgets everything kept about it. Never fails.
    void removeAccount(const QString &address);

    // ---- bodies ----
    // The opened body from memory or the cache's body table, without network; a very
    // large stored one only once body() has read it (off this thread).
    std::optional<Opened> cached(const Mail &mail);
    // Stored bodies larger than this (in bytes) are read off this thread.
    static constexpr qint64 largeBody = 4 * 1024 * 1024;
    // The opened body: from a cache, else from the server (then cached at both levels).
    QCoro::Task<Opened> body(Mail mail);
    // The complete RFC 822 source; not cached.
    QCoro::Task<QByteArray> original(Mail mail);
    // Fetches, one at a time in the background, the bodies of these that are not cached.
    void prefetch(const QList<Mail> &mails);
    void forgetBodies(const QString &account);
    // Every body held in memory.
    void forgetBodies();
    // Writes an attachment to a file: into `folder` under a free name, or without a
    // folder into a private folder of the app. Returns the file.
    QCoro::Task<QUrl> file(Attachment attachment, std::optional<QUrl> folder = {});
    // Where attachments opened without a chosen folder go (mode 0700).
    static QString attachmentFolder();

    // ---- reads on demand ----
    // Brings a label's (or folder's) newest messages into the cache.
    QCoro::Task<> open(MailLabel label);
    // Hit keys of a search over the accounts; caches the hits. Never throws.
    QCoro::Task<QSet<QString>> search(QString query, QStringList accounts);
    // The next page of older mail of a label (all mail without one). Never throws.
    QCoro::Task<> loadOlder(std::optional<QString> label, QStringList accounts);
    // Caches the messages of a Gmail conversation that the list lacks. Never throws.
    QCoro::Task<> conversation(Mail mail);
    // Caches the mail exchanged with one address. Never throws.
    QCoro::Task<> sender(QString address);
    // Up to 6 people on the Gmail servers' messages matching the typed text. Never throws.
    QCoro::Task<QList<Contact>> people(QString text);

    // ---- label changes ----
    // Changes the server, then the cached row and the list row: (labels ∪ add) − remove.
    QCoro::Task<> modify(Mail mail, QSet<QString> add, QSet<QString> remove);
    // The same for several messages: an IMAP account's go to its server as one change
    // (one command per folder), other accounts' one by one. Throws at the first failure.
    QCoro::Task<> modify(QList<Mail> mails, QSet<QString> add, QSet<QString> remove);
    QCoro::Task<> untrash(Mail mail);
    QCoro::Task<> untrash(QList<Mail> mails);
    QCoro::Task<QList<MailLabel>> labels(QString address);
    // The id of a Gmail label by name (any case), made when missing; remembered.
    QCoro::Task<QString> labelID(QString name, QString address);
    // The id of the account's label "Snoozed", made when missing; remembered.
    QCoro::Task<QString> snoozeLabel(QString address);
    QCoro::Task<> emptyTrash(QString address);

    // ---- the list ----
    // Reads the newest rows into the list, on a read connection of its own off this
    // thread, then reselects; ends once the list shows them (or the read failed, which is
    // logged). The keyed changes this engine makes while the read runs are made again on
    // top of it; a change of the list by another hand meanwhile has it read again. Ends
    // with Async::Cancelled when the engine is destroyed during the read.
    QCoro::Task<> publish();

    // ---- the cache behind the server ----
    // A cache that refused a write is tried again after this long.
    static constexpr Span cacheRetry{10'000};
    // A cache write for the account failed (a full disk, a read-only folder): its error
    // line says so, and a toast the first time in a row.
    void cacheFailed(const QString &address, const QString &description);
    // The server took a change that the cache could not follow (`description` says why):
    // the rows `dropped` are still stored and `rows` are not. The list already shows the
    // change; the write is kept, after any kept before it, and tried again every
    // cacheRetry and before each pass until it succeeds.
    void cacheBehind(const QString &address, const QStringList &dropped, const QList<Mail> &rows,
                     const QString &description);
    // Writes the kept writes in the order made; true once none is left. Then the list is
    // read from the cache again (it holds what the server holds) and the cache's error
    // lines go. A failure keeps them and sets the error lines again.
    bool catchUp();
    // Why a write of the account is kept; none when the cache holds all of them.
    std::optional<QString> cacheFailure(const QString &address) const;
    // The writes under way end: the IMAP engine's queued jobs (a Sent copy being filed)
    // and its cache writes, then the kept writes are tried once more. Never throws.
    QCoro::Task<> settle();
    // Signs out of the IMAP sessions kept open (a server counts them against the user's
    // connection limit); the next job signs in again.
    QCoro::Task<> closeSessions();
    // Whether any write is kept: the rows in memory are ahead of the cache's until then.
    bool keepsWrites() const { return !m_behind.isEmpty(); }

    // ---- outgoing mail ----
    // The complete message of a draft.
    QCoro::Task<QByteArray> raw(Draft draft);
    // Sends now from the draft's account; returns when the transport accepted it.
    QCoro::Task<> send(Draft draft);
    // The same; `beforeData` runs once an SMTP server answered DATA, before the message
    // goes to it (a server that files no Sent copy itself, so only the caller can tell
    // later that the message may have gone out). No default: gcc 12 destroys a default
    // argument's temporary twice in a co_await.
    QCoro::Task<> send(Draft draft, std::function<void()> beforeData);
    // Saves (or replaces) the Gmail server draft; its id. IMAP drafts stay local.
    QCoro::Task<QString> saveDraft(Draft draft);
    // Deletes a Gmail account's server draft (a discarded draft that was saved there).
    QCoro::Task<> deleteDraft(QString address, QString id);
    // Whether a Gmail account's Sent holds a message with this Message-ID, asked through
    // the account's client; throws when the server can't be asked.
    QCoro::Task<bool> sentHolds(QString address, QString messageId);
    // Starts loading a Gmail account's send-as aliases into the mailbox.
    void loadAliases(const QString &address);

    // Remembered label ids (tests).
    const QHash<QString, QString> &labelIDs() const { return m_labelIDs; }

    // When a pass of the account last ended well, as the cache records it (whichever
    // process of the program ran it); none when no pass is recorded.
    std::optional<QDateTime> lastPass(const QString &address);

    // What the loops are doing (tests and the activation handler).
    const QSet<QString> &busy() const { return m_busy; }
    bool hasLoop(const QString &address) const { return m_loops.count(address) > 0; }
    std::optional<QUuid> loopToken(const QString &address) const;
    bool isIMAP(const QString &address) const;
    // The file the last Gmail pass failure is written to.
    QString lastErrorPath() const;

signals:
    // One pass of an account ended (after its results were published).
    void passEnded(const QString &address);
    // Newly arrived unread inbox rows (rules, out-of-office, notifications).
    void incoming(const QList<Mail> &rows);
    // New inbox mail may wait to be sorted (AI sorting).
    void sortPending();
    // An account was removed: whatever is kept of it elsewhere (the Ask chat, the
    // assistant) is to be forgotten.
    void accountRemoved(const QString &address);

private:
    struct Loop {
        Async::CancelToken token;
    };
    // Asserts the loop bookkeeping below (debug builds).
    void checkInvariants() const;

    QCoro::Task<> loop(QString address, QUuid id, Async::CancelToken token);
    QCoro::Task<Span> once(QString address, Async::CancelToken token);
    QCoro::Task<Span> onceIMAP(Account account, Async::CancelToken token);
    Span failed(const QString &address, std::exception_ptr failure, const Async::CancelToken &token);
    // A pass of the account ended well: the mailbox and the cache record when.
    void passed(const QString &address);
    void writeLastError(const QString &address, const QString &description);
    std::shared_ptr<GmailApi> client(const QString &address);
    // The account of an address; a bare one with that address when it is unknown.
    Account accountOf(const QString &address) const;
    // After the server took a label change: the cached row and the list row follow.
    void changed(const Mail &mail, const QSet<QString> &add, const QSet<QString> &remove);
    // Drops `dropped` and writes `rows` of the account in the cache, after the kept writes;
    // a failure keeps it (cacheBehind).
    void follow(const QString &address, const QStringList &dropped, const QList<Mail> &rows);
    QCoro::Task<> retryCache(Async::CancelToken token);
    // The colour of an account added now.
    int nextTint() const;
    QCoro::Task<> refresh(QString address, QStringList ids, bool notify, Async::CancelToken token);
    QCoro::Task<> full(QString address, Async::CancelToken token);
    QCoro::Task<> readTotal(QString address, std::shared_ptr<GmailApi> client, Async::CancelToken token);
    // The same read on this thread (a cache that caught up with the server).
    void publishNow();
    // The rest of start(), once its read of the cached rows is in.
    QCoro::Task<> startListed();
    // Makes a keyed change of the list (one that can be made again to the same effect),
    // kept for the reads under way.
    void keyed(const std::function<void()> &change);
    QCoro::Task<> prefetchRun(QList<Mail> mails, Async::CancelToken token);
    // The IMAP calls, or a failure saying that this build can't reach that server.
    IMAPApi &imap() const;
    QCoro::Task<QString> calendarText(const GmailApi::Full &full, Mail mail, std::shared_ptr<GmailApi> client);

    QCoro::Task<ReplyIds> referenced(Mail answered);
    QCoro::Task<> loadAliasesRun(QString address);
    QSet<QString> knownGids(const QString &address) const;
    // Gids of the listed rows of an account that carry TRASH.
    QStringList trashedGids(const QString &address) const;

    Mailbox &m_mailbox;
    // Older mail: next page token by "address|label" and the keys that ran out.
    QHash<QString, QString> m_pages;
    QSet<QString> m_exhausted;
    QHash<QString, QString> m_labelIDs;   // "address|name in lower case" → id
    QHash<QString, QString> m_snoozeLabels; // address → id
    std::unique_ptr<Store> m_store;
    Services *m_services = nullptr;
    GmailClients *m_gmail = nullptr;
    IMAPApi *m_imap = nullptr;
    QPointer<IMAPSync> m_imapEngine;
    QString m_folder;
    std::map<QString, std::shared_ptr<GmailApi>> m_clients;
    // The loop bookkeeping, checked by checkInvariants() after each change:
    // - m_loops and m_loopTokens name the same addresses: begin() sets both, removeAccount()
    //   drops both.
    // - A loop in m_loops is never cancelled: its token is cancelled only as it leaves the
    //   map (replaced by begin(), dropped by removeAccount(); the destructor aside).
    // - m_busy ⊆ m_loops: only the current loop of an address marks it busy, during a pass.
    // - m_again ⊆ m_loops, and ⊆ m_busy too except while passEnded is emitted: begin() asks
    //   for one more pass only of a busy loop, which takes it right after that signal.
    std::map<QString, Loop> m_loops;
    QHash<QString, Opened> m_bodies;
    QSet<QString> m_backfilled;
    QSet<QString> m_busy;
    QSet<QString> m_again;
    QHash<QString, QUuid> m_loopTokens;
    std::optional<Async::CancelToken> m_prefetching;
    // Cache writes the server's changes still need, oldest first, and the retry that runs
    // while there are any.
    struct Behind {
        QString account;
        QStringList dropped;
        QList<Mail> rows;
        QString why; // the failure it last met
    };
    QList<Behind> m_behind;
    // Rows an IMAP move brought back under new keys (former id to new id), until the
    // change that moved them is followed by changed().
    QHash<QString, QString> m_returned;
    std::optional<Async::CancelToken> m_retrying;
    // Accounts whose error line is a cache failure, with its text: the toast is shown once
    // per run of failures.
    QHash<QString, QString> m_cacheFailing;
    // The reads of publish(): asked for, under way, the newest shown; the keyed changes
    // made while any runs, each with the reads asked for by then.
    quint64 m_reads = 0;
    int m_reading = 0;
    quint64 m_shown = 0;
    std::vector<std::pair<quint64, std::function<void()>>> m_replay;
    // Changes of the list not made through keyed(), counted; set while one is.
    quint64 m_othersChanges = 0;
    bool m_keying = false;
    // Set while start()'s read of the cached rows runs, with what waits for it.
    bool m_listing = false;
    std::vector<std::function<void()>> m_afterListing;
};
