/*
 * Runs the application binary to write an icon container, then unpacks the file and checks each
 * image in it against the table of sizes. Separate rows feed damaged bytes straight to the
 * unpacker, which must return no entries.
 */
#include "views/kit/IconArt.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestIconArt : public QObject {
    Q_OBJECT

    static int makeIcon(const QString &output)
    {
        // Returns the exit code, or a negative value no test expects: -1 when the process does not
        // start, crashes or runs past 60 seconds, -2 when it writes anything to standard output.
        QProcess process;
        process.start(qEnvironmentVariable("TIDEWICK_BINARY"), {QStringLiteral("--make-icon"), output, QStringLiteral("--mcp")});
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
            return -1;
        return process.readAllStandardOutput().isEmpty() ? process.exitCode() : -2;
    }

private slots:
    void writesEverySizeWithTransparentCorners()
    {
        QTemporaryDir dir;
        const QString output = dir.filePath(QStringLiteral("Tidewick.icns"));
        QCOMPARE(makeIcon(output), 0);
        QFile file(output);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<IconArt::Entry> entries = IconArt::unpack(file.readAll());
        // Comparing the counts first keeps the index into sizes() in range below; entries must
        // come in the table's order.
        QCOMPARE(entries.size(), IconArt::sizes().size());
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const IconArt::Size &size = IconArt::sizes().at(i);
            QCOMPARE(entries[i].type, QByteArray(size.type));
            QImage image;
            QVERIFY(image.loadFromData(entries[i].data, "PNG"));
            QCOMPARE(image.size(), QSize(size.pixels, size.pixels));
            // Pixel indexes end one short of the size: a 16-pixel image has its corners at 0 and
            // 15, and its opaque sample at (8, 2).
            const int last = size.pixels - 1;
            for (const QPoint corner : {QPoint(0, 0), QPoint(last, 0), QPoint(0, last), QPoint(last, last)})
                QCOMPARE(qAlpha(image.pixel(corner)), 0);
            // The tile itself is opaque at its centre.
            QCOMPARE(qAlpha(image.pixel(size.pixels / 2, size.pixels * 3 / 20)), 255);
        }
        // Nothing is left behind in the temporary folder.
        QCOMPARE(QDir(QDir::tempPath()).entryList({QStringLiteral("*.iconset")}, QDir::Dirs), QStringList());
    }

    void missingFolderFailsWithoutAFile()
    {
        QTemporaryDir dir;
        // The temporary folder exists but "absent" is never created in it, so the write has
        // nowhere to go.
        const QString output = dir.filePath(QStringLiteral("absent/Tidewick.icns"));
        QCOMPARE(makeIcon(output), 1);
        QVERIFY(!QFile::exists(output));
    }

    void damagedContainerReadsAsNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        // Lengths are passed explicitly because the literals contain zero bytes, where QByteArray
        // would otherwise stop.
        QTest::newRow("wrong magic") << QByteArray("icnx\0\0\0\x08", 8);
        QTest::newRow("length beyond the end") << QByteArray("icns\0\0\0\x18icp4\0\0\0\xff", 16);
        QTest::newRow("entry shorter than its header") << QByteArray("icns\0\0\0\x10icp4\0\0\0\x04", 16);
    }
    void damagedContainerReadsAsNothing()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(IconArt::unpack(bytes).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestIconArt)
#include "tst_iconart.moc"
