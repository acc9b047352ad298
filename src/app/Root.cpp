// The composition root: every connection between subsystems is made here, for each mode
// of the process (window, command-line probes, self-check, MCP server). Library code never
// installs another subsystem's calls; scripts/check-wiring (run by ctest) rejects a hook
// assignment or a hand-in anywhere else.
//
// Three kinds of late-bound call:
//  - A request (the caller needs it done or answered: send, move, store) is a pure virtual
//    method of an interface handed in where it is used (Actions::Services, Actions::Timed,
//    Sync::Services, IMAPSync::Requests, GmailClients, Shell, Timers::TimedStore), so
//    leaving one out fails to compile. The implementations below (EngineActions,
//    EngineRequests, EngineServices, EngineAccounts, WindowShell) are where a new request
//    is answered. The sync engine asks the IMAP engine through IMAPApi, which IMAPSync is.
//  - A notification (someone may care: new mail, an account removed, the state changed)
//    is a Qt signal, connected in the section of its mode; the engine's are received by
//    the `wired` context object, so wiring an engine again never doubles them.
//
// To add a route: put it in the section of its mode (keep the subsystems in the order
// they appear there), and add a slot for it to tests/app/tst_wiring.cpp that checks its
// effect.

#include "app/Root.h"

#include "actions/Actions.h"
#include "actions/MessageActions.h"
#include "ai/AIHost.h"
#include "ai/AILayer.h"
#include "ai/AITools.h"
#include "ask/Chat.h"
#include "views/ask/AskPage.h"
#include "ask/Sources.h"
#include "assist/Assist.h"
#include "actions/Notify.h"
#include "time/Timers.h"
#include "app/AppHooks.h"
#include "prefs/Prefs.h"
#include "app/Probes.h"
#include "app/TidewickApp.h"
#include "calendar/Cal.h"
#include "calendar/CalState.h"
#include "calendar/Meetings.h"
#include "calendar/Moments.h"
#include "calendar/RSVP.h"
#include "app/GmailProbes.h"
#include "imap/IMAPSync.h"
#include "app/IMAPProbes.h"
#include "mcp/MCP.h"
#include "views/calendar/CalendarView.h"
#include "views/calendar/CalKeys.h"
#include "views/compose/ComposeSource.h"
#include "views/kit/Dialogs.h"
#include "views/kit/ToolTips.h"
#include "views/compose/DraftBuilders.h"
#include "views/mailbox/Pane.h"
#include "views/mailbox/SenderFacts.h"
#include "views/assist/AssistViews.h"
#include "views/main/Frame.h"
#include "views/main/Keys.h"
#include "views/main/Preview.h"
#include "views/main/Suggest.h"
#include "views/main/SuggestLookup.h"
#include "views/app/Palette.h"
#include "views/settings/MenuLogo.h"
#include "views/settings/PaneWork.h"
#include "views/reader/BodyCoordinator.h"
#include "views/reader/Reader.h"
#include "views/settings/AccountFlows.h"
#include "views/list/Logos.h"
#include "views/list/MailList.h"
#include "time/When.h"
#include "gmail/MIME.h"
#include "model/Theme.h"
#include "mailbox/Mailbox.h"
#include "mailbox/QueryFilter.h"
#include "model/Store.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Keychain.h"
#include "sync/Accounts.h"
#include "sync/ActionsBody.h"
#include "sync/Offline.h"
#include "sync/Sync.h"
#include "mailto/Mailto.h"
#include "rules/Rules.h"
#include "system/Printer.h"
#include "time/Vacation.h"
#include "platform/Notifications.h"

#include <QCoreApplication>

#include <memory>

namespace Root {

namespace {

QString imapKey(const QString &address) { return QStringLiteral("imap:") + address; }

// The out-of-office replies' way out, once the engine is wired.
Vacation::Outgoing *outgoingVacation = nullptr;

// Newly arrived unread mail, in this order: the rules (blocked senders, muted
// conversations, the user's rules), the out-of-office responder, then notifications for
// what is still unread in the inbox. Runs on by itself; the caller does not wait.
QCoro::Task<> arrived(Sync *sync, QList<Mail> rows)
{
    auto applying = Rules::apply(rows, sync);
    const Rules::Run run = co_await std::move(applying);
    if (outgoingVacation && !sync->headless)
        Vacation::handle(rows, *outgoingVacation);
    Notify::post(run.unread);
}

// The body height the reader last measured for a row, kept by the engine.
std::optional<double> measuredHeight(const Sync &sync, const QString &id)
{
    const auto found = sync.heights.constFind(id);
    return found == sync.heights.constEnd() ? std::nullopt : std::optional<double>(*found);
}

// The calendar place, with the mail search cleared as any other place change does. The
// Ask tab covers the calendar as it covers the mail: it closes first.
void showCalendar(Mailbox &box)
{
    if (box.hooks.closeChat)
        box.hooks.closeChat();
    box.setSearch(QString());
    box.setFolder(Folder::calendar);
}

// What the mail actions ask: the engines answer.
class EngineActions : public Actions::Services {
public:
    EngineActions(Sync &sync, IMAPSync &imap) : m_sync(sync), m_imap(imap) {}

    QCoro::Task<> modify(Mail mail, Actions::Labels add, Actions::Labels remove) override
    {
        return m_sync.modify(mail, add, remove);
    }
    QCoro::Task<> modify(QList<Mail> mails, Actions::Labels add, Actions::Labels remove) override
    {
        return m_sync.modify(std::move(mails), std::move(add), std::move(remove));
    }
    QCoro::Task<> untrash(Mail mail) override { return m_sync.untrash(mail); }
    QCoro::Task<> untrash(QList<Mail> mails) override { return m_sync.untrash(std::move(mails)); }
    QCoro::Task<> send(Draft draft, std::function<void()> beforeData) override
    {
        return m_sync.send(draft, std::move(beforeData));
    }
    QCoro::Task<QList<MailLabel>> labels(QString address) override { return m_sync.labels(address); }
    QCoro::Task<> imapMove(Account account, QList<Mail> mails, QString folder) override
    {
        return m_imap.move(std::move(account), std::move(mails), std::move(folder));
    }
    QCoro::Task<> reload() override { return m_sync.publish(); }
    QCoro::Task<> openLabel(MailLabel label) override { return m_sync.open(label); }
    QCoro::Task<> emptyTrash(QString address) override { return m_sync.emptyTrash(address); }
    QCoro::Task<QSet<QString>> search(QString query, QStringList accounts) override
    {
        return m_sync.search(query, accounts);
    }
    QCoro::Task<QString> saveDraft(Draft draft) override { return m_sync.saveDraft(draft); }
    bool isIMAP(const QString &address) override { return m_sync.isIMAP(address); }
    QCoro::Task<> deleteDraft(QString address, QString id) override { return m_sync.deleteDraft(address, id); }
    // Sent searched by Message-ID on the account's server: IMAP SEARCH, or Gmail's
    // message list through the engine's client of the account.
    QCoro::Task<bool> sentHolds(QString address, QString messageId) override
    {
        std::optional<Account> account;
        for (const Account &one : m_sync.mailbox().accounts())
            if (one.email.compare(address, Qt::CaseInsensitive) == 0)
                account = one;
        // Not knowing where to look is no "not sent".
        if (!account)
            throw TextFailure(QStringLiteral("No account %1 to look in its Sent.").arg(address));
        if (account->isImap())
            co_return co_await m_imap.sentHolds(*account, messageId);
        co_return co_await m_sync.sentHolds(account->email, messageId);
    }
    // The full-width message closes when nothing is left to show.
    void closePane() override { Pane::shared().setOpen(false); }

private:
    Sync &m_sync;
    IMAPSync &m_imap;
};

// What the IMAP engine asks: its passwords live in the key chain, and an account it signed
// in to joins the sync engine's list. A child of that engine, found again by name.
class EngineRequests : public QObject, public IMAPSync::Requests {
public:
    static constexpr const char *name = "IMAP requests";
    explicit EngineRequests(Sync &sync) : QObject(&sync), m_sync(sync) { setObjectName(QLatin1String(name)); }

    QCoro::Task<std::optional<QString>> password(QString address) override
    {
        return Keychain::get(imapKey(address), Keychain::gmailService);
    }
    QCoro::Task<> storePassword(QString address, QString password) override
    {
        return Keychain::set(std::move(password), imapKey(address), Keychain::gmailService);
    }
    void deleteSecrets(const QString &address) override
    {
        Keychain::remove(imapKey(address), Keychain::gmailService);
        Keychain::remove(QStringLiteral("ms:") + address, Keychain::gmailService);
    }
    void registerAccount(const QString &address, const MailServers &servers, std::optional<QString> auth) override
    {
        m_sync.registerIMAP(address, servers, std::move(auth));
    }

private:
    Sync &m_sync;
};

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

// What the account forms ask: the engines add and remove accounts.
class EngineAccounts : public AccountFlows::Engine {
public:
    EngineAccounts(Sync &sync, IMAPSync &imap) : m_sync(sync), m_imap(imap) {}
    QCoro::Task<> addGmail() override { return m_sync.addAccount(); }
    QCoro::Task<> addIMAP(QString address, QString password, MailServers servers) override
    {
        return m_imap.add(std::move(address), std::move(password), std::move(servers));
    }
    QCoro::Task<> addOutlook(QString address) override { return m_imap.addOutlook(std::move(address)); }
    void remove(const QString &address) override { m_sync.removeAccount(address); }

private:
    Sync &m_sync;
    IMAPSync &m_imap;
};

// The Gmail clients on the real REST client.
class RestClients : public GmailClients {
public:
    std::shared_ptr<GmailApi> client(const QString &address) override { return Sync::gmailClient(address); }
};

// The timed lists live in the engine's cache.
std::unique_ptr<Timers::CacheTimedStore> timedStore;

// What the engine asks of the key chain, preferences, the composer, timed mail and
// notifications. Lives as long as the engine's wiring (a child of its connections).
class EngineServices : public QObject, public Sync::Services {
public:
    EngineServices(Sync &sync, QObject &wired) : QObject(&wired), m_sync(sync) {}

    // Runs on by itself; a missing item is nothing to report.
    void forgetToken(const QString &address) override { Keychain::remove(address, Keychain::gmailService); }
    void loadAliases(const QString &address) override { m_sync.loadAliases(address); }
    void pruneOffline() override
    {
        Offline::prune(m_sync, Prefs::shared().cacheDays(), QDateTime::currentDateTimeUtc());
    }
    void notifySetup() override { Notify::setup(); }
    void timersLoad() override
    {
        timedStore = std::make_unique<Timers::CacheTimedStore>(m_sync.store());
        Timers::load(*timedStore);
    }
    // The Outbox goes out on the minute tick and whenever the application becomes active,
    // never from the MCP server's process.
    void timersStart(QDateTime launch) override
    {
        if (!m_sync.headless)
            Timers::start(std::move(launch));
    }
    void sendDue(std::optional<QDateTime> launch, QDateTime now) override
    {
        if (!m_sync.headless)
            Timers::sendDue(std::move(launch), std::move(now)); // runs on by itself
    }
    void keepWaiting() override { Actions::keepWaiting(); }
    // Rich text: every message goes out with its HTML alternative and inline images.
    std::pair<QString, QList<MIME::Inline>> htmlParts(const Draft &draft) override
    {
        const Draft::HtmlParts parts = draft.htmlParts();
        QList<MIME::Inline> inlines;
        for (const Draft::InlineImage &image : parts.inlines)
            inlines.append({image.cid, image.type, image.data});
        return std::pair{parts.html, inlines};
    }
    // The From name and Reply-To the user set per account.
    QMap<QString, QString> sendAsName() override { return Prefs::shared().sendAsName(); }
    QMap<QString, QString> replyToAddress() override { return Prefs::shared().replyToAddress(); }

private:
    Sync &m_sync;
};

// The out-of-office replies go out through the sync engine.
class EngineVacation : public Vacation::Outgoing {
public:
    explicit EngineVacation(Sync &sync) : m_sync(sync) {}
    QCoro::Task<> send(Draft draft) override { return m_sync.send(std::move(draft)); }
    QString signature(const QString &from) override
    {
        return Actions::signature(from);
    }

private:
    Sync &m_sync;
};

// The composer's signatures: closing a draft that holds only its account's signature
// discards it.
class RichSignatures : public Actions::Signatures {
public:
    QString signature(const QString &from) override { return Keys::richSignature(from).string(); }
};
RichSignatures signatures;

// A context object for the root's connections to an engine, replacing the one an earlier
// wiring of the same engine made.
QObject &freshConnections(Sync &sync, const QString &name = QStringLiteral("wired by the root"))
{
    delete sync.findChild<QObject *>(name, Qt::FindDirectChildrenOnly);
    auto *wired = new QObject(&sync);
    wired->setObjectName(name);
    return *wired;
}

} // namespace

// ======================================================================================
// The engine: the sync engine, the IMAP engine, the mail actions, timed mail,
// notifications and preferences (the window and the probes).
// ======================================================================================

IMAPSync::Requests &imapRequests(Sync &sync)
{
    auto *kept = sync.findChild<QObject *>(QLatin1String(EngineRequests::name), Qt::FindDirectChildrenOnly);
    if (auto *requests = dynamic_cast<EngineRequests *>(kept))
        return *requests;
    return *new EngineRequests(sync);
}

IMAPSync &imapEngine()
{
    static IMAPSync engine(imapRequests(Sync::shared()));
    return engine;
}

void wireEngine(Sync &sync, IMAPSync &imap)
{
    // The receiving end of every notification connected below; wiring the engine again
    // replaces them all, so none is heard twice.
    QObject &wired = freshConnections(sync);

    // ---- the engine's own clients, the IMAP engine, the key chain ----
    sync.useIMAP(imap);

    // ---- requests of the mail actions, answered by the engines ----
    static std::unique_ptr<EngineActions> actions;
    actions = std::make_unique<EngineActions>(sync, imap);
    Actions::use(actions.get());
    Actions::useSignatures(&signatures);
    Actions::useTimed(&Timers::forActions());

    // ---- requests of the account forms ----
    static std::unique_ptr<EngineAccounts> accounts;
    accounts = std::make_unique<EngineAccounts>(sync, imap);
    AccountFlows::useEngine(accounts.get());

    // ---- the engine's calls out: the key chain, preferences, timed mail, notifications ----
    static RestClients gmail;
    sync.useGmail(&gmail);
    sync.use(new EngineServices(sync, wired));
    static std::unique_ptr<EngineTimers> timersServer;
    timersServer = std::make_unique<EngineTimers>(sync, imap);
    Timers::useServer(timersServer.get());
    // New mail: the rules, the out-of-office responder, then notifications.
    static std::unique_ptr<EngineVacation> vacation;
    vacation = std::make_unique<EngineVacation>(sync);
    outgoingVacation = vacation.get();
    QObject::connect(&sync, &Sync::incoming, &wired, [engine = &sync](const QList<Mail> &rows) { arrived(engine, rows); });
    sync.mailbox().hooks.badgeUpdate = &Notify::updateBadge;
}

// ======================================================================================
// The window
// ======================================================================================

void wireMailArea(Sync &sync)
{
    // The full-width message of the layout without a reading pane: the list and a
    // revealed message open it, the keys open and close it, the actions close it when
    // nothing is left to show.
    Mailbox::shared().hooks.openPane = [] { Pane::shared().setOpen(true); };
    Keys::hooks().paneEscape = [] { return Pane::shared().escape(); };
    Keys::hooks().paneOpenSelected = [] { return Pane::shared().openSelected(); };
    // The sender card looks its correspondent up on the servers.
    Sync *engine = &sync;
    SenderCard::hooks().lookUp = [engine](QString address) { return engine->sender(std::move(address)); };
    // The list's footer and the scripted preview page older mail in; the preview's sweep
    // reads the heights the reader measured.
    const auto olderMail = [engine](std::optional<QString> label, QStringList accounts) {
        return engine->loadOlder(std::move(label), std::move(accounts));
    };
    MailList::shared().hooks.loadOlder = olderMail;
    Preview::hooks().loadOlder = olderMail;
    Preview::hooks().height = [engine](const QString &id) { return measuredHeight(*engine, id); };
}

void WindowShell::startSync()
{
    // The start reads the cached rows off this thread; once they are in, a draft left open
    // by a crash goes back into the composer.
    MailList::shared().setListed(false);
    m_sync.start();
    m_sync.whenListed([] {
        MailList::shared().setListed(true);
        Actions::reopenDraft();
    });
}

namespace {

// What the AI layer reads of the preferences and the engine.
class AppAIHost : public AIHost {
public:
    explicit AppAIHost(Sync &sync) : m_sync(&sync) {}
    // Wiring another engine (tests) points the one layer at it.
    void bind(Sync &sync) { m_sync = &sync; }
    AIProvider provider(AIFeature job) const override { return Prefs::shared().provider(job); }
    QString model(AIProvider provider) const override { return Prefs::shared().model(provider); }
    QString baseURL() const override { return Prefs::shared().aiBaseURL(); }
    bool showsUsage() const override { return Prefs::shared().showsUsage(); }
    AIConfig config() const override { return AIConfig::read(Defaults::standard()); }
    bool headless() const override { return m_sync->headless; }
    Store *cache() override { return &m_sync->store(); }
    QCoro::Task<QString> bodyHTML(Mail mail) override
    {
        const Opened opened = co_await m_sync->body(std::move(mail));
        co_return opened.html;
    }
    // The assistant writes the day's briefing once, from 06:00.
    void morning(QDateTime now) override { Assist::shared().morning(now); }

private:
    Sync *m_sync;
};

// Runs on by itself; the file is the result.
QCoro::Task<> previewAI(bool check)
{
    AI::Layer *layer = AI::sharedLayer();
    // One await per statement: GCC 12 mishandles a task picked by ?: inside co_await.
    QString text;
    if (check)
        text = co_await layer->checkTest();
    else
        text = co_await layer->providerTest();
    Preview::write(check ? QStringLiteral("ai.txt") : QStringLiteral("aitest.txt"), text);
}

} // namespace

// The AI layer: sorting after every sync pass and after the AI settings change, the
// usage meter after those settings change, and its background loop.
void wireAI(Sync &sync)
{
    static AppAIHost host(sync);
    host.bind(sync);
    static AI::Layer layer(host, sync.mailbox());
    AI::setShared(&layer);
    QObject::connect(&sync, &Sync::sortPending, &freshConnections(sync, QStringLiteral("AI wired by the root")),
                     [] { AI::sharedLayer()->sortPending(); });
    Prefs::shared().sortPending = [] { AI::sharedLayer()->sortPending(); };
    Prefs::shared().refreshUsage = [] { AI::sharedLayer()->refreshUsage(); };
    // The preview driver's "aitest" and "aicheck" steps write their measurements.
    Preview::hooks().aiTest = [](Mailbox &) { previewAI(false); };
    Preview::hooks().aiCheck = [](Mailbox &) { previewAI(true); };
}

namespace {

// What the Ask chat reads of the preferences, the mailbox, the engine and the AI layer.
class AppChatHost : public ChatHost {
public:
    explicit AppChatHost(Sync &sync) : m_sync(&sync) {}
    void bind(Sync &sync) { m_sync = &sync; }
    AIProvider provider() const override { return Prefs::shared().provider(AIFeature::ask); }
    bool demo() const override { return m_sync->mailbox().demo(); }
    QStringList addresses() const override
    {
        QStringList list;
        for (const Account &account : m_sync->mailbox().accounts())
            list.append(account.email);
        return list;
    }
    Store *cache() override { return &m_sync->store(); }
    QCoro::Task<QList<AskSource>> sources(QString question, QStringList keep) override
    {
        Sync *engine = m_sync;
        return AskSources::pick(std::move(question), std::move(keep), engine->mailbox(), &engine->store(),
                                [engine](QString query, QStringList accounts) {
                                    return engine->search(std::move(query), std::move(accounts));
                                });
    }
    QCoro::Task<QString> ask(AIProvider provider, QString prompt) override { return AI::ask(provider, std::move(prompt)); }
    std::optional<QString> tool(const QString &name) const override { return AI::find(name); }
    QString executable() const override { return QCoreApplication::applicationFilePath(); }
    Agent::Limits limits() const override
    {
        const AIConfig config = AIConfig::read(Defaults::standard());
        Agent::Limits limits;
        limits.runMs = config.agentMs;
        limits.graceMs = config.graceMs;
        return limits;
    }
    void reply(const Mail &mail) override { Keys::reply(m_sync->mailbox(), mail, false); }
    Draft sign(Draft draft) override { return Keys::signedDraft(std::move(draft), QString()); }

private:
    Sync *m_sync;
};

} // namespace

void wireAsk(Sync &sync)
{
    static AppChatHost host(sync);
    host.bind(sync);
    Chat &chat = Chat::shared();
    chat.setHost(&host);
    Mailbox::shared().hooks.closeChat = [] { Chat::shared().setOpen(false); };
    Preview::hooks().ask = [](const QString &question) {
        Chat::shared().show();
        Chat::shared().send(question);
    };
    QObject::connect(&sync, &Sync::accountRemoved, &freshConnections(sync, QStringLiteral("Ask wired by the root")),
                     [](const QString &address) { Chat::shared().forgetAccount(address); });
}

// The Ask tab: its page over the chat, the mailbox and the bodies; the window's key, rail,
// palette and preview open it, and what they show follows the chat's one rule.
void wireAskViews(BodySource &bodies)
{
    AskPage::install(Chat::shared(), Mailbox::shared(), &bodies);
    const auto showing = [] { return Chat::shared().open() && Chat::shared().asking(); };
    const auto asking = [] { return Chat::shared().asking(); };
    Keys::hooks().chatShowing = showing;
    Frame::hooks().setChatOpen = [](bool open) { Chat::shared().setOpen(open); };
    Frame::hooks().showChat = [] { Chat::shared().show(); };
    Frame::hooks().asking = asking;
    Frame::hooks().watchChat = [](QObject *frame, std::function<void()> changed) {
        QObject::connect(&Chat::shared(), &Chat::openChanged, frame, std::move(changed));
    };
    Preview::hooks().chatOpen = [](bool open) { Chat::shared().setOpen(open); };
    Palette::hooks().askShowing = showing;
    Palette::hooks().asking = asking;
    Palette::hooks().ask = [] { Chat::shared().show(); };
    Palette::hooks().askInbox = [](const QString &question) {
        Chat::shared().show();
        Chat::shared().send(question);
    };
}

namespace {

// What the assistant reads of the preferences, the engine, the mail actions and the AI layer.
class AppAssistHost : public AssistHost {
public:
    explicit AppAssistHost(Sync &sync) : m_sync(&sync) {}
    void bind(Sync &sync) { m_sync = &sync; }
    AIProvider provider(AIFeature job) const override { return Prefs::shared().provider(job); }
    QCoro::Task<QString> ask(AIProvider provider, QString prompt) override { return AI::ask(provider, std::move(prompt)); }
    Mailbox &mailbox() override { return m_sync->mailbox(); }
    Store *cache() override { return &m_sync->store(); }
    bool headless() const override { return m_sync->headless; }
    std::optional<Opened> cached(const Mail &mail) override { return m_sync->cached(mail); }
    QCoro::Task<QSet<QString>> search(QString query, QStringList accounts) override
    {
        return m_sync->search(std::move(query), std::move(accounts));
    }
    QCoro::Task<Opened> body(Mail mail) override { return Actions::body(*m_sync, std::move(mail)); }
    void unsubscribe(Mail mail, Opened opened) override { Actions::unsubscribe(std::move(mail), std::move(opened)); }

private:
    Sync *m_sync;
};

// Runs on by itself: the assistant's state shows the result.
QCoro::Task<> findTasksLoading(Mail mail)
{
    const Opened opened = co_await Assist::shared().host()->body(mail);
    co_await Assist::shared().findTasks(std::move(mail), opened.html, true);
}

} // namespace

// The tasks of a message asked for by name: with the body the reader shows, else loaded.
void findTasks(const Mail &mail)
{
    const std::optional<Opened> opened = Reader::shared().opened();
    if (Reader::shared().currentId() == mail.id() && opened)
        Assist::shared().findTasks(mail, opened->html, true);
    else if (Assist::shared().host())
        findTasksLoading(mail);
}

// The assistant: its jobs on the engine and the AI layer, the reader's and the palette's
// task search, the header's briefing, and a removed account's results dropped.
void wireAssist(Sync &sync)
{
    static AppAssistHost host(sync);
    host.bind(sync);
    Assist::shared().use(&host);
    AssistViews::shared().use(&Assist::shared(), &Cal::shared());
    Reader::hooks().findTasks = [](Mail mail, QString html) { Assist::shared().findTasks(std::move(mail), std::move(html), true); };
    Frame::hooks().openBriefing = [] { Assist::shared().openBriefing(false); };
    QObject::connect(&sync, &Sync::accountRemoved, &freshConnections(sync, QStringLiteral("assistant wired by the root")),
                     [](const QString &address) { Assist::shared().forgetAccount(address); });
}

void WindowShell::startAI()
{
    if (AI::Layer *layer = AI::sharedLayer())
        layer->start();
}

namespace {

// A mailto link opens a new draft in the composer, after keeping the one that was open.
void openMailto(const QString &link)
{
    const std::optional<Mailto::Fields> parsed = Mailto::parse(link);
    if (!parsed)
        return;
    const Mailto::Fields &fields = *parsed;
    Mailbox &box = Mailbox::shared();
    if (const std::optional<Draft> open = box.draft())
        Actions::close(*open);
    const QString from = Mailto::sender(box.accountFilter(), Prefs::shared().defaultFrom(), box.accounts());
    box.setDraft(Keys::signedDraft(Mailto::draft(fields, from), fields.body));
}

} // namespace

void WindowShell::openArguments(const QStringList &arguments)
{
    // A link is revealed among the listed rows, so a first start's links wait for them.
    m_sync.whenListed([this, arguments] { openLinks(arguments); });
}

void WindowShell::openLinks(const QStringList &arguments)
{
    // Each argument with a scheme is a link handed to the app; flags and the program
    // itself are not.
    for (const QString &argument : arguments.mid(1)) {
        if (argument.startsWith(u'-'))
            continue;
        const QUrl url(argument);
        if (url.scheme().isEmpty())
            continue;
        if (url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0) {
            openMailto(argument);
        } else if (const std::optional<QString> id = Moments::id(url)) {
            m_mailbox.reveal(*id);
        }
    }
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
    // Only a draft opening or closing matters to the menus, not every keystroke in it
    // (a rebuilt menu bar takes the keys from the field being typed in).
    auto draftOpen = std::make_shared<bool>(m_mailbox.draft().has_value());
    QObject::connect(&m_mailbox, &Mailbox::draftChanged, &commands, [this, &commands, draftOpen] {
        if (m_mailbox.draft().has_value() == *draftOpen)
            return;
        *draftOpen = m_mailbox.draft().has_value();
        commands.stateChanged();
    });
    QObject::connect(&m_mailbox, &Mailbox::folderChanged, &commands, changed);
    QObject::connect(&m_mailbox, &Mailbox::accountsChanged, &commands, changed);
}

void WindowShell::perform(const QString &id, MenuCommands::Target target)
{
    using Target = MenuCommands::Target;
    if (target == Target::Nothing)
        return;
    const std::optional<MessageAction> action = MessageActions::fromId(id);
    if (target == Target::Picked) {
        if (action)
            MessageActions::performPicked(*action);
        return;
    }
    if (target == Target::Current) {
        const std::optional<Mail> current = m_mailbox.current();
        if (!current || !action || MessageActions::perform(*action, *current))
            return;
        // What the table leaves to the window: the composer and the raw-source sheet.
        if (action == MessageAction::Reply || action == MessageAction::ReplyAll)
            Keys::reply(m_mailbox, *current, action == MessageAction::ReplyAll);
        else if (action == MessageAction::Forward)
            Keys::forward(m_mailbox, *current);
        else if (action == MessageAction::Original)
            m_mailbox.setOriginal(*current);
        else if (action == MessageAction::Print)
            Printer::print(*current);
        else if (action == MessageAction::Meeting)
            CalState::shared().schedule(*current);
        return;
    }
    // No message: new mail, places, accounts.
    if (id == QLatin1String("compose")) {
        Keys::compose(m_mailbox);
    } else if (id == QLatin1String("checkMail")) {
        // The demo accounts have no server to ask.
        if (m_mailbox.demo())
            return;
        for (const Account &account : m_mailbox.accounts())
            m_sync.begin(account.email);
    } else if (id == QLatin1String("search")) {
        m_mailbox.setWantsSearch(true);
    } else if (id == QLatin1String("palette")) {
        m_mailbox.setPalette(!m_mailbox.palette());
    } else if (id == QLatin1String("calendar")) {
        showCalendar(m_mailbox);
    } else if (id == QLatin1String("today")) {
        CalState::shared().setAnchor(Clock::shared().now());
        showCalendar(m_mailbox);
    } else if (id == QLatin1String("newEvent")) {
        CalState::shared().newEvent();
    } else if (id == QLatin1String("allAccounts")) {
        m_mailbox.setAccountFilter(std::nullopt);
    } else if (id.startsWith(QLatin1String("account"))) {
        const int n = id.mid(7).toInt();
        if (n >= 1 && n <= m_mailbox.accounts().size())
            m_mailbox.setAccountFilter(m_mailbox.accounts().at(n - 1).email);
    }
}

std::optional<Opened> EngineBodies::cached(const Mail &mail)
{
    return m_sync.cached(mail);
}
QCoro::Task<Opened> EngineBodies::body(Mail mail)
{
    return m_sync.body(std::move(mail));
}
void EngineBodies::markRead(Mail mail)
{
    Actions::markRead(std::move(mail));
}
void EngineBodies::prefetch(const QList<Mail> &mails)
{
    m_sync.prefetch(mails);
}
QCoro::Task<> EngineBodies::conversation(Mail mail)
{
    return m_sync.conversation(std::move(mail));
}
std::optional<double> EngineBodies::height(const QString &id)
{
    return measuredHeight(m_sync, id);
}
void EngineBodies::rememberHeight(const QString &id, double height)
{
    m_sync.heights.insert(id, height);
}
QCoro::Task<QUrl> EngineBodies::file(Attachment attachment, std::optional<QUrl> folder)
{
    return m_sync.file(std::move(attachment), std::move(folder));
}
QCoro::Task<QByteArray> EngineBodies::original(Mail mail)
{
    return m_sync.original(std::move(mail));
}

namespace {

// The composer's check with AI, answered by the AI layer (never throws).
class AIChecker : public DraftChecker {
public:
    QCoro::Task<CheckAnswer> check(Draft draft) override
    {
        AI::Layer *layer = AI::sharedLayer();
        if (!layer)
            co_return CheckAnswer{CheckAnswer::Kind::failed, QStringLiteral("AI is off"), {}};
        const AI::Check checked = co_await layer->check(std::move(draft));
        CheckAnswer answer;
        answer.kind = checked.kind == AI::Check::fix      ? CheckAnswer::Kind::fix
                      : checked.kind == AI::Check::failed ? CheckAnswer::Kind::failed
                                                          : CheckAnswer::Kind::fine;
        answer.text = checked.text;
        answer.why = checked.why;
        co_return answer;
    }
};

// The composer's requests, answered by the engine.
class EngineComposeSource : public ComposeSource {
public:
    explicit EngineComposeSource(Sync &sync) : m_sync(sync) {}
    QCoro::Task<Opened> body(Mail mail) override { return m_sync.body(std::move(mail)); }
    QCoro::Task<QUrl> file(Attachment attachment) override { return m_sync.file(std::move(attachment)); }
    QCoro::Task<QList<Contact>> people(QString text) override { return m_sync.people(std::move(text)); }

private:
    Sync &m_sync;
};

} // namespace

void wireComposer(Sync &sync)
{
    // The window's keys, menus and buttons open drafts through the draft builders.
    Keys::hooks().compose = &Keys::composeNew;
    Keys::hooks().reply = [](Mailbox &box, bool all) {
        if (const std::optional<Mail> current = box.current())
            Keys::reply(box, *current, all);
    };
    // A reply typed into a notification: the reply draft with the text above the signature.
    Notify::hooks().replyDraft = [](const Mail &row, const QString &text) {
        return std::optional(Keys::signedDraft(Keys::replyDraft(Mailbox::shared(), row, false), text));
    };
    static std::unique_ptr<EngineComposeSource> source;
    source = std::make_unique<EngineComposeSource>(sync);
    Composing::setSource(source.get());
    // Check with AI goes through the AI layer.
    static AIChecker checker;
    Composing::setChecker(&checker);
    // Every file dialog saves the open draft before it opens.
    Dialogs::hooks().keepDraft = &Actions::keepOpenDraft;
    // The open draft is saved as it is typed, so a crash loses at most the last moment.
    Actions::saveWhileTyping();
    // The sender card's Compose signs its new draft as the composer does.
    SenderCard::hooks().sign = [](Draft draft, QString text) { return Keys::signedDraft(std::move(draft), text); };
    // A mailto link clicked in a message body opens its draft here, not in another program.
    BodyCoordinator::setComposer([](const QUrl &url) { openMailto(url.toString(QUrl::FullyEncoded)); });
    // The reader's Forward and its suggested replies.
    Reader::hooks().forward = [](Mailbox &box, Mail mail) { Keys::forward(box, mail); };
    Reader::hooks().savedReply = [](Mail mail) -> std::optional<QString> {
        AI::Layer *layer = AI::sharedLayer();
        return layer ? layer->savedReply(mail) : std::nullopt;
    };
    Reader::hooks().suggestReply = [](Mail mail, QString html) -> QCoro::Task<std::optional<QString>> {
        AI::Layer *layer = AI::sharedLayer();
        if (!layer)
            co_return std::nullopt;
        co_return co_await layer->suggestReply(std::move(mail), std::move(html));
    };
}

void wireViews()
{
    // Tooltips go at a press, a key or the wheel, as the desktop's own do.
    static ToolTips toolTips;
    QCoreApplication::instance()->installEventFilter(&toolTips);
    // The list's snooze picks and "Not waiting on this" are timed mail's.
    MailList::shared().hooks.snoozePicks = [](const QDateTime &now) {
        QList<MailList::Choice> picks;
        for (const When::Choice &choice : When::snooze(now))
            picks.append({choice.title, choice.symbol, choice.date});
        return picks;
    };
    MailList::shared().hooks.snooze = &Timers::snooze;
    MailList::shared().hooks.stopWaiting = &Timers::stopWaiting;
    // A clicked notification reveals its message (Notify) in the window brought forward.
    Notify::hooks().activate = [] {
        if (TidewickApp *app = TidewickApp::running())
            app->openMain();
    };
}

void wireSettings(Sync &sync)
{
    // The work the settings panes start runs in the engine.
    PaneWork::Hooks &hooks = PaneWork::hooks();
    hooks.runRules = [&sync]() { return Rules::runNow(&sync); };
    hooks.loadLabels = &Actions::loadLabels;
    hooks.cacheFile = [&sync] { return sync.store().path(); };
    hooks.clearBodies = [&sync](const QString &account) {
        sync.store().clearBodies(account);
        sync.forgetBodies(account);
    };
    hooks.prune = [&sync] { Offline::prune(sync, Prefs::shared().cacheDays(), QDateTime::currentDateTimeUtc()); };
    hooks.ask = [](AIProvider provider, QString prompt) { return AI::ask(provider, std::move(prompt)); };
    // A setting or a draft the settings file could not keep (a full disk) is named in a toast.
    QObject::connect(&Defaults::events(), &DefaultsEvents::notKept, &Mailbox::shared(),
                     [](const QString &, const QString &error) { Actions::settingsNotKept(error); });
    // The menus' logo icons come from the logo cache, without the sender-logo setting.
    MenuLogo::hooks().image = [](QString domain, Async::CancelToken token) {
        return Logos::imageOfDomain(std::move(domain), std::move(token));
    };
}

void wirePalette(Sync &sync)
{
    // Suggestions look in the cache on a read connection of their own, off the window's thread.
    static std::unique_ptr<SuggestLookup> lookup;
    lookup = std::make_unique<SuggestLookup>(sync.store().path());
    Suggest::setSource(lookup.get());
    Palette::hooks().begin = [&sync](const QString &address) { sync.begin(address); };
    Palette::hooks().print = [](const Mail &mail) { Printer::print(mail); };
    Palette::hooks().schedule = [](const Mail &mail) { CalState::shared().schedule(mail); };
    Palette::hooks().findTasks = [](const Mail &mail) { findTasks(mail); };
    Palette::hooks().calendar = [] { showCalendar(Mailbox::shared()); };
    Palette::hooks().newEvent = [] { CalState::shared().newEvent(); };
    Palette::hooks().today = [] {
        CalState::shared().setAnchor(Clock::shared().now());
        showCalendar(Mailbox::shared());
    };
    Palette::hooks().calendarMode = [](const QString &mode) {
        CalState::shared().setModeName(mode);
        showCalendar(Mailbox::shared());
    };
    Palette::hooks().briefing = [] { Assist::shared().openBriefing(false); };
}

// Printing: the reader's button and the message menu print the message, its body as the
// mail actions load it.
void wirePrinting(Sync &sync)
{
    Sync *engine = &sync;
    Printer::hooks().body = [engine](Mail mail) { return Actions::body(*engine, std::move(mail)); };
    Reader::hooks().print = [](Mail mail) { Printer::print(mail); };
}

void wireCalendar(Sync &sync)
{
    static Meetings::Engine meetings(sync);
    Meetings::setServices(&meetings);
    CalState &state = CalState::shared();
    state.hooks().replyAll = [](const Mail &mail, const QSet<QString> &mine) {
        const Keys::Recipients people = Keys::replyAll(mail, mine);
        return people.to + people.cc;
    };
    CalendarView::shared().use(&state, &Cal::shared());
    CalendarView::shared().hooks().newEvent = [] { CalState::shared().newEvent(); };
    CalendarView::shared().hooks().save = [](EventDraft draft) { return Meetings::save(std::move(draft)); };
    CalendarView::shared().hooks().remove = [](CalEvent event) { return Meetings::deleteEvent(std::move(event)); };
    CalendarView::shared().hooks().record = [](const CalEvent &event) { return Meetings::record(event); };
    Sync *engine = &sync;
    CalendarView::shared().hooks().people = [engine](QString text) { return engine->people(std::move(text)); };
    CalendarView::shared().hooks().reveal = [](const QString &id) { Mailbox::shared().reveal(id); };
    // A meeting about the open mail, from the reader's toolbar.
    Reader::hooks().schedule = [](Mail mail) { CalState::shared().schedule(mail); };
    // The calendar's keys, and Escape on its detail and its editor.
    Keys::hooks().calendarHandle = [](const QString &characters) { return CalKeys::handle(characters); };
    Keys::hooks().calendarDelete = [] { return CalKeys::remove(); };
    Keys::hooks().calendarOff = [] { return CalKeys::off(); };
    Keys::hooks().calendarMove = [](int step) { CalState::shared().move(step); };
    Keys::hooks().calendarClose = [] { CalState::shared().close(); };
    Keys::hooks().cancelDelete = [] { CalState::shared().setConfirmDelete(false); };
    Keys::hooks().closeEvent = [] { CalState::shared().setEditing(std::nullopt); };
    Keys::hooks().calendarState = [](Keys::State &s) {
        const CalState &calendar = CalState::shared();
        s.confirmDelete = calendar.confirmDelete();
        s.eventSelected = calendar.selected().has_value();
        s.eventEditing = calendar.editingOpen();
    };
    Preview::hooks().calendarMode = [](const QString &mode) { CalState::shared().setModeName(mode); };
    // The reader's invitation card: conflicts from the store, answers through the engine,
    // and Show in Calendar.
    Reader::shared().setCalendar(&Cal::shared());
    Reader::hooks().answer = [](Invite invite, QString answer, Mail mail) -> QCoro::Task<> {
        co_await RSVP::answer(std::move(invite), std::move(answer), std::move(mail), Sync::shared(), Cal::shared());
    };
    Reader::hooks().showInCalendar = [](QDateTime day) {
        CalState::shared().setAnchor(day);
        Mailbox::shared().setSearch(QString());
        Mailbox::shared().setFolder(Folder::calendar);
    };
    // The date row's pills open the event editor with a new event about the message.
    Reader::hooks().addEvent = [](Mail mail, QDateTime start, qint64 seconds) {
        CalState::shared().add(mail, start, seconds);
    };
}

void WindowShell::wire()
{
    m_mailbox.hooks.search = &QueryFilter::make;
    // A theme chosen in the settings repaints the palette at once.
    m_mailbox.hooks.applyTheme = [] { Themes::apply(Mailbox::shared().theme()); };
    wireEngine(m_sync, imapEngine());
    wireAI(m_sync);
    wireAssist(m_sync);
    wireAsk(m_sync);
    wireComposer(m_sync);
    wireMailArea(m_sync);
    static EngineBodies bodies(m_sync);
    Reader::shared().setSource(&bodies);
    wireAskViews(bodies);
    wireViews();
    wirePalette(m_sync);
    wirePrinting(m_sync);
    wireSettings(m_sync);
    wireCalendar(m_sync);
}

void WindowShell::windowOpening()
{
    Reader::shared().setBodiesStarted(false);
}

void WindowShell::windowDrawn()
{
    Reader::shared().setBodiesStarted(true);
}

int window(int argc, char **argv)
{
    // The shell, and with it the cache, only once this process is the window.
    return TidewickApp::run(argc, argv, [] { return std::make_unique<WindowShell>(Sync::shared(), Mailbox::shared()); });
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
    wireEngine(sync, imapEngine());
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
    // Its draft checks open new messages as the window's key does.
    Keys::hooks().compose = &Keys::composeNew;
    Actions::useSignatures(&signatures);
    Actions::useTimed(&Timers::forActions());
}

// ======================================================================================
// The MCP server (--mcp)
// ======================================================================================

void wireMCP(Sync &sync, IMAPSync &imap)
{
    // search_mail filters the list by the search language, as the window does.
    Mailbox::shared().hooks.search = &QueryFilter::make;
    // The window's engine, headless: the server changes mail through it and starts no loop.
    wireEngine(sync, imap);
}

bool serveMCP()
{
    Sync &sync = Sync::shared();
    wireMCP(sync, imapEngine());
    MCP::serve(MCP::Server{&Mailbox::shared(), &sync, false}, QCoreApplication::arguments());
    return true;
}

} // namespace Root
