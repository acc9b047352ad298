// The composition root: every connection between subsystems is made here, for each mode
// of the process (window, command-line probes, self-check, MCP server). Library code never
// installs another subsystem's calls; scripts/check-wiring (run by ctest) rejects a hook
// assignment anywhere else.
//
// Three kinds of late-bound call:
//  - A request (the caller needs it done or answered: send, move, store) is an interface
//    handed in where it is used (Shell, GmailApi, Timers::TimedStore), so leaving one out
//    fails to compile; the older request hooks are installed in "The engine" below.
//  - A notification (someone may care: new mail, the state changed) is a Qt signal, or a
//    hook that tolerates being empty, connected in the section of its mode.
//  - A part not built yet is a named stub listed in "Parts not built yet" at the end: it
//    fails visibly (a toast or a logged warning naming it) and never reports success.
//
// To add a route: put one line in the section of its mode (keep the subsystems in the
// order they appear there), and add a row for it to tests/app/tst_wiring.cpp that checks
// its effect. To remove a stub when its part is built: delete its entry from `unbuilt()`
// (and, for a menu command, its case in WindowShell::perform falls through to the real
// action you add), install the real call in its section, and add its row to the tests.

#include "app/Root.h"

#include "actions/Actions.h"
#include "actions/Notify.h"
#include "actions/Timers.h"
#include "app/AppHooks.h"
#include "app/Prefs.h"
#include "app/Probes.h"
#include "app/TidewickApp.h"
#include "gmail/ProbeHooks.h"
#include "imap/IMAPSync.h"
#include "imap/ProbeHooks.h"
#include "mcp/MCP.h"
#include "views/reader/Reader.h"
#include "views/list/MailList.h"
#include "time/When.h"
#include "gmail/MIME.h"
#include "model/Theme.h"
#include "model/Mailbox.h"
#include "model/QueryFilter.h"
#include "model/Store.h"
#include "platform/Clock.h"
#include "platform/Keychain.h"
#include "sync/Accounts.h"
#include "sync/Offline.h"
#include "sync/Sync.h"
#include "time/Vacation.h"
#include "platform/Notifications.h"

#include <QCoreApplication>

#include <memory>

namespace Root {

namespace {

QString imapKey(const QString &address) { return QStringLiteral("imap:") + address; }

void toast(const QString &text)
{
    Toast shown;
    shown.text = text;
    shown.seconds = 6;
    Mailbox::shared().setToast(shown);
}

// A stub's visible failure: the log names it, and a toast when the user asked for it.
void unbuiltCall(const QString &name, bool tellUser)
{
    qWarning("%s is not built yet", qPrintable(name));
    if (tellUser)
        toast(name + QStringLiteral(" isn't available in this version yet."));
}

// What timed mail asks of the engines and the desktop.
class EngineTimers : public Timers::Server {
public:
    EngineTimers(Sync &sync, IMAPSync &imap) : m_sync(sync), m_imap(imap) {}
    QCoro::Task<QString> snoozeLabel(QString address) override { return m_sync.snoozeLabel(std::move(address)); }
    QCoro::Task<> modify(Mail mail, QSet<QString> add, QSet<QString> remove) override
    {
        return m_sync.modify(std::move(mail), std::move(add), std::move(remove));
    }
    QCoro::Task<> unarchive(Account account, QStringList gids) override
    {
        return m_imap.unarchive(std::move(account), std::move(gids));
    }
    std::optional<std::pair<QString, quint32>> movedTo(const QString &key) override { return m_imap.movedTo(key); }
    void begin(const QString &address) override { m_sync.begin(address); }
    void remind(const QString &title, const QString &subtitle, const QString &body, const QString &id) override
    {
        Notifications::Request request;
        request.tag = id;
        request.summary = title;
        request.body = subtitle.isEmpty() ? body : subtitle + u'\n' + body;
        Notifications::shared().post(request);
    }
    bool accountsRead() override { return Accounts::complete(); }

private:
    Sync &m_sync;
    IMAPSync &m_imap;
};

// The out-of-office replies go out through the sync engine.
class EngineVacation : public Vacation::Outgoing {
public:
    explicit EngineVacation(Sync &sync) : m_sync(sync) {}
    QCoro::Task<> send(Draft draft) override { return m_sync.send(std::move(draft)); }
    QString signature(const QString &from) override
    {
        const auto &signature = Actions::hooks().signature;
        return signature ? signature(from) : QString();
    }

private:
    Sync &m_sync;
};

} // namespace

// ======================================================================================
// The engine: the sync engine, the IMAP engine, the mail actions, timed mail,
// notifications and preferences (the window and the probes).
// ======================================================================================

void wireEngine(Sync &sync, IMAPSync &imap)
{
    // ---- the engine's own clients, the IMAP engine, the key chain ----
    Sync *engine = &sync;
    sync.hooks.makeClient = &Sync::gmailClient;
    sync.hooks.loadAliases = [engine](const QString &address) { engine->loadAliases(address); };
    // Runs on by itself; a missing item is nothing to report.
    sync.hooks.forgetToken = [](const QString &address) { Keychain::remove(address, Keychain::gmailService); };
    sync.useIMAP(imap);
    imap.hooks.deleteSecrets = [](const QString &address) {
        Keychain::remove(imapKey(address), Keychain::gmailService);
        Keychain::remove(QStringLiteral("ms:") + address, Keychain::gmailService);
    };
    // The IMAP engine's passwords live in the key chain.
    imap.hooks.password = [](QString address) { return Keychain::get(imapKey(address), Keychain::gmailService); };
    imap.hooks.storePassword = [](QString address, QString password) {
        return Keychain::set(std::move(password), imapKey(address), Keychain::gmailService);
    };

    // ---- requests of the mail actions, answered by the engines ----
    auto &actions = Actions::hooks();
    actions.modify = [engine](Mail mail, Actions::Labels add, Actions::Labels remove) { return engine->modify(mail, add, remove); };
    actions.untrash = [engine](Mail mail) { return engine->untrash(mail); };
    actions.send = [engine](Draft draft) { return engine->send(draft); };
    actions.deleteDraft = [engine](QString address, QString id) { return engine->deleteDraft(address, id); };
    actions.labels = [engine](QString address) { return engine->labels(address); };
    actions.openLabel = [engine](MailLabel label) { return engine->open(label); };
    actions.emptyTrash = [engine](QString address) { return engine->emptyTrash(address); };
    actions.search = [engine](QString query, QStringList accounts) { return engine->search(query, accounts); };
    actions.saveDraft = [engine](Draft draft) { return engine->saveDraft(draft); };
    actions.isIMAP = [engine](const QString &address) { return engine->isIMAP(address); };
    actions.imapMove = [&imap](Account account, Mail mail, QString folder) {
        return imap.move(std::move(account), std::move(mail), std::move(folder));
    };
    actions.reload = [engine] {
        engine->mailbox().setMails(engine->store().all(Sync::published));
        engine->mailbox().reselect();
    };

    // ---- the engine's calls out: preferences, timed mail, notifications ----
    // The From name and Reply-To the user set per account.
    sync.hooks.sendAsName = [] { return Prefs::shared().sendAsName(); };
    sync.hooks.replyToAddress = [] { return Prefs::shared().replyToAddress(); };
    sync.hooks.pruneOffline = [engine] {
        Offline::prune(*engine, Prefs::shared().cacheDays(), QDateTime::currentDateTimeUtc());
    };
    sync.hooks.keepWaiting = &Actions::keepWaiting;
    // Rich text: every message goes out with its HTML alternative and inline images.
    sync.hooks.htmlParts = [](const Draft &draft) {
        const Draft::HtmlParts parts = draft.htmlParts();
        QList<MIME::Inline> inlines;
        for (const Draft::InlineImage &image : parts.inlines)
            inlines.append({image.cid, image.type, image.data});
        return std::pair{parts.html, inlines};
    };
    // The timed lists live in the engine's cache; the Outbox goes out on the minute tick
    // and whenever the application becomes active, never from the MCP server's process.
    static std::unique_ptr<Timers::CacheTimedStore> timedStore;
    sync.hooks.timersLoad = [engine] {
        timedStore = std::make_unique<Timers::CacheTimedStore>(engine->store());
        Timers::load(*timedStore);
    };
    sync.hooks.timersStart = [engine](QDateTime launch) {
        if (!engine->headless)
            Timers::start(std::move(launch));
    };
    sync.hooks.sendDue = [engine](std::optional<QDateTime> launch, QDateTime now) {
        if (!engine->headless)
            Timers::sendDue(std::move(launch), std::move(now)); // runs on by itself
    };
    static std::unique_ptr<EngineTimers> timersServer;
    timersServer = std::make_unique<EngineTimers>(sync, imap);
    Timers::useServer(timersServer.get());
    sync.hooks.notifySetup = [] { Notify::setup(); };
    // New mail: the out-of-office responder answers, then notifications.
    static std::unique_ptr<EngineVacation> vacation;
    vacation = std::make_unique<EngineVacation>(sync);
    sync.hooks.incoming = [engine](const QList<Mail> &rows) {
        if (!engine->headless)
            Vacation::handle(rows, *vacation);
        Notify::incoming(rows);
    };
    sync.mailbox().hooks.badgeUpdate = &Notify::updateBadge;
}

// ======================================================================================
// The window
// ======================================================================================

void WindowShell::startSync()
{
    m_sync.start();
}

void WindowShell::startAI()
{
    // The AI layer is not built: nothing runs in the background, and nothing claims to.
}

void WindowShell::openArguments(const QStringList &arguments)
{
    if (arguments.size() > 1)
        unbuiltCall(QStringLiteral("Opening mailto links"), true);
}

MenuCommands::State WindowShell::menuState()
{
    MenuCommands::State state;
    state.picked = int(m_mailbox.picked().size());
    state.hasCurrent = m_mailbox.current().has_value();
    state.draftOpen = m_mailbox.draft().has_value();
    state.calendarPlace = m_mailbox.folder() == Folder::calendar;
    state.accounts = int(m_mailbox.accounts().size());
    return state;
}

void WindowShell::watchState(MenuCommands &commands)
{
    const auto changed = [&commands] { commands.stateChanged(); };
    QObject::connect(&m_mailbox, &Mailbox::pickedChanged, &commands, changed);
    QObject::connect(&m_mailbox, &Mailbox::selectedChanged, &commands, changed);
    QObject::connect(&m_mailbox, &Mailbox::mailsChanged, &commands, changed);
    QObject::connect(&m_mailbox, &Mailbox::draftChanged, &commands, changed);
    QObject::connect(&m_mailbox, &Mailbox::folderChanged, &commands, changed);
    QObject::connect(&m_mailbox, &Mailbox::accountsChanged, &commands, changed);
}

void WindowShell::perform(const QString &id, MenuCommands::Target target)
{
    using Target = MenuCommands::Target;
    if (target == Target::Nothing)
        return;
    if (isUnbuiltCommand(id)) {
        for (const Unbuilt &stub : unbuilt())
            if (stub.what == QStringLiteral("menu:") + id)
                unbuiltCall(stub.name, true);
        return;
    }
    if (target == Target::Picked) {
        const QList<Mail> rows = Actions::pickedRows();
        if (id == QLatin1String("archive"))
            Actions::archive(rows);
        else if (id == QLatin1String("toggleRead"))
            Actions::toggleReadPicked();
        else if (id == QLatin1String("star"))
            Actions::star(rows, std::nullopt);
        else if (id == QLatin1String("trash"))
            Actions::trashPicked();
        else if (id == QLatin1String("spam"))
            Actions::reportSpam(rows);
        return;
    }
    if (target == Target::Current) {
        const std::optional<Mail> current = m_mailbox.current();
        if (!current)
            return;
        if (id == QLatin1String("archive"))
            Actions::archive(*current);
        else if (id == QLatin1String("toggleRead"))
            Actions::toggleRead(*current);
        else if (id == QLatin1String("star"))
            Actions::star(*current);
        else if (id == QLatin1String("trash"))
            Actions::trash(*current);
        else if (id == QLatin1String("spam"))
            Actions::reportSpam({*current});
        else if (id == QLatin1String("mute"))
            Actions::toggleMute(*current);
        else if (id == QLatin1String("original"))
            m_mailbox.setOriginal(*current);
        return;
    }
    // No message: places, accounts.
    if (id == QLatin1String("checkMail")) {
        // The demo accounts have no server to ask.
        if (m_mailbox.demo())
            return;
        for (const Account &account : m_mailbox.accounts())
            m_sync.begin(account.email);
    } else if (id == QLatin1String("search")) {
        m_mailbox.setWantsSearch(true);
    } else if (id == QLatin1String("allAccounts")) {
        m_mailbox.setAccountFilter(std::nullopt);
    } else if (id.startsWith(QLatin1String("account"))) {
        const int n = id.mid(7).toInt();
        if (n >= 1 && n <= m_mailbox.accounts().size())
            m_mailbox.setAccountFilter(m_mailbox.accounts().at(n - 1).email);
    }
}

namespace {

// The reader's bodies come from the engine; showing a message long enough marks it read.
class EngineBodies : public BodySource {
public:
    explicit EngineBodies(Sync &sync) : m_sync(sync) {}
    QCoro::Task<Opened> body(Mail mail) override { return m_sync.body(std::move(mail)); }
    void markRead(Mail mail) override { Actions::markRead(std::move(mail)); }

private:
    Sync &m_sync;
};

} // namespace

void wireViews()
{
    // The list's snooze picks and "Not waiting on this" are timed mail's.
    MailList::shared().hooks.snoozePicks = [](const QDateTime &now) {
        QList<MailList::Choice> picks;
        for (const When::Choice &choice : When::snooze(now))
            picks.append({choice.title, choice.symbol, choice.date});
        return picks;
    };
    MailList::shared().hooks.snooze = &Timers::snooze;
    MailList::shared().hooks.stopWaiting = &Timers::stopWaiting;
}

int window(int argc, char **argv)
{
    Mailbox::shared().hooks.search = &QueryFilter::make;
    // A theme chosen in the settings repaints the palette at once.
    Mailbox::shared().hooks.applyTheme = [] { Themes::apply(Mailbox::shared().theme()); };
    Sync &sync = Sync::shared();
    wireEngine(sync, IMAPSync::shared());
    static EngineBodies bodies(sync);
    Reader::shared().setSource(&bodies);
    wireViews();
    WindowShell shell(sync, Mailbox::shared());
    return TidewickApp::run(argc, argv, shell);
}

// ======================================================================================
// The command-line probes
// ======================================================================================

namespace {

Draft draftOf(const Probes::DraftFields &fields)
{
    Draft draft;
    draft.from = fields.from;
    draft.to = fields.to;
    draft.subject = fields.subject;
    draft.body = fields.body;
    if (!fields.gmailID.isEmpty())
        draft.gmailID = fields.gmailID;
    return draft;
}

QCoro::Task<QList<Probes::Contact>> people(Sync *sync, QString query)
{
    auto finding = sync->people(std::move(query));
    const QList<Contact> found = co_await std::move(finding);
    QList<Probes::Contact> list;
    for (const Contact &contact : found)
        list.append({contact.name, contact.email});
    co_return list;
}

} // namespace

void wireProbes(Probes::Hooks &hooks, Sync &sync)
{
    wireEngine(sync, IMAPSync::shared());
    GmailProbes::fill(hooks);
    IMAPProbes::fill(hooks);
    Sync *engine = &sync;
    // The configured accounts, into the mailbox the engine reads them from.
    hooks.loadAccounts = [engine] {
        engine->mailbox().setAccounts(Accounts::load());
        QStringList addresses;
        for (const Account &account : engine->mailbox().accounts())
            addresses.append(account.email);
        return addresses;
    };
    hooks.people = [engine](QString query) { return people(engine, std::move(query)); };
    hooks.saveDraft = [engine](Probes::DraftFields fields) { return engine->saveDraft(draftOf(fields)); };
    hooks.isIMAP = [engine](QString address) { return engine->isIMAP(address); };
    hooks.deleteDraft = [engine](QString address, QString id) { return engine->deleteDraft(address, id); };
    hooks.send = [engine](Probes::DraftFields fields) { return engine->send(draftOf(fields)); };
}

// ======================================================================================
// The self-check: it runs on the demo mailbox, which needs no engine; its checks install
// their own fixtures.
// ======================================================================================

void wireSelfCheck()
{
    Mailbox::shared().hooks.search = &QueryFilter::make;
}

// ======================================================================================
// The MCP server (--mcp)
// ======================================================================================

bool serveMCP()
{
    // The window's engine, headless: the server changes mail through it and starts no loop.
    Sync &sync = Sync::shared();
    wireEngine(sync, IMAPSync::shared());
    MCP::serve(MCP::Server{&Mailbox::shared(), &sync, false}, QCoreApplication::arguments());
    return true;
}

// ======================================================================================
// Parts not built yet. Each later part removes its own entry when it installs itself.
// ======================================================================================

const QList<Unbuilt> &unbuilt()
{
    static const QList<Unbuilt> list{
        {QStringLiteral("New Message"), QStringLiteral("menu:compose")},
        {QStringLiteral("Reply"), QStringLiteral("menu:reply")},
        {QStringLiteral("Reply All"), QStringLiteral("menu:replyAll")},
        {QStringLiteral("Forward"), QStringLiteral("menu:forward")},
        {QStringLiteral("Printing"), QStringLiteral("menu:print")},
        {QStringLiteral("Scheduling a meeting"), QStringLiteral("menu:meeting")},
        {QStringLiteral("The calendar"), QStringLiteral("menu:calendar")},
        {QStringLiteral("New Event"), QStringLiteral("menu:newEvent")},
        {QStringLiteral("Go to Today"), QStringLiteral("menu:today")},
        {QStringLiteral("The command palette"), QStringLiteral("menu:palette")},
        {QStringLiteral("Opening mailto links"), QStringLiteral("second start's arguments")},
        {QStringLiteral("The AI layer"), QStringLiteral("AI.start: nothing runs")},
        {QStringLiteral("The account's rich signature"), QStringLiteral("Actions signature: none is added")},
        {QStringLiteral("Closing the full-width message after an action"), QStringLiteral("Actions closePane: it stays")},
    };
    return list;
}

bool isUnbuiltCommand(const QString &id)
{
    const QString what = QStringLiteral("menu:") + id;
    return std::any_of(unbuilt().cbegin(), unbuilt().cend(), [&](const Unbuilt &stub) { return stub.what == what; });
}

} // namespace Root
