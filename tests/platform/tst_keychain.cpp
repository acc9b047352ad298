/*
 * Stores, reads and removes secrets through Keychain, waiting for each asynchronous call so that
 * the steps run in order. The program has two roles: started plainly it runs the tests, and
 * started by one of its own tests with a TIDEWICK_KEYCHAIN_ variable set it makes a single write
 * and tells the outcome by its exit code, 0 for written and 3 for a Keychain::Error. Writes that
 * are meant to fail happen in such a child, while the parent judges the result. Entries the parent
 * stores have random account names, so leftovers of an earlier run cannot collide with them.
 */
#include "platform/Keychain.h"

#include "platform/Async.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <QUuid>

#include <cstdio>

namespace {

// Each call gives a different name, so a test has to keep the result in a local to reach the same
// entry again.
QString fresh() { return QStringLiteral("test-") + QUuid::createUuid().toString(QUuid::WithoutBraces); }
const QString service = QStringLiteral("Tidewick Test");

} // namespace

// Against the real Secret Service of the test session (gnome-keyring in a private D-Bus).
class TestKeychain : public QObject {
    Q_OBJECT

private slots:
    void setGetDelete_data()
    {
        QTest::addColumn<QString>("secret");
        QTest::newRow("token") << "1//0g-refresh.token";
        // The empty secret must come back as an optional that holds an empty string, which is not
        // equal to the nullopt of a missing entry.
        QTest::newRow("empty counts as a value") << "";
        QTest::newRow("non-ASCII, quotes") << "pä\"ss\\wörd";
    }
    void setGetDelete()
    {
        QFETCH(QString, secret);
        const QString account = fresh();
        // An account that was never stored reads as nullopt and does not throw.
        QCOMPARE(Async::wait(Keychain::get(account, service)), std::nullopt);
        Async::wait(Keychain::set(secret, account, service));
        QCOMPARE(Async::wait(Keychain::get(account, service)), std::optional<QString>(secret));
        Async::wait(Keychain::remove(account, service));
        QCOMPARE(Async::wait(Keychain::get(account, service)), std::nullopt);
    }

    // The second write replaces the first under the same account and service. A longer service
    // name or a prefixed account must find nothing, so both have to match whole.
    void setReplacesAndKeepsServicesApart()
    {
        const QString account = fresh();
        Async::wait(Keychain::set(QStringLiteral("one"), account, service));
        Async::wait(Keychain::set(QStringLiteral("two"), account, service));
        QCOMPARE(Async::wait(Keychain::get(account, service)), std::optional<QString>(QStringLiteral("two")));
        QCOMPARE(Async::wait(Keychain::get(account, service + QStringLiteral(" Other"))), std::nullopt);
        QCOMPARE(Async::wait(Keychain::get(QStringLiteral("imap:") + account, service)), std::nullopt);
        // Tidies up the session's keyring; a failed comparison above returns early and leaves the
        // entry behind.
        Async::wait(Keychain::remove(account, service));
    }

    // There is nothing to compare: the test passes as long as the removal of an unknown account
    // does not throw.
    void removingNothingIsFine() { Async::wait(Keychain::remove(fresh(), service)); }

    // With no Secret Service to reach, a write throws a failure that names the account
    // but never the secret, and nothing falls back to a file.
    void aFailedWriteIsReported()
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // No socket exists at this path, so the child cannot reach a bus. Only the child's copy of
        // the environment changes, and the parent keeps its session.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
        env.insert(QStringLiteral("TIDEWICK_KEYCHAIN_WRITE"), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        // The child is this same executable. The variable set above makes main() do the one write
        // and return before any test runs, so the tests do not start themselves again.
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(30000));
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        // 3 comes only from the catch in main(), which tells a reported failure from a write that
        // went through (0).
        QCOMPARE(child.exitCode(), 3);
        QVERIFY2(out.contains(QStringLiteral("acct@example.org")), qPrintable(out));
        QVERIFY(!out.contains(QStringLiteral("very-secret")));
    }

    // A replacement the Secret Service can't take (a value past the bus's 64 MiB limit on
    // one array) leaves the old secret in place. The write runs in a child: the bus
    // library may end a process whose message it can't send.
    void aFailedReplacementKeepsTheOldSecret()
    {
        const QString account = fresh();
        Async::wait(Keychain::set(QStringLiteral("old"), account, service));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TIDEWICK_KEYCHAIN_REPLACE"), account);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        // The wait is longer than in the test above because this child has to build and hand over
        // a value of more than 64 MiB.
        QVERIFY(child.waitForFinished(120000));
        // Both a process that was ended and a nonzero exit code count as a failed write; only a
        // normal exit with 0, meaning the value was accepted, fails the test.
        QVERIFY2(child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0, child.readAllStandardOutput().constData());
        QCOMPARE(Async::wait(Keychain::get(account, service)), std::optional<QString>(QStringLiteral("old")));
        Async::wait(Keychain::remove(account, service));
    }
};

// The child roles are settled before QTest::qExec(), which is why the usual QTest main macro is
// not used. The application object comes first in both roles.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("TIDEWICK_KEYCHAIN_WRITE")) {
        try {
            Async::wait(Keychain::set(QStringLiteral("very-secret"), QStringLiteral("acct@example.org"), service));
            return 0;
        } catch (const Keychain::Error &error) {
            // The parent reads standard output and searches this text for the account and the
            // secret.
            std::fputs(error.description().toUtf8().constData(), stdout);
            return 3;
        }
    }
    if (qEnvironmentVariableIsSet("TIDEWICK_KEYCHAIN_REPLACE")) {
        try {
            // The length is 67,108,864 + 1,024 = 67,109,888 characters, so even at one byte each
            // the value is 1,024 bytes over the limit. The variable's own value is the account to
            // overwrite.
            Async::wait(Keychain::set(QString(64 * 1024 * 1024 + 1024, u'x'), qEnvironmentVariable("TIDEWICK_KEYCHAIN_REPLACE"), service));
            return 0;
        } catch (const Keychain::Error &error) {
            std::fputs(error.description().toUtf8().constData(), stdout);
            return 3;
        }
    }
    TestKeychain test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_keychain.moc"
