/*
 * Tests the command-line probes at two levels. Most tests call a probe in this process with hooks
 * backed by an in-memory server, collect its lines and status through run(), and compare both with
 * what is expected. The last two start the real executable as a child process and judge it by its
 * output and exit code, once with no account and once with an account saved where the child will
 * look for it.
 */
#include "../imap/DovecotFixture.h"

#include "BuildInfo.h"
#include "app/Entry.h"
#include "app/Probes.h"
#include "platform/Keychain.h"
#include "sync/Accounts.h"
#include "platform/Async.h"
#include "platform/Clock.h"
#include "platform/Failure.h"

#include <QProcess>
#include <QTest>

using namespace Probes;

namespace {

// A Gmail-like server in memory: drafts by id, messages by id.
struct FakeServer {
    QStringList accounts{QStringLiteral("me@example.com")};
    QHash<QString, QString> drafts; // id -> body
    int nextID = 1;
    // When set, saving under an existing id drops that draft and stores it under a new id, as if
    // the server had replaced it.
    bool recreateOnUpdate = false;
    bool deleteFails = false;
    bool countFails = false;
    // The ids answered to a search for the last hour. Tests set them by hand; send() does not add
    // to them.
    QStringList earlier;
    QStringList sent;
    QHash<QString, MessageInfo> messages;

    // The closures hold a pointer to this server, so it must outlive the hooks and stay where it
    // is. They read the fields at call time, so a flag or list changed after hooks() still takes
    // effect.
    Hooks hooks()
    {
        Hooks h;
        h.loadAccounts = [this] { return accounts; };
        h.people = [](QString query) -> QCoro::Task<QList<Contact>> {
            const QList<Contact> found{{QStringLiteral("Ada Lovelace"), QStringLiteral("ada@") + query}, {{}, QStringLiteral("bare@x.org")}};
            co_return found;
        };
        h.saveDraft = [this](DraftFields draft) -> QCoro::Task<QString> {
            QString id = draft.gmailID;
            // A first save has no id and gets "d1". Saving again with "d1" keeps that id, or with
            // recreateOnUpdate removes d1 and returns "d2". Removing the empty id of a first save
            // does nothing.
            if (id.isEmpty() || recreateOnUpdate) {
                drafts.remove(id);
                id = QStringLiteral("d%1").arg(nextID++);
            }
            drafts.insert(id, draft.body);
            co_return id;
        };
        h.fetchDraft = [this](QString, QString id) -> QCoro::Task<QString> {
            if (!drafts.contains(id))
                throw TextFailure(QStringLiteral("Not Found"));
            co_return id;
        };
        h.deleteDraft = [this](QString, QString id) -> QCoro::Task<> {
            // Throws before the removal, so a later fetchDraft still finds the draft.
            if (deleteFails)
                throw TextFailure(QStringLiteral("denied"));
            drafts.remove(id);
            co_return;
        };
        // The query is ignored: every stored draft counts as a match.
        h.countDrafts = [this](QString, QString) -> QCoro::Task<int> {
            if (countFails)
                throw TextFailure(QStringLiteral("The network connection was lost."));
            co_return int(drafts.size());
        };
        h.listMessages = [this](QString, QString query, int) -> QCoro::Task<QStringList> {
            if (query.contains(QLatin1String("newer_than:1h")))
                co_return earlier;
            QStringList found;
            // Matches when the query text contains the stored subject, not the other way round, so
            // the probe has to put the full subject into its search.
            for (auto it = messages.cbegin(); it != messages.cend(); ++it)
                if (query.contains(it.value().subject))
                    found.append(it.key());
            co_return found;
        };
        h.send = [this](DraftFields draft) -> QCoro::Task<> {
            sent.append(draft.subject);
            // The labels are deliberately out of alphabetical order, so the expected lines show
            // that the probe sorts them. The id is fixed, so a second send would replace the first
            // message.
            const MessageInfo info{{QStringLiteral("SENT"), QStringLiteral("INBOX"), QStringLiteral("IMPORTANT")}, draft.subject};
            messages.insert(QStringLiteral("m9"), info);
            co_return;
        };
        h.metadata = [this](QString, QString id) -> QCoro::Task<std::optional<MessageInfo>> {
            // Named results only: GCC 12 mishandles a converted temporary in co_return.
            std::optional<MessageInfo> info;
            // An unknown id gives an empty optional instead of an exception; this is how a message
            // that has gone is represented.
            if (messages.contains(id))
                info = messages.value(id);
            co_return info;
        };
        return h;
    }
};

struct Run {
    int status;
    QStringList lines;
};

// The callback writes into the local result by reference. That holds because wait() returns only
// once the probe's task has finished, before result goes out of scope.
Run run(std::function<QCoro::Task<int>(Out)> probe)
{
    Run result{};
    result.status = Async::wait(probe([&](const QString &line) { result.lines.append(line); }));
    return result;
}

// Waits of the send-to-self probe pass at once.
class InstantClock : public SystemClock {
public:
    // Completes without suspending; the duration and the cancel token are ignored.
    QCoro::Task<> sleep(std::chrono::milliseconds, Async::CancelToken) override { co_return; }
};

} // namespace

class TestProbes : public QObject {
    Q_OBJECT

private slots:
    void peopleLines()
    {
        FakeServer server;
        const Hooks hooks = server.hooks();
        const Run r = run([&](Out out) { return people(hooks, QStringLiteral("x.org"), out); });
        QCOMPARE(r.status, 0);
        QCOMPARE(r.lines, (QStringList{QStringLiteral("Ada Lovelace <ada@x.org>"), QStringLiteral("bare@x.org")}));
    }

    void draftTestLines_data()
    {
        QTest::addColumn<bool>("recreate");
        QTest::addColumn<bool>("deleteFails");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("updated in place, deleted") << false << false
                                                   << QStringList{"saved and updated in place ok", "deleted ok"};
        QTest::newRow("recreated") << true << false << QStringList{"saved (recreated) ok", "deleted ok"};
        QTest::newRow("deletion failed quietly") << false << true
                                                 << QStringList{"saved and updated in place ok", "still there: NOT deleted"};
    }
    void draftTestLines()
    {
        QFETCH(bool, recreate);
        QFETCH(bool, deleteFails);
        QFETCH(QStringList, lines);
        FakeServer server;
        server.recreateOnUpdate = recreate;
        server.deleteFails = deleteFails;
        const Hooks hooks = server.hooks();
        const Run r = run([&](Out out) { return draftTest(hooks, out); });
        QCOMPARE(r.lines, lines);
        // The status is 0 in the row with the failed deletion too: the probe reports that outcome
        // in its lines, not in its status.
        QCOMPARE(r.status, 0);
    }

    void draftTestOnImapKeepsNoServerDraft()
    {
        FakeServer server;
        Hooks hooks = server.hooks();
        hooks.saveDraft = [](DraftFields) -> QCoro::Task<QString> {
            throw TextFailure(QStringLiteral("Unexpected answer from the mail server: drafts stay local for IMAP"));
            // Never reached, but the co_return makes this lambda a coroutine. The exception is
            // therefore kept in the task and appears where the task is awaited, as it would from a
            // real request.
            co_return QString();
        };
        const Run r = run([&](Out out) { return draftTest(hooks, out); });
        QCOMPARE(r.lines, QStringList{QStringLiteral("error: Unexpected answer from the mail server: drafts stay local for IMAP")});
        QCOMPARE(r.status, 0);
    }

    void draftCount_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("line");
        QTest::newRow("counted") << false << "matching drafts: 2";
        // A failed request is reported, never shown as a count of zero.
        QTest::newRow("failed") << true << "error: The network connection was lost.";
    }
    void draftCount()
    {
        QFETCH(bool, fails);
        QFETCH(QString, line);
        FakeServer server;
        server.drafts = {{QStringLiteral("d1"), {}}, {QStringLiteral("d2"), {}}};
        server.countFails = fails;
        const Hooks hooks = server.hooks();
        const Run r = run([&](Out out) { return drafts(hooks, QStringLiteral("in:drafts"), out); });
        QCOMPARE(r.lines, QStringList{line});
        QCOMPARE(r.status, 0);
    }

    void imapProbeLines()
    {
        Hooks hooks;
        hooks.imapGreeting = [](QString host) -> QCoro::Task<Greeting> {
            const Greeting greeting{QStringLiteral("* OK ") + host + QStringLiteral(" ready"), {QStringLiteral("IMAP4rev1"), QStringLiteral("IDLE")}};
            co_return greeting;
        };
        const Run r = run([&](Out out) { return imapProbe(hooks, QStringLiteral("mail.example"), out); });
        QCOMPARE(r.lines, (QStringList{"greeting: * OK mail.example ready", "capabilities: IMAP4rev1 IDLE", "ok"}));
        const Run empty = run([&](Out out) {
            Hooks bare;
            bare.imapGreeting = [](QString) -> QCoro::Task<Greeting> {
                const Greeting greeting{QStringLiteral("* OK"), {}};
                co_return greeting;
            };
            // The task may still be using the hooks after this lambda has returned, when the local
            // copy is gone. A static one outlives it.
            static Hooks keep;
            keep = bare;
            return imapProbe(keep, QStringLiteral("h"), out);
        });
        // With no capabilities the line keeps its label and trailing space. value(1) yields an
        // empty string if the line is absent, so the comparison fails instead of reading past the
        // end.
        QCOMPARE(empty.lines.value(1), QStringLiteral("capabilities: "));
    }

    void sendSelfSendsOnceAnHour()
    {
        InstantClock clock;
        Clock::setShared(&clock);
        FakeServer server;
        const Hooks hooks = server.hooks();
        const Run first = run([&](Out out) { return sendSelf(hooks, out); });
        QCOMPARE(server.sent.size(), 1);
        QVERIFY(server.sent.first().startsWith(QLatin1String("Tidewick test ")));
        QCOMPARE(first.lines, (QStringList{"sent", "found: IMPORTANT,INBOX,SENT|" + server.sent.first(), "ok"}));

        // m9 is still stored from the first run, so its labels and subject can be read again and
        // the same "found" line appears. "gone" has no stored message and adds no line.
        server.earlier = {QStringLiteral("m9"), QStringLiteral("gone")};
        const Run second = run([&](Out out) { return sendSelf(hooks, out); });
        QCOMPARE(server.sent.size(), 1);
        QCOMPARE(second.lines, (QStringList{"already sent earlier", "found: IMPORTANT,INBOX,SENT|" + server.sent.first(), "ok"}));
        Clock::setShared(nullptr);
    }

    // The real executable with an empty configuration.
    void withoutAccounts_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("output");
        QTest::addColumn<int>("status");
        QTest::newRow("draft-test") << QStringList{"--draft-test"} << "no account\n" << 1;
        QTest::newRow("send-self") << QStringList{"--send-self"} << "no account\n" << 1;
        // Only standard output is compared, so an empty text here says nothing about standard
        // error. Without an account, --drafts exits with 1 but --people with 0.
        QTest::newRow("drafts q") << QStringList{"--drafts", "q"} << "" << 1;
        QTest::newRow("people q") << QStringList{"--people", "q"} << "" << 0;
        // Same result as --people alone: "no account" is not printed, so the second probe does not
        // run.
        QTest::newRow("people q, then draft-test") << QStringList{"--people", "q", "--draft-test"} << "" << 0;
        // Usage and version, with no window and no engine started.
        QTest::newRow("help") << QStringList{"--help"} << Entry::usage() << 0;
        QTest::newRow("version") << QStringList{"--demo", "--version"} << QStringLiteral("Tidewick %1\n").arg(QLatin1String(BuildInfo::version)) << 0;
    }
    void withoutAccounts()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, output);
        QFETCH(int, status);
        QProcess process;
        process.start(qEnvironmentVariable("TIDEWICK_BINARY"), arguments);
        QVERIFY(process.waitForFinished(30000));
        // Checked before the exit code, which means nothing after a crash.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()), output);
        QCOMPARE(process.exitCode(), status);
    }

    // The real executable with a configured account (on a private Dovecot): the probes
    // find it and go on to the server, where they used to print "no account".
    void withADovecotAccount()
    {
        DovecotFixture dovecot;
        QVERIFY(dovecot.start());
        dovecot.trust(QStringLiteral("ca.pem"));
        Account account = dovecot.account();
        // The child reads its account and password from storage, so both must be saved before it
        // starts. The password's key is "imap:" followed by the account's address.
        Accounts::save({account});
        Async::wait(Keychain::set(dovecot.password, QStringLiteral("imap:") + account.email, Keychain::gmailService));
        QProcess process;
        process.start(qEnvironmentVariable("TIDEWICK_BINARY"), {QStringLiteral("--draft-test")});
        QVERIFY(process.waitForFinished(60000));
        // The account and the server are removed before the output is examined, so a failed check
        // below leaves neither behind. The finished child's output is still buffered in process.
        Accounts::save({});
        dovecot.stop();
        const QString output = QString::fromUtf8(process.readAllStandardOutput());
        QVERIFY2(!output.contains(QLatin1String("no account")), qPrintable(output));
        // Empty output would pass the check above without proving anything, so some line is
        // required; the child's standard error is shown if there is none.
        QVERIFY2(!output.isEmpty(), qPrintable(QString::fromUtf8(process.readAllStandardError())));
        QCOMPARE(process.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestProbes)
#include "tst_probes.moc"
