#include "platform/Paths.h"

#include <QDir>
#include <QTest>

class TestPaths : public QObject {
    Q_OBJECT

private slots:
    void dataFolderFollowsTheIdentifier_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("folder");
        QTest::newRow("release") << "app.tidewick.Tidewick" << "Tidewick";
        QTest::newRow("recording") << "app.tidewick.Tidewick.Recording" << "Tidewick Recording";
        QTest::newRow("recording inside") << "app.tidewick.Recording.x" << "Tidewick";
        QTest::newRow("missing") << "" << "Tidewick";
    }
    void dataFolderFollowsTheIdentifier()
    {
        QFETCH(QString, identifier);
        QFETCH(QString, folder);
        QCOMPARE(Paths::dataFolderName(identifier), folder);
    }

    void redirectMovesEverythingAndBack()
    {
        const QString home = QDir::homePath();
        const QStringList before{Paths::configDir(), Paths::dataDir(), Paths::cacheDir()};
        Paths::redirect(QStringLiteral("/tmp/sandbox-x"));
        for (const QString &path : {Paths::configDir(), Paths::dataDir(), Paths::cacheDir(), Paths::tempDir()})
            QVERIFY2(path.startsWith(QLatin1String("/tmp/sandbox-x/")), qPrintable(path));
        Paths::redirect({});
        QCOMPARE((QStringList{Paths::configDir(), Paths::dataDir(), Paths::cacheDir()}), before);
        QDir(QStringLiteral("/tmp/sandbox-x")).removeRecursively();
    }
};

QTEST_GUILESS_MAIN(TestPaths)
#include "tst_paths.moc"
