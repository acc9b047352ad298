// The panes that start work in the engines, against a real Dovecot and a real cache: Run
// Now moves mail on the server, the Labels pane loads the server's folders, and the
// Advanced pane clears and prunes stored bodies.
#include "imap/DovecotFixture.h"

#include "app/Root.h"
#include "imap/IMAPParse.h"
#include "mailbox/Mailbox.h"
#include "model/Opened.h"
#include "model/Store.h"
#include "prefs/Prefs.h"
#include "sync/Sync.h"
#include "views/mailbox/LabelViews.h"
#include "views/settings/AdvancedPane.h"
#include "views/settings/PaneWork.h"

#include "support/QuickWindow.h"

#include <QProcess>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QtQuickTest/quicktest.h>
#include <QTemporaryDir>
#include <QTest>

// Drives the Rules, Labels and Advanced panes with clicks and key presses, then checks the effect
// from outside the application: a second IMAP connection counts messages on the server, and the
// sqlite3 program counts rows in the cache file. The tests run in the order they are declared and
// share one server, one Sync with its store, and the Mailbox and Prefs singletons. A test
// therefore sets the state it depends on at its start, and the items it made are cleared from the
// window before the next one.
Q_IMPORT_QML_PLUGIN(Tidewick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_TimePlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_SettingsPlugin)

class TestPanesDovecot : public QObject {
    Q_OBJECT

    DovecotFixture dovecot;
    std::unique_ptr<IMAPConnection> other; // looks at the server as another client
    QTemporaryDir scratch;
    std::unique_ptr<Sync> sync;
    std::unique_ptr<IMAPSync> engine;
    QuickWindow window;

    // A property of the visible item named `name`, empty while there is none.
    QString text(const QString &name, const char *property)
    {
        // A missing item and a missing property both read as an empty string, so waiting loops can
        // poll this while a pane is still filling in.
        QQuickItem *item = window.shown(name);
        return item ? item->property(property).toString() : QString();
    }
    void click(const QString &name)
    {
        // Polishing settles the layout, so the click lands where the item ends up. A failed check
        // returns from this helper alone: the failure is recorded, but the calling test goes on to
        // its next line.
        QVERIFY(QQuickTest::qWaitForPolish(window.view));
        QQuickItem *item = window.shown(name);
        QVERIFY2(item, qPrintable(name));
        window.click(item);
    }
    QQuickItem *pane(const QByteArray &type) { return window.make(type + " { width: 720; height: 1500 }"); }
    void clearWindow() { clearItems(window.view); }
    int inboxCount(const QString &subject)
    {
        // The mailbox is selected afresh for each count and left with UNSELECT, which, unlike
        // CLOSE, expunges nothing. The search matches substrings of the Subject header.
        Async::wait(other->run(QStringLiteral("SELECT INBOX")));
        int n = 0;
        // The first token of the untagged reply is the word SEARCH and the rest are UIDs: "SEARCH
        // 4 7" has three tokens and counts as 2, a bare "SEARCH" counts as 0.
        for (const auto &tokens : IMAPParse::untagged(Async::wait(
                 other->run(QStringLiteral("UID SEARCH HEADER Subject ") + IMAPArgs::quote(subject)))))
            n += int(tokens.size()) - 1;
        Async::wait(other->run(QStringLiteral("UNSELECT")));
        return n;
    }
    void append(const QString &from, const QString &subject)
    {
        // The subject also forms the Message-ID, so messages that must stay distinct need
        // different subjects.
        const QByteArray bytes = QStringLiteral("From: %1\r\nTo: tester@example.test\r\nSubject: %2\r\n"
                                                "Message-ID: <%2@example.test>\r\n\r\nHello.\r\n")
                                     .arg(from, subject)
                                     .toUtf8();
        Async::wait(other->run(QStringLiteral("APPEND INBOX () \"14-Nov-2026 17:21:47 -0500\""), bytes));
    }
    qint64 count(const QString &sql)
    {
        // A separate process reads the database file, so it sees what has been committed and not
        // what Store may hold in memory. Output that is not a number converts to 0, which is why
        // the checks for 0 below stand beside checks that expect rows.
        QProcess sqlite;
        sqlite.start(QStringLiteral("sqlite3"), {sync->store().path(), sql});
        sqlite.waitForFinished(30000);
        return QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed().toLongLong();
    }

    // Types text as key presses, one character at a time.
    void type(const QString &text)
    {
        for (const QChar c : text) {
            // Qt's key codes for A to Z and 0 to 9 equal the upper-case ASCII codes, so "x"
            // becomes Key_X. Other characters, such as "@", go as Key_unknown and reach the field
            // through the event's text.
            const Qt::Key key = c.isLetterOrNumber() && c.unicode() < 128 ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown;
            QTest::sendKeyEvent(QTest::Click, window.view, key, QString(c), Qt::NoModifier);
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dovecot.start());
        dovecot.trust(QStringLiteral("ca.pem"));
        other = dovecot.signedIn();
        DovecotFixture::makeFolders(*other, {QStringLiteral("Projects")});
        Mailbox::shared().setAccounts({dovecot.account()});
        // The account is already in Mailbox when the engine is built for it. The database lies in
        // the temporary directory, so a run starts with an empty cache and leaves none behind.
        std::tie(sync, engine) = dovecot.engine(Mailbox::shared(), scratch.filePath(QStringLiteral("mail.sqlite")));
        Root::wireSettings(*sync);
        QVERIFY(window.open("import QtQuick\nimport Tidewick.Settings\n", {760, 1600}));
    }
    void cleanupTestCase()
    {
        // The items go while the view still exists, and the global hooks are emptied before the
        // Sync is destroyed. Left to the members' own destruction, engine would go before sync,
        // being declared after it; the explicit resets take the opposite order.
        clearWindow();
        delete window.view;
        PaneWork::hooks() = {};
        sync.reset();
        engine.reset();
        other.reset();
        dovecot.stop();
    }
    void cleanup() { clearWindow(); }

    void runNowArchivesAndReports()
    {
        // With no rules left over, value(0) below is the rule that this test adds.
        Prefs::shared().setRules({});
        append(QStringLiteral("Xavier <x@example.test>"), QStringLiteral("From x"));
        append(QStringLiteral("Ann <ann@example.test>"), QStringLiteral("Other"));
        // The messages are on the server alone until this pass brings them into the store; only
        // then does all() have them to hand to Mailbox.
        Async::wait(sync->imapApi()->once(dovecot.account()));
        Mailbox::shared().setMails(sync->store().all(5000));
        QCOMPARE(inboxCount(QStringLiteral("From x")), 1);

        QVERIFY(pane("RulesTab"));
        click(QStringLiteral("addRule"));
        click(QStringLiteral("text"));
        type(QStringLiteral("x@"));
        QCOMPARE(Prefs::shared().rules().value(0).text, QStringLiteral("x@"));
        click(QStringLiteral("runNow"));
        QTRY_COMPARE_WITH_TIMEOUT(text(QStringLiteral("result"), "text"),
                                  QStringLiteral("Changed 1 message."), 30000);
        QCOMPARE(inboxCount(QStringLiteral("From x")), 0);
        QCOMPARE(inboxCount(QStringLiteral("Other")), 1);
        // The report can appear before the button is enabled again, and a click on a disabled
        // button would start nothing. The second report has a different number, so the wait cannot
        // be satisfied by the first one's text.
        QTRY_VERIFY(window.shown(QStringLiteral("runNow"))->isEnabled());
        click(QStringLiteral("runNow"));
        QTRY_COMPARE_WITH_TIMEOUT(text(QStringLiteral("result"), "text"),
                                  QStringLiteral("Changed 0 messages."), 30000);
        Prefs::shared().setRules({});
    }

    void labelsLoadAndHide()
    {
        Mailbox &box = Mailbox::shared();
        // Emptied lists make the pane fetch the folders itself, and the loading title is read
        // before the test waits for anything.
        box.setLabelLists({});
        Prefs::shared().setHiddenLabels({});
        QVERIFY(pane("LabelsTab"));
        QCOMPARE(text(QStringLiteral("labelsState"), "title"), QStringLiteral("Loading…"));
        // Account and folder joined by a bar: the same string names the switch in the pane and is
        // the entry stored in hiddenLabels.
        const QString id = QStringLiteral("tester@example.test|Projects");
        QTRY_VERIFY_WITH_TIMEOUT(window.shown(QStringLiteral("show ") + id), 30000);
        QVERIFY(!window.shown(QStringLiteral("labelsState")));
        // The main window's labels card and the Move to picker, as they read the lists.
        LabelsCardState card;
        LabelPickerState picker;
        picker.setAccount(QStringLiteral("tester@example.test"));
        // Rebuilt on every call, so it reflects the switch as it stands. The prefixes keep the two
        // sources apart in one list.
        const auto offered = [&] {
            QStringList names;
            for (const QVariant &group : card.groups())
                for (const QVariant &label : group.toMap()[QStringLiteral("labels")].toList())
                    names << QStringLiteral("card ") + label.toMap()[QStringLiteral("name")].toString();
            for (const QVariant &label : picker.targetList())
                names << QStringLiteral("picker ") + label.toMap()[QStringLiteral("name")].toString();
            return names;
        };
        QVERIFY(offered().contains(QStringLiteral("card Projects")));
        QVERIFY(offered().contains(QStringLiteral("picker Projects")));
        // Switched off: stored at once, and gone from both.
        click(QStringLiteral("show ") + id);
        // Read from Defaults rather than Prefs, to show that the choice was stored and not just
        // held in memory.
        QCOMPARE(Defaults::standard().object(QStringLiteral("hiddenLabels")).toStringList(), QStringList{id});
        QVERIFY(!offered().contains(QStringLiteral("card Projects")));
        QVERIFY(!offered().contains(QStringLiteral("picker Projects")));
        click(QStringLiteral("show ") + id);
        QVERIFY(Prefs::shared().hiddenLabels().isEmpty());
        QVERIFY(offered().contains(QStringLiteral("card Projects")));
    }

    void labelsOfAServerThatIsDown()
    {
        // Labels loaded by the preceding test would otherwise still be there to show. With the
        // server gone, the pane has to give up loading and settle on its empty state.
        Mailbox::shared().setLabelLists({});
        dovecot.kill();
        QVERIFY(pane("LabelsTab"));
        QTRY_COMPARE_WITH_TIMEOUT(text(QStringLiteral("labelsState"), "title"),
                                  QStringLiteral("No labels"), 60000);
        QVERIFY(dovecot.restart());
        // The old connection ended with the killed server, so later users of it need a new one.
        other = dovecot.signedIn();
    }

    void clearEmptiesOneAccountsBodies()
    {
        Store &store = sync->store();
        const QString mine = QStringLiteral("tester@example.test");
        const QString theirs = QStringLiteral("second@example.test");
        // Rows of two accounts, with bodies a year old and a day old.
        QList<Mail> rows;
        for (const QString &account : {mine, theirs})
            for (int i = 0; i < 4; ++i) {
                // Both accounts use the same gids, b0 to b3, so clearing by gid alone would take
                // the other account's bodies too. saveBody is given no date; the age that pruning
                // goes by comes from these mail rows.
                Mail mail;
                mail.account = account;
                mail.gid = QStringLiteral("b%1").arg(i);
                mail.thread = mail.gid;
                mail.subject = QStringLiteral("Body %1").arg(i);
                mail.fromEmail = QStringLiteral("ann@example.test");
                mail.date = QDateTime::currentDateTimeUtc().addDays(i < 2 ? -400 : -1);
                mail.labels = {QStringLiteral("INBOX")};
                rows << mail;
            }
        store.upsert(rows);
        for (const Mail &mail : rows) {
            Opened opened;
            opened.html = QStringLiteral("<p>%1</p>").arg(mail.subject);
            store.saveBody(opened, mail.account, mail.gid);
        }
        const QString bodies = QStringLiteral("SELECT count(*) FROM body WHERE account = '%1'");
        const QString listed = QStringLiteral("SELECT count(*) FROM mail WHERE account = '%1'");
        // This account may also hold rows synced by an earlier test, so the list is compared with
        // its own earlier size, not with 4.
        const qint64 rowsBefore = count(listed.arg(mine));
        QCOMPARE(count(bodies.arg(mine)), 4);

        Account second;
        second.email = theirs;
        Mailbox::shared().setAccounts({dovecot.account(), second});
        QVERIFY(pane("AdvancedTab"));
        // The rows are drawn again as the figures arrive: each look finds them anew.
        const QString row = QStringLiteral("cache ") + mine;
        QTRY_VERIFY(text(row, "detail").contains(QStringLiteral(", 4 opened")));
        // Both account rows have a button of this name, so the search is confined to one row,
        // itself looked up anew.
        const auto inRow = [&](const QString &name) { return window.shown(name, window.shown(row)); };
        QVERIFY(QQuickTest::qWaitForPolish(window.view));
        window.click(inRow(QStringLiteral("clearCache")));
        click(QStringLiteral("cancelClear"));
        QCOMPARE(count(bodies.arg(mine)), 4);
        QVERIFY(QQuickTest::qWaitForPolish(window.view));
        window.click(inRow(QStringLiteral("clearCache")));
        click(QStringLiteral("confirmClear"));
        // Checked without waiting: the deletion has to be finished when the click returns. The
        // listed mail stays, and so do the other account's bodies.
        QCOMPARE(count(bodies.arg(mine)), 0);
        QCOMPARE(count(listed.arg(mine)), rowsBefore);
        QCOMPARE(count(bodies.arg(theirs)), 4);
        QTRY_VERIFY(text(row, "detail").contains(QStringLiteral(", 0 opened")));
        QVERIFY(!inRow(QStringLiteral("clearCache"))->isEnabled());

        // "30 days" prunes only the older bodies.
        click(QStringLiteral("cacheDays"));
        QTRY_VERIFY(window.shown(QStringLiteral("option1")));
        click(QStringLiteral("option1"));
        QCOMPARE(Prefs::shared().cacheDays(), 30);
        // Of the other account's four bodies, the two dated 400 days back go and the two from
        // yesterday stay.
        QCOMPARE(count(bodies.arg(theirs)), 2);
        QTRY_VERIFY(text(QStringLiteral("cache ") + theirs, "detail").contains(QStringLiteral(", 2 opened")));
        Prefs::shared().setCacheDays(0);
        Mailbox::shared().setAccounts({dovecot.account()});
    }
};

QTEST_MAIN(TestPanesDovecot)
#include "tst_panes_dovecot.moc"
