// Where the desktop's own file dialog comes from: a portal the session bus can start and a
// back end of it that has a file chooser, found in the data folders.
#include "platform/FileChooser.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The class builds small data folders for each row and asks FileChooser::portalOffered() about
// them, so the answer rests on the files written here.
class TestFileChooser : public QObject {
    Q_OBJECT

    static void put(const QString &path, const QByteArray &text)
    {
        // QFile does not create missing parent folders, so without this step the open below would
        // fail.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // A failure here marks the test as failed but returns only from put(), so the caller still
        // runs on to its own comparison.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

private slots:
    void portalOffered_data()
    {
        QTest::addColumn<bool>("service");
        QTest::addColumn<QByteArray>("backEnd"); // the .portal file's text; empty for none
        QTest::addColumn<bool>("inSecondFolder");
        QTest::addColumn<bool>("offered");
        const QByteArray gtk = "[portal]\nDBusName=org.freedesktop.impl.portal.desktop.gtk\n"
                               "Interfaces=org.freedesktop.impl.portal.FileChooser;org.freedesktop.impl.portal.AppChooser;\n";
        // FileChooserX begins with the wanted interface's name without being it. A plain substring
        // search would accept this text, so the row demands that whole entries of the list are
        // compared.
        const QByteArray noChooser = "[portal]\nInterfaces=org.freedesktop.impl.portal.Settings;org.freedesktop.impl.portal.FileChooserX\n";
        QTest::newRow("nothing") << false << QByteArray() << false << false;
        QTest::newRow("service without a back end") << true << QByteArray() << false << false;
        QTest::newRow("back end without the service") << false << gtk << false << false;
        QTest::newRow("both") << true << gtk << false << true;
        QTest::newRow("back end in another data folder") << true << gtk << true << true;
        QTest::newRow("back end without a file chooser") << true << noChooser << false << false;
    }
    void portalOffered()
    {
        QFETCH(bool, service);
        QFETCH(QByteArray, backEnd);
        QFETCH(bool, inSecondFolder);
        QFETCH(bool, offered);
        // Each row gets two new, empty folders that vanish when it ends, so no row sees the files
        // of another.
        QTemporaryDir first, second;
        if (service)
            put(first.filePath(QStringLiteral("dbus-1/services/org.freedesktop.portal.Desktop.service")),
                "[D-BUS Service]\nName=org.freedesktop.portal.Desktop\n");
        // The service file goes only into the first folder, so a back end in the second shows that
        // the two halves need not lie together.
        if (!backEnd.isEmpty())
            put((inSecondFolder ? second : first).filePath(QStringLiteral("xdg-desktop-portal/portals/gtk.portal")), backEnd);
        QCOMPARE(FileChooser::portalOffered({first.path(), second.path()}), offered);
    }
};

QTEST_GUILESS_MAIN(TestFileChooser)
#include "tst_filechooser.moc"
