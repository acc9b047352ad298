// Sends that can't be confirmed, on the real engine: Dovecot on loopback and an SMTP sink
// that never greets or swallows the message without answering. The program is killed in
// the middle of a send and started again, or a stalled send runs beside others.
#include "imap/DovecotFixture.h"
#include "imap/ServerSubjects.h"

#include "actions/Actions.h"
#include "app/Root.h"
#include "imap/IMAPConnection.h"
#include "imap/IMAPParse.h"
#include "imap/SMTP.h"
#include "mailbox/Mailbox.h"
#include "model/MIMEParse.h"
#include "model/SavedDraft.h"
#include "platform/Async.h"
#include "platform/Clock.h"
#include "sync/Sync.h"
#include "time/Timers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

using namespace std::chrono_literals;

namespace {

QStringList delivered(const QString &folder)
{
    return QDir(folder).entryList({"*.json"}, QDir::Files, QDir::Name);
}

QByteArray deliveredData(const QString &folder, const QString &name)
{
    QFile file(QDir(folder).filePath(name));
    file.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(file.readAll()).object().value("data").toString().toUtf8();
}

QCoro::Task<> sendDue(bool *done)
{
    co_await Timers::sendDue(std::nullopt, QDateTime::currentDateTimeUtc());
    *done = true;
}

// The runs of send_child share this test's settings, and with them the saved drafts: a
// case starts with none.
void forgetDrafts()
{
    QVERIFY(SavedDraft::save({}, SavedDraft::load()));
    QVERIFY(SavedDraft::load().isEmpty());
}

// What a "resume" run printed: its lines by their first word.
QMap<QByteArray, QByteArray> resumed(QProcess &child)
{
    QMap<QByteArray, QByteArray> said;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const qsizetype space = line.indexOf(' ');
        if (space > 0)
            said.insert(line.left(space), line.mid(space + 1).trimmed());
        else if (!line.trimmed().isEmpty())
            said.insert(line.trimmed(), {});
    }
    return said;
}

QString integrity(const QString &cache)
{
    sqlite3 *db = nullptr;
    QString result;
    if (sqlite3_open_v2(cache.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW)
            result = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return result;
}

} // namespace

class TestSendCrash : public QObject {
    Q_OBJECT
    DovecotFixture m_dovecot;
    // The minute tick's clock in the timer loop's case: the loop sleeps on it for good
    // once that case is over, so it lives as long as the test.
    TestClock m_clock{QDateTime::currentDateTimeUtc()};

    // How many messages of the server's Sent carry the Message-ID of `data`.
    int sentCopies(const QByteArray &data)
    {
        const QString id = MIMEParse::split(data).headers.value(QStringLiteral("message-id")).trimmed();
        auto peer = m_dovecot.signedIn();
        Async::wait(peer->run(QStringLiteral("SELECT Sent")));
        const auto hits = IMAPParse::untagged(Async::wait(peer->run(QStringLiteral("UID SEARCH HEADER Message-ID ") + IMAPArgs::quote(id))));
        return hits.empty() ? 0 : int(hits.front().size()) - 1;
    }

    // One case's cache and SMTP sink, and the runs of send_child on them.
    struct Runs {
        QTemporaryDir dir;
        QString cache = dir.filePath(QStringLiteral("mail.sqlite"));
        QString out = dir.filePath(QStringLiteral("sink"));
        QProcess sink;
        QStringList common; // every run's arguments after its mode
        ~Runs()
        {
            sink.kill();
            sink.waitForFinished();
        }
        void start(QProcess &run, const QString &mode, const QStringList &more = {}) const
        {
            run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            run.start(QCoreApplication::applicationDirPath() + QStringLiteral("/send_child"), QStringList{mode} + common + more);
        }
    };
    // Starts the case's sink, given `more` of its options; false when it did not start.
    bool prepare(Runs &runs, const QStringList &more = {})
    {
        forgetDrafts();
        QDir().mkpath(runs.out);
        const int port = m_dovecot.startSink(runs.sink, runs.out, QStringLiteral("tester@example.test"), more);
        runs.common = QStringList{runs.cache, QString::number(m_dovecot.port), m_dovecot.password, QString::number(port)};
        return port > 0;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dovecot.start());
        m_dovecot.trust(QStringLiteral("ca.pem"));
        auto admin = m_dovecot.signedIn();
        DovecotFixture::makeFolders(*admin);
    }
    void cleanupTestCase() { m_dovecot.stop(); }

    // Killed while the server never greets, or after it took the message without a word:
    // the next start sends it exactly once, and not at all when Sent already holds it. A
    // server that files no Sent copy of its own (the copy is ours, appended after its
    // answer) leaves no trace to look for: the message goes back to the user as a saved
    // draft that may have been sent, never out again by itself.
    void killedDuringASend_data()
    {
        QTest::addColumn<QString>("stall");
        QTest::addColumn<bool>("filedInSent");
        QTest::addColumn<QByteArray>("drafts");
        QTest::newRow("never greets") << "greeting" << false << QByteArray();
        QTest::newRow("swallows the message, filed in Sent") << "data" << true << QByteArray();
        QTest::newRow("swallows the message, no Sent copy")
            << "data" << false << QByteArray("swallows the message, no Sent copy");
    }
    void killedDuringASend()
    {
        QFETCH(QString, stall);
        QFETCH(bool, filedInSent);
        QFETCH(QByteArray, drafts);
        Runs runs;
        QVERIFY(prepare(runs, {"--stall", stall, "--stalls", "1"}));
        const QString &cache = runs.cache;
        const QString &out = runs.out;
        QProcess &sink = runs.sink;

        QProcess sending;
        runs.start(sending, QStringLiteral("send"), {QString::fromLatin1(QTest::currentDataTag())});
        QCOMPARE(Programs::line(sending), "held");
        // Killed once the server stalls: before its greeting, or after taking the message.
        QCOMPARE(Programs::line(sink), "stalled");
        QCOMPARE(delivered(out).size(), stall == QLatin1String("data") ? 1 : 0);
        sending.kill();
        QVERIFY(sending.waitForFinished(10000));
        QCOMPARE(integrity(cache), QStringLiteral("ok"));

        QByteArray data;
        if (filedInSent) {
            // Servers that file what they deliver hold it in Sent by now.
            data = deliveredData(out, delivered(out).first());
            data.replace("\r\n", "\n").replace("\n", "\r\n");
            Async::wait(m_dovecot.signedIn()->run(QStringLiteral("APPEND Sent ()"), data));
        }
        QProcess again;
        runs.start(again, QStringLiteral("resume"));
        QVERIFY(again.waitForFinished(120000));
        QCOMPARE(again.exitStatus(), QProcess::NormalExit);
        QCOMPARE(again.exitCode(), 0);
        const auto said = resumed(again);
        QCOMPARE(said.value("outbox"), QByteArray("0"));
        QCOMPARE(said.value("drafts"), drafts);
        if (!drafts.isEmpty())
            QCOMPARE(QString::fromUtf8(said.value("toast")), Actions::mayHaveSentText());
        QCOMPARE(delivered(out).size(), 1);
        QCOMPARE(integrity(cache), QStringLiteral("ok"));
        if (filedInSent)
            QCOMPARE(sentCopies(data), 1);
        else
            QVERIFY(deliveredData(out, delivered(out).first()).contains(QByteArray("Subject: ") + QTest::currentDataTag()));
    }

    // Killed inside the undo window: the message, already out of the saved drafts, waits
    // in the Outbox; the next start sends it once the window's end has passed, and once only.
    void killedInsideTheUndoWindow()
    {
        Runs runs;
        QVERIFY(prepare(runs));
        const QString &out = runs.out;

        QProcess sending;
        runs.start(sending, QStringLiteral("window"), {QStringLiteral("Inside the window")});
        QCOMPARE(Programs::line(sending), "held");
        sending.kill();
        QVERIFY(sending.waitForFinished(10000));
        QCOMPARE(integrity(runs.cache), QStringLiteral("ok"));
        QCOMPARE(delivered(out).size(), 0);

        // Started again, in turn: before the window's end, well after it, and once more.
        const QList<std::pair<QString, QByteArray>> starts{{QStringLiteral("0"), "1"}, {QStringLiteral("120"), "0"},
                                                            {QStringLiteral("120"), "0"}};
        for (const auto &[ahead, left] : starts) {
            QProcess again;
            runs.start(again, QStringLiteral("resume"), {ahead});
            QVERIFY(again.waitForFinished(120000));
            QVERIFY2(again.exitStatus() == QProcess::NormalExit, qPrintable(QStringLiteral("the start %1 s ahead crashed").arg(ahead)));
            QCOMPARE(again.exitCode(), 0);
            const auto said = resumed(again);
            QCOMPARE(said.value("outbox"), left);
            QCOMPARE(said.value("drafts"), QByteArray());
            QCOMPARE(delivered(out).size(), left == "1" ? 0 : 1);
        }
        QVERIFY(deliveredData(out, delivered(out).first()).contains("Subject: Inside the window"));
    }

    // Undo pressed, then killed at once: the message is a saved draft at the next start,
    // not in the Outbox, and nothing goes out, also once its window would have ended.
    void killedRightAfterUndo()
    {
        Runs runs;
        QVERIFY(prepare(runs));

        QProcess sending;
        runs.start(sending, QStringLiteral("undo"), {QStringLiteral("Taken back")});
        QCOMPARE(Programs::line(sending), "undone");
        sending.kill();
        QVERIFY(sending.waitForFinished(10000));
        QCOMPARE(integrity(runs.cache), QStringLiteral("ok"));

        QProcess again;
        runs.start(again, QStringLiteral("resume"), {QStringLiteral("120")});
        QVERIFY(again.waitForFinished(120000));
        QCOMPARE(again.exitStatus(), QProcess::NormalExit);
        QCOMPARE(again.exitCode(), 0);
        const auto said = resumed(again);
        QCOMPARE(said.value("outbox"), QByteArray("0"));
        QCOMPARE(said.value("drafts"), QByteArray("Taken back"));
        QCOMPARE(delivered(runs.out).size(), 0);
    }

    // One record whose server swallows it and never answers: the run gives up on it
    // within the time limit and keeps it as a draft, and the other record goes out beside
    // it rather than after it.
    void stalledSendHoldsNoOneBack()
    {
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("sink"));
        QDir().mkpath(out);
        QProcess sink;
        const int port = m_dovecot.startSink(sink, out, QStringLiteral("tester@example.test"), {"--stall", "data", "--stalls", "1"});
        QVERIFY(port > 0);
        Account account = m_dovecot.account();
        account.smtpHost = QStringLiteral("127.0.0.1");
        account.smtpPort = port;
        account.smtpTLS = true;
        auto &box = Mailbox::shared();
        box.setAccounts({account});
        box.setDrafts({});
        auto [sync, imap] = m_dovecot.engine(box, dir.filePath(QStringLiteral("mail.sqlite")));
        sync->services()->timersLoad();
        const SMTP::Options before = SMTP::Options::standard();
        SMTP::Options::standard().least = 5s;

        for (const char *subject : {"First", "Second"}) {
            Draft draft;
            draft.from = account.email;
            draft.to = QStringLiteral("bo@example.test");
            draft.subject = QString::fromLatin1(subject);
            draft.body = QStringLiteral("Body");
            Timers::outbox(draft);
        }
        QCOMPARE(box.scheduled().size(), 2);
        bool done = false;
        sendDue(&done);
        // Both are with the server while one of them still waits for its answer.
        QTRY_COMPARE_WITH_TIMEOUT(delivered(out).size(), 2, 30000);
        // Ended by the shortened limit, well before curl's own two-minute wait for an answer.
        QTRY_VERIFY_WITH_TIMEOUT(done, 60000);
        SMTP::Options::standard() = before;

        QVERIFY(box.scheduled().isEmpty());
        // The one that may have gone out is a draft, never sent again by itself.
        QCOMPARE(box.drafts().size(), 1);
        const QString kept = box.drafts().first().subject;
        QVERIFY(kept == QLatin1String("First") || kept == QLatin1String("Second"));
        QTest::qWait(500);
        QCOMPARE(delivered(out).size(), 2);
        sink.kill();
        sink.waitForFinished();
    }

    // The minute tick goes on while one account's server swallows a message and never
    // answers: a snooze and another account's Outbox record that come due meanwhile go
    // at the next tick, and the stalled send ends at its whole-transfer limit, kept as a
    // draft and delivered once.
    void stalledSendHoldsNoTimerBack()
    {
        QTemporaryDir dir;
        const QString hungOut = dir.filePath(QStringLiteral("hung"));
        const QString otherOut = dir.filePath(QStringLiteral("other"));
        QDir().mkpath(hungOut);
        QDir().mkpath(otherOut);
        QProcess hungSink;
        QProcess otherSink;
        Account hung = m_dovecot.account();
        hung.smtpHost = QStringLiteral("127.0.0.1");
        hung.smtpPort = m_dovecot.startSink(hungSink, hungOut, hung.email, {"--stall", "data"});
        hung.smtpTLS = true;
        Account other = hung;
        other.email = QStringLiteral("other@example.test");
        other.smtpPort = m_dovecot.startSink(otherSink, otherOut, other.email);
        QVERIFY(*hung.smtpPort > 0 && *other.smtpPort > 0);

        // The snoozed message waits in Archive, where the snooze put it.
        auto peer = m_dovecot.signedIn();
        Async::wait(peer->run(QStringLiteral("APPEND Archive ()"),
                              QByteArray("From: Ann <ann@example.test>\r\nSubject: Snoozed meanwhile\r\n"
                                         "Message-ID: <snoozed.meanwhile@example.test>\r\n\r\nhello\r\n")));
        Async::wait(peer->run(QStringLiteral("SELECT Archive")));
        const auto hits = IMAPParse::untagged(
            Async::wait(peer->run(QStringLiteral("UID SEARCH HEADER Subject \"Snoozed meanwhile\""))));
        QVERIFY(!hits.empty() && hits.front().size() == 2);
        const QString uid = hits.front()[1].text().value_or(QString());

        Clock::setShared(&m_clock);
        auto &box = Mailbox::shared();
        box.setAccounts({hung, other});
        box.setDrafts({});
        auto [sync, imap] = m_dovecot.engine(box, dir.filePath(QStringLiteral("mail.sqlite")));
        sync->services()->timersLoad();
        const SMTP::Options before = SMTP::Options::standard();
        SMTP::Options::standard().least = 30s;
        const auto draft = [](const Account &from, const char *subject) {
            Draft made;
            made.from = from.email;
            made.to = QStringLiteral("bo@example.test");
            made.subject = QString::fromLatin1(subject);
            made.body = QStringLiteral("Body");
            return made;
        };
        Timers::outbox(draft(hung, "Swallowed"));
        QElapsedTimer sending;
        sending.start();
        Timers::start(m_clock.now());
        // The send runs on this thread's event loop: the sink's word is awaited with the
        // loop turning (a blocking read of it would hold the send back).
        QTRY_VERIFY_WITH_TIMEOUT(hungSink.canReadLine(), 30000);
        QCOMPARE(hungSink.readLine().trimmed(), "stalled");
        QCOMPARE(delivered(hungOut).size(), 1);

        // Due at the next tick, while the first send still waits for its answer.
        Timers::outbox(draft(other, "Goes on time"));
        Mail snoozed;
        snoozed.account = hung.email;
        snoozed.gid = uid + QStringLiteral("|Archive");
        snoozed.thread = hung.email + QStringLiteral(":<snoozed.meanwhile@example.test>");
        snoozed.subject = QStringLiteral("Snoozed meanwhile");
        snoozed.date = QDateTime::currentDateTimeUtc();
        box.setSnoozed({Snoozed{hung.email, snoozed.thread, m_clock.now().addSecs(60), {snoozed}}});
        Timers::persist();
        QTRY_VERIFY(m_clock.sleepers() >= 1);
        m_clock.advance(60s);

        QTRY_COMPARE_WITH_TIMEOUT(delivered(otherOut).size(), 1, 20000);
        QVERIFY(deliveredData(otherOut, delivered(otherOut).first()).contains("Subject: Goes on time"));
        QTRY_VERIFY_WITH_TIMEOUT(box.snoozed().isEmpty(), 20000);
        QVERIFY(serverSubjects(*peer, QStringLiteral("INBOX")).contains(QStringLiteral("Snoozed meanwhile")));
        // The swallowed message is still being sent. (The other one's record goes once its
        // server's answer is read, which may come after the sink has the message.)
        QTRY_COMPARE_WITH_TIMEOUT(box.scheduled().size(), 1, 20000);
        QCOMPARE(box.scheduled().first().draft.subject, QStringLiteral("Swallowed"));
        QVERIFY(Timers::sending().contains(box.scheduled().first().id));

        // Ended by its own limit, well before curl's two-minute wait for the answer, and
        // kept as a draft that may have gone out: never sent again by itself.
        QTRY_VERIFY_WITH_TIMEOUT(box.scheduled().isEmpty(), 120000);
        QVERIFY2(sending.elapsed() < 90000, QByteArray::number(sending.elapsed()).constData());
        SMTP::Options::standard() = before;
        QCOMPARE(box.drafts().size(), 1);
        QCOMPARE(box.drafts().first().subject, QStringLiteral("Swallowed"));
        QCOMPARE(box.toast()->text, Actions::mayHaveSentText());
        QTest::qWait(500);
        QCOMPARE(delivered(hungOut).size(), 1);
        QCOMPARE(delivered(otherOut).size(), 1);
        Clock::setShared(nullptr);
        hungSink.kill();
        otherSink.kill();
        hungSink.waitForFinished();
        otherSink.waitForFinished();
    }
};

QTEST_MAIN(TestSendCrash)
#include "tst_sendcrash.moc"
