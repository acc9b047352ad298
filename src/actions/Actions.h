#pragma once

#include "model/Account.h"
#include "model/Draft.h"
#include "model/Folder.h"
#include "model/Mail.h"
#include "mailbox/MailLabel.h"
#include "model/Opened.h"
#include "model/Timed.h"
#include "platform/Async.h"

#include <QCoroTask>
#include <QDateTime>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

// Every user action on messages: the list changes at once, a toast offers Undo, and the
// server change follows in a task; sending waits out an undo window first. Main thread.
// Rows and drafts are taken by value: callers pass the mailbox's own, which the action
// itself replaces.
namespace Actions {

using Labels = QSet<QString>;

// What the mail actions ask of the subsystems around them: the sync engine's server
// changes and answers, the window's pane and the composer's signature. The composition
// root hands one in (use); a subsystem that leaves a call out fails to compile. Without
// one (the demo mailbox, the self-check) every change stays local.
class Services {
public:
    virtual ~Services() = default;
    virtual QCoro::Task<> modify(Mail mail, Labels add, Labels remove) = 0; // Sync::modify
    // Several messages of one account, as one change on its server.
    virtual QCoro::Task<> modify(QList<Mail> mails, Labels add, Labels remove) = 0; // Sync::modify
    virtual QCoro::Task<> untrash(Mail mail) = 0;                           // Sync::untrash
    virtual QCoro::Task<> untrash(QList<Mail> mails) = 0;                   // Sync::untrash
    // `beforeData` runs where the message is about to reach a server that files no Sent
    // copy of its own (SMTP, once the server answered DATA).
    virtual QCoro::Task<> send(Draft draft, std::function<void()> beforeData) = 0; // Sync::send
    virtual QCoro::Task<QList<MailLabel>> labels(QString address) = 0;      // Sync::labels
    virtual QCoro::Task<> imapMove(Account account, QList<Mail> mails, QString folder) = 0; // IMAPSync::move
    // The list from the cache's newest rows, read off the window's thread, then
    // reselect; ends once the list shows them.
    virtual QCoro::Task<> reload() = 0;                                     // Sync::publish
    virtual QCoro::Task<> openLabel(MailLabel label) = 0;                   // Sync::open
    virtual QCoro::Task<> emptyTrash(QString address) = 0;                  // Sync::emptyTrash
    virtual QCoro::Task<QSet<QString>> search(QString query, QStringList accounts) = 0; // Sync::search
    virtual QCoro::Task<QString> saveDraft(Draft draft) = 0;                // Sync::saveDraft
    virtual bool isIMAP(const QString &address) = 0;                        // Sync::isIMAP
    // Deletes a Gmail server draft of the account (the account's Gmail client).
    virtual QCoro::Task<> deleteDraft(QString address, QString id) = 0;
    // Whether the account's Sent folder holds a message with this Message-ID (false
    // where it cannot be looked up); throws when the server can't be asked.
    virtual QCoro::Task<bool> sentHolds(QString address, QString messageId) = 0;
    // The full-width message closes.
    virtual void closePane() = 0;
};
// Hands in the services (nullptr: none, changes stay local); the caller keeps them alive.
void use(Services *services);
Services *services();
// The plain text of an account's signature, the composer's: a draft holding only it is
// empty. Apart from the services, since the self-check's drafts need it without a server.
class Signatures {
public:
    virtual ~Signatures() = default;
    virtual QString signature(const QString &from) = 0;
};
// Hands in the signatures (nullptr: none); the caller keeps them alive.
void useSignatures(Signatures *signatures);
// The account's signature, empty without signatures.
QString signature(const QString &from);

// What the mail actions ask of timed mail, which is built on them: fired follow-ups
// settle when their conversation leaves the inbox, a send that can't reach the server
// waits in the Outbox, a sent message may start a follow-up, and a closed draft keeps or
// loses its schedule. The composition root hands timed mail's own in (useTimed); without
// one nothing is timed.
class Timed {
public:
    virtual ~Timed() = default;
    // The conversation's fired follow-ups are settled and returned, for Undo to put back.
    virtual QList<FollowUp> settle(const Mail &mail) = 0;
    // Writes the timed lists (Undo changed the follow-ups).
    virtual void persist() = 0;
    virtual void outbox(const Draft &draft) = 0;
    // Send was pressed: the message waits in the Outbox until `at` (the end of the undo
    // window), marked as being sent so that no run of the Outbox takes it, until the send
    // ends; a crash meanwhile leaves it there. Its record's id.
    virtual QString hold(const Draft &draft, const QDateTime &at) = 0;
    // The held message's send begins: its record takes the Message-ID and server draft it
    // goes out with, and is marked as tried.
    virtual void trying(const QString &id, const Draft &draft) = 0;
    // The held message's data is about to go to a server that keeps no Sent copy of its
    // own: should the program end before the server's answer, it may have gone out.
    virtual void reached(const QString &id) = 0;
    // The held send ended: with `keep` the record stays in the Outbox (nothing reached
    // the server), else it goes (sent, or given back to the user).
    virtual void release(const QString &id, bool keep) = 0;
    virtual void remember(const Draft &draft, const QDateTime &now) = 0;
    // The draft's schedule is cancelled / keeps the draft's edits.
    virtual void drop(const Draft &draft) = 0;
    virtual void keep(const Draft &draft) = 0;
};
// Hands in timed mail (nullptr: none); the caller keeps it alive.
void useTimed(Timed *timed);

// The one-click unsubscribe request (status, 0 without an HTTP answer) and the browser.
// The system's own unless a test hands in a stand-in.
class Web {
public:
    virtual ~Web() = default;
    virtual QCoro::Task<int> oneClick(QUrl url) = 0;
    virtual void openUrl(const QUrl &url) = 0;
};
// nullptr puts the system's own back.
void useWeb(Web *web);

// ---- label changes ----
// The rows of the list that are picked, in list order.
QList<Mail> pickedRows();
// The inbox messages of the mail's conversation; the mail alone when none is in the inbox.
QList<Mail> inboxPart(const Mail &mail);

// Takes the conversation out of the inbox ("Archived"); `then` hears whether the server
// took every change.
void archive(Mail mail, std::function<void(bool)> then = {});
// Archives the conversations of several rows with one toast ("Archived 2").
void archive(const QList<Mail> &rows);
// The whole conversation to Trash ("Moved to Trash").
void trash(Mail mail);
void trashPicked();
// The conversation's unread messages become read; no toast, no undo.
void markRead(Mail mail);
// Unread: as markRead; read: the message alone becomes unread.
void toggleRead(Mail mail);
void star(Mail mail);
// Read (true) or unread (false) for the picked rows; the multi-selection stays.
void readPicked(bool read);
// Read when any picked row is unread, else unread.
void toggleReadPicked();
// Unstars all rows when all carry the star, else stars those without; the toast (the
// Ask chat's) only when a text is given.
void star(const QList<Mail> &rows, const std::optional<QString> &toast);
// Mutes the conversation (archived, new replies skip the inbox) or unmutes it.
void toggleMute(Mail mail);
// Mutes the sender (a rule archives their new mail on arrival) or, when a rule already
// does, unmutes them; mail already in the list stays where it is.
void toggleMuteSender(const QString &address, const QString &name);

// ---- labels ----
// Moves (or labels, `labelAs`) the messages' conversations to `to`, leaving `from` (or
// the label being viewed). Trash and Gmail labels change optimistically with Undo; an
// IMAP folder target moves the messages on the server without Undo.
void move(const QList<Mail> &mails, const MailLabel &to, bool labelAs, const std::optional<MailLabel> &from);
// Report Spam / Not Spam: exactly the given messages, never their conversations, so the
// user's own sent copies stay where they are.
void reportSpam(const QList<Mail> &mails);
void notSpam(const QList<Mail> &mails);
// The cached rows that dragged strings name (message keys, one per line), in list order.
QList<Mail> dragged(const QStringList &strings);
// Rows dropped on the Starred or Inbox place of the rail; false when the drop is refused.
bool drop(const QStringList &strings, Folder place);
// The label a drag between labels started from, while the drag lasts (the rail sets it).
std::optional<MailLabel> &dragSource();
// Shows the mail of one label and fetches its newest messages.
void open(MailLabel label);
// Fills the label lists of the accounts that have none yet.
QCoro::Task<> loadLabels(QStringList accounts);

// ---- Trash and search (no Undo) ----
// Deletes the account's Trash for good; a toast tells how it went.
void emptyTrash(const QString &address);
// Runs the search field's text as a server search over the accounts in view; the hits
// are kept only while the field still holds that text.
void search();

// ---- sending ----
// Closes the composer and sends after the undo window ("Sending…" with Undo); `then`
// runs once the message was sent.
void sendWithUndo(Draft draft, std::function<void()> then = {});
// Whether the error means the server was never reached (the message can wait in the Outbox).
bool offline(std::exception_ptr error);
// Whether the error means the message may have gone out (the connection dropped or went
// quiet after the server had it): it is never sent again without the user's word.
bool mayHaveSent(std::exception_ptr error);
// What the user is told then.
QString mayHaveSentText();
// At quit: every message still inside its undo window becomes a saved draft.
void keepWaiting();
// Messages handed to sendWithUndo whose send task has not ended, and those of them
// whose window is over (tests and keepWaiting).
QList<QUuid> waiting();
QSet<QUuid> started();

// ---- drafts ----
// The latest background server save of each draft key; its result is the server draft id
// (or none), so a later save, a send or a discard of the same message learns it.
using DraftSave = Async::SharedTask<std::optional<QString>>;
QMap<QString, DraftSave> &draftSaves();
// The draft leaves the composer: kept as a saved draft, or discarded when it holds
// nothing but the signature; a message that waits to be sent keeps its schedule.
void close(Draft draft);
// Throws the draft away; with `undoable` a toast can bring it back.
void discard(Draft draft, bool undoable = true);
// Tells the user that the settings file kept its old contents (a full disk): a setting
// or a saved draft was not kept. The same toast already showing is not shown again.
void settingsNotKept(const QString &error);
// Saves the open draft among the saved drafts as it stands and leaves it open (before a
// file dialog, which runs code of the platform's). A draft with nothing typed, or one
// waiting with a schedule, is left as it is.
void keepOpenDraft();
// From now on the open draft is saved among the saved drafts a moment after each edit,
// and its key is kept so that reopenDraft() finds it after a crash. `pause` is how long
// typing must rest before a save.
void saveWhileTyping(std::chrono::milliseconds pause = std::chrono::milliseconds(1000));
// At start: the draft that was open when the program last ended goes back into the
// composer. A reply whose answered message is not among the loaded rows stays a saved
// draft (the reader offers it with the message). False when nothing was reopened.
bool reopenDraft();

// ---- unsubscribe ----
// By the message's List-Unsubscribe headers: the one-click request when offered, else a
// prepared mail in the composer, else the sender's page in the browser.
void unsubscribe(Mail mail, Opened opened);

} // namespace Actions
