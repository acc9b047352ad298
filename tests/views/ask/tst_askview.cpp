// The Ask tab's views in a real window: the start page, the demo's scripted answer drawn
// as a real agent answer, tool cards and answer cards that open the message beside the
// chat, Open in Inbox, the question field's keys and button, Stop and Retry. Any QML
// warning of the Ask views fails the test.
#include "ask/Chat.h"
#include "support/DemoChatHost.h"
#include "mailbox/Demo.h"
#include "mailbox/Mailbox.h"
#include "platform/Clock.h"
#include "prefs/Prefs.h"
#include "views/ask/AskPage.h"
#include "views/ask/AskTranscript.h"
#include "views/reader/BodyProfile.h"

#include <algorithm>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// The QML modules are linked statically: without these lines the linker may drop a plugin, and its
// import would fail when the window loads.
Q_IMPORT_QML_PLUGIN(Tidewick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_ListPlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_ReaderPlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_TimePlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_MainPlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_CalendarPlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_AskPlugin)

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Filled by collect() and emptied by cleanup() after each test.
QStringList warnings;
QtMessageHandler previous = nullptr;

// Keeps warnings and worse that name the Ask module, and any TypeError or binding loop wherever it
// comes from; other modules' plain warnings do not count. Every message still goes on to the
// handler installed before, so the test log stays complete.
void collect(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type != QtDebugMsg && type != QtInfoMsg && (text.contains(u"Tidewick/Ask"_s) || text.contains(u"TypeError"_s)
                                                    || text.contains(u"Binding loop"_s)))
        warnings.append(text);
    previous(type, context, text);
}


// Walks depth first, a parent before its children, so the indexes used in the tests follow the
// order of the item tree. A hidden item is left out together with everything below it.
void collectItems(QQuickItem *item, const QString &name, QList<QQuickItem *> &found)
{
    if (item->objectName() == name && item->isVisible())
        found.append(item);
    for (QQuickItem *child : item->childItems())
        if (child->isVisible())
            collectItems(child, name, found);
}

} // namespace

// The tests run in the order they are declared and share one chat and one window. Each builds on
// what the last one left: the tool cards clicked in the third test come from the answer played in
// the second, so moving or skipping a test breaks those after it.
class AskViewTest : public QObject {
    Q_OBJECT

    TestClock clock;
    DemoChatHost host;
    Chat chat;
    QQmlApplicationEngine *engine = nullptr;
    QQuickWindow *window = nullptr;

    // Searches the tree anew at each call, because items come and go as the chat changes; a
    // pointer kept across such a change may be stale.
    QList<QQuickItem *> all(const QString &name)
    {
        QList<QQuickItem *> found;
        collectItems(window->contentItem(), name, found);
        return found;
    }
    // Null when no visible item has the name, so the tests use !one(...) to check that something
    // is gone or hidden.
    QQuickItem *one(const QString &name)
    {
        const QList<QQuickItem *> found = all(name);
        return found.isEmpty() ? nullptr : found.first();
    }
    // Scrolls the transcript to the item, then clicks its middle.
    void click(QQuickItem *item)
    {
        // A null item, as value(n) gives past the end of a list, fails the test here. QVERIFY
        // returns only from click(), so the calling test still runs on to its next check.
        QVERIFY(item);
        QQuickItem *transcript = one(u"transcript"_s);
        auto *content = transcript ? transcript->property("contentItem").value<QQuickItem *>() : nullptr;
        // Items outside the transcript, such as the send button or the reader's buttons, are
        // clicked where they are.
        if (content && content->isAncestorOf(item)) {
            const double top = item->mapToItem(content, QPointF(0, 0)).y();
            const double view = transcript->height();
            const double y = transcript->property("contentY").toDouble();
            // The header and the question field lie over the transcript's edges, and the
            // field grows with its text: an item near an edge is brought to the middle.
            if (top < y + view / 4 || top + item->height() > y + view * 3 / 4) {
                // In a view 600 high scrolled to 0, an item 40 high at 900 ends at 940, past 450.
                // It would be centred at 900 - 280 = 620, but with a content height of 1000 the
                // scroll stops at 400. The lower bound of 0 keeps the clamp valid when the content
                // is shorter than the view.
                const double most = std::max(0.0, transcript->property("contentHeight").toDouble() - view);
                transcript->setProperty("contentY", std::clamp(top - (view - item->height()) / 2, 0.0, most));
            }
            QTest::qWait(50);
        }
        // The transcript follows new content with a scroll of its own: the click waits
        // until the item stays where it is.
        QPointF middle = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        // Two equal positions 50 ms apart count as still. After 40 rounds, about two seconds, the
        // click goes to the last position seen.
        for (int i = 0; i < 40; ++i) {
            QTest::qWait(50);
            const QPointF now = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
            if (now == middle)
                break;
            middle = now;
        }
        QTest::mouseClick(window, Qt::LeftButton, {}, middle.toPoint());
    }
    // Plays the demo script to its end on the test clock.
    void playScript()
    {
        // In steps of the shortest pause, so the clock ends where the script does.
        for (int i = 0; i < 400 && chat.running(); ++i) {
            // Up to 400 steps of 18 ms give the script 7.2 seconds of test time. Events run
            // between the steps, so that what one step releases can happen before the clock moves
            // again.
            clock.advance(18ms);
            QCoreApplication::processEvents();
        }
        QTRY_VERIFY(!chat.running());
    }
    // A missing item reads as an empty text, so a comparison fails instead of crashing.
    QString text(QQuickItem *item) { return item ? item->property("text").toString() : QString(); }

private slots:
    void initTestCase()
    {
        // Installed before the QML is loaded, so warnings from building the window are caught too.
        previous = qInstallMessageHandler(collect);
        Clock::setShared(&clock);
        Mailbox::registerQml();
        // AI is off in the settings, yet the tests below get answers: these come from the demo
        // host set on the chat.
        Prefs::shared().setAiEnabled(false);
        Mailbox::shared().loadDemo();
        chat.setHost(&host);
        // AskView gets no properties in the QML below, so the chat has to be installed before the
        // engine loads it.
        AskPage::install(chat, Mailbox::shared(), nullptr);
        engine = new QQmlApplicationEngine(this);
        engine->addImportPath(u"qrc:/"_s);
        engine->loadData(R"(
            import QtQuick
            import Tidewick.Ask
            Window {
                width: 1300
                height: 820
                visible: true
                AskView { anchors.fill: parent; anchors.margins: 16 }
            })");
        QVERIFY(!engine->rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().first());
        // The window must be shown and active before the tests start: active focus and typed keys
        // depend on it.
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
    }
    void cleanupTestCase()
    {
        // The clock is a member of this object and must not stay the shared one after it is gone.
        Clock::setShared(nullptr);
        qInstallMessageHandler(previous);
    }
    void cleanup()
    {
        // Takes the list and leaves it empty, so a warning is charged to the test that raised it.
        // Those from initTestCase() show up after the first test.
        const QStringList seen = std::exchange(warnings, {});
        QVERIFY2(seen.isEmpty(), qPrintable(seen.join(u'\n')));
    }

    void theStartPage()
    {
        QVERIFY(chat.open()); // the tab opened itself
        QCOMPARE(text(one(u"askTitle"_s)), u"New chat"_s);
        QVERIFY(!one(u"newChat"_s));
        QVERIFY(one(u"emptyAsk"_s));
        const QList<QQuickItem *> starters = all(u"starter"_s);
        QCOMPARE(starters.size(), 4);
        QCOMPARE(text(starters[2]), u"Summarize what Dorian sent me"_s);
        QTRY_VERIFY(one(u"question"_s) && one(u"question"_s)->hasActiveFocus());
    }

    void aStarterPlaysTheDemoAnswer()
    {
        click(all(u"starter"_s).value(0));
        QTRY_VERIFY(chat.running());
        QCOMPARE(chat.current().turns.size(), 1);
        QTRY_VERIFY(!one(u"emptyAsk"_s));
        QTRY_COMPARE(text(one(u"askTitle"_s)), u"What needs a reply from me?"_s);
        QVERIFY(one(u"newChat"_s));
        QTRY_VERIFY(one(u"workingLine"_s));
        QVERIFY(text(one(u"workingLine"_s)).endsWith(u" is starting on your computer…"_s));
        // Test time moves only by these calls: the thinking shows at 0.6 s, the first tool card at
        // 1.5 s and the second at 2.4 s. The footer's "4s" is therefore the script's length on
        // this clock, however slow the machine is.
        clock.advance(600ms);
        QTRY_VERIFY(one(u"thinkingRow"_s));
        QVERIFY(!one(u"workingLine"_s)); // the thinking streams
        clock.advance(900ms);
        QTRY_COMPARE(all(u"toolCard"_s).size(), 1);
        QVERIFY(!one(u"workingLine"_s)); // the search runs
        // A card cannot be opened while its tool still runs; the next test finds the same header
        // enabled.
        QVERIFY(!one(u"toolHeader"_s)->isEnabled());
        clock.advance(900ms);
        QTRY_COMPARE(all(u"toolCard"_s).size(), 2);
        playScript();
        QTRY_COMPARE(text(one(u"footer"_s)), u"Done · 2 steps · 4s"_s);
        QVERIFY(!one(u"workingLine"_s));
        QCOMPARE(all(u"messageCard"_s).size(), 3);
        // The answer's bold marks must have been turned into formatting, not drawn as asterisks.
        const QString prose = text(one(u"prose"_s));
        QVERIFY2(prose.contains(u"Dorian Halvorsen"_s) && !prose.contains(u"**"_s), qPrintable(prose));
    }

    void aToolCardOpensAndItsRowsOpenBesideTheChat()
    {
        QQuickItem *search = all(u"toolHeader"_s).value(0);
        QVERIFY(search && search->isEnabled());
        click(search);
        QTRY_COMPARE(all(u"toolRow"_s).size(), 3);
        // Laid out at the next frame.
        QTRY_VERIFY(all(u"toolRow"_s).value(1)->y() > all(u"toolRow"_s).value(0)->y());
        click(all(u"toolRow"_s).value(1));
        QTRY_VERIFY(chat.reading());
        QCOMPARE(chat.reading()->gid, u"demo6"_s);
        QTRY_COMPARE(text(one(u"readerSubject"_s)), u"Dinner Saturday?"_s);
        QCOMPARE(one(u"openInMailbox"_s)->property("title").toString(), u"Open in Inbox"_s);
        // The read card's "Read it" opens its message.
        click(all(u"toolHeader"_s).value(1));
        QTRY_VERIFY(one(u"readIt"_s));
        click(one(u"readIt"_s));
        QTRY_COMPARE(chat.reading()->gid, u"demo1"_s);
        QTRY_COMPARE(text(one(u"readerSubject"_s)), u"UX feedback"_s);
    }

    void aMessageCardOpensBesideTheChatThenInTheInbox()
    {
        Mailbox &box = Mailbox::shared();
        // Starting from Sent makes both checks count: the folder stays when the message opens
        // beside the chat, and changes to the inbox only with Open in Inbox.
        box.setFolder(Folder::sent);
        click(all(u"messageCard"_s).value(2));
        QTRY_COMPARE(chat.reading()->gid, u"demo4"_s);
        QCOMPARE(box.folder(), Folder::sent); // the mail list stays
        QTRY_COMPARE(text(one(u"readerSubject"_s)), u"Exam 2 room change"_s);
        click(one(u"openInMailbox"_s));
        QTRY_VERIFY(!chat.open());
        QCOMPARE(box.folder(), Folder::inbox);
        // Closing the tab keeps the open message, so reading() still has a value here and the
        // reader is back after show().
        QCOMPARE(box.selected(), chat.reading()->id());
        chat.show();
        QTRY_VERIFY(one(u"closeReader"_s));
        click(one(u"closeReader"_s));
        QTRY_VERIFY(!chat.reading());
    }

    void theQuestionFieldsKeys()
    {
        QQuickItem *field = one(u"question"_s);
        QVERIFY(field);
        field->forceActiveFocus();
        // The byte array holds just the eight characters; looping over the bare literal would also
        // type its closing null.
        for (const char c : QByteArray("Any news"))
            QTest::keyClick(window, c);
        QTRY_COMPARE(chat.draft(), u"Any news"_s);
        QTest::keyClick(window, Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(chat.draft(), u"Any news\n"_s);
        QCOMPARE(chat.current().turns.size(), 1);
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(chat.current().turns.size(), 2);
        QVERIFY(chat.draft().isEmpty());
        // The line break added with Shift+Return is trimmed from the question when it is sent.
        QCOMPARE(chat.current().turns.last().question, u"Any news"_s);
        // While it runs the button stops it; the turn reads "Stopped." and offers Retry.
        QTRY_VERIFY(chat.running());
        // The test clock stands still during the click's real waiting time, so the script cannot
        // finish before the button stops it.
        click(one(u"sendButton"_s));
        QTRY_VERIFY(!chat.running());
        QTRY_VERIFY(one(u"errorBox"_s));
        QCOMPARE(chat.current().turns.last().error, u"Stopped."_s);
        click(one(u"retry"_s));
        QTRY_VERIFY(chat.running());
        playScript();
        QTRY_VERIFY(!one(u"errorBox"_s));
        // One footer for each of the two turns: the retry filled the stopped turn and added no
        // third.
        QCOMPARE(all(u"footer"_s).size(), 2);
        // Return on an empty field sends nothing.
        one(u"question"_s)->forceActiveFocus();
        QTest::keyClick(window, Qt::Key_Return);
        QCOMPARE(chat.current().turns.size(), 2);
    }

    // Blocks the demo's answer has not: people, a table with its total and action buttons.
    void peopleTablesAndButtons()
    {
        Mailbox &box = Mailbox::shared();
        AskContext context;
        context.mails = MailIndex(box.mails());
        // The star action names its mail by the account's address, a slash and the message's gid.
        const QString dinner = Demo::accounts().value(0).email + u"/demo6"_s;
        // Neither action is given the title it shows: "Star it" and the quoted search checked
        // below are derived from the action itself.
        const QVariantList parts{
            AskParts::part(Gen::Part::makePeople({{u"Tamsin Quillan"_s, u"tamsin.quillan@gmail.com"_s}}), context),
            AskParts::part(Gen::Part::makeTable({{u"Merchant"_s, u"Amount"_s}, {{u"Nimbright"_s, u"$5.00"_s}, {u"Kestrel"_s, u"$2.50"_s}},
                                                  Gen::total({{u"Nimbright"_s, u"$5.00"_s}, {u"Kestrel"_s, u"$2.50"_s}})}),
                           context),
            AskParts::part(Gen::Part::makeActions({{u"star"_s, QString(), {dinner}, QString()},
                                                   {u"search"_s, QString(), {}, u"from:tamsin"_s}}),
                           context),
        };
        QQmlComponent component(engine);
        component.setData(R"(
            import QtQuick
            import Tidewick.Ask
            Column {
                property var parts
                objectName: "blocks"
                width: 760
                spacing: 10
                Repeater {
                    model: parts
                    delegate: PartView { required property var modelData; width: 760; part: modelData }
                }
            })", QUrl(u"qrc:/blocks.qml"_s));
        // The parts are set while the object is being created, so the Repeater's model does not
        // start out undefined. If the QML fails, the cast gives null and the next line prints the
        // reason.
        auto *blocks = qobject_cast<QQuickItem *>(component.createWithInitialProperties({{u"parts"_s, parts}}));
        QVERIFY2(blocks, qPrintable(component.errorString()));
        // Until it hangs below the content item the column is not drawn, and one() cannot find its
        // buttons. This sets only the visual parent; the test still owns the column and deletes it
        // at the end.
        blocks->setParentItem(window->contentItem());
        // Above the Ask view, so the clicks land on these blocks and not on the page beneath.
        blocks->setZ(10);
        QTRY_VERIFY(one(u"action-search"_s) && one(u"action-search"_s)->width() > 0);
        QCOMPARE(one(u"action-star"_s)->property("title").toString(), u"Star it"_s);
        QCOMPARE(one(u"action-search"_s)->property("title").toString(), u"Search “from:tamsin”"_s);

        // Draft, toast and open tab are put into a known state before each click, so that the
        // checks afterwards can only pass through that click.
        box.setDraft(std::nullopt);
        chat.show();
        click(one(u"compose"_s));
        QTRY_VERIFY(box.draft());
        QCOMPARE(box.draft()->to, u"tamsin.quillan@gmail.com"_s);
        QVERIFY(!chat.open());
        box.setDraft(std::nullopt);

        chat.show();
        click(one(u"theirMail"_s));
        QCOMPARE(box.search(), u"from:tamsin.quillan@gmail.com"_s);
        QVERIFY(!chat.open());

        box.setToast(std::nullopt);
        click(one(u"action-star"_s));
        QTRY_VERIFY(box.toast());
        QCOMPARE(box.toast()->text, u"Starred 1"_s);

        chat.show();
        click(one(u"action-search"_s));
        QCOMPARE(box.search(), u"from:tamsin"_s);
        QVERIFY(!chat.open());
        // The mailbox is shared, so the search is cleared again. The column has to go as well,
        // since it lies over the page whose button the next test clicks.
        box.setSearch(QString());
        delete blocks;
        chat.show();
    }

    void newChatBringsTheStartPageBack()
    {
        click(one(u"newChat"_s));
        // The wait covers the switch of the page; once the start page is there, the title and the
        // missing turns are checked at once.
        QTRY_VERIFY(one(u"emptyAsk"_s));
        QCOMPARE(text(one(u"askTitle"_s)), u"New chat"_s);
        QCOMPARE(all(u"turn"_s).size(), 0);
    }
};

int main(int argc, char **argv)
{
    // Has to run before the application object exists, which is why main() is written out here in
    // place of QTEST_MAIN. The test object comes after the application, so its chat and host are
    // also destroyed before it.
    BodyProfile::prepareProcess();
    QGuiApplication app(argc, argv);
    AskViewTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_askview.moc"
