/*
 * Checks drafts kept in the real settings store, where several processes may write the same key.
 * save() takes the new set and the set the caller last loaded, and combines both with what is
 * stored at that moment. The tests act as the second writer themselves, then start two helper
 * processes that save at the same time.
 */
#include "model/SavedDraft.h"
#include "platform/Defaults.h"

#include <QJsonDocument>
#include <QFile>
#include <QProcess>
#include <QTest>

namespace {

SavedDraft saved(const QString &body)
{
    SavedDraft s;
    s.from = QStringLiteral("me@x.org");
    s.body = body;
    return s;
}

// Reads the stored JSON without SavedDraft, so records that load() skips can be seen too. A
// missing value gives an empty object.
QJsonObject storedDrafts()
{
    return QJsonDocument::fromJson(Defaults::standard().data(SavedDraft::key).value_or(QByteArray())).object();
}

} // namespace

// The "drafts" key as the window and the MCP process share it: real files, real processes.
class TestDraftsOnDisk : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test and each data row, so none starts with drafts left by the one before.
    void init() { Defaults::standard().remove(SavedDraft::key); }

    void saveMergesWithDisk()
    {
        QVERIFY(SavedDraft::load().isEmpty());
        const SavedDraft::Drafts first{{"a", saved("a")}, {"gone", saved("g")}};
        QVERIFY(SavedDraft::save(first, {}));
        // Another process adds "mcp" and changes "gone" meanwhile.
        SavedDraft::Drafts other = SavedDraft::load();
        other.insert("mcp", saved("m"));
        other["gone"] = saved("changed");
        QVERIFY(SavedDraft::save(other, first));
        // This process deletes "gone" and changes "a".
        QVERIFY(SavedDraft::save({{"a", saved("a2")}}, first));
        // Against the base first, "gone" was removed here and is dropped despite the other change,
        // while "mcp" was not in the base and stays.
        const SavedDraft::Drafts result = SavedDraft::load();
        QCOMPARE(result.keys(), (QStringList{"a", "mcp"}));
        QCOMPARE(result.value("a").body, QStringLiteral("a2"));
    }

    void oneUnreadableRecordLosesNothing()
    {
        QJsonObject stored = SavedDraft::draftsToJson({{"good", saved("g")}});
        stored.insert("bad", QJsonObject{{"from", "x"}}); // no "quote" and more
        Defaults::standard().set(SavedDraft::key, QJsonDocument(stored).toJson());
        const SavedDraft::Drafts loaded = SavedDraft::load();
        QCOMPARE(loaded.keys(), QStringList{"good"});
        SavedDraft::Drafts now = loaded;
        now.insert("new", saved("n"));
        QVERIFY(SavedDraft::save(now, loaded));
        const QJsonObject after = storedDrafts();
        QCOMPARE(after.keys(), (QStringList{"bad", "good", "new"}));
        QCOMPARE(after.value("bad"), stored.value("bad"));
    }

    void anUnreadableValueIsNotOverwritten_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("not JSON") << QVariant(QByteArray("{broken"));
        QTest::newRow("an array") << QVariant(QByteArray("[]"));
        // The text would parse as an object, but it is stored as a string rather than bytes and
        // counts as unreadable.
        QTest::newRow("text, not data") << QVariant(QStringLiteral("{}"));
    }
    void anUnreadableValueIsNotOverwritten()
    {
        QFETCH(QVariant, stored);
        Defaults::standard().set(SavedDraft::key, stored);
        QVERIFY(SavedDraft::load().isEmpty());
        QVERIFY(!SavedDraft::save({{"x", saved("x")}}, {}));
        QCOMPARE(Defaults::standard().object(SavedDraft::key), stored);
    }

    void twoProcessesSavingAtOnceKeepBoth()
    {
        const QString writer = QCoreApplication::applicationDirPath() + QStringLiteral("/drafts_writer");
        QVERIFY(QFile::exists(writer));
        constexpr int count = 40;
        QProcess window;
        QProcess mcp;
        window.start(writer, {QStringLiteral("window"), QString::number(count)});
        // Both are started before either is waited for, so their saves can overlap.
        mcp.start(writer, {QStringLiteral("mcp"), QString::number(count)});
        for (QProcess *p : {&window, &mcp}) {
            QVERIFY(p->waitForFinished(60000));
            QCOMPARE(p->exitStatus(), QProcess::NormalExit);
            QCOMPARE(p->exitCode(), 0);
        }
        const SavedDraft::Drafts result = SavedDraft::load();
        // 40 drafts from each writer make 80; a save that overwrote the other's work would leave
        // fewer.
        QCOMPARE(result.size(), 2 * count);
        for (int n = 0; n < count; ++n)
            for (const char *tag : {"window", "mcp"})
                QVERIFY2(result.contains(QStringLiteral("%1-%2").arg(QLatin1String(tag)).arg(n)), tag);
    }
};

QTEST_GUILESS_MAIN(TestDraftsOnDisk)
#include "tst_drafts_processes.moc"
