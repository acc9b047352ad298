#pragma once

#include "app/Shell.h"
#include "imap/IMAPSync.h"
#include "views/reader/Reader.h"

#include <QList>
#include <QString>

class Mailbox;
class Sync;
namespace Probes {
struct Hooks;
}

// The composition root: the one place where subsystems are connected, for every mode of
// the process. Library code never installs another subsystem's calls; see Root.cpp.
namespace Root {

// ---- the window ----
// Connects the sync engine, the IMAP engine, the mail actions, timed mail, notifications
// and preferences to each other (the window's and the probes' engine).
void wireEngine(Sync &sync, IMAPSync &imap);
// What an IMAP engine asks, answered for `sync`: passwords from the key chain, accounts
// added to it. Made once per sync engine, which keeps it.
IMAPSync::Requests &imapRequests(Sync &sync);
// The program's IMAP engine, paired with Sync::shared().
IMAPSync &imapEngine();
// The AI layer on that engine, made the program's own (AI::sharedLayer()).
void wireAI(Sync &sync);
// The assistant: its host, the reader's and the palette's task search, the header's
// briefing, and forgetting a removed account's results.
void wireAssist(Sync &sync);
// The tasks of a message asked for from the palette or the reader's toolbar.
void findTasks(const Mail &mail);
// The Ask chat: its host, the preview's questions, closing it from the mailbox, and
// forgetting a removed account's chats.
void wireAsk(Sync &sync);
void wireAskViews(BodySource &bodies);
// The mail area's routes: the full-width message and the sender card's look-up.
void wireMailArea(Sync &sync);
// The windowed application's calls into the subsystems built on it.
class WindowShell : public Shell {
public:
    WindowShell(Sync &sync, Mailbox &mailbox) : m_sync(sync), m_mailbox(mailbox) {}
    void wire() override;
    void startSync() override;
    void startAI() override;
    void openArguments(const QStringList &arguments) override;
    MenuCommands::State menuState() override;
    void watchState(MenuCommands &commands) override;
    void perform(const QString &id, MenuCommands::Target target) override;
    void windowOpening() override;
    void windowDrawn() override;

private:
    void openLinks(const QStringList &arguments);

    Sync &m_sync;
    Mailbox &m_mailbox;
};
// The composer's calls: the draft builders behind the keys and menus, and the engine
// behind quotes, forwarded files and suggested people.
void wireComposer(Sync &sync);
// The reader's bodies, attachments and sources come from the engine; showing a message
// long enough marks it read.
class EngineBodies : public BodySource {
public:
    explicit EngineBodies(Sync &sync) : m_sync(sync) {}
    std::optional<Opened> cached(const Mail &mail) override;
    QCoro::Task<Opened> body(Mail mail) override;
    void markRead(Mail mail) override;
    void prefetch(const QList<Mail> &mails) override;
    QCoro::Task<> conversation(Mail mail) override;
    std::optional<double> height(const QString &id) override;
    void rememberHeight(const QString &id, double height) override;
    QCoro::Task<QUrl> file(Attachment attachment, std::optional<QUrl> folder) override;
    QCoro::Task<QByteArray> original(Mail mail) override;

private:
    Sync &m_sync;
};
// The views' calls into the subsystems (the message list's snooze and Waiting actions).
void wireViews();
// The search suggestions' cache look-ups and the command palette's calls.
void wirePalette(Sync &sync);
// Printing: the reader's button and the message menu.
void wirePrinting(Sync &sync);
// The work the settings panes start: rules, label lists, the offline cache.
void wireSettings(Sync &sync);
// The calendar tab: its views on the state and the store, and meetings on the cache and
// the sending engine.
void wireCalendar(Sync &sync);
int window(int argc, char **argv);

// ---- the command-line probes ----
void wireProbes(Probes::Hooks &hooks, Sync &sync);

// ---- the self-check ----
void wireSelfCheck();

// ---- the MCP server (--mcp) ----
// search_mail's filter and the engine the server changes mail through, headless.
void wireMCP(Sync &sync, IMAPSync &imap);
// True when a server now owns the process; false while there is none.
bool serveMCP();

} // namespace Root
