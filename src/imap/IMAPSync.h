#pragma once

#include "imap/IMAPApi.h"
#include "imap/IMAPConnection.h"
#include "imap/IMAPError.h"
#include "imap/IMAPToken.h"
#include "imap/SMTP.h"
#include "imap/SerialGate.h"
#include "model/Account.h"
#include "model/Draft.h"
#include "model/Mail.h"
#include "model/Opened.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class Store;
class StoreWriter;

// The IMAP account engine (main thread): one kept session and one gate per account,
// the passes that bring folders into the cache, the server side of label changes, and
// the record of where messages moved by the user went, for Undo. The static helpers
// turn server answers into labels and folder choices.
class IMAPSync : public QObject, public IMAPApi {
    Q_OBJECT
public:
    // What the engine asks of its owner: the key chain and the account list.
    class Requests {
    public:
        virtual ~Requests() = default;
        // The stored IMAP password of an address, or nothing.
        virtual QCoro::Task<std::optional<QString>> password(QString address) = 0;
        // Stores an account's IMAP password; throws when it can't.
        virtual QCoro::Task<> storePassword(QString address, QString password) = 0;
        // Deletes an account's key-chain items ("imap:" and "ms:" + address).
        virtual void deleteSecrets(const QString &address) = 0;
        // Adds the account (or gives an existing one the new servers), saves the list,
        // clears its error and starts its loop. `auth` is "xoauth2" for an account that
        // signs in with Microsoft.
        virtual void registerAccount(const QString &address, const MailServers &servers,
                                     std::optional<QString> auth) = 0;
    };

    explicit IMAPSync(Requests &requests, QObject *parent = nullptr);
    // Waits for the rows handed to the writer thread to be written.
    ~IMAPSync() override;

    // The cache the engine writes its rows and folder positions to.
    Store *store = nullptr;

    // Where a message moved by a user action is now, and the folder it came from.
    struct Moved {
        QString folder;
        quint32 uid = 0;
        QString from;
    };

    // Former key ("address/gid") → where the message is now.
    QHash<QString, Moved> moved;
    // (folder, uid) of the message recorded under a former key.
    std::optional<std::pair<QString, quint32>> movedTo(const QString &key) const override;
    // The folder a recorded message came from.
    std::optional<QString> undoFolder(const QString &key) const;

    // The gate all of an account's IMAP work runs through; made on first use.
    SerialGate &gate(const QString &address);

    // Signs in once to check the address, password and servers (then logs out); only
    // then stores the password and registers the account. Failures are thrown unchanged
    // and nothing is stored.
    QCoro::Task<> add(QString email, QString password, MailServers servers);
    // Signs in with Microsoft (MSAuth::signIn), checks the token by an XOAUTH2 login at
    // `outlookServers` (then logs out) and registers the account. A failure after the
    // sign-in forgets the access token and deletes the stored refresh token; every
    // failure is thrown unchanged.
    QCoro::Task<> addOutlook(QString email);
    // The servers addOutlook checks and registers: Microsoft's, unless a test points elsewhere.
    MailServers outlookServers = defaultOutlookServers();
    static MailServers defaultOutlookServers();

    // One pass over an account, as a job of its gate: INBOX and Sent (when the account has
    // one) brought up to date in the cache, new unread inbox mail announced by `incoming`.
    // Throws when the pass fails; what was stored before the failure stays, and the next
    // pass resumes.
    QCoro::Task<> once(Account account) override;
    // Older inbox mail: the `olderBatch` UIDs below the oldest cached one, into the
    // cache. The folder's UID list is fetched once and kept. Returns how many came.
    QCoro::Task<int> loadOlder(Account account) override;
    static constexpr int olderBatch = 100;

    // The whole message, fetched without setting \Seen.
    QCoro::Task<QByteArray> raw(Account account, Mail mail) override;
    // The message opened for reading (html, attachments, unsubscribe links, calendar),
    // without setting \Seen.
    QCoro::Task<Opened> body(Account account, Mail mail) override;
    // One attachment's bytes, by its part path; throws when the message has no such part.
    QCoro::Task<QByteArray> attachment(Account account, Mail mail, QString path) override;
    // Moves the messages to a folder, one command per folder they are in, and drops
    // their old rows (a cache that refuses is told by cacheBehind, not thrown).
    QCoro::Task<> move(Account account, QList<Mail> mails, QString folder);
    // Takes trashed messages out of the Trash: each back where it came from when that was
    // recorded, else to the inbox; one move per target. Drops the Trash rows.
    QCoro::Task<> untrash(Account account, QList<Mail> mails) override;
    QCoro::Task<> untrash(Account account, Mail mail);
    // A label change as the server understands it, for a set of messages of the account
    // at once, one command per folder: TRASH added or INBOX removed (from the inbox)
    // moves the messages (to Trash or Archive, made first when the account has none) and
    // records where each went; INBOX added moves recorded
    // messages back, else finds each where its row says by its Message-ID and moves it
    // to the inbox, or fails when it is not there; otherwise STARRED and UNREAD become
    // \Flagged and \Seen.
    // Does not write the cache.
    QCoro::Task<> modify(Account account, QList<Mail> mails, QSet<QString> add, QSet<QString> remove) override;
    QCoro::Task<> modify(Account account, Mail mail, QSet<QString> add, QSet<QString> remove);
    // Flags everything in Trash \Deleted and expunges; drops the rows. Nothing when
    // the Trash is empty or the account has none.
    QCoro::Task<> emptyTrash(Account account) override;
    // The commands that empty the selected Trash folder.
    static QStringList emptyTrashCommands();
    // The command that makes a special folder: with its special use (`use`, such as \Sent) when
    // the server takes one at creation (CREATE-SPECIAL-USE), else plain.
    static QString createCommand(const QString &folder, const QString &use, const QSet<QString> &capabilities);
    // UID SEARCH in the folder the query names (INBOX unless it says sent, trash or
    // spam); caches the newest 50 hits and returns their keys. A folder the account
    // lacks finds nothing. Never throws: a failure finds nothing and is kept in
    // lastSearchError.
    QCoro::Task<QStringList> search(QString query, Account account, std::optional<QString> criteria) override;
    std::optional<QString> lastSearchError;
    // Sends `raw` (no Bcc header) over SMTP to every address of the draft's To, Cc and
    // Bcc, and returns once the server accepted it. The copy in Sent is stored
    // afterwards, in a task of its own through the gate; then `sentFiled`.
    QCoro::Task<> send(Account account, Draft draft, QByteArray raw, SMTP::Options options = SMTP::Options::standard()) override;

    // Stores a sent message in the Sent folder, marked \Seen; makes the folder when the
    // account has none.
    QCoro::Task<> appendSent(Account account, QByteArray raw);
    // Whether the Sent folder holds a message with this Message-ID (a send that may
    // have gone out is looked for there before it is tried again); false when there is
    // no Sent folder. Throws.
    QCoro::Task<bool> sentHolds(Account account, QString messageId);
    // Brings one folder's messages into the cache, under `label`, in the gate.
    QCoro::Task<> open(Account account, QString folder, QString label) override;
    // The account's folders and its special folders.
    QCoro::Task<FolderListing> folderList(Account account) override;
    // Moves messages a snooze put in Archive back to INBOX, in the gate. Fails with
    // "where the snoozed mail was archived is unknown" for a gid that names no message,
    // and "the snoozed mail is no longer in Archive" when one is gone.
    QCoro::Task<> unarchive(Account account, QStringList gids);
    // Forgets an account: its session and its stored secrets.
    void remove(const QString &address) override;
    // Drops the account's session (the next job signs in again).
    void dropSession(const QString &address);
    // Signs out of every kept session, each as a job of its account's gate (after the
    // jobs queued before it); the next job signs in again.
    QCoro::Task<> closeSessions();
    // A sign-in the server refused because too many sessions of the user are open (its
    // per-user connection limit) is tried again after a pause, this many times in all.
    static constexpr int limitTries = 8;
    static bool atConnectionLimit(const IMAPError &error);
    // The pause after the tries-th refused sign-in.
    static std::chrono::milliseconds limitPause(int tries);
    // Ends once every job queued in the gates so far has ended (a Sent copy being filed
    // among them) and the writer thread has written what it was handed.
    QCoro::Task<> settle();

    // The folder's label, plus UNREAD unless the flags hold \Seen, plus STARRED when
    // they hold \Flagged.
    static QSet<QString> labels(const std::optional<IMAPToken> &flags, const QString &base);
    // "UID|folder" → (uid, folder), split at the first "|"; nothing without one or when
    // the UID is not a number.
    static std::optional<std::pair<quint32, QString>> parse(const QString &gid);
    // The special folders of a LIST answer (names with lower-case flags): by flag, else
    // by the usual names (case ignored), at the root or under `prefix` (the personal
    // namespace's, such as "INBOX."), else the usual defaults under `prefix`.
    static Folders pick(const std::vector<std::pair<QString, QSet<QString>>> &list, const QString &prefix = {});
    // The UID SEARCH criteria: the given ones, else TEXT "query"; "CHARSET UTF-8 " in
    // front when they hold non-ASCII text.
    static QString searchCriteria(const QString &query, const std::optional<QString> &criteria);

    // How many messages a folder's first sync brings in; older ones come on demand.
    int firstSyncLimit = 200;
    // How many search hits are kept, newest first.
    static constexpr int searchLimit = 50;

signals:
    // Newly arrived unread inbox mail of an account.
    void incoming(const QString &address, const QList<Mail> &mails);
    // During a pass, rows were written to the cache (`rows` of this fetch so far; their
    // snippets follow): worth showing before the pass ends.
    void stored(const QString &address, int rows);
    // What a pass changed in the cache, by key, so the window follows without reading
    // it again: rows written (new, or with new flags), snippets given to written rows
    // ((gid, snippet)), rows dropped (gids).
    void rowsStored(const QString &address, const QList<Mail> &rows);
    void snippetsStored(const QString &address, const QList<std::pair<QString, QString>> &snippets);
    void rowsDropped(const QString &address, const QStringList &gids);
    // After a pass: the sorter may look at what arrived.
    void sortPending();
    // The server moved or deleted messages that the cache could not drop (`description`
    // says why): the rows `dropped` are still stored, though the server no longer has
    // them there. The change itself succeeded.
    void cacheBehind(const QString &address, const QStringList &dropped, const QString &description);
    // A folder was recreated on the server: the account's stored bodies are stale.
    void bodiesStale(const QString &address);
    // The copy of a sent message is in the account's Sent folder.
    void sentFiled(const QString &address);
    // The number of messages the server holds in an account's inbox (its SELECT).
    void inboxCounted(const QString &address, qint64 messages);
    // Messages moved back where they came from (Undo of an archive, say) have new UIDs
    // there: the gids their rows had before they left (old gid to new gid).
    void rowsReturned(const QString &address, const QHash<QString, QString> &gids);

private:
    struct Session {
        std::unique_ptr<IMAPConnection> connection;
        QSet<QString> capabilities;
        QString prefix; // the personal namespace's, where the folders made here go
        std::optional<Folders> folders;
        // The folders the server listed (and those made since): a special folder named
        // in `folders` but not here does not exist yet.
        QSet<QString> listed;
        std::optional<std::pair<quint32, QList<quint32>>> inboxUids; // (UIDVALIDITY, every UID)
        QString selected; // the folder SELECT opened on the connection; "" when none is known
    };
    struct Selected {
        quint32 validity = 0;
        quint32 uidNext = 0;
        quint32 exists = 0;
    };

    QCoro::Task<Session *> session(const Account &account);
    // Reads the server's folder list into the session: its special folders and what exists.
    static QCoro::Task<std::vector<std::pair<QString, QSet<QString>>>> relist(Session &session);
    // The session's Sent, Trash or Archive folder (`slot`), made on the server when it has
    // none yet. Throws the server's refusal when it can't be made.
    static QCoro::Task<QString> madeIfMissing(Session &session, QString Folders::*slot);
    // XOAUTH2 with a Microsoft access token; a refused token is dropped from the cache.
    static QCoro::Task<> signInWithToken(IMAPConnection &connection, QString email, QString token);
    QCoro::Task<Selected> select(IMAPConnection &connection, const QString &folder);
    // Brings one folder up to date in the cache, by the steps of FolderSync.
    struct FolderSync;
    QCoro::Task<> syncFolder(const Account &account, Session &session, const QString &folder, const QString &label);
    // The pass's Sent: skipped while the account has none.
    QCoro::Task<> syncSent(const Account &account, Session &session);
    // Of rows cached in the selected folder without a stored position (so with no
    // UIDVALIDITY to trust), those whose UID still names the message they were made from
    // (the same arrival, sender and subject); the others are dropped.
    QCoro::Task<QList<Mail>> adopt(IMAPConnection &connection, const Account &account, QString folder, QString label,
                                   QList<Mail> cached);
    // Brings messages into the cache, as the RowFetch says. All the commands are
    // pipelined; replies are parsed on worker threads, and no more are read while the
    // writer thread is a few writes behind. Returns the fetched rows with their snippets
    // with `keepRows`, else nothing.
    struct RowFetch;
    QCoro::Task<QList<Mail>> fetchRows(RowFetch fetch);
    // Moves messages between folders: one SELECT and one MOVE (or COPY, STORE and
    // EXPUNGE) for the set. Where each went (source UID → new UID), as far as learnt.
    QCoro::Task<QHash<quint32, quint32>> move(Session &session, QList<quint32> uids, QString from, QString to);
    QCoro::Task<std::optional<quint32>> move(Session &session, quint32 uid, const QString &from, const QString &to);
    // The INBOX-added half of modify(): in the session's gate.
    QCoro::Task<> backToInbox(Session &session, QList<Mail> mails);
    QList<Mail> cachedRows(const QString &address, const QString &folder) const;
    // Notes a message the user moved into the inbox, under its UID there.
    void remember(const Session &session, quint32 uid);
    static QCoro::Task<> storeSentCopy(IMAPSync *self, Account account, QByteArray raw);

    // The writer thread of `store`'s file, made on the first rows handed to it.
    StoreWriter &writer();

    Requests &m_requests;
    std::unique_ptr<StoreWriter> m_writer;
    std::map<QString, std::unique_ptr<SerialGate>> m_gates;
    std::map<QString, Session> m_sessions;
    // Connections being opened for a session (session()); they go with the engine.
    std::map<IMAPConnection *, std::unique_ptr<IMAPConnection>> m_opening;
    // Per account: inbox UIDs of messages the user moved back there (an undone archive),
    // which the next pass does not announce as new mail.
    QHash<QString, QSet<quint32>> m_returned;
};
