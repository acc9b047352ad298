// The Gmail pass end to end: the engine, the real Gmail client and a loopback stand-in of
// the Gmail REST API and Google's token endpoint, with a throwaway cache and the test clock.
#include "gmail/FakeGoogle.h"

#include "NextPass.h"

#include "gmail/MailError.h"
#include "mailbox/Mailbox.h"
#include "model/Store.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "gmail/Auth.h"
#include "gmail/Gmail.h"
#include "platform/Keychain.h"
#include "platform/Paths.h"
#include "sync/Accounts.h"
#include "sync/GmailClient.h"
#include "sync/MadeClients.h"
#include "sync/Sync.h"

#include <QDir>
#include <QElapsedTimer>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace std::chrono_literals;

namespace {

const QString me = QStringLiteral("me@x.com");

// The loop's pauses wait for the test to move the clock; the Gmail client's own short
// waits (pacing, retry back-off) pass in real time, and now() moves with them.
class PassClock : public Clock {
public:
    // This part stands still until advance(), so a loop pause of 10 or 60 seconds ends only when a
    // test moves it.
    TestClock test;

    // Test time plus the real time since construction, so two readings in one test can differ by
    // some seconds. A check of a written time has to leave the seconds open, as
    // refusalsOfTheHistory does.
    QDateTime now() const override { return test.now().addMSecs(m_real.elapsed()); }
    QCoro::Task<> sleep(std::chrono::milliseconds duration, Async::CancelToken token = {}) override
    {
        // The duration alone decides which clock serves a wait: 999 ms passes in real time, 1000
        // ms already waits for advance(). A client wait of a second or more would therefore hang
        // until the test moves the clock. The token goes along both ways so that either wait can
        // be cancelled.
        if (duration < std::chrono::seconds(1))
            return m_system.sleep(duration, token);
        return test.sleep(duration, token);
    }
    void advance(std::chrono::milliseconds duration) { test.advance(duration); }

private:
    // Started inside the initialiser because elapsed() has no defined result on a QElapsedTimer
    // that was not started, and now() may be called as soon as the clock is shared.
    QElapsedTimer m_real = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    SystemClock m_system;
};

// Builds one message as the API's metadata format gives it. The id has to be a number, since the
// date is derived from it: id 7 lies 7000 ms after the base and id 120 lies 120000 ms after it, so
// a higher id is newer. Ids that aren't numbers convert to 0 and would share one date. The snippet
// carries an HTML entity, which firstPassAndHistory expects to find decoded.
QJsonObject metadata(const QString &id, const QStringList &labels)
{
    const QJsonArray headers{
        QJsonObject{{QStringLiteral("name"), QStringLiteral("From")}, {QStringLiteral("value"), QStringLiteral("Ann <ann@example.com>")}},
        QJsonObject{{QStringLiteral("name"), QStringLiteral("Subject")}, {QStringLiteral("value"), QStringLiteral("Hello ") + id}},
        QJsonObject{{QStringLiteral("name"), QStringLiteral("To")}, {QStringLiteral("value"), me}}};
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("threadId"), QStringLiteral("t") + id},
                       {QStringLiteral("labelIds"), QJsonArray::fromStringList(labels)},
                       {QStringLiteral("snippet"), QStringLiteral("We&#39;re here")},
                       {QStringLiteral("internalDate"), QString::number(1767600000000 + id.toLongLong() * 1000)},
                       {QStringLiteral("payload"), QJsonObject{{QStringLiteral("mimeType"), QStringLiteral("text/plain")},
                                                               {QStringLiteral("headers"), headers}}}};
}

QJsonArray ok(const QJsonObject &body) { return QJsonArray{200, body}; }
// The same pair of status and body as ok(), for a failure. The status goes in twice, as the HTTP
// status and as the error's code.
QJsonArray refused(int status, const QString &reason)
{
    return QJsonArray{status, QJsonObject{{QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), status},
                                                                                 {QStringLiteral("message"), reason}}}}};
}

} // namespace

// Each test runs on a fresh server, clock, mailbox and engine from init(). It scripts the server's
// answers by method and path, starts a pass with pass() or passAfter(), and then compares the
// cache, what the mailbox publishes and what the server logged.
class TestGmailPass : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<FakeGoogle> google;
    std::unique_ptr<PassClock> clock;
    std::unique_ptr<Mailbox> mailbox;
    MadeClients clients;
    std::unique_ptr<Sync> sync;
    // One entry for each incoming signal, holding the mails it carried: the outer size counts
    // notifications, the inner one mails.
    QList<QList<Mail>> arrived;

    // Wakes the account's loop and waits up to 30 seconds of real time. The spy exists before
    // begin() so that no signal is missed. A pass that fails also ends with passEnded, so true
    // says that a pass ended, not that it succeeded.
    bool pass()
    {
        QSignalSpy ended(sync.get(), &Sync::passEnded);
        sync->begin(me);
        return ended.wait(30000);
    }
    bool passAfter(std::chrono::seconds span) { return nextPassAfter(*sync, *clock, span, 30000); }
    void serve(const QStringList &ids, const QStringList &labels)
    {
        for (const QString &id : ids)
            google->script(QStringLiteral("GET messages/") + id, {ok(metadata(id, labels))});
    }
    QStringList cached()
    {
        QStringList ids;
        for (const Mail &mail : sync->store().all(5000))
            ids.append(mail.gid);
        // Compared as numbers so that the result lines up with range(); as text, 10 would come
        // before 2.
        std::sort(ids.begin(), ids.end(), [](const QString &a, const QString &b) { return a.toInt() < b.toInt(); });
        return ids;
    }
    // Both ends are included: range(1, 3) gives 1, 2, 3. With from above to the list is empty.
    static QStringList range(int from, int to)
    {
        QStringList out;
        for (int i = from; i <= to; ++i)
            out.append(QString::number(i));
        return out;
    }
    // The most metadata requests the stand-in had open at one time.
    int mostInFlight()
    {
        // A sweep over time: each request adds 1 at its start and takes 1 away at its end, and the
        // highest running sum is the answer. Requests from 0 to 5, 3 to 8 and 6 to 9 give the sums
        // 1, 2, 1, 2, 1, 0, so the result is 2.
        QList<std::pair<double, int>> edges;
        for (const auto &entry : google->log()) {
            const QJsonObject o = entry.toObject();
            // The trailing slash keeps the list request itself and the profile and label requests
            // out of the count.
            if (!o.value(QStringLiteral("path")).toString().contains(QLatin1String("/messages/")))
                continue;
            edges.append({o.value(QStringLiteral("start")).toDouble(), 1});
            edges.append({o.value(QStringLiteral("end")).toDouble(), -1});
        }
        // At equal times the -1 sorts before the +1, so a request that starts in the instant
        // another ends doesn't count as overlapping. With 0 to 5 and 5 to 9 the sums are 1, 0, 1,
        // 0 and the result is 1, not 2.
        std::sort(edges.begin(), edges.end(), [](auto a, auto b) { return a.first < b.first || (a.first == b.first && a.second < b.second); });
        int open = 0, most = 0;
        for (const auto &[at, step] : edges)
            most = std::max(most, open += step);
        return most;
    }

private slots:
    void init()
    {
        google = std::make_unique<FakeGoogle>();
        clock = std::make_unique<PassClock>();
        Clock::setShared(clock.get());
        mailbox = std::make_unique<Mailbox>();
        Account account;
        account.email = me;
        mailbox->setAccounts({account});
        // The directory lasts for the whole class, so each test takes a file name of its own;
        // otherwise the rows and history ids of one test would turn up in the next.
        sync = std::make_unique<Sync>(*mailbox, dir.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + ".sqlite"));
        // A client holding an access token, as right after sign-in: the key chain stays out.
        sync->useGmail(&clients);
        // Runs when the engine asks for a client, not here, so the expiry is counted from the
        // clock at that moment. An hour is far more than the tests move the clock, so the token
        // doesn't run out in the middle of one.
        clients.make = [this](const QString &address) -> std::shared_ptr<GmailApi> {
            return std::make_shared<GmailClient>(
                std::make_unique<Gmail>(address, QStringLiteral("at-1"), clock->now().addSecs(3600)));
        };
        arrived.clear();
        QObject::connect(sync.get(), &Sync::incoming, [this](const QList<Mail> &rows) { arrived << rows; });
        // Answers that several tests build on: a full synchronisation ends with history id 500
        // from this profile, and the inbox total of 120 reaches the mailbox's totals.
        google->script(QStringLiteral("GET profile"),
                       {ok({{QStringLiteral("emailAddress"), me}, {QStringLiteral("historyId"), QStringLiteral("500")}})});
        google->script(QStringLiteral("GET labels/INBOX"), {ok({{QStringLiteral("id"), QStringLiteral("INBOX")},
                                                                {QStringLiteral("messagesTotal"), 120}})});
    }
    void cleanup()
    {
        // The order matters. The pass must have ended before the engine goes, the engine goes
        // before the mailbox it was built on, and the clock stops being shared while it still
        // exists, since init() destroys the old one when it assigns the next.
        QTRY_VERIFY(sync->busy().isEmpty());
        sync.reset();
        QTest::qWait(20); // the cancelled loop ends from the event loop
        mailbox.reset();
        Clock::setShared(nullptr);
        google.reset();
    }

    // Two passes in a row. With no history id stored, the first lists the mailbox and fetches the
    // metadata of all 120 messages; the second, ten seconds later, works from the history.
    void firstPassAndHistory()
    {
        QJsonArray listed;
        for (const QString &id : range(1, 120))
            listed.append(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("threadId"), QStringLiteral("t") + id}});
        google->script(QStringLiteral("GET messages"), {ok({{QStringLiteral("messages"), listed}})});
        serve(range(1, 120), {QStringLiteral("INBOX")});
        QVERIFY(pass());
        QCOMPARE(cached(), range(1, 120));
        QCOMPARE(sync->store().history(me), std::optional<QString>(QStringLiteral("500")));
        QCOMPARE(mailbox->totals().value(me), 120);
        QCOMPARE(google->log(QStringLiteral("GET"), QStringLiteral("/messages/7")).size(), 1);
        QVERIFY(mostInFlight() <= 4);
        // Filling an empty cache isn't new mail, so no signal goes out although 120 rows were
        // stored.
        QVERIFY(arrived.isEmpty());
        // Which row this is doesn't matter, since sender and snippet are the same in all 120. The
        // address comes out of the From header without its display name.
        const Mail first = sync->store().all(5000).constLast();
        QCOMPARE(first.fromEmail, QStringLiteral("ann@example.com"));
        QCOMPARE(first.snippet, QStringLiteral("We're here"));

        // One deleted (Gmail answers 404), one relabelled, one new unread in the inbox.
        google->script(QStringLiteral("GET history"),
                       {ok({{QStringLiteral("historyId"), QStringLiteral("600")},
                            {QStringLiteral("history"), QJsonArray{QJsonObject{{QStringLiteral("messages"),
                                                                                QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("3")}},
                                                                                           QJsonObject{{QStringLiteral("id"), QStringLiteral("4")}},
                                                                                           QJsonObject{{QStringLiteral("id"), QStringLiteral("121")}}}}}}}})});
        google->script(QStringLiteral("GET messages/3"), {refused(404, QStringLiteral("Requested entity was not found."))});
        serve({QStringLiteral("4")}, {QStringLiteral("STARRED")});
        serve({QStringLiteral("121")}, {QStringLiteral("INBOX"), QStringLiteral("UNREAD")});
        QVERIFY(passAfter(10s));
        // The 404 on message 3 counts as a deletion, not as a failure of the pass: the row goes,
        // and the new history id is still stored below.
        QVERIFY(!cached().contains(QStringLiteral("3")));
        QVERIFY(cached().contains(QStringLiteral("121")));
        const auto four = std::find_if(mailbox->mails().begin(), mailbox->mails().end(), [](const Mail &m) { return m.gid == QStringLiteral("4"); });
        // The labels are replaced, not merged: INBOX from the first pass is gone.
        QCOMPARE(four->labels, QSet<QString>{QStringLiteral("STARRED")});
        // Messages 4 and 121 were both fetched, but 4 was already in the cache, so 121 alone is
        // announced.
        QCOMPARE(arrived.size(), 1);
        QCOMPARE(arrived[0].size(), 1);
        QCOMPARE(arrived[0][0].gid, QStringLiteral("121"));
        QCOMPARE(sync->store().history(me), std::optional<QString>(QStringLiteral("600")));
    }

    // The server no longer knows history id 7 and answers 404. The same pass then falls back to
    // listing the mailbox, so no error is shown and the id stored at the end is 500 from the
    // profile.
    void goneHistoryResynchronises()
    {
        sync->store().setHistory(QStringLiteral("7"), me);
        google->script(QStringLiteral("GET history"), {refused(404, QStringLiteral("Requested entity was not found."))});
        google->script(QStringLiteral("GET messages"),
                       {ok({{QStringLiteral("messages"), QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("9")},
                                                                                {QStringLiteral("threadId"), QStringLiteral("t9")}}}}})});
        serve({QStringLiteral("9")}, {QStringLiteral("INBOX")});
        QVERIFY(pass());
        QCOMPARE(cached(), QStringList{QStringLiteral("9")});
        QCOMPARE(sync->store().history(me), std::optional<QString>(QStringLiteral("500")));
        QVERIFY(mailbox->errors().isEmpty());
    }

    void refusalsOfTheHistory_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason");
        // Seconds until the next pass: 60 after a demand to slow down, 10 after the other refusal,
        // which is the same pause as after a good pass.
        QTest::addColumn<int>("pause");
        QTest::newRow("429") << 429 << "Too many requests" << 60;
        QTest::newRow("403 other") << 403 << "Insufficient Permission" << 10;
    }
    void refusalsOfTheHistory()
    {
        QFETCH(int, status);
        QFETCH(QString, reason);
        QFETCH(int, pause);
        sync->store().setHistory(QStringLiteral("7"), me);
        google->script(QStringLiteral("GET history"), {refused(status, reason)});
        QVERIFY(pass());
        QFile file(sync->lastErrorPath());
        // The pause tells the two cases apart. A demand to slow down gets a fixed text and leaves
        // no error file; the other refusal shows the server's answer and writes it to the file.
        if (pause == 60) {
            QCOMPARE(mailbox->errors().value(me), Sync::slowDown);
            QVERIFY(!file.exists());
        } else {
            const QString text = MailError::http(status, reason).description();
            QCOMPARE(mailbox->errors().value(me), text);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString line = QString::fromUtf8(file.readAll());
            // The seconds are left open because PassClock adds real time to the test clock.
            QVERIFY2(QRegularExpression(QStringLiteral("^2026-01-05 09:00:\\d\\d \\+0000 me@x\\.com: ")).match(line).hasMatch(), qPrintable(line));
            QVERIFY(line.endsWith(text + QLatin1Char('\n')));
        }
        QVERIFY(passAfter(std::chrono::seconds(pause)));
    }

    // A history pass is all or nothing. Message 1 could be stored, but message 2 is refused with
    // 400, so neither row is kept and nothing is announced.
    void failingMetadataStoresNothing()
    {
        sync->store().setHistory(QStringLiteral("7"), me);
        google->script(QStringLiteral("GET history"),
                       {ok({{QStringLiteral("historyId"), QStringLiteral("8")},
                            {QStringLiteral("history"), QJsonArray{QJsonObject{{QStringLiteral("messages"),
                                                                                QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("1")}},
                                                                                           QJsonObject{{QStringLiteral("id"), QStringLiteral("2")}}}}}}}})});
        serve({QStringLiteral("1")}, {QStringLiteral("INBOX"), QStringLiteral("UNREAD")});
        google->script(QStringLiteral("GET messages/2"), {refused(400, QStringLiteral("Invalid id value"))});
        QVERIFY(pass());
        QVERIFY(cached().isEmpty());
        QVERIFY(arrived.isEmpty());
        // Were the id moved on to 8, the next pass would ask only for later changes and these two
        // messages would be missed.
        QCOMPARE(sync->store().history(me), std::optional<QString>(QStringLiteral("7")));
        QVERIFY(mailbox->errors().value(me).contains(QLatin1String("400")));
    }

    void clientOperationsReachTheServer()
    {
        GmailClient gmail(std::make_unique<Gmail>(me, QStringLiteral("at-1"), clock->now().addSecs(3600)));
        google->script(QStringLiteral("GET labels"),
                       {ok({{QStringLiteral("labels"),
                             QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("Label_1")},
                                                    {QStringLiteral("name"), QStringLiteral("Work")},
                                                    {QStringLiteral("type"), QStringLiteral("user")},
                                                    {QStringLiteral("color"), QJsonObject{{QStringLiteral("backgroundColor"), QStringLiteral("#16a765")}}}}}}})});
        google->script(QStringLiteral("POST labels"), {ok({{QStringLiteral("id"), QStringLiteral("Label_2")}})});
        google->script(QStringLiteral("POST messages/5/modify"), {ok({})});
        google->script(QStringLiteral("POST messages/5/trash"), {ok({})});
        google->script(QStringLiteral("POST messages/5/untrash"), {ok({})});
        google->script(QStringLiteral("POST messages/batchDelete"), {ok({})});
        google->script(QStringLiteral("GET settings/sendAs"),
                       {ok({{QStringLiteral("sendAs"),
                             QJsonArray{QJsonObject{{QStringLiteral("sendAsEmail"), me}, {QStringLiteral("isPrimary"), true}},
                                        QJsonObject{{QStringLiteral("sendAsEmail"), QStringLiteral("alias@x.com")},
                                                    {QStringLiteral("verificationStatus"), QStringLiteral("accepted")}}}}})});

        const QList<Labels::GmailItem> labels = Async::wait(gmail.labels());
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels[0].name, QStringLiteral("Work"));
        QCOMPARE(labels[0].background, std::optional<QString>(QStringLiteral("#16a765")));
        QCOMPARE(Async::wait(gmail.createLabel(QJsonObject{{QStringLiteral("name"), QStringLiteral("Snoozed")}})).id,
                 QStringLiteral("Label_2"));
        Async::wait(gmail.modify(QStringLiteral("5"), {QStringLiteral("STARRED")}, {QStringLiteral("UNREAD")}));
        Async::wait(gmail.trash(QStringLiteral("5")));
        Async::wait(gmail.untrash(QStringLiteral("5")));
        Async::wait(gmail.batchDelete(QJsonObject{{QStringLiteral("ids"), QJsonArray{QStringLiteral("5")}}}));
        const QList<SendAs> aliases = Async::wait(gmail.aliases());
        // The server lists the primary address beside the alias, but only the alias is handed on.
        QCOMPARE(aliases.size(), 1);
        QCOMPARE(aliases[0].sendAsEmail, QStringLiteral("alias@x.com"));

        const QJsonObject modify = google->log(QStringLiteral("POST"), QStringLiteral("/messages/5/modify")).at(0).toObject();
        const QJsonObject sent = QJsonDocument::fromJson(modify.value(QStringLiteral("body")).toString().toUtf8()).object();
        QCOMPARE(sent.value(QStringLiteral("addLabelIds")).toArray(), QJsonArray{QStringLiteral("STARRED")});
        QCOMPARE(sent.value(QStringLiteral("removeLabelIds")).toArray(), QJsonArray{QStringLiteral("UNREAD")});
        // Each call made one POST. For /labels this counts the creation and not the listing, which
        // was a GET.
        for (const char *path : {"/messages/5/trash", "/messages/5/untrash", "/messages/batchDelete", "/labels"})
            QCOMPARE(google->log(QStringLiteral("POST"), QString::fromLatin1(path)).size(), 1);
    }

    void addingAnAccountSignsInAndWakesIt()
    {
        Defaults::standard().remove(Accounts::key);
        Account other;
        other.email = QStringLiteral("other@x.com");
        other.tint = 0;
        mailbox->setAccounts({other});
        // Replaces the factory from init(), whose clients already hold a token, so that the token
        // has to come from the sign-in.
        clients.make = &Sync::gmailClient;
        FakeGoogle::writeClient();
        QNetworkAccessManager network;
        // Takes the place of the user's browser: it requests the consent address and follows the
        // redirect that comes back, which needs a running event loop.
        Auth::setBrowser([&](const QUrl &url) {
            QNetworkRequest consent(url);
            consent.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
            network.get(consent);
        });
        google->script(QStringLiteral("GET messages"), {ok({})});
        // Watching starts before the account is added, because its first pass may end before the
        // test goes on.
        QSignalSpy ended(sync.get(), &Sync::passEnded);
        Async::wait(sync->addAccount());
        // The handler refers to the local network object, so it must be taken away before this
        // function returns.
        Auth::setBrowser({});
        QCOMPARE(mailbox->accounts().size(), 2);
        QCOMPARE(mailbox->accounts()[1].email, me);
        QCOMPARE(mailbox->accounts()[1].tint, 1);
        QCOMPARE(Accounts::load(), mailbox->accounts());
        QCOMPARE(Async::wait(Keychain::get(me, Keychain::gmailService)), std::optional<QString>(QStringLiteral("rt-new")));
        // Looks at the address in the latest signal, so that a pass of the other account isn't
        // taken for the awaited one.
        QTRY_VERIFY_WITH_TIMEOUT(!ended.isEmpty() && ended.constLast().at(0).toString() == me, 30000);
        // The first pass went on with the sign-in's access token: no renewal.
        QCOMPARE(google->refreshes(), 0);
        QCOMPARE(sync->store().history(me), std::optional<QString>(QStringLiteral("500")));
    }

    // Without the client file the sign-in fails and leaves no trace: no account in the mailbox,
    // nothing saved and no loop.
    void addingAnAccountNeedsTheClientFile()
    {
        Defaults::standard().remove(Accounts::key);
        mailbox->setAccounts({});
        QFile::remove(QDir(Paths::dataDir()).filePath(QStringLiteral("client.json")));
        try {
            Async::wait(sync->addAccount());
            QFAIL("added without a client file");
        } catch (const MailError &error) {
            QCOMPARE(error.description(), MailError::noClient().description());
        }
        QVERIFY(mailbox->accounts().isEmpty());
        QVERIFY(!Defaults::standard().contains(Accounts::key));
        QVERIFY(!sync->hasLoop(me));
    }
};

QTEST_GUILESS_MAIN(TestGmailPass)
#include "tst_gmailpass.moc"
