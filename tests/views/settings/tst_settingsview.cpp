// The settings window as a new user meets it: on a fresh start without an account it
// opens on Accounts and offers to add one, and the other-IMAP flow completes against a
// real Dovecot with the keyboard alone.
#include "imap/DovecotFixture.h"

#include "prefs/Prefs.h"
#include "app/Root.h"
#include "imap/IMAPSync.h"
#include "mailbox/Mailbox.h"
#include "platform/Defaults.h"
#include "platform/Keychain.h"
#include "sync/Accounts.h"
#include "sync/Sync.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

Q_IMPORT_QML_PLUGIN(Tidewick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_SettingsPlugin)

class TestSettingsView : public QObject {
    Q_OBJECT

    DovecotFixture dovecot;
    QQuickView *view = nullptr;

    QQuickItem *named(const char *name) const
    {
        return view->rootObject()->findChild<QQuickItem *>(QString::fromLatin1(name));
    }
    QString focusedName() const
    {
        QQuickItem *item = view->activeFocusItem();
        // A field's inner editor takes the focus; its field carries the name.
        while (item && item->objectName().isEmpty())
            item = item->parentItem();
        return item ? item->objectName() : QString();
    }
    // Types text as key presses, one character at a time.
    void type(const QString &text)
    {
        for (const QChar c : text) {
            const Qt::Key key = c.unicode() < 128 ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown;
            QTest::sendKeyEvent(QTest::Click, view, key, QString(c), Qt::NoModifier);
        }
    }
    // Tabs until the named control has the keyboard; false when it never comes.
    bool tabTo(const QString &name)
    {
        for (int i = 0; i < 40 && focusedName() != name; ++i)
            QTest::keyClick(view, Qt::Key_Tab);
        return focusedName() == name;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dovecot.start());
        dovecot.trust(QStringLiteral("ca.pem"));
        // No database answers: the look-up falls back to its guess, which the user corrects.
        Defaults::standard().set(QStringLiteral("autoconfigEndpoint"), QStringLiteral("http://127.0.0.1:9/"));
        // The engine as the application wires it (passwords in the key chain).
        Root::wireEngine(Sync::shared(), Root::imapEngine());

        view = new QQuickView;
        view->engine()->addImportPath(QStringLiteral("qrc:/"));
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(980, 900);
        view->setSource(QUrl(QStringLiteral("qrc:/Tidewick/Settings/SettingsView.qml")));
        QVERIFY2(view->rootObject(), qPrintable(view->errors().isEmpty() ? QString() : view->errors().first().toString()));
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view));
        view->requestActivate();
        QTRY_VERIFY(view->isActive());
        // The window clears the focus 60 ms after it is shown; the keys come after that.
        QTest::qWait(300);
    }
    void cleanupTestCase()
    {
        delete view;
        dovecot.stop();
    }

    void freshStartOffersToAddAnAccount()
    {
        QCOMPARE(Prefs::shared().settingsTab(), QStringLiteral("accounts"));
        QCOMPARE(named("header")->property("text").toString(), QStringLiteral("Accounts"));
        QVERIFY(!named("accountList")->isVisible());
        for (const char *button : {"addOther", "addOutlook", "addICloud", "addGmail"})
            QVERIFY2(named(button)->isVisible(), button);
        QVERIFY(named("addOther")->isEnabled());
        QVERIFY(!named("addGmail")->isEnabled()); // no Google client yet
    }

    void otherAccountWithTheKeyboardAlone()
    {
        QVERIFY(tabTo(QStringLiteral("addOther")));
        QTest::keyClick(view, Qt::Key_Space);
        QTRY_COMPARE(focusedName(), QStringLiteral("otherEmail"));
        type(QStringLiteral("tester@example.test"));
        // The guess (imap.example.test) comes after the pause; the user opens Advanced.
        QTRY_VERIFY_WITH_TIMEOUT(named("serverBox")->isVisible(), 15000);
        QVERIFY(tabTo(QStringLiteral("advanced")));
        QTest::keyClick(view, Qt::Key_Space);
        QVERIFY(tabTo(QStringLiteral("imapHost")));
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        type(QStringLiteral("127.0.0.1"));
        QTest::keyClick(view, Qt::Key_Tab);
        QCOMPARE(focusedName(), QStringLiteral("imapPort"));
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        type(QString::number(dovecot.port));
        QTRY_COMPARE(named("summary")->property("text").toString(),
                     QStringLiteral("IMAP 127.0.0.1:%1 (SSL/TLS) · SMTP smtp.example.test:587 (STARTTLS)").arg(dovecot.port));
        QVERIFY(tabTo(QStringLiteral("otherPassword")));
        type(dovecot.password);
        QTest::keyClick(view, Qt::Key_Return);

        QTRY_VERIFY_WITH_TIMEOUT(!Mailbox::shared().accounts().isEmpty(), 20000);
        QCOMPARE(Mailbox::shared().accounts()[0].email, QStringLiteral("tester@example.test"));
        QCOMPARE(Accounts::load().size(), 1);
        // The form closed; the list shows the account.
        QTRY_VERIFY(!named("addForm")->isVisible());
        QTRY_VERIFY(named("accountList")->isVisible());
    }
};

QTEST_MAIN(TestSettingsView)
#include "tst_settingsview.moc"
