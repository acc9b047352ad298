/*
 * Checks how the data folder is named, that Paths::redirect() moves the folders below a sandbox,
 * and that what is created there is closed to other users. The redirection holds for the whole
 * process, so each test that sets one ends by calling redirect({}), which brings the usual folders
 * back.
 */
#include "model/Store.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// The permission bits with setuid, setgid and sticky, or -1 when stat fails, so a missing path
// cannot pass for any expected mode.
int mode(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

} // namespace

class TestPaths : public QObject {
    Q_OBJECT

private slots:
    void dataFolderFollowsTheIdentifier_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("folder");
        QTest::newRow("release") << "app.tidewick.Tidewick" << "Tidewick";
        QTest::newRow("recording") << "app.tidewick.Tidewick.Recording" << "Tidewick Recording";
        // Only an identifier that ends in Recording gets the separate folder; the word in the
        // middle does not count.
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
        // The slash at the end of the prefix matters: a sibling such as /tmp/sandbox-x2 would not
        // pass.
        for (const QString &path : {Paths::configDir(), Paths::dataDir(), Paths::cacheDir(), Paths::tempDir()})
            QVERIFY2(path.startsWith(QLatin1String("/tmp/sandbox-x/")), qPrintable(path));
        Paths::redirect({});
        QCOMPARE((QStringList{Paths::configDir(), Paths::dataDir(), Paths::cacheDir()}), before);
        QDir(QStringLiteral("/tmp/sandbox-x")).removeRecursively();
    }

    // Under the usual umask the settings, the mail cache and the attachment cache are
    // still the user's alone.
    void privateFoldersAndFiles()
    {
        // With this mask, files and folders made the ordinary way get 0644 and 0755, so the 0600
        // and 0700 expected below must be set on purpose. The mask is process-wide and is put back
        // after the last creation.
        const mode_t before = ::umask(022);
        QTemporaryDir sandbox;
        Paths::redirect(sandbox.path());
        Defaults(QStringLiteral("app.tidewick.Modes")).set(QStringLiteral("k"), 1);
        const QString database = QDir(Store::folder()).filePath(QStringLiteral("mail.sqlite"));
        {
            // Opening the store creates the database, and the block closes it again before the
            // modes are read.
            Store store(database);
        }
        QVERIFY(Paths::makePrivate(QDir(Paths::cacheDir()).filePath(QStringLiteral("x"))));
        ::umask(before);
        QCOMPARE(mode(Paths::configDir()), 0700);
        QCOMPARE(mode(QDir(Paths::configDir()).filePath(QStringLiteral("app.tidewick.Modes.json"))), 0600);
        QCOMPARE(mode(Paths::dataDir()), 0700);
        QCOMPARE(mode(database), 0600);
        QCOMPARE(mode(QDir(Paths::cacheDir()).filePath(QStringLiteral("x"))), 0700);
        Paths::redirect({});
    }
};

QTEST_GUILESS_MAIN(TestPaths)
#include "tst_paths.moc"
