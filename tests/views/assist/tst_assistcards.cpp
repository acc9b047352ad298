// The assistant's three cards in a real window under Xvfb, as a new user meets them: the
// summary and task rows beside a message against a loopback provider, the morning
// briefing with today's meetings from the local calendar, and the unsubscribe card with
// Keep, Unsubscribe and "Hide until next week". Each card's picture is read back by OCR.

#include "../../assist/AssistHost.h"
#include "support/Ocr.h"
#include "support/QuickWindow.h"

#include "actions/Actions.h"
#include "app/Root.h"
#include "calendar/Cal.h"
#include "calendar/Moments.h"
#include "platform/Async.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "views/assist/AssistCardState.h"
#include "prefs/Prefs.h"
#include "sync/Sync.h"
#include "views/reader/Reader.h"
#include "views/assist/AssistViews.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Each test fills the shared mailbox, sets the provider's next answer, makes a card from a line of
// QML and then polls the window until the items it names are drawn. Clicks go back through Assist,
// AssistViews and Actions, and their effects are checked where they land: in the store, the
// calendar folder, the saved preferences or the recorded web requests. Clock, mailbox, preferences
// and assistant are shared by the tests, so initTestCase wires them before the window opens and
// cleanupTestCase lets go of them. A test deletes its card before the next is made, since lookups
// go by object name.
Q_IMPORT_QML_PLUGIN(Tidewick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_MainPlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_ListPlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_ComposePlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_TimePlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_CalendarPlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_ReaderPlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_AssistPlugin)

using namespace Qt::StringLiterals;
using namespace AssistFixtures;

namespace {

// The one-click request instead of the network.
struct WebStandIn : Actions::Web {
    // Nothing empties this list, so unsubscribe() can check it twice: still empty after Cancel,
    // then holding exactly one address.
    QList<QUrl> posted;
    // The address is recorded before the task finishes, so an entry in posted means the request
    // was made, whatever the caller does with the 200.
    QCoro::Task<int> oneClick(QUrl url) override
    {
        posted.append(url);
        co_return 200;
    }
    void openUrl(const QUrl &) override {}
};

// Null while no toast is up. It is read afresh on each call, so QTRY_COMPARE can poll it until the
// toast arrives.
QString toastText()
{
    return Mailbox::shared().toast() ? Mailbox::shared().toast()->text : QString();
}

} // namespace

class AssistCardsTest : public QObject, AssistFixture {
    Q_OBJECT

    QTemporaryDir folder;
    // A fixed Saturday morning. The briefing's 10:00 meeting falls on this day, and the due dates
    // in the task answers, 18 and 20 November, lie after it.
    TestClock clock{QDateTime(QDate(2026, 11, 14), QTime(9, 0), QTimeZone::systemTimeZone())};
    // Accepts connections and never answers. A picture cannot be loaded from it without connecting
    // first, so counting connections is enough to show that none was tried.
    QTcpServer images;
    int imageRequests = 0;
    // Made in initTestCase. AssistViews is given the bare pointer, so it must be taken back before
    // this is destroyed.
    std::unique_ptr<Cal> cal;
    WebStandIn web;
    QuickWindow window;
    QString artefacts;

    Mailbox &box() { return Mailbox::shared(); }
    Assist &assist() { return Assist::shared(); }

    // The text of the visible item named `name`; empty while there is none.
    QString textOf(const QString &name)
    {
        // The null check lets callers poll a name before its item exists: they compare with an
        // empty string until it appears.
        QQuickItem *item = window.shown(name);
        return item ? item->property("text").toString() : QString();
    }
    // The picture of one card, saved beside the build, and the words OCR reads in it.
    QString picture(QQuickItem *item, const QString &name)
    {
        // The whole window is grabbed and the card cut out of it. toAlignedRect rounds outwards,
        // so a card at a fractional position loses no edge. Scene units are used as picture
        // pixels, which agree at a device pixel ratio of 1.
        const QImage shot = window.view->grabWindow().copy(item->mapRectToScene(item->boundingRect()).toAlignedRect());
        shot.save(artefacts + u"/"_s + name + u".png"_s);
        // Without tesseract the picture is still saved and the result is empty. Callers look for
        // words only in a non-empty result, so the rest of each test runs on such a machine too.
        if (QStandardPaths::findExecutable(u"tesseract"_s).isEmpty())
            return {};
        return ocrText(shot, artefacts + u"/"_s + name + u"-ocr.png"_s).value_or(QString());
    }
    // The components of the event or reminder written into the calendar folder, as
    // Python's icalendar reads them: "NAME|KEY=value|..." per component. Debian's own
    // interpreter, the one python3-icalendar installs into.
    QStringList readBack(const QString &kind)
    {
        // Holds one entry per file that has a component of this kind, not one per component:
        // several in one file would share an entry, on separate lines.
        QStringList found;
        // Subdirectories are searched because the files may lie below the calendar folder itself.
        // The iterator moves on only through files.next() in the argument list below, which must
        // therefore be called once per turn.
        for (QDirIterator files(cal->folder(), {u"*.ics"_s}, QDir::Files, QDirIterator::Subdirectories); files.hasNext();) {
            QProcess python;
            python.start(u"/usr/bin/python3"_s, {u"-c"_s, uR"(import icalendar, sys
c = icalendar.Calendar.from_ical(open(sys.argv[1], 'rb').read())
for part in c.walk(sys.argv[2]):
    out = [part.name]
    for key in ('SUMMARY', 'URL', 'DESCRIPTION'):
        if key in part: out.append(key + '=' + str(part[key]))
    for key in ('DTSTART', 'DTEND', 'DUE'):
        if key in part: out.append(key + '=' + part[key].dt.isoformat())
    print('|'.join(out))
)"_s, files.next(), kind});
            python.waitForFinished(120000);
            // The failure comes back as the only entry. A caller's count of 1 then still holds,
            // but its check of the fields fails and prints Python's own message.
            if (python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
                return {u"python3 failed: "_s + QString::fromUtf8(python.readAllStandardError())};
            const QString out = QString::fromUtf8(python.readAllStandardOutput()).trimmed();
            // A file without the wanted component prints nothing and is left out. So the event
            // written first in tasks() does not count when the to-dos are read.
            if (!out.isEmpty())
                found.append(out);
        }
        return found;
    }

private slots:
    void initTestCase()
    {
        artefacts = QStringLiteral(TIDEWICK_ARTEFACTS);
        QDir().mkpath(artefacts);
        // Set before the store, calendar and assistant are made, so whatever asks the shared clock
        // from here on gets the fixed time.
        Clock::setShared(&clock);
        // Asked up front, so a missing module stops the run here with the package's name instead
        // of failing later inside readBack(). execute() gives a negative number when python3
        // cannot be started, which fails the check as well.
        QVERIFY2(QProcess::execute(u"/usr/bin/python3"_s, {u"-c"_s, u"import icalendar"_s}) == 0,
                 "needs Python's icalendar module (Debian package python3-icalendar; scripts/deps installs it)");
        // No port is given, so the system picks a free one; summary() reads it back with
        // serverPort().
        QVERIFY(images.listen(QHostAddress::LocalHost));
        connect(&images, &QTcpServer::newConnection, this, [this] { ++imageRequests; });
        open(box(), folder.filePath(u"mail.sqlite"_s));
        cal = std::make_unique<Cal>(folder.filePath(u"calendars"_s));
        Mailbox::registerQml();
        host.providers = {{AIFeature::summarize, AIProvider::compatible},
                          {AIFeature::tasks, AIProvider::compatible},
                          {AIFeature::briefing, AIProvider::compatible},
                          {AIFeature::sort, AIProvider::compatible}};
        // Unsubscribing goes through the real mail action.
        host.unsubscribing = [](Mail m, Opened opened) { Actions::unsubscribe(std::move(m), std::move(opened)); };
        // The host is filled in first: its providers and its unsubscribe hook are in place when
        // the assistant takes it.
        assist().use(&host);
        AssistViews::shared().use(&assist(), cal.get());
        Actions::useWeb(&web);
        // The imports are given once here, which is why the QML lines passed to make() later carry
        // none. The mailbox's QML types are registered above, before any QML is loaded.
        QVERIFY(window.open("import QtQuick\nimport Tidewick.Assist\nimport Tidewick.Reader\n", {760, 900}));
    }
    void cleanupTestCase()
    {
        // The shared objects outlive this test object, while web, cal, host and clock end with it.
        // Each pointer is taken back so that none is left dangling.
        Actions::useWeb(nullptr);
        AssistViews::shared().use(nullptr, nullptr);
        assist().use(nullptr);
        Clock::setShared(nullptr);
    }

    // Of a long body, the part read at once to tell whether it is worth a summary: never
    // ending inside a tag, a style or a script (their text would count as the mail's).
    void firstPart_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("part");
        // 32 characters with its newline; the expected lengths below are worked out from this
        // size.
        const QString paragraph = u"<p>A line of a long report.</p>\n"_s;
        QString lines;
        while (lines.size() <= AssistCardState::quickBound)
            lines += paragraph;
        // Integer division counts the whole paragraphs within the bound. If the bound were 64,
        // that would be 2 paragraphs and whole = 64; the part expected is then 63 characters,
        // because the last newline comes after the closing tag where the cut is made.
        const qsizetype whole = AssistCardState::firstBound / paragraph.size() * paragraph.size();
        QTest::newRow("short, whole") << u"<p>Hi</p>"_s << u"<p>Hi</p>"_s;
        QTest::newRow("long, at a tag's end") << lines << lines.left(whole - 1);
        // The style's text alone is as long as the bound, so the bound always falls inside it. The
        // cut has to go back to just before the style opens, which keeps the paragraph's newline,
        // unlike the row above.
        const QString style = u"<style>"_s + QString(AssistCardState::firstBound, u'a') + u"</style>"_s;
        QTest::newRow("a style left open") << paragraph + style + lines << paragraph;
        // The one tag closes only after quickBound characters of data, so there is no tag end to
        // cut at and the part is empty.
        QTest::newRow("no tag ends") << u"<img src=\"data:"_s + QString(AssistCardState::quickBound, u'A') + u"\">"_s
                                     << QString();
    }
    void firstPart()
    {
        QFETCH(QString, html);
        QFETCH(QString, part);
        QCOMPARE(AssistCardState::firstPart(html), part);
    }

    // A three-message thread: "Summary", three bullets and the waiting line; a bullet
    // written as HTML stays text and loads nothing. A refused key shows its sentence,
    // and the regenerate button asks again.
    void summary()
    {
        // The third argument is the message's age: 60 is the newest of the three, 7200 the oldest.
        const Mail newest = mail(u"g3"_s, u"t1"_s, 60);
        box().setMails({newest, mail(u"g2"_s, u"t1"_s, 3600), mail(u"g1"_s, u"t1"_s, 7200)});
        // The image address points at the counting server, so a bullet drawn as rich text would
        // show up there as a connection.
        answerWith(u"- Tamsin wants the hall booked\n- <img src=\"http://127.0.0.1:%1/x\">\n- Budget is 2000\n"
                   u"WAITING: Tamsin is waiting on you"_s.arg(images.serverPort()));
        QQuickItem *card = window.make("AssistCard { width: 700; messageId: \"me@example.com/g3\"; html: \"<p>Any news?</p>\" }");
        QVERIFY(card);
        QTRY_VERIFY(window.shown(u"summarySection"_s));
        QTRY_COMPARE(textOf(u"waitingText"_s), u"Tamsin is waiting on you"_s);
        // One request covers the whole conversation, not one for each message.
        QCOMPARE(server.requests.size(), 1);
        // The answer is kept under the conversation and the message g3, its newest.
        QCOMPARE(store->aiText(u"summary|me@example.com/t1|g3"_s).has_value(), true);
        const QString read = picture(card, u"assist-summary"_s);
        if (!read.isEmpty()) {
            QVERIFY2(read.contains(u"Summary"_s), qPrintable(read));
            QVERIFY2(read.contains(u"Tamsin wants the hall booked"_s), qPrintable(read));
            QVERIFY2(read.contains(u"img src"_s), qPrintable(read));
        }
        // That nothing happens cannot be polled for, so a load that had been started gets 200 ms
        // to connect before the count is read.
        QTest::qWait(200);
        QCOMPARE(imageRequests, 0);
        delete card;

        // Another conversation, refused, then regenerated.
        box().setMails({mail(u"h3"_s, u"t2"_s, 60), mail(u"h2"_s, u"t2"_s, 120), mail(u"h1"_s, u"t2"_s, 180)});
        // This conversation has another thread id, t2, so the summary kept for t1 cannot stand in
        // for the refused request.
        server.answer = [](const Received &) { return Answer{401, R"({"error":{"message":"Incorrect API key provided"}})"}; };
        card = window.make("AssistCard { width: 700; messageId: \"me@example.com/h3\"; html: \"<p>Hi</p>\" }");
        QTRY_VERIFY(textOf(u"summaryFailure"_s).startsWith(u"Couldn't summarize: "_s));
        // Replaced before the click, because the click is what sends the next request.
        answerWith(u"- Second try"_s);
        window.click(window.shown(u"regenerate"_s));
        QTRY_COMPARE(textOf(u"bullet"_s), u"Second try"_s);
        QVERIFY(!window.shown(u"summaryFailure"_s));
        delete card;
    }

    // Tasks asked for: three rows; Calendar writes a 30-minute event and Reminders a
    // to-do, both with the message's link; "NONE" says there are none.
    void tasks()
    {
        const Mail m = mail(u"t1"_s, u"tt"_s, 60);
        box().setMails({m});
        // Five lines make three rows: the prefix is matched in any case, "none" means no date, and
        // both the stray NONE and the task without a title are dropped.
        answerWith(u"TASK: Send the deck | DUE: 2026-11-20\nTASK: Call Corvin | DUE: 2026-11-18 14:30\n"
                   u"task: Read notes | due: none\nNONE\nTASK:  | DUE: x"_s);
        QQuickItem *card = window.make("AssistCard { width: 700; messageId: \"me@example.com/t1\"; html: \"<p>Deck</p>\" }");
        Async::wait(assist().findTasks(m, u"<p>Deck</p>"_s, true));
        QTRY_VERIFY(window.shown(u"taskRow-2"_s));
        QVERIFY(!window.shown(u"taskRow-3"_s));
        // Without a due date there is nothing to put in the calendar, so the third row has no such
        // button.
        QVERIFY(!drawnItem(window.shown(u"taskRow-2"_s), u"calendarPill"_s));
        const QString read = picture(card, u"assist-tasks"_s);
        if (!read.isEmpty())
            QVERIFY2(read.contains(u"Tasks"_s) && read.contains(u"Call Corvin"_s), qPrintable(read));

        const QString link = Moments::link(m.id()).toString();
        window.click(drawnItem(window.shown(u"taskRow-1"_s), u"calendarPill"_s));
        QTRY_COMPARE(toastText(), u"Added to Calendar"_s);
        const QStringList events = readBack(u"VEVENT"_s);
        QCOMPARE(events.size(), 1);
        const QDateTime start(QDate(2026, 11, 18), QTime(14, 30), QTimeZone::systemTimeZone());
        // Cut to 16 characters, as in 2026-11-18T14:30, which drops seconds and offset. The match
        // then holds whether or not Python's text goes on with an offset.
        const auto at = [](const QDateTime &time) { return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate).left(16); };
        // The end is 1800 seconds after the start, so 15:00 here. The bar put before each part
        // ties it to the beginning of a field, since the component's name always comes first.
        for (const QString &part : {u"SUMMARY=Call Corvin"_s, u"URL="_s + link,
                                    u"DESCRIPTION=From Tamsin Quillan <tamsin@quillan.example>: Venue for May"_s,
                                    u"DTSTART="_s + at(start), u"DTEND="_s + at(start.addSecs(1800))})
            QVERIFY2(events.first().contains(u'|' + part), qPrintable(part + u" not in "_s + events.first()));

        // Cleared so that the toast awaited next can only come from the second click.
        box().setToast(std::nullopt);
        window.click(drawnItem(window.shown(u"taskRow-0"_s), u"remindPill"_s));
        QTRY_COMPARE(toastText(), u"Added to Reminders"_s);
        // This task had a day but no time, and its due date is read back as that day.
        const QStringList todos = readBack(u"VTODO"_s);
        QCOMPARE(todos.size(), 1);
        for (const QString &part : {u"SUMMARY=Send the deck"_s, u"URL="_s + link, u"DUE=2026-11-20"_s})
            QVERIFY2(todos.first().contains(u'|' + part), qPrintable(part + u" not in "_s + todos.first()));
        delete card;

        const Mail none = mail(u"n1"_s, u"tn"_s, 60);
        box().setMails({none});
        answerWith(u"NONE"_s);
        card = window.make("AssistCard { width: 700; messageId: \"me@example.com/n1\"; html: \"<p>x</p>\" }");
        Async::wait(assist().findTasks(none, u"<p>x</p>"_s, true));
        QTRY_COMPARE(textOf(u"taskStatus"_s), u"No tasks in this message."_s);
        delete card;
    }

    // "Find tasks" on the reader's toolbar, as the program wires it: the message's tasks are
    // asked for once, with the body the reader shows, and the card in the reader lists them.
    void tasksFromTheToolbar()
    {
        Sync sync(box(), folder.filePath(u"engine.sqlite"_s));
        Root::wireAssist(sync);
        // The root's hooks stay; the assistant works on the stand-in provider again.
        assist().use(&host);
        AssistViews::shared().use(&assist(), cal.get());
        Root::EngineBodies bodies(sync);
        Reader::shared().setSource(&bodies);
        Prefs::shared().setMarkReadDelay(3600);
        Prefs::shared().setAiEnabled(true);
        Prefs::shared().setAiJobs({{u"tasks"_s, u"compatible"_s}});
        window.view->resize(1400, 900);
        QQuickItem *reader = window.make("ReaderCard { width: 1380; height: 880; assistCard: Component { AssistCard {} } }");
        // A failing check returns from the function at once, so the clean-up hangs on a guard.
        // Being declared after bodies and sync, it runs before they are destroyed, and the reader
        // has let go of its source by then.
        const auto restore = qScopeGuard([&] {
            delete reader;
            box().setSelected(std::nullopt);
            Reader::shared().setSource(nullptr);
            Prefs::shared().setAiEnabled(false);
            Prefs::shared().setAiJobs({});
            window.view->resize(760, 900);
        });
        QVERIFY(reader);
        const Mail m = mail(u"r1"_s, u"tr"_s, 60);
        // Message and body are in the engine's store before the message is selected, so the reader
        // finds the body there.
        sync.store().upsert({m});
        Opened body;
        body.html = u"<p>Please book the hall by Friday</p>"_s;
        sync.store().saveBody(body, me, m.gid);
        box().setMails({m});
        answerWith(u"TASK: Book the hall | DUE: 2026-11-20"_s);
        // Requests of the earlier tests are still listed; the counts below start from nothing.
        server.requests.clear();
        box().setSelected(m.id());
        QTRY_VERIFY(Reader::shared().loaded());
        QTRY_VERIFY(window.shown(u"tool-tasks"_s));
        QVERIFY(!window.shown(u"taskRow-0"_s));
        // Opening the message alone asks the provider nothing; only the click does.
        QCOMPARE(server.requests.size(), 0);

        window.click(window.shown(u"tool-tasks"_s));
        QTRY_COMPARE(textOf(u"taskTitle"_s), u"Book the hall"_s);
        // Searched for below the reader, which shows that the row is drawn in the reader's own
        // card.
        QVERIFY(window.shown(u"taskRow-0"_s, reader));
        QVERIFY(assist().asked().contains(m.id()));
        QCOMPARE(server.requests.size(), 1);
        QVERIFY(server.requests.first().body.contains("Please book the hall by Friday"));

        // Asked again, the answer kept is shown and nothing is sent.
        window.click(window.shown(u"tool-tasks"_s));
        QTest::qWait(200);
        QCOMPARE(server.requests.size(), 1);
        QVERIFY(window.shown(u"taskRow-0"_s, reader));
    }

    // Replies needed, deadlines, today's meetings from the local calendar and newsletters
    // worth reading; a row shows its message; nothing at all says so.
    void briefing()
    {
        const Mail reply = mail(u"b1"_s, u"tb1"_s, 600), due = mail(u"b2"_s, u"tb2"_s, 900), letter = mail(u"b3"_s, u"tb3"_s, 1200);
        box().setMails({reply, due, letter});
        CalEvent standup;
        standup.title = u"Standup with Corvin"_s;
        standup.calendar = cal->defaultCalendarID();
        standup.start = QDateTime(QDate(2026, 11, 14), QTime(10, 0), QTimeZone::systemTimeZone());
        standup.end = standup.start.addSecs(1800);
        cal->saveEvent(standup);
        // The last entry is a meeting named by the provider. It must not be drawn, because
        // meetings come from the calendar alone.
        assist().setBriefing(QList<Brief>{{u"reply"_s, reply.id(), u"Confirm the venue"_s},
                                          {u"deadline"_s, due.id(), u"Form due today"_s},
                                          {u"newsletter"_s, letter.id(), u"A good read on venues"_s},
                                          {u"meeting"_s, letter.id(), u"never shown"_s}});
        QQuickItem *panel = window.make("BriefingView {}");
        QVERIFY(panel);
        for (const char *section : {"replies", "deadlines", "meetings", "newsletters"})
            QTRY_VERIFY2(window.shown(QLatin1String(section)), section);
        QVERIFY(!window.shown(u"nothingToday"_s));
        const QString read = picture(panel, u"assist-briefing"_s);
        if (!read.isEmpty())
            for (const QString &text : {u"Today"_s, u"REPLIES NEEDED"_s, u"DEADLINES"_s, u"MEETINGS TODAY"_s, u"WORTH READING"_s,
                                        u"Confirm the venue"_s, u"Standup with Corvin"_s})
                QVERIFY2(read.contains(text), qPrintable(text + u" not in: "_s + read));
        QVERIFY(!read.contains(u"never shown"_s));

        // Switched on first, so that the click can be seen to switch it off as it selects the
        // message.
        assist().setShowBriefing(true);
        window.click(drawnItem(window.shown(u"replies"_s), u"briefText"_s));
        QVERIFY(!assist().showBriefing());
        QCOMPARE(box().selected(), std::optional(reply.id()));

        // The only event in this half hour is the standup; the one written by tasks() is on the
        // 18th. It has to go as well as the briefs, or the meetings section would still have a
        // row.
        QVERIFY(cal->removeEvent(cal->events(standup.start, standup.end).first().identifier));
        assist().setBriefing(QList<Brief>{});
        QTRY_VERIFY(window.shown(u"nothingToday"_s));
        delete panel;
    }

    // Six senders give four rows; Keep brings the fifth and lasts; Unsubscribe asks,
    // then makes the one-click request for the newest message; hidden until next week.
    void unsubscribe()
    {
        QList<Mail> letters;
        const QStringList senders{u"alpha"_s, u"bravo"_s, u"charlie"_s, u"delta"_s, u"echo"_s, u"foxtrot"_s};
        // The senders get 12, 11, 10, 9, 8 and 7 letters. With the largest first, the four rows
        // run from alpha to delta, and echo is the next in line.
        for (int s = 0; s < senders.size(); ++s)
            for (int i = 0; i < 12 - s; ++i) {
                Mail m = mail(senders[s] + QString::number(i), senders[s] + QString::number(i), 3600 * (i + 1),
                              {u"INBOX"_s, u"UNREAD"_s});
                m.fromName = senders[s].toUpper().left(1) + senders[s].mid(1) + u" Weekly"_s;
                m.fromEmail = senders[s] + u"@news.example"_s;
                m.category = u"newsletters"_s;
                letters.append(m);
            }
        box().setMails(letters);
        box().setFolder(Folder::inbox);
        box().setSearch(QString());
        Prefs::shared().setUnsubDismissed({});
        Prefs::shared().setUnsubWeek(QString());
        // Only alpha's newest letter, number 0, has a body with unsubscribe headers, so the
        // address posted later shows which letter was used.
        host.bodies.insert(me + u"/alpha0"_s, Opened{u"x"_s, {}, u"<https://news.example/u/alpha0>"_s,
                                                     u"List-Unsubscribe=One-Click"_s, {}});
        QQuickItem *card = window.make("UnsubscribeCard { width: 520 }");
        QTRY_VERIFY(card->isVisible());
        QTRY_VERIFY(window.shown(u"sender-delta@news.example"_s));
        QVERIFY(!window.shown(u"sender-echo@news.example"_s));
        QCOMPARE(drawnItem(window.shown(u"sender-alpha@news.example"_s), u"counts"_s)->property("text").toString(),
                 u"12 emails · 12 unread · never opened"_s);
        const QString read = picture(card, u"assist-unsubscribe"_s);
        if (!read.isEmpty())
            QVERIFY2(read.contains(u"Newsletters you don't open"_s) && read.contains(u"12 emails"_s), qPrintable(read));

        window.click(drawnItem(window.shown(u"sender-bravo@news.example"_s), u"keep"_s));
        QTRY_VERIFY(window.shown(u"sender-echo@news.example"_s));
        QVERIFY(!window.shown(u"sender-bravo@news.example"_s));
        // A second Prefs over the same stored defaults reads what was saved, not what the shared
        // object holds in memory.
        QVERIFY(Prefs(Defaults::standard()).unsubDismissed().contains(u"bravo@news.example"_s));

        window.click(drawnItem(window.shown(u"sender-alpha@news.example"_s), u"unsubscribe"_s));
        QTRY_VERIFY(window.shown(u"confirmUnsubscribe"_s));
        window.click(window.shown(u"cancel"_s));
        QTRY_VERIFY(!window.shown(u"confirmUnsubscribe"_s));
        // Checked between the two rounds: neither asking nor Cancel may send anything.
        QVERIFY(web.posted.isEmpty());
        window.click(drawnItem(window.shown(u"sender-alpha@news.example"_s), u"unsubscribe"_s));
        QTRY_VERIFY(window.shown(u"confirmUnsubscribe"_s));
        window.click(window.shown(u"confirmUnsubscribe"_s));
        // The whole list is compared, so a second request would fail the test as surely as a wrong
        // address.
        QTRY_COMPARE(web.posted, QList<QUrl>{QUrl(u"https://news.example/u/alpha0"_s)});
        QTRY_VERIFY(!window.shown(u"sender-alpha@news.example"_s));

        window.click(window.shown(u"hideSuggestions"_s));
        QTRY_VERIFY(!card->isVisible());
        // Three days on is Tuesday the 17th, already a new week if weeks begin on Sunday or
        // Monday. The check below therefore accepts a visible card when the current week differs
        // from the one kept.
        clock.advance(std::chrono::hours(24 * 3));
        // The clock is moved by hand, so the signal is sent to have the card worked out again at
        // the new time.
        emit AssistViews::shared().changed();
        QVERIFY(!card->isVisible() || Assist::week(clock.now(), QTimeZone::systemTimeZone()) != Prefs::shared().unsubWeek());
        // Now ten days after hiding, which is another week whichever day weeks begin on, so the
        // card must be back.
        clock.advance(std::chrono::hours(24 * 7));
        emit AssistViews::shared().changed();
        QTRY_VERIFY(card->isVisible());
        clock.set(QDateTime(QDate(2026, 11, 14), QTime(9, 0), QTimeZone::systemTimeZone()));
        delete card;
    }
};

// Runs the private slots in the order they are declared, and firstPart once for each row of its
// data function.
QTEST_MAIN(AssistCardsTest)
#include "tst_assistcards.moc"
