#include "model/Theme.h"
#include "platform/Appearance.h"
#include "support/Programs.h"
#include "views/kit/ContrastText.h"
#include "views/kit/Look.h"

#include <QDBusConnection>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// A statically linked QML plugin must be referenced from code, or the linker may drop it and
// `import Tidewick.Kit` fails.
Q_IMPORT_QML_PLUGIN(Tidewick_KitPlugin)

namespace {
// Expected colours are built at float precision because QColor compares stored components exactly.
// For example, grey(1.0, 0.08) is white at 8 percent opacity.
QColor grey(double level, double opacity = 1.0)
{
    return QColor::fromRgbF(float(level), float(level), float(level), float(opacity));
}
} // namespace

// The appearance as the desktop portal gives it, on a session bus of the test's own: no
// portal at all, then a stand-in that answers like one. The window draws under Xvfb.
class TestAppearance : public QObject {
    Q_OBJECT

    QProcess m_bus;
    QString m_address;
    std::unique_ptr<QProcess> m_portal;
    // Makes each connection name unique (private-1, private-2): connectToBus given a name already
    // in use returns the existing connection.
    int m_connections = 0;

    // A new connection to the private bus (each Appearance follows one).
    QDBusConnection connect()
    {
        return QDBusConnection::connectToBus(m_address, QStringLiteral("private-%1").arg(++m_connections));
    }

    void startPortal(const QStringList &values)
    {
        stopPortal();
        m_portal = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        m_portal->setProcessEnvironment(env);
        m_portal->start(QStringLiteral(PORTAL_STANDIN), values);
        QVERIFY(m_portal->waitForStarted());
        // Its "ready" says it owns the portal's name.
        QByteArray said;
        // Output can arrive in pieces, so it is gathered until the word is complete. The wait is
        // at most 50 × 400 ms, 20 seconds, and ends early if the process exits.
        for (int i = 0; i < 50 && !said.contains("ready") && m_portal->state() == QProcess::Running; ++i) {
            m_portal->waitForReadyRead(400);
            said += m_portal->readAllStandardOutput();
        }
        QVERIFY2(m_portal->state() == QProcess::Running, m_portal->readAllStandardError().constData());
    }

    void stopPortal()
    {
        if (!m_portal)
            return;
        // End of input is the request to quit; a process still running after five seconds is
        // killed.
        m_portal->closeWriteChannel();
        if (!m_portal->waitForFinished(5000))
            m_portal->kill();
        m_portal.reset();
    }

    // Starts `appearance` on its own connection and waits for the portal's answers.
    void follow(Appearance &appearance, bool paletteDark)
    {
        // The spy is attached before start() so that a signal emitted during the call is counted.
        // wait() sees only later emissions, hence the size check first.
        QSignalSpy settled(&appearance, &Appearance::settled);
        appearance.start(connect(), paletteDark);
        QVERIFY(settled.size() > 0 || settled.wait(20000));
    }

private slots:
    void initTestCase()
    {
        TIDEWICK_NEEDS("dbus-daemon", "dbus-daemon");
        // Without forking, the daemon stays this QProcess's child, so terminate() reaches it; its
        // address goes to standard output, descriptor 1.
        m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                     QStringLiteral("--print-address=1")});
        QVERIFY(m_bus.waitForStarted());
        // Waiting for a whole line avoids reading a truncated address.
        QTRY_VERIFY_WITH_TIMEOUT(m_bus.canReadLine(), 20000);
        m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
        QVERIFY(!m_address.isEmpty());
    }

    void cleanupTestCase()
    {
        stopPortal();
        m_bus.terminate();
        m_bus.waitForFinished(5000);
    }

    void withoutAPortalThePaletteDecides_data()
    {
        QTest::addColumn<bool>("paletteDark");
        QTest::newRow("light palette") << false;
        QTest::newRow("dark palette") << true;
    }
    void withoutAPortalThePaletteDecides()
    {
        QFETCH(bool, paletteDark);
        Appearance appearance;
        follow(appearance, paletteDark);
        QCOMPARE(appearance.dark(), paletteDark);
        QVERIFY(!appearance.increasedContrast());
        QVERIFY(!appearance.reduceMotion());
    }

    void aDarkPortalMakesTheAppDark()
    {
        startPortal({QStringLiteral("color-scheme=1")});
        Appearance &appearance = Appearance::shared();
        // The palette is passed as light, so a dark result can only come from the portal.
        follow(appearance, false);
        QVERIFY(appearance.dark());
        QVERIFY(Look::shared().dark());
        QCOMPARE(Look::shared().card(), grey(0.145));
        QCOMPARE(Look::shared().line(), grey(1.0, 0.08));

        // The window reads the same palette.
        QQuickView view;
        view.engine()->addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(view.engine());
        component.setData("import QtQuick\nimport Tidewick.Kit\n"
                          "Rectangle { width: 200; height: 100; color: Look.canvas\n"
                          "  Card { objectName: \"card\"; anchors.fill: parent; anchors.margins: 20 } }",
                          QUrl(QStringLiteral("qrc:/appearance.qml")));
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        // This sets the visual parent only; `root` still owns the item and, declared last, is
        // destroyed before the view and its engine.
        qobject_cast<QQuickItem *>(root.get())->setParentItem(view.contentItem());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(root->property("color").value<QColor>(), grey(0.085));

        // The app's own choice rules over the desktop's, and "auto" hands back to it.
        Themes::apply(Theme::light);
        QCOMPARE(root->property("color").value<QColor>(), grey(0.962));
        // Back to auto before the portal changes: with light still forced, the canvas would be
        // 0.962 whatever the portal said.
        Themes::apply(Theme::autoTheme);
        QCOMPARE(root->property("color").value<QColor>(), grey(0.085));

        // The desktop turning light is followed while the window is open.
        QSignalSpy changed(&appearance, &Appearance::changed);
        m_portal->write("color-scheme=2\n");
        QVERIFY(changed.wait(20000));
        QVERIFY(!appearance.dark());
        QCOMPARE(root->property("color").value<QColor>(), grey(0.962));
        stopPortal();
    }

    void contrastAndMotionComeFromThePortal()
    {
        startPortal({QStringLiteral("color-scheme=0"), QStringLiteral("contrast=1"),
                     QStringLiteral("enable-animations=false")});
        Appearance appearance;
        // A local chain, each object built on the one before, keeps the forced value below out of
        // the shared instances.
        Look look(appearance);
        ContrastText text(look);
        follow(appearance, true); // no preference: the dark palette decides
        QVERIFY(appearance.dark());
        QVERIFY(appearance.increasedContrast());
        QVERIFY(appearance.reduceMotion());
        QCOMPARE(look.line(), grey(1.0, 0.4));
        QColor ink = look.ink();
        ink.setAlphaF(0.85f);
        QCOMPARE(text.secondary(), ink);
        // Forcing light swaps the line from white to black, but the portal's contrast setting
        // still holds its opacity at 0.4.
        appearance.setForced(false);
        QCOMPARE(look.line(), grey(0.0, 0.4));

        QSignalSpy changed(&appearance, &Appearance::changed);
        m_portal->write("enable-animations=true\ncontrast=0\n");
        // Two settings change, so the test polls for the end state instead of trusting a single
        // signal. Light stays forced, so the line is then black at 0.075.
        QTRY_VERIFY_WITH_TIMEOUT(!appearance.reduceMotion() && !appearance.increasedContrast(), 20000);
        QCOMPARE(look.line(), grey(0.0, 0.075));
        stopPortal();
    }

    void aSteadyDotWithReducedMotion()
    {
        startPortal({QStringLiteral("enable-animations=false")});
        follow(Appearance::shared(), false);
        QVERIFY(Look::shared().reduceMotion());
        QQuickView view;
        view.engine()->addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(view.engine());
        component.setData("import QtQuick\nimport Tidewick.Kit\nPulse { size: 7 }", QUrl(QStringLiteral("qrc:/pulse.qml")));
        std::unique_ptr<QObject> dot(component.create());
        QVERIFY2(dot, qPrintable(component.errorString()));
        auto *item = qobject_cast<QQuickItem *>(dot.get());
        item->setParentItem(view.contentItem());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Gives a running animation time to move the opacity away from 1.0 before it is checked.
        QTest::qWait(400);
        QCOMPARE(item->opacity(), 1.0);
        stopPortal();
    }
};

// Windows are shown here, so a GUI application object is needed.
QTEST_MAIN(TestAppearance)
#include "tst_appearance.moc"
