/*
 * Runs Migration::run(), which copies the settings of a former domain into a target, and reads the
 * target afterwards. One test follows a copy that happens and a second run that must change
 * nothing; the other goes through the cases where even the first run must leave the target as it
 * was.
 */
#include "prefs/Migration.h"

#include <QTest>
#include <QUuid>

namespace {

// Every call names a new domain, so rows cannot see each other's settings.
QString freshName(const char *prefix)
{
    return QLatin1String(prefix) + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

class TestMigration : public QObject {
    Q_OBJECT

private slots:
    // The real pair: the former domain into this build's standard domain (both live in
    // the test's throwaway config folder).
    void copiesOnceAndMarks()
    {
        const QString oldName = Migration::formerDomain;
        Defaults old(oldName);
        // The values have different types, and each is compared through object() after the copy.
        old.set(QVariantMap{{"accounts", QByteArray("[1]")}, {"theme", "dark"}, {"drafts", QByteArray("{}")},
                            {"quietStart", qint64(6)}, {"since", QDateTime::fromSecsSinceEpoch(7, Qt::UTC)}});
        Defaults &target = Defaults::standard();
        target.set("kept", true);
        // The target starts with a theme of its own, so finding "dark" after the run shows that
        // the old domain's value wins, while "kept", which the old domain lacks, stays.
        target.set("theme", "light");
        Migration::run(target, oldName);
        for (const QString &key : old.all().keys())
            QCOMPARE(target.object(key), old.object(key));
        QCOMPARE(target.string("migratedFrom"), std::optional<QString>(oldName));
        QCOMPARE(target.object("kept"), QVariant(true));

        // Never again: not after the old domain changes, not after the accounts are gone.
        old.set("theme", "light");
        // With the accounts gone, the migratedFrom mark is what is left to stop a second copy.
        target.remove("accounts");
        Migration::run(target, oldName);
        QCOMPARE(target.string("theme"), std::optional<QString>("dark"));
        QVERIFY(!target.contains("accounts"));
    }

    void copiesNothing_data()
    {
        QTest::addColumn<QVariantMap>("old");
        QTest::addColumn<QVariantMap>("target");
        QTest::addColumn<QString>("identifier");
        const QVariantMap full{{"accounts", QByteArray("[1]")}, {"theme", "dark"}};
        // An empty list of accounts still counts as having accounts.
        QTest::newRow("target has accounts") << full << QVariantMap{{"accounts", QByteArray("[]")}} << "app.tidewick.Tidewick";
        QTest::newRow("target marked") << full << QVariantMap{{"migratedFrom", "x"}} << "app.tidewick.Tidewick";
        QTest::newRow("old missing") << QVariantMap{} << QVariantMap{} << "app.tidewick.Tidewick";
        QTest::newRow("old without accounts") << QVariantMap{{"theme", "dark"}} << QVariantMap{} << "app.tidewick.Tidewick";
        // The old domain is full and the target empty, so the identifier alone has to prevent the
        // copy.
        QTest::newRow("recording build") << full << QVariantMap{} << "app.tidewick.Tidewick.Recording";
    }
    void copiesNothing()
    {
        QFETCH(QVariantMap, old);
        QFETCH(QVariantMap, target);
        QFETCH(QString, identifier);
        const QString oldName = freshName("old-");
        // An empty map is not written, so "old missing" runs with a domain that was never stored.
        if (!old.isEmpty())
            Defaults(oldName).set(old);
        Defaults into(freshName("new-"));
        if (!target.isEmpty())
            into.set(target);
        Migration::run(into, oldName, identifier);
        // Compares the whole target, so a run that copies nothing may not leave a migratedFrom
        // mark either.
        QCOMPARE(into.all(), target);
    }
};

QTEST_GUILESS_MAIN(TestMigration)
#include "tst_migration.moc"
