// The timed lists kept in the cache: load and persist through a store that can fail or
// hold rows this build cannot read, and the Outbox's copies of attachments.
#include "time/Timers.h"
#include "mailbox/Mailbox.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The timed table in memory; a kind in `failing` cannot be read.
struct MemoryStore : Timers::TimedStore {
    QMap<QString, QList<Store::TimedRow>> kinds;
    QSet<QString> failing;
    int writes = 0;

    QList<Store::TimedRow> rows(const QString &kind) override
    {
        // The check comes before the lookup, so a test can seed rows and still have the read fail,
        // then clear the set to make the same rows readable.
        if (failing.contains(kind))
            throw std::runtime_error("database is locked");
        // value() gives an empty list for a kind that was never stored and does not add it to the
        // map.
        return kinds.value(kind);
    }
    void setRows(const QString &kind, const QList<Store::TimedRow> &rows) override
    {
        // A write does not look at `failing`: it would succeed even for an unreadable kind, so a
        // wrong overwrite shows up in keys().
        ++writes;
        kinds[kind] = rows;
    }
    QStringList keys(const QString &kind) const
    {
        QStringList list;
        for (const Store::TimedRow &row : kinds.value(kind))
            list << row.key;
        return list;
    }
};

// Everything but the id is fixed, so two calls with the same id give equal records, which lets
// tests compare what was loaded with a freshly made one.
ScheduledMail record(const QString &id)
{
    ScheduledMail made;
    made.id = id;
    made.at = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
    made.draft.from = QStringLiteral("me@example.com");
    made.draft.subject = id;
    made.outbox = true;
    return made;
}

Store::TimedRow rowOf(const ScheduledMail &one)
{
    return {one.id, one.at, QJsonDocument(one.toJson()).toJson(QJsonDocument::Compact)};
}

} // namespace

// Timers and the shared Mailbox outlive each test, while the store is a local of the test. So
// init() empties the mailbox before, and cleanup() unloads Timers after, since persist() works on
// the store given to load().
class TestTimers : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        auto &box = Mailbox::shared();
        box.setDemo(false);
        box.setScheduled({});
        box.setSnoozed({});
        box.setFollowUps({});
    }
    void cleanup() { Timers::unload(); }

    // A row this build cannot decode is not loaded, and is written back as it was.
    void unreadableRowsAreKept()
    {
        MemoryStore store;
        const Store::TimedRow unreadable{QStringLiteral("future"), QDateTime::currentDateTimeUtc(), R"({"id":"future","kind":2})"};
        store.kinds[QStringLiteral("send")] = {rowOf(record("A")), unreadable};
        Timers::load(store);
        QCOMPARE(Mailbox::shared().scheduled(), QList<ScheduledMail>{record("A")});
        // Emptying the list drops "A" from the next write, while "future", which never reached the
        // mailbox, must still be there afterwards, byte for byte.
        Mailbox::shared().setScheduled({});
        Timers::persist();
        QCOMPARE(store.keys(QStringLiteral("send")), QStringList{"future"});
        QCOMPARE(store.kinds[QStringLiteral("send")].first().data, unreadable.data);
    }

    // A kind that cannot be read is never written over with what memory holds; once it
    // reads again, its stored records join the new ones.
    void aFailedReadIsNotWrittenOver()
    {
        MemoryStore store;
        store.kinds[QStringLiteral("send")] = {rowOf(record("stored"))};
        store.failing = {QStringLiteral("send")};
        // The expected warning has to be announced before the call that logs it, and each
        // announcement covers one message. If the warning does not come, the test fails.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("could not read the stored send records"));
        Timers::load(store);
        QVERIFY(Mailbox::shared().scheduled().isEmpty());

        Mailbox::shared().setScheduled({record("new")});
        // persist() tries the failed read again, so the same warning is expected a second time.
        // Since it fails again, "send" must still hold only "stored".
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("could not read the stored send records"));
        Timers::persist();
        QCOMPARE(store.keys(QStringLiteral("send")), QStringList{"stored"});
        QCOMPARE(store.keys(QStringLiteral("snooze")), QStringList()); // the readable kinds are written

        store.failing.clear();
        // The read now succeeds: the stored record goes first, the new one after it, and both the
        // store and the mailbox end up with the two.
        Timers::persist();
        QCOMPARE(store.keys(QStringLiteral("send")), (QStringList{"stored", "new"}));
        QCOMPARE(Mailbox::shared().scheduled().size(), 2);
    }

    // Demo mode stores nothing.
    void demoWritesNothing()
    {
        MemoryStore store;
        Timers::load(store);
        Mailbox::shared().setDemo(true);
        Mailbox::shared().setScheduled({record("A")});
        Timers::persist();
        Mailbox::shared().setDemo(false);
        // The count starts before load(), so this also shows that loading alone writes nothing.
        QCOMPARE(store.writes, 0);
    }

    // Each attached file gets its own copy in the record's folder, also two of one name.
    void outboxCopiesEachAttachment()
    {
        MemoryStore store;
        Timers::load(store);
        QTemporaryDir files;
        QVERIFY(QDir(files.path()).mkpath("a") && QDir(files.path()).mkpath("b"));
        const auto write = [&](const QString &path, const QByteArray &bytes) {
            QFile file(files.filePath(path));
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        };
        QVERIFY(write("a/report.pdf", "first") && write("b/report.pdf", "second"));
        Draft draft;
        draft.from = QStringLiteral("me@example.com");
        // Two files share the name report.pdf but differ in content, and gone.txt is never
        // created, so its copy has to fail.
        draft.files = {QUrl::fromLocalFile(files.filePath("a/report.pdf")), QUrl::fromLocalFile(files.filePath("b/report.pdf")),
                       QUrl::fromLocalFile(files.filePath("gone.txt"))};
        Timers::outbox(draft);
        // No persist() is called here: outbox() itself has put the record in the mailbox, and in
        // the store as checked below, by the time it returns. init() left the list empty, so the
        // first record is this one.
        const ScheduledMail queued = Mailbox::shared().scheduled().first();
        const QStringList copies = queued.draft.files.value_or(QStringList());
        QCOMPARE(copies.size(), 3);
        const QString folder = Timers::attachmentFolder(queued.id);
        QVERIFY(copies[0].startsWith(folder) && copies[1].startsWith(folder) && copies[0] != copies[1]);
        const auto read = [](const QString &path) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        QCOMPARE(read(copies[0]), QByteArray("first"));
        QCOMPARE(read(copies[1]), QByteArray("second"));
        QCOMPARE(copies[2], files.filePath("gone.txt")); // a failed copy keeps its path
        QCOMPARE(store.keys(QStringLiteral("send")), QStringList{queued.id});
        // The folder is chosen by Timers, not by the QTemporaryDir, so the test removes it itself.
        QDir(folder).removeRecursively();
    }

    void split()
    {
        const QDateTime t = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
        ScheduledMail now = record("now"), later = record("later"), hour = record("hour"), outbox = record("outbox");
        now.at = t;
        later.at = t.addSecs(1);
        hour.at = t.addSecs(-3600);
        // record() marks its mails as outbox; clearing the mark makes these three ordinary
        // scheduled mails.
        now.outbox.reset();
        later.outbox.reset();
        hour.outbox.reset();
        outbox.at = t.addSecs(-3600);
        const Timers::Split plain = Timers::split({now, later, hour}, t, std::nullopt);
        // A mail due exactly at t counts as due, one a second later does not, and the result is in
        // order of time: given 9:00:00, 9:00:01 and 8:00:00, it holds 8:00:00 and then 9:00:00.
        QCOMPARE(plain.due, (QList<ScheduledMail>{hour, now}));
        QCOMPARE(plain.missed, 0);
        // "hour" and "outbox" are both an hour before t and differ, apart from their names, only
        // in the outbox mark, yet just one mail counts as missed. Without the third argument, as
        // above, none does.
        QCOMPARE(Timers::split({now, later, hour, outbox}, t, t).missed, 1);
    }
};

QTEST_GUILESS_MAIN(TestTimers)
#include "tst_timers.moc"
