// A folder's stored sync position: the texts it is kept as, read back, and what counts as none.
#include "imap/FolderPosition.h"

#include <QTest>

Q_DECLARE_METATYPE(std::optional<FolderPosition>)

class TestFolderPosition : public QObject {
    Q_OBJECT

private slots:
    void read_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<FolderPosition>>("position");
        QTest::newRow("synced") << "7 120" << std::optional(FolderPosition{7, 120, std::nullopt});
        QTest::newRow("a first sync under way")
            << "7 120 20 90" << std::optional(FolderPosition{7, 120, std::pair{20u, 90u}});
        QTest::newRow("search hits before any sync") << "7" << std::optional(FolderPosition{7, std::nullopt, std::nullopt});
        QTest::newRow("three numbers are no position") << "7 120 20" << std::optional<FolderPosition>();
        QTest::newRow("a word is no position") << "7 next" << std::optional<FolderPosition>();
        QTest::newRow("nothing") << "" << std::optional<FolderPosition>();
    }
    void read()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<FolderPosition>, position);
        QCOMPARE(FolderPosition::read(text), position);
        // What is read is written back as it was.
        if (position)
            QCOMPARE(position->text(), text);
    }

    // A first sync's range is kept only with the UIDNEXT it works towards.
    void aRangeWithoutUidNextIsNotWritten()
    {
        QCOMPARE((FolderPosition{7, std::nullopt, std::pair{20u, 90u}}.text()), QStringLiteral("7"));
        QVERIFY(!FolderPosition::read(std::nullopt));
    }
};

QTEST_GUILESS_MAIN(TestFolderPosition)
#include "tst_folderposition.moc"
