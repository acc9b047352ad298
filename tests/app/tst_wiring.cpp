// The application's real wiring (the composition root), with fakes only at the servers:
// each route is checked by its effect, so a route taken out of the root fails here.
#include "../ai/StandIn.h"
#include "../sync/FakeGmail.h"
#include "../support/HeldPool.h"
#include "../support/StubNotifications.h"

#include "actions/Actions.h"
#include "actions/Notify.h"
#include "model/Address.h"
#include "time/Timers.h"
#include "prefs/Prefs.h"
#include "app/Probes.h"
#include "app/Root.h"
#include "ask/Chat.h"
#include "assist/Assist.h"
#include "views/main/Frame.h"
#include "views/app/Palette.h"
#include "views/main/Suggest.h"
#include "calendar/CalState.h"
#include "calendar/Meetings.h"
#include "calendar/Moments.h"
#include "views/calendar/CalendarView.h"
#include "imap/IMAPSync.h"
#include "mailbox/Mailbox.h"
#include "model/Store.h"
#include "platform/Async.h"
#include "sync/Accounts.h"
#include "sync/MadeClients.h"
#include "sync/Sync.h"
#include "system/Printer.h"
#include "views/compose/DraftBuilders.h"
#include "views/kit/Dialogs.h"
#include "views/list/MailList.h"
#include "views/mailbox/Pane.h"
#include "views/mailbox/SenderFacts.h"
#include "views/main/Frame.h"
#include "views/main/Keys.h"
#include "views/main/Preview.h"
#include "views/reader/BodyCoordinator.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QCoroTimer>

using namespace Qt::StringLiterals;

using Target = MenuCommands::Target;
Q_DECLARE_METATYPE(MenuCommands::Target)

namespace {

// The two accounts each wired test has: arrange() answers the first through the recording Gmail
// and gives the second an IMAP server that refuses. The addresses double as the account keys in
// rows, errors and filters.
const QString me = QStringLiteral("me@example.com");
const QString imapBox = QStringLiteral("box@example.org");

// The Gmail server of the wiring rows: records what reaches it.
class RecordingGmail : public FakeGmail {
public:
    // arrange() empties these two before each test that calls it. The draft, query and Sent lists
    // further down are not emptied there, so a test that reads those clears or sets them itself
    // first.
    QList<QByteArray> sent;
    QStringList modified;

    // Keeps the raw message, so a test can search it for a header line such as "Subject: Hello".
    // It finishes without suspending.
    QCoro::Task<> send(QByteArray raw, std::optional<QString>) override
    {
        sent.append(raw);
        co_return;
    }
    // Only the message id is kept: a test learns here which message was changed on the server, and
    // reads the labels from the mailbox instead.
    QCoro::Task<> modify(QString id, QSet<QString>, QSet<QString>) override
    {
        modified.append(id);
        co_return;
    }
    QStringList savedDrafts, deletedDrafts;
    // A draft that already has an id keeps it, as an update on the server would. A new one is
    // numbered from the length of the list: with nothing saved yet the id is "r1". Updates are
    // appended too, so the list counts saves, not distinct drafts.
    QCoro::Task<QString> saveDraft(std::optional<QString> id, QByteArray, std::optional<QString>) override
    {
        const QString saved = id.value_or(QStringLiteral("r%1").arg(savedDrafts.size() + 1));
        savedDrafts.append(saved);
        co_return saved;
    }
    QCoro::Task<> deleteDraft(QString id) override
    {
        deletedDrafts.append(id);
        co_return;
    }
    QStringList queries;
    // Records the query, or an empty string when there is none, and finds nothing, so a caller has
    // no message ids to go on with.
    QCoro::Task<QStringList> list(std::optional<QString> q, std::optional<QString>, int) override
    {
        queries.append(q.value_or(QString()));
        co_return QStringList{};
    }
    QStringList inSent, sentSearches;
    // Answers from inSent, which the test fills. The id must match exactly, angle brackets
    // included.
    QCoro::Task<bool> sentHolds(QString messageId) override
    {
        sentSearches.append(messageId);
        co_return inSent.contains(messageId);
    }
};

// A port on loopback that refuses connections.
int closedPort()
{
    // Port 0 lets the system pick a free port. The probe is destroyed on return and stops
    // listening, so a later connection to that number is refused at once instead of timing out.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

Mail row(const QString &account, const QString &gid, QSet<QString> labels)
{
    Mail mail;
    mail.account = account;
    mail.gid = gid;
    mail.thread = QStringLiteral("t") + gid;
    mail.subject = QStringLiteral("Subject ") + gid;
    mail.fromEmail = QStringLiteral("ann@example.com");
    mail.date = QDateTime::currentDateTimeUtc().addSecs(-60);
    mail.labels = std::move(labels);
    return mail;
}

// Looks by gid alone, whatever the account, and returns a copy. A test must call it again after an
// action to see new labels, and may dereference the result only where the row is known to be
// listed.
std::optional<Mail> find(const QString &gid)
{
    for (const Mail &mail : Mailbox::shared().mails())
        if (mail.gid == gid)
            return mail;
    return std::nullopt;
}

// No toast reads as an empty string, so a test can compare for "nothing was said" without
// unwrapping an optional.
QString toastText()
{
    const auto toast = Mailbox::shared().toast();
    return toast ? toast->text : QString();
}

} // namespace

// Qt Test calls initTestCase() before the first test and cleanupTestCase() after the last,
// wherever they stand, and runs the other slots in the order declared. All of them share one
// engine, one cache file and the application's singletons, so a test either sets up what it reads
// or calls arrange(), and undoes the preferences, hooks and timed messages that a later test would
// trip over.
class TestWiring : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // The engine is handed the address of this object, so it is declared before the engine and is
    // destroyed after it.
    MadeClients clients;
    std::unique_ptr<Sync> sync;
    StubNotifications notices;
    std::unique_ptr<IMAPSync> imap;
    // One recorder for the whole run: the client factory set in arrange() returns this same object
    // for whatever address it is asked, so what the engine sends ends up in lists the test can
    // read.
    std::shared_ptr<RecordingGmail> gmail = std::make_shared<RecordingGmail>();

    // Written from the Gmail account, so sending it ends at the recorder and not at the closed
    // IMAP server.
    Draft draft(const QString &subject)
    {
        Draft made;
        made.from = me;
        made.to = QStringLiteral("ann@example.com");
        made.subject = subject;
        made.body = QStringLiteral("hi");
        return made;
    }

    Account gmailAccount, imapAccount;

    // Each route starts from the engine wired as the window wires it, a Gmail account
    // answered by the recording stand-in and an IMAP account whose server is closed, one
    // inbox message each.
    void arrange()
    {
        auto &box = Mailbox::shared();
        // The menu tests load the demo mailbox into the same singleton, so demo mode has to be
        // switched off before the routes to the servers are tried.
        box.setDemo(false);
        Root::wireEngine(*sync, *imap);
        gmail->account = me;
        clients.make = [this](const QString &) { return gmail; };
        sync->useGmail(&clients);
        // Both accounts are reset before being filled, because they are members and would
        // otherwise carry over what an earlier test left in them.
        gmailAccount = {};
        gmailAccount.email = me;
        imapAccount = {};
        imapAccount.email = imapBox;
        imapAccount.kind = QStringLiteral("imap");
        imapAccount.imapHost = QStringLiteral("127.0.0.1");
        imapAccount.imapPort = closedPort();
        box.setAccounts({gmailAccount, imapAccount});
        // These rows go into the mailbox's list only. A test that needs them in the cache as well
        // stores them with upsert() itself.
        box.setMails({row(me, "g1", {"INBOX"}), row(imapBox, "1|INBOX", {"INBOX"})});
        box.setErrors({});
        box.setScheduled({});
        gmail->sent.clear();
        gmail->modified.clear();
    }

private slots:
    // ---- the menu commands on the demo mailbox ----
    void menuCommands_data()
    {
        // The effect is a phrase that menuCommands() matches by its ending or as a whole;
        // "current" and "picked" in front are for the reader, as the rows checked follow from the
        // several column. A new phrase needs a branch of its own there. One that begins with
        // "calendar" also makes the test open the Ask chat first.
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("several"); // two rows picked
        QTest::addColumn<QString>("effect");
        QTest::newRow("archive") << "archive" << false << "current left the inbox";
        QTest::newRow("archive picked") << "archive" << true << "picked left the inbox";
        QTest::newRow("mark unread") << "toggleRead" << false << "current unread";
        QTest::newRow("mark picked unread") << "toggleRead" << true << "picked unread";
        QTest::newRow("star") << "star" << false << "current starred";
        QTest::newRow("star picked") << "star" << true << "picked starred";
        QTest::newRow("trash") << "trash" << false << "current in trash";
        QTest::newRow("trash picked") << "trash" << true << "picked in trash";
        QTest::newRow("report spam") << "spam" << false << "current in spam";
        QTest::newRow("report spam picked") << "spam" << true << "picked in spam";
        QTest::newRow("mute") << "mute" << false << "current left the inbox";
        QTest::newRow("show original") << "original" << false << "original shown";
        QTest::newRow("search") << "search" << false << "search wanted";
        QTest::newRow("command palette") << "palette" << false << "palette shown";
        QTest::newRow("account 2") << "account2" << false << "filter: second account";
        // The demo has three accounts, so the ninth does not exist and the command must leave the
        // filter unset, as the test had it.
        QTest::newRow("account 9 of 3") << "account9" << false << "filter: none";
        QTest::newRow("all accounts") << "allAccounts" << false << "filter: none";
        QTest::newRow("new message") << "compose" << false << "new draft";
        QTest::newRow("reply") << "reply" << false << "reply to current";
        QTest::newRow("reply all") << "replyAll" << false << "reply to current";
        QTest::newRow("forward") << "forward" << false << "forward of current";
        QTest::newRow("print") << "print" << false << "print of current";
        QTest::newRow("calendar") << "calendar" << false << "calendar shown";
        QTest::newRow("go to today") << "today" << false << "calendar on today";
        QTest::newRow("schedule a meeting") << "meeting" << false << "event about current";
        QTest::newRow("new event") << "newEvent" << false << "event draft";
    }
    void menuCommands()
    {
        // Each row loads the demo afresh, remembers the inbox as it was, runs one command through
        // the window's shell and compares the mailbox with that memory. The demo data and
        // singletons are shared by the rows, so what a command opened is closed again at the end.
        QFETCH(QString, id);
        QFETCH(bool, several);
        QFETCH(QString, effect);
        auto &box = Mailbox::shared();
        box.loadDemo();
        box.setFolder(Folder::inbox);
        box.setToast(std::nullopt);
        box.setAccountFilter(box.accounts().first().email);
        box.setAccountFilter(std::nullopt);
        // A copy taken before the command: the later checks need the old labels to know which way
        // a toggle had to go.
        const QList<Mail> inbox = box.visible();
        // Row 0 becomes the current message and rows 1 and 2 the picked ones, so three are needed.
        // Keeping the current row out of the picked ones shows which of the two a command acted
        // on.
        QVERIFY(inbox.size() >= 3);
        const Mail current = inbox.at(0);
        box.setSelected(current.id());
        box.setDraft(std::nullopt);
        Root::wireComposer(*sync);
        if (several)
            box.setPicked({inbox.at(1).id(), inbox.at(2).id()});
        // The printer is handed the message it prints; the page itself is its own test's.
        QString printed;
        // The id is noted before the first co_await, which a QCoro task reaches without returning
        // to the event loop. The long sleep then keeps the body from arriving, so nothing gets as
        // far as being printed.
        Printer::hooks().body = [&printed](Mail mail) -> QCoro::Task<Opened> {
            printed = mail.id();
            co_await QCoro::sleepFor(std::chrono::hours(1)); // never loads
            co_return Opened();
        };
        // The Ask tab covers the calendar: its commands close it first.
        const bool calendar = effect.startsWith(QLatin1String("calendar"));
        if (calendar) {
            Root::wireAsk(*sync);
            Chat::shared().setOpen(true);
        }
        Root::WindowShell shell(*sync, box);
        // Checks what the menu rules will see before the command is run: a wrong count here would
        // choose another target and make the effect below misleading.
        QCOMPARE(shell.menuState().picked, several ? 2 : 0);
        QCOMPARE(shell.menuState().hasCurrent, true);
        // As the menu runs it: the target its rules choose.
        shell.perform(id, MenuCommands::target(id, shell.menuState()));
        if (calendar)
            QVERIFY(!Chat::shared().open());

        // Reads the labels as they are now. A message no longer in the list counts as having none,
        // which satisfies "left the inbox" but fails the checks for trash and spam.
        const auto labelsOf = [&](const Mail &mail) { return find(mail.gid).value_or(Mail()).labels; };
        const QList<Mail> touched = several ? QList<Mail>{inbox.at(1), inbox.at(2)} : QList<Mail>{current};
        const auto all = [&](const std::function<bool(const QSet<QString> &)> &holds) {
            return std::all_of(touched.cbegin(), touched.cend(), [&](const Mail &mail) { return holds(labelsOf(mail)); });
        };
        if (effect.endsWith(QLatin1String("left the inbox")))
            QVERIFY(all([](const auto &labels) { return !labels.contains("INBOX"); }));
        else if (effect.endsWith(QLatin1String("unread")) || effect.endsWith(QLatin1String("starred"))) {
            // One message flips; picked rows all get it unless all had it, then all lose it.
            const QString label = effect.endsWith(QLatin1String("unread")) ? QStringLiteral("UNREAD") : QStringLiteral("STARRED");
            // For a single message this is simply its old state, so the wanted state is the
            // reverse. For picked stars, one starred of two gives false, so both must end up
            // starred; with both starred, both must lose it.
            const bool allHad = std::all_of(touched.cbegin(), touched.cend(), [&](const Mail &mail) { return mail.labels.contains(label); });
            // Matters only for picked rows and the unread label, where the rule is the other way
            // round: one unread of two makes both read, and only when both were read do both
            // become unread.
            const bool anyUnread = std::any_of(touched.cbegin(), touched.cend(), [&](const Mail &mail) { return mail.labels.contains(label); });
            bool wanted = !allHad;
            if (label == QLatin1String("UNREAD") && several)
                wanted = !anyUnread; // any unread: all become read
            // Every touched row must end in the same state, so a command that flipped each picked
            // row on its own would fail on a mixed pair.
            QVERIFY(all([&](const auto &labels) { return labels.contains(label) == wanted; }));
        }
        else if (effect.endsWith(QLatin1String("in trash")))
            QVERIFY(all([](const auto &labels) { return labels.contains("TRASH"); }));
        else if (effect.endsWith(QLatin1String("in spam")))
            QVERIFY(all([](const auto &labels) { return labels.contains("SPAM") && !labels.contains("INBOX"); }));
        else if (effect == QLatin1String("original shown"))
            QCOMPARE(box.original().value_or(Mail()).id(), current.id());
        else if (effect == QLatin1String("search wanted"))
            QVERIFY(box.wantsSearch());
        else if (effect == QLatin1String("palette shown"))
            QVERIFY(box.palette());
        else if (effect == QLatin1String("calendar shown"))
            QCOMPARE(box.folder(), Folder::calendar);
        else if (effect == QLatin1String("calendar on today")) {
            QCOMPARE(box.folder(), Folder::calendar);
            QCOMPARE(CalState::shared().anchor().date(), QDate::currentDate());
        }
        else if (effect == QLatin1String("filter: second account"))
            QCOMPARE(box.accountFilter(), std::optional<QString>(box.accounts().at(1).email));
        else if (effect == QLatin1String("filter: none"))
            QCOMPARE(box.accountFilter(), std::optional<QString>());
        else if (effect == QLatin1String("new draft"))
            QVERIFY(box.draft() && !box.draft()->replyTo);
        else if (effect == QLatin1String("reply to current"))
            QCOMPARE(box.draft().value_or(Draft()).replyTo.value_or(Mail()).id(), current.id());
        else if (effect == QLatin1String("print of current"))
            QCOMPARE(printed, current.id());
        else if (effect == QLatin1String("forward of current"))
            QCOMPARE(box.draft().value_or(Draft()).subject, Keys::forwardSubject(current.subject));
        else if (effect == QLatin1String("event about current")) {
            // QVERIFY leaves the test when it fails, so the next line never dereferences an empty
            // editor.
            QVERIFY(CalState::shared().editing());
            QCOMPARE(CalState::shared().editing()->url, Moments::link(current.id()).toString());
        } else if (effect == QLatin1String("event draft"))
            QVERIFY(CalState::shared().editing() && CalState::shared().editing()->title.isEmpty());
        // What a command opened lives in singletons and would still be there for the next data
        // row, so it is put back here.
        box.setWantsSearch(false);
        box.setPalette(false);
        box.setOriginal(std::nullopt);
        box.setPicked({});
        box.setDraft(std::nullopt);
        box.setDrafts({});
        CalState::shared().setEditing(std::nullopt);
        // The hook refers to the local variable printed, so it must be gone before this function
        // returns.
        Printer::hooks().body = {};
    }

    // The single keys reach the draft builders once the composer is wired.
    void composerKeys()
    {
        auto &box = Mailbox::shared();
        box.loadDemo();
        box.setDraft(std::nullopt);
        Root::wireComposer(*sync);
        // "c" starts a fresh message, so the draft must have no message it replies to; "a" further
        // down replies to the selected message and must carry it.
        QVERIFY(Keys::handle(QStringLiteral("c"), box));
        QVERIFY(box.draft() && !box.draft()->replyTo);
        box.setDraft(std::nullopt);
        const Mail current = box.visible().at(0);
        box.setSelected(current.id());
        QVERIFY(Keys::handle(QStringLiteral("a"), box));
        QCOMPARE(box.draft().value_or(Draft()).replyTo.value_or(Mail()).id(), current.id());
        box.setDraft(std::nullopt);
        box.setDrafts({});
        // A notification's typed reply is built by the composer.
        QVERIFY(Notify::hooks().replyDraft);
        const std::optional<Draft> reply = Notify::hooks().replyDraft(current, QStringLiteral("On my way"));
        // Only the beginning is compared: it is what the user typed, and the builder is free to
        // put more text after it.
        QVERIFY(reply && reply->body.startsWith(QLatin1String("On my way")));
        QCOMPARE(reply->to, Address::entry({current.fromName, current.fromEmail}));
        QCOMPARE(reply->replyTo.value_or(Mail()).id(), current.id());
        // A mailto link clicked in a body opens the composer instead of being refused.
        box.setDraft(std::nullopt);
        BodyCoordinator body;
        // The spy has to exist before the link is opened, or a refusal sent during the call would
        // go uncounted.
        QSignalSpy refused(&body, &BodyCoordinator::refused);
        // The subject is percent-encoded on purpose: "%20" must arrive in the draft as a space.
        body.openLink(QUrl(QStringLiteral("mailto:ann@example.com?subject=Tickets%20for%20Friday")));
        QCOMPARE(refused.count(), 0);
        QCOMPARE(box.draft().value_or(Draft()).to, QStringLiteral("ann@example.com"));
        QCOMPARE(box.draft().value_or(Draft()).subject, QStringLiteral("Tickets for Friday"));
        // A file dialog about to open saves the open draft on disk, still open.
        Draft typed = *box.draft();
        typed.body = QStringLiteral("Typed before Attach");
        box.setDraft(typed);
        Dialogs().opening();
        // Loaded from disk again and looked up by the draft's key, so the text found is what was
        // saved and not the copy still open in the mailbox.
        QCOMPARE(SavedDraft::load().value(typed.key()).body, typed.body);
        QVERIFY(box.draft());
        box.setDraft(std::nullopt);
        box.setDrafts({});
    }

    // The menus rebind when the state their rules read changes.
    void menuStateIsWatched()
    {
        auto &box = Mailbox::shared();
        box.loadDemo();
        Root::WindowShell shell(*sync, box);
        MenuCommands commands;
        // The state is asked for anew at each call. The lambda refers to the shell, which is
        // declared first and so outlives the commands.
        commands.stateSource = [&] { return shell.menuState(); };
        shell.watchState(commands);
        // Taken after watchState(), so that a step made while connecting is not mistaken for the
        // reaction to the picked rows.
        const int before = commands.revision();
        box.setPicked({box.visible().at(0).id(), box.visible().at(1).id()});
        QVERIFY(commands.revision() > before);
        // With two rows picked there is no single message to reply to, while archiving works on
        // several.
        QVERIFY(!commands.enabled(QStringLiteral("reply")));
        QVERIFY(commands.enabled(QStringLiteral("archive")));
        box.setPicked({});
    }

    // ---- the engine's routes ----
    void initTestCase()
    {
        QVERIFY(notices.serve());
        // The cache lives in the temporary directory and goes away with it. The IMAP engine is
        // built next because its requests are made from this object.
        sync = std::make_unique<Sync>(Mailbox::shared(), dir.filePath(QStringLiteral("mail.sqlite")));
        imap = std::make_unique<IMAPSync>(Root::imapRequests(*sync));
    }
    void cleanupTestCase()
    {
        // The order matters: the timers are unloaded first, then the event loop runs until the
        // engine reports nothing busy, and only then is the engine destroyed. A task still under
        // way would otherwise resume on a deleted object.
        Timers::unload();
        QTRY_VERIFY(sync->busy().isEmpty());
        sync.reset();
    }

    void mailActionsReachTheServer()
    {
        arrange();
        Actions::star(*find("g1"));
        // The action returns before the server has been told, so the check repeats while the event
        // loop runs.
        QTRY_COMPARE(gmail->modified, QStringList{"g1"});
    }

    void sendingReachesTheServer()
    {
        arrange();
        const std::function<void()> beforeData;
        // wait() returns only when the send has finished, so the counts below need no retry.
        Async::wait(Actions::services()->send(draft("Hello"), beforeData));
        QCOMPARE(gmail->sent.size(), 1);
        QVERIFY(gmail->sent.first().contains("Subject: Hello"));
    }

    void imapMoveToReachesTheIMAPEngine()
    {
        arrange();
        auto &box = Mailbox::shared();
        // The server refuses: the failure the engine met reaches the account's error.
        const MailLabel folder{imapBox, QStringLiteral("Projects"), QStringLiteral("Projects"), std::nullopt,
                               QStringLiteral("Projects")};
        Actions::move({*find("1|INBOX")}, folder, false, std::nullopt);
        // arrange() emptied the errors, so an entry under this account can only have come since.
        // The long limit leaves room for the engine's own attempts at the closed port.
        QTRY_VERIFY_WITH_TIMEOUT(box.errors().contains(imapBox), 20000);
    }

    // What a failed move leaves is read back from the cache off the window's thread: the
    // call returns before the read (the pool's threads are held here), then the list shows
    // the cached rows and the selection leaves a row the cache lacks.
    void theListIsReadBackOffTheWindowsThread()
    {
        arrange();
        auto &box = Mailbox::shared();
        // g2 exists only in the cache and the IMAP row only in the list, so the reload has to add
        // one and drop the other.
        sync->store().upsert({row(me, "g1", {"INBOX"}), row(me, "g2", {"INBOX"})});
        // Selects the row that the cache lacks, in the "account/gid" form of a message id, so the
        // selection has to move when the row goes.
        box.setSelected(imapBox + u"/1|INBOX"_s);
        HeldPool pool;
        // Started but not yet waited for: with the pool held the read cannot run, so g2 being
        // absent on the next line proves that the call did not read on this thread.
        QCoro::Task<> reloading = Actions::services()->reload();
        QVERIFY(!find("g2"));
        pool.release();
        // A QCoro task can be moved but not copied, hence the move.
        Async::wait(std::move(reloading));
        QVERIFY(find("g1") && find("g2"));
        QVERIFY(!find("1|INBOX"));
        QCOMPARE(box.selectedId(), box.visible().first().id());
    }

    void timedListsAreStoredInTheCache()
    {
        arrange();
        auto &box = Mailbox::shared();
        sync->services()->timersLoad();
        Timers::outbox(draft("Offline"));
        // The message is in the cache as soon as it is queued, so it would survive a restart.
        QCOMPARE(sync->store().timed(QStringLiteral("send")).size(), 1);
        // Empties only the list in memory. The following load must bring the message back from the
        // cache, which stands in for a restart.
        box.setScheduled({});
        sync->services()->timersLoad();
        QCOMPARE(box.scheduled().size(), 1);
        QCOMPARE(box.scheduled().first().draft.subject, QStringLiteral("Offline"));
        box.setScheduled({});
        // Writes the emptied list over the stored one; without it the next timersLoad() would
        // bring this message back into another test.
        Timers::persist();
    }

    void theOutboxIsSentWhenDueOnce()
    {
        arrange();
        auto &box = Mailbox::shared();
        sync->services()->timersLoad();
        Timers::outbox(draft("Queued"));
        // The tick and the application becoming active at the same time.
        sync->services()->sendDue(std::nullopt, QDateTime::currentDateTimeUtc());
        sync->services()->sendDue(std::nullopt, QDateTime::currentDateTimeUtc());
        QTRY_VERIFY(box.scheduled().isEmpty());
        // Gives a second copy time to reach the recorder before the count, since the queue being
        // empty does not show that just one send was made.
        QTest::qWait(50);
        QCOMPARE(gmail->sent.size(), 1);
        QCOMPARE(toastText(), QStringLiteral("Back online: sent 1 message from the Outbox"));
        QCOMPARE(sync->store().timed(QStringLiteral("send")).size(), 0);
    }

    void aScheduledGmailMessageGoesOutWhenDueItsServerDraftDeleted()
    {
        arrange();
        auto &box = Mailbox::shared();
        sync->services()->timersLoad();
        gmail->sent.clear();
        gmail->savedDrafts.clear();
        gmail->deletedDrafts.clear();
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // The due time is compared with the time handed to sendDue(), so the test moves the clock
        // itself: 30 seconds on, nothing may go; 61 seconds on, the message is past its 60 and
        // goes.
        Timers::schedule(draft("Later"), now.addSecs(60));
        // The server copy is kept while the message waits.
        QTRY_COMPARE(gmail->savedDrafts.size(), 1);
        // The id of the server copy must have come back into the waiting message before it is
        // sent, because that id is what the later deletion needs.
        QTRY_VERIFY(!box.scheduled().isEmpty() && box.scheduled().first().draft.gmailID.has_value());
        sync->services()->sendDue(std::nullopt, now.addSecs(30));
        QTest::qWait(50);
        QCOMPARE(gmail->sent.size(), 0);
        sync->services()->sendDue(std::nullopt, now.addSecs(61));
        QTRY_VERIFY(box.scheduled().isEmpty());
        QTRY_COMPARE(gmail->sent.size(), 1);
        // One save into an empty list gives "r1", so both lists must hold just that: the copy
        // deleted is the one that was saved.
        QTRY_COMPARE(gmail->deletedDrafts, gmail->savedDrafts);
        QCOMPARE(sync->store().timed(QStringLiteral("send")).size(), 0);
    }

    void theReaderReadsThroughTheEngine()
    {
        arrange();
        Root::EngineBodies bodies(*sync);
        bodies.rememberHeight(QStringLiteral("me/1"), 321);
        // The height is kept in the engine under the message id, so another reader on the same
        // engine finds it again.
        QCOMPARE(sync->heights.value(QStringLiteral("me/1")), 321.0);
        QCOMPARE(bodies.height(QStringLiteral("me/1")), std::optional<double>(321));
        Mail unknown;
        unknown.account = me;
        unknown.gid = QStringLiteral("never-fetched");
        QVERIFY(!bodies.cached(unknown));
    }

    void theMCPProcessSendsNoOutboxMail()
    {
        arrange();
        auto &box = Mailbox::shared();
        sync->services()->timersLoad();
        Timers::outbox(draft("Queued"));
        sync->headless = true;
        sync->services()->sendDue(std::nullopt, QDateTime::currentDateTimeUtc());
        QTest::qWait(50);
        // Put back before the checks: a failed QCOMPARE returns at once and would leave the shared
        // engine headless for the tests after it.
        sync->headless = false;
        QCOMPARE(gmail->sent.size(), 0);
        // The message must still be waiting, not dropped, so that the process with the window can
        // send it.
        QCOMPARE(box.scheduled().size(), 1);
        box.setScheduled({});
        Timers::persist();
    }

    void preferencesReachTheEngine()
    {
        arrange();
        QCOMPARE(sync->services()->sendAsName(), Prefs::shared().sendAsName());
        QCOMPARE(sync->services()->replyToAddress(), Prefs::shared().replyToAddress());
    }

    void checkForNewMailWakesEachAccount()
    {
        arrange();
        auto &box = Mailbox::shared();
        Root::WindowShell shell(*sync, box);
        shell.perform(QStringLiteral("checkMail"), Target::App);
        QVERIFY(sync->hasLoop(me));
        // A loop is expected for the IMAP account too, although its server refuses connections.
        QVERIFY(sync->hasLoop(imapBox));
    }

    void theProbesSeeTheConfiguredAccounts()
    {
        arrange();
        // Saves only one of the two accounts in the mailbox, so the single address returned shows
        // that the probe reads the saved accounts and not the mailbox's list.
        Accounts::save({gmailAccount});
        Probes::Hooks hooks;
        Root::wireProbes(hooks, *sync);
        QCOMPARE(hooks.loadAccounts(), QStringList{me});
        // These are only checked to be installed; none of them is called here.
        QVERIFY(hooks.saveDraft && hooks.send && hooks.people && hooks.isIMAP && hooks.deleteDraft);
        QVERIFY(hooks.fetchDraft && hooks.imapGreeting);
    }

    void arrivingMailPassesTheRulesThenTheNotifications()
    {
        arrange();
        auto &box = Mailbox::shared();
        MailRule star;
        star.field = MailRule::Field::from;
        star.text = QStringLiteral("ann@");
        star.action = MailRule::Action::star;
        Prefs::shared().setRules({star});
        box.setMails({row(me, "g1", {"INBOX", "UNREAD"})});
        notices.shown.clear();
        // Raised by hand in place of a sync pass. The star on the server and in the list shows
        // that the rule ran, and the notification that the message went on from there.
        emit sync->incoming({*find("g1")});
        QTRY_COMPARE(gmail->modified, QStringList{"g1"});
        QTRY_VERIFY(find("g1")->labels.contains("STARRED"));
        // Still unread in the inbox after the rules: the desktop is told, once.
        QTRY_COMPARE(notices.shown.size(), 1);
        QVERIFY(notices.shown.first().body.startsWith(QLatin1String("Subject g1")));
        // The rules are shared preferences and would star the mail of later tests.
        Prefs::shared().setRules({});
    }

    void aSyncPassSortsNewInboxMail()
    {
        arrange();
        auto &box = Mailbox::shared();
        StandIn provider;
        provider.answer = [](const Received &) {
            // One line for each message, led by its number in the request: 0 is g1 and becomes
            // "receipts" with no reply needed, 1 is the IMAP row and becomes "important" with a
            // reply needed.
            return Answer{200, R"({"choices":[{"message":{"content":"0,receipts,noreply\n1,important,reply"}}]})"};
        };
        // arrange() fills only the list, so the same two rows are put into the cache before the
        // sort is asked for.
        sync->store().upsert(box.mails());
        Root::wireAI(*sync);
        auto &prefs = Prefs::shared();
        prefs.setAiBaseURL(provider.url() + QStringLiteral("/v1"));
        prefs.setAiSort(AIProvider::compatible);
        // Suggestions are off so that sorting alone talks to the provider and the count of one
        // request below holds.
        prefs.setAiSuggest(AIProvider::off);
        prefs.setAiEnabled(true);
        emit sync->sortPending();
        QTRY_COMPARE(find("g1")->category, QStringLiteral("receipts"));
        QCOMPARE(find("1|INBOX")->category, QStringLiteral("important"));
        QVERIFY(find("1|INBOX")->needsReply);
        // Both messages, though of different accounts, are sorted in a single request.
        QCOMPARE(provider.requests.size(), 1);
        prefs.setAiEnabled(false);
    }

    // The assistant: the AI loop's morning, the reader's and the palette's tasks, the
    // header's and the palette's briefing, and a removed account's results.
    void theAssistantIsWired()
    {
        arrange();
        auto &box = Mailbox::shared();
        Root::wireAssist(*sync);
        Root::wireAI(*sync);
        Root::wirePalette(*sync);
        Suggest::setSource(nullptr);
        QVERIFY(Assist::shared().host());
        QVERIFY(Reader::hooks().findTasks && Frame::hooks().openBriefing && Palette::hooks().findTasks);
        // With AI off the briefing must still open and have content, so no provider is needed
        // here.
        Prefs::shared().setAiEnabled(false);
        Assist::shared().setShowBriefing(false);
        Assist::shared().setBriefing(std::nullopt);
        // Opened from the palette with the panel closed: the toast, then the panel.
        box.setToast(std::nullopt);
        Palette::hooks().briefing();
        // Read straight after the call, before the event loop has run: the toast comes at once,
        // the panel only later.
        QCOMPARE(toastText(), u"AI is writing your briefing…"_s);
        QTRY_VERIFY(Assist::shared().showBriefing());
        QVERIFY(Assist::shared().briefing().has_value());
        // A removed account takes the briefing with it.
        emit sync->accountRemoved(me);
        // No retry is needed, as the briefing must be gone by the time the signal's emission
        // returns.
        QVERIFY(!Assist::shared().briefing().has_value());
        Assist::shared().setShowBriefing(false);
    }

    void thePreviewsAIStepsWriteTheirFiles()
    {
        arrange();
        auto &box = Mailbox::shared();
        Root::wireAI(*sync);
        Prefs::shared().setAiEnabled(false);
        const QString written = QDir(Store::folder()).filePath(QStringLiteral("ai.txt"));
        // A file left by an earlier run would satisfy the wait below before this step had written
        // anything.
        QFile::remove(written);
        Preview::step(QStringLiteral("aicheck"), box);
        QTRY_VERIFY(QFile::exists(written));
        QFile file(written);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().startsWith("CHECK: failed(\"AI is off\")"));
    }

    void aMailtoLinkOpensTheComposer()
    {
        arrange();
        auto &box = Mailbox::shared();
        Root::WindowShell shell(*sync, box);
        box.setToast(std::nullopt);
        // The program's name, an option and a plain path: none is a link, so nothing may be opened
        // or complained about.
        shell.openArguments({QStringLiteral("tidewick"), QStringLiteral("--demo"), QStringLiteral("/tmp/file")});
        QCOMPARE(toastText(), QString());
        // The scheme is in capitals because schemes are case-insensitive, and a link passed on the
        // command line may come that way.
        shell.openArguments({QStringLiteral("tidewick"), QStringLiteral("MAILTO:a@example.com?subject=x")});
        QVERIFY(box.draft().has_value());
        QCOMPARE(box.draft()->to, QStringLiteral("a@example.com"));
        QCOMPARE(box.draft()->subject, QStringLiteral("x"));
        box.setDraft(std::nullopt);
    }

    void anAppLinkRevealsItsMessage()
    {
        arrange();
        auto &box = Mailbox::shared();
        Root::WindowShell shell(*sync, box);
        // g1 is in the inbox and not starred, so revealing it has to change the folder as well as
        // the selection.
        box.setFolder(Folder::starred);
        const QString id = find("g1")->id();
        shell.openArguments({QStringLiteral("tidewick"), Moments::link(id).toString()});
        QCOMPARE(box.selected(), std::optional<QString>(id));
        QCOMPARE(box.folder(), Folder::inbox);
    }

    void theFullWidthMessageOpensAndClosesThroughThePane()
    {
        arrange();
        auto &box = Mailbox::shared();
        Root::wireMailArea(*sync);
        // A changed copy of the settings. With no reading pane the message takes the full width,
        // the case in which it has to be opened and closed.
        Mailbox::Settings none = box.settings();
        none.readingPane = ReadingPane::none;
        box.setSettings(none);
        box.setSelected(find("g1")->id());
        QVERIFY(Keys::hooks().paneOpenSelected());
        QVERIFY(Pane::shared().isOpen());
        QVERIFY(Keys::hooks().paneEscape());
        // The second pair of routes: the mailbox's own hook opens the pane and the actions'
        // service closes it, where the first pair went through the keys.
        box.hooks.openPane();
        QVERIFY(Pane::shared().isOpen());
        Actions::services()->closePane();
        QVERIFY(!Pane::shared().isOpen());
        // Puts the reading pane back on the right for later tests; the variable keeps its name
        // although it no longer holds "none".
        none.readingPane = ReadingPane::right;
        box.setSettings(none);
    }

    void theSenderCardLooksTheSenderUpOnTheServers()
    {
        arrange();
        Root::wireMailArea(*sync);
        gmail->queries.clear();
        Async::wait(SenderCard::hooks().lookUp(QStringLiteral("zed@example.com")));
        QCOMPARE(gmail->queries, QStringList{"from:zed@example.com OR to:zed@example.com"});
    }

    // The Outbox's search of Sent after a crash asks the engine's client of the Gmail
    // account (the one handed to the engine), not a client of its own.
    void aSentSearchAsksTheEnginesGmailClient()
    {
        arrange();
        gmail->inSent = {u"<kept@example.com>"_s};
        gmail->sentSearches.clear();
        // Each starts as the opposite of what is expected, so a call that set nothing would fail
        // the checks.
        bool kept = false, other = true;
        QVERIFY_THROWS_NO_EXCEPTION(kept = Async::wait(Actions::services()->sentHolds(me, u"<kept@example.com>"_s)));
        QVERIFY_THROWS_NO_EXCEPTION(other = Async::wait(Actions::services()->sentHolds(me, u"<other@example.com>"_s)));
        QVERIFY(kept);
        QVERIFY(!other);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(gmail->sentSearches, (QStringList{u"<kept@example.com>"_s, u"<other@example.com>"_s}));
    }

    void aDueSnoozeWakesOnTheServer()
    {
        arrange();
        auto &box = Mailbox::shared();
        Snoozed snoozed;
        snoozed.account = me;
        // The thread that row() gives to g1; the two must agree for the snoozed conversation to be
        // the one listed.
        snoozed.thread = QStringLiteral("tg1");
        // One second in the past, so the first tick already finds it due.
        snoozed.until = QDateTime::currentDateTimeUtc().addSecs(-1);
        snoozed.mails = {*find("g1")};
        box.setSnoozed({snoozed});
        box.setLastSync({});
        Async::wait(Timers::tick(std::nullopt, QDateTime::currentDateTimeUtc()));
        QVERIFY(box.snoozed().isEmpty());
        QVERIFY(gmail->modified.contains(QStringLiteral("g1")));
        // The row started with the inbox label only, so the unread mark comes from the waking.
        QVERIFY(find("g1")->labels.contains(QStringLiteral("UNREAD")));
    }

    void outOfOfficeRepliesGoOutThroughTheEngineFailuresListed()
    {
        arrange();
        auto &box = Mailbox::shared();
        Prefs &prefs = Prefs::shared();
        prefs.setVacationOn(true);
        prefs.setVacationSince(QDateTime::currentDateTimeUtc().addSecs(-3600));
        prefs.setVacationUntil(QDateTime::currentDateTimeUtc().addSecs(3600));
        // A sender already in this list counts as answered, so it is emptied to make sure that ann
        // is due a reply.
        prefs.setVacationReplied({});
        Mail arrived = row(me, "g2", {"INBOX", "UNREAD"});
        // Addressed to the account itself; row() leaves the recipient empty.
        arrived.to = me;
        emit sync->incoming({arrived});
        // This stand-in cannot read the answered message, so the send fails: the failure
        // is listed under the account, not dropped (replies that go out: tst_timedmail).
        QTRY_VERIFY_WITH_TIMEOUT(box.errors().value(me).startsWith(QStringLiteral("Out-of-office reply not sent: ")), 20000);
        // The sender is noted as answered even though the send failed.
        QCOMPARE(prefs.vacationReplied().keys(), QStringList{"ann@example.com"});
        prefs.setVacationOn(false);
    }

    void theListsSnoozeAndWaitingActionsAreTimedMails()
    {
        arrange();
        Root::wireViews();
        const auto &hooks = MailList::shared().hooks;
        QVERIFY(hooks.snooze && hooks.stopWaiting && hooks.snoozePicks);
        QCOMPARE(hooks.snoozePicks(QDateTime::currentDateTime()).last().title, QStringLiteral("Next week"));
    }

    // The palette's calls reach the engine, the calendar and the event editor; the
    // suggestions get their cache look-up.
    void paletteStubs()
    {
        Root::wirePalette(*sync);
        QVERIFY(Palette::hooks().begin);
        // An empty message is enough, as only the opening of the editor is checked, not what it
        // contains.
        const Mail mail;
        Suggest::setSource(nullptr);

        // New Event and a meeting about a message open the event editor.
        Palette::hooks().newEvent();
        QVERIFY(CalState::shared().editingOpen());
        CalState::shared().setEditing(std::nullopt);
        Palette::hooks().schedule(mail);
        QVERIFY(CalState::shared().editingOpen());
        CalState::shared().setEditing(std::nullopt);

        // The calendar's commands show the calendar: in a mode, or on today.
        Mailbox::shared().setFolder(Folder::inbox);
        // Moved 40 days away so that today() has something to bring back; on an untouched anchor
        // the check could pass without it.
        CalState::shared().setAnchor(QDateTime::currentDateTime().addDays(40));
        Palette::hooks().calendarMode(u"month"_s);
        QCOMPARE(Mailbox::shared().folder(), Folder::calendar);
        QCOMPARE(CalState::shared().mode(), CalMode::month);
        Palette::hooks().today();
        QCOMPARE(CalState::shared().anchor().date(), QDate::currentDate());
        // Back to the inbox before the next command, so that calendar() has to switch the folder
        // itself.
        Mailbox::shared().setFolder(Folder::inbox);
        Palette::hooks().calendar();
        QCOMPARE(Mailbox::shared().folder(), Folder::calendar);
        Mailbox::shared().setFolder(Folder::inbox);
    }

    // The Ask tab: the rail, the key, the palette and the preview reach the one chat, and
    // what they show follows its one rule (an Ask provider, or the demo mailbox).
    void askRoutes()
    {
        arrange();
        Root::wireAsk(*sync);
        Root::EngineBodies bodies(*sync);
        Root::wireAskViews(bodies);
        Chat &chat = Chat::shared();
        Prefs::shared().setAiEnabled(false);
        QVERIFY(!Frame::hooks().asking());
        Frame::hooks().showChat();
        QVERIFY(chat.open());
        // Open and showing are two things: the chat remembers that it was opened, but counts as
        // showing only once the rule for the Ask tab is met.
        QVERIFY(!Keys::hooks().chatShowing() && !Palette::hooks().askShowing()); // no provider: not shown
        Prefs::shared().setAiEnabled(true);
        // Enabling AI is paired with a provider for the "ask" job, and from here the same open
        // chat counts as showing without being opened again.
        Prefs::shared().setAiJobs({{u"ask"_s, u"claude"_s}});
        QVERIFY(Frame::hooks().asking() && Palette::hooks().asking());
        QVERIFY(Keys::hooks().chatShowing() && Palette::hooks().askShowing());
        Frame::hooks().setChatOpen(false);
        QVERIFY(!chat.open());
        Preview::hooks().chatOpen(true);
        QVERIFY(chat.open());
        Preview::hooks().chatOpen(false);
        Palette::hooks().ask();
        QVERIFY(chat.open());
        Palette::hooks().askInbox(u"find invoices"_s);
        // value(0) gives an empty turn when the list is empty, so a question that never arrived
        // fails the comparison instead of reading out of range.
        QCOMPARE(chat.current().turns.value(0).question, u"find invoices"_s);
        QTRY_VERIFY(!chat.running()); // no agent installed here: the turn says so
        chat.newChat();
        chat.setOpen(false);
        Prefs::shared().setAiEnabled(false);
    }

    // The calendar tab: meetings reach the cache's meeting table, the views the state, and
    // the preview driver sets the mode.
    void calendar()
    {
        Root::wireCalendar(*sync);
        CalEvent event;
        event.identifier = QStringLiteral("wired-1");
        // Stored as the cache keeps it, as JSON under the event's identifier, and read back
        // through Meetings by the event alone.
        sync->store().setMeeting(event.identifier, MeetingRecord{u"u"_s, u"me@x.example"_s, {u"a@b.example"_s}, 1}.toJson());
        QCOMPARE(Meetings::record(event).value_or(MeetingRecord{}).sequence, 1);
        Preview::hooks().calendarMode(u"day"_s);
        QCOMPARE(CalendarView::shared().mode(), u"day"_s);
        CalendarView::shared().newEvent();
        QVERIFY(CalState::shared().editingOpen());
        CalState::shared().setEditing(std::nullopt);
        // Storing nothing under the identifier clears the record, so the shared cache is left as
        // it was found.
        sync->store().setMeeting(event.identifier, std::nullopt);
    }

    // The list's search filter is installed by every mode that searches: without it a
    // search finds nothing.
    void everyModeInstallsTheSearchFilter_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("window") << u"window"_s;
        QTest::newRow("self-check") << u"self-check"_s;
        QTest::newRow("mcp") << u"mcp"_s;
    }
    void everyModeInstallsTheSearchFilter()
    {
        QFETCH(QString, mode);
        auto &box = Mailbox::shared();
        // An earlier test or data row may have installed the filter already; clearing it makes the
        // mode under test install its own.
        box.hooks.search = nullptr;
        if (mode == u"window"_s)
            Root::WindowShell(*sync, box).wire();
        else if (mode == u"self-check"_s)
            Root::wireSelfCheck();
        else
            Root::wireMCP(*sync, *imap);
        // Comes after the wiring and supplies the rows to search: "Subject g1" matches the first,
        // while the IMAP row's "Subject 1|INBOX" does not.
        arrange();
        box.setSearch(u"Subject g1"_s);
        QStringList found;
        for (const Mail &mail : box.visible())
            found << mail.gid;
        // Cleared before the comparison, which returns on failure and would leave the list
        // filtered for the next row.
        box.setSearch(QString());
        QCOMPARE(found, QStringList{u"g1"_s});
    }
};

// Supplies main() and runs the class. The moc output is included after it because a Q_OBJECT class
// declared in a .cpp file needs its generated code in the same unit.
QTEST_MAIN(TestWiring)
#include "tst_wiring.moc"
