/*
 * Drives the AI layer's background jobs over HTTP on the loopback interface and checks both ends
 * of the trip. A test usually fills the store and the mailbox, sets server.answer to the reply it
 * wants, starts a job and waits for its signal or its future. It then compares the requests the
 * server recorded with what reached the store, the mailbox or the caller. init() rebuilds host,
 * store, mailbox and layer before each test function and data row, and time passes by moving the
 * shared clock, so a pause of minutes costs no waiting.
 */
#include "StandIn.h"
#include "TestHost.h"

#include "ai/AILayer.h"
#include "mailbox/Mailbox.h"
#include "model/Store.h"
#include "platform/Async.h"
#include "platform/Clock.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The prompt of a chat request the stand-in received.
QString promptOf(const Received &request)
{
    // Only the first message is read. A body that is not JSON, or lacks one of these keys, yields
    // an empty string rather than an error, so a malformed request shows up as a failed comparison
    // in the test.
    return QJsonDocument::fromJson(request.body)
        .object()[QLatin1String("messages")]
        .toArray()
        .at(0)[QLatin1String("content")]
        .toString();
}

// The message rows of a sorting prompt: index, then the sender field.
QStringList sortRows(const QString &prompt)
{
    // Everything below the header line counts as a row, so the row counts in the tests also prove
    // that nothing follows the table. Without the header, indexOf gives -1 and mid(0) returns the
    // whole prompt.
    QStringList rows = prompt.split(u'\n');
    return rows.mid(rows.indexOf(QStringLiteral("index\tfrom\tsubject\tsnippet")) + 1);
}

// Wraps the text as choices[0].message.content with status 200, the shape of a chat completion
// reply.
Answer chat(const QString &text)
{
    return {200, QJsonDocument(QJsonObject{{QStringLiteral("choices"),
                                            QJsonArray{QJsonObject{{QStringLiteral("message"),
                                                                    QJsonObject{{QStringLiteral("content"), text}}}}}}})
                     .toJson()};
}

// The number n runs through every field, so a test can tell from any of them which mail it is
// looking at. The gid is padded to three digits: 7 becomes "m007", and gid.mid(1).toInt() turns it
// back into 7.
Mail mail(int n, QDateTime date, QSet<QString> labels = {QStringLiteral("INBOX")})
{
    Mail m;
    m.account = QStringLiteral("me@example.com");
    m.gid = QStringLiteral("m%1").arg(n, 3, 10, QLatin1Char('0'));
    m.thread = m.gid;
    m.fromName = QStringLiteral("Sender %1").arg(n);
    m.fromEmail = QStringLiteral("s%1@example.com").arg(n);
    m.subject = QStringLiteral("Subject %1").arg(n);
    m.snippet = QStringLiteral("snippet %1").arg(n);
    m.date = date;
    m.labels = labels;
    return m;
}

} // namespace

// Sorting, suggested replies, check with AI and the usage meter against a loopback server
// playing an OpenAI-compatible provider, on a real cache file and a test clock.
class AIBackgroundTest : public QObject {
    Q_OBJECT

    StandIn server;
    // Members are destroyed in reverse order of declaration. The layer therefore goes before the
    // mailbox and host it was given by reference, and the store goes before the folder that holds
    // its file.
    TestHost host;
    TestClock clock;
    QTemporaryDir folder;
    std::unique_ptr<Store> store;
    std::unique_ptr<Mailbox> box;
    std::unique_ptr<AI::Layer> layer;

    // Both places need the mails: the box is the list the layer works on, while the store keeps
    // the results that the tests read back.
    void load(const QList<Mail> &mails)
    {
        store->upsert(mails);
        box->setMails(mails);
    }
    // The spy sees only signals sent after it is created, so each call waits for the next finished
    // batch. Call it after starting the sort and before anything else runs the event loop, or the
    // signal may already be gone.
    void waitSorted()
    {
        QSignalSpy done(layer.get(), &AI::Layer::sortingDone);
        QVERIFY(done.wait(10'000));
    }

private slots:
    // The shared clock points at a member of this object, so cleanupTestCase() clears the pointer
    // before the object goes away. It has to be set before init() builds a layer.
    void initTestCase() { Clock::setShared(&clock); }
    void cleanupTestCase() { Clock::setShared(nullptr); }
    void init()
    {
        server.requests.clear();
        server.answer = [](const Received &) { return chat(QStringLiteral("OK")); };
        clock.set(QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC));
        // A fresh host drops providers, bodies and counters left by the previous test. The lines
        // after it point every job at the loopback server, and a test that wants a job off says so
        // itself.
        host = TestHost();
        host.baseURL_ = server.url() + QStringLiteral("/v1");
        for (AIFeature job : AIFeatures::all)
            host.providers.insert(job, AIProvider::compatible);
        // The folder lives for the whole run, so the file name carries the function and the data
        // row. With a shared name, the categories and replies saved by one row would still be
        // there for the next.
        store = std::make_unique<Store>(folder.filePath(QStringLiteral("cache-%1-%2.sqlite").arg(QTest::currentTestFunction(), QTest::currentDataTag())));
        host.cache_ = store.get();
        box = std::make_unique<Mailbox>();
        layer = std::make_unique<AI::Layer>(host, *box);
    }

    // Of 47 mails, 45 qualify, which makes one batch of 40 and one of 5. Mail n is n + 1 hours
    // old, so number order is also newest first.
    void sortsTheInboxInBatchesNewestFirst()
    {
        QList<Mail> mails;
        for (int n = 0; n < 45; ++n)
            mails.append(mail(n, clock.now().addSecs(-3600 * (n + 1))));
        mails.append(mail(90, clock.now().addDays(-61)));                              // too old
        mails.append(mail(91, clock.now().addSecs(-60), {QStringLiteral("SENT")}));    // not in the inbox
        load(mails);
        // Sorting marks mails 1 and 41 as needing a reply. With suggestions off, no reply request
        // can slip into the count of two below.
        host.providers[AIFeature::suggest] = AIProvider::off;
        // Every row is a receipt, except that row 1 needs a reply; one bad line is skipped.
        server.answer = [](const Received &request) {
            // The "noise" line must be skipped without spoiling the rest of its batch. The spaces
            // and the capital in " Receipts " check that a category is trimmed and lowercased,
            // since the store is expected to hold "receipts".
            QStringList lines{QStringLiteral("noise")};
            for (const QString &row : sortRows(promptOf(request))) {
                const QString index = row.section(u'\t', 0, 0);
                lines.append(index + (index == u"1" ? QStringLiteral(",important,reply") : QStringLiteral(", Receipts ,noreply")));
            }
            return chat(lines.join(u'\n'));
        };

        layer->sortPending();
        QVERIFY(layer->sorting());
        layer->sortPending(); // one batch out at a time
        // The second wait is not preceded by another sortPending(): the layer goes on to the next
        // batch by itself and signals after each one.
        waitSorted();
        waitSorted();
        QCOMPARE(server.requests.size(), 2);
        const QStringList first = sortRows(promptOf(server.requests.at(0)));
        const QStringList second = sortRows(promptOf(server.requests.at(1)));
        QCOMPARE(first.size(), 40);
        QCOMPARE(second.size(), 5);
        QVERIFY(first.first().startsWith(QStringLiteral("0\tSender 0 <s0@example.com>\tSubject 0")));
        QVERIFY(first.last().startsWith(QStringLiteral("39\tSender 39 <")));
        // Row numbers start again at 0 in each batch, so an answer's index has to be added to the
        // batch's own start. Row 0 of the second batch is mail 40.
        QVERIFY(second.first().startsWith(QStringLiteral("0\tSender 40 <")));
        QVERIFY(!layer->sorting());

        for (const Mail &stored : store->all(1000)) {
            const int n = stored.gid.mid(1).toInt();
            // The server marks row 1 of each batch as important: mail 1 in the first and mail 41,
            // which is 40 + 1, in the second. Mails 90 and 91 were not sent and keep an empty
            // category.
            const QString expected = n >= 90 ? QString() : n == 1 || n == 41 ? QStringLiteral("important") : QStringLiteral("receipts");
            QCOMPARE(stored.category, expected);
            QCOMPARE(stored.needsReply, n == 1 || n == 41);
        }
        // The mails on show must carry the new categories too, without being loaded again from the
        // store.
        for (const Mail &shown : box->mails())
            QCOMPARE(shown.category.isEmpty(), shown.gid.mid(1).toInt() >= 90);

        layer->sortPending(); // nothing left
        // Mails 90 and 91 still have no category, yet they do not count as pending. If they did,
        // each call would start another request.
        QVERIFY(!layer->sorting());
        QCOMPARE(server.requests.size(), 2);
    }

    // A reply with status 200 but no usable line counts as a failure just like an HTTP error.
    // Without the pause, the same mails would be sent again straight away.
    void aFailingProviderPausesSortingForFiveMinutes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("answer");
        QTest::newRow("HTTP error") << 500 << "";
        QTest::newRow("no valid line") << 200 << "I cannot sort these.";
    }
    void aFailingProviderPausesSortingForFiveMinutes()
    {
        QFETCH(int, status);
        QFETCH(QString, answer);
        load({mail(1, clock.now().addSecs(-60)), mail(2, clock.now().addSecs(-120))});
        server.answer = [&](const Received &) { return status == 200 ? chat(answer) : Answer{status, "trouble"}; };

        layer->sortPending();
        waitSorted();
        QCOMPARE(server.requests.size(), 1);
        QCOMPARE(layer->pausedUntil(), clock.now().addSecs(300));
        // A failed batch leaves its mails without a category, which is what lets the later run
        // pick them up again.
        for (const Mail &stored : store->all(10))
            QVERIFY(stored.category.isEmpty());

        // The end of the pause is still part of it: at exactly 300 seconds now equals
        // pausedUntil() and nothing starts. One second later sorting runs, and the total of two
        // requests confirms that the earlier call sent none.
        clock.advance(std::chrono::seconds(300));
        layer->sortPending();
        QVERIFY(!layer->sorting());
        clock.advance(std::chrono::seconds(1));
        server.answer = [](const Received &) { return chat(QStringLiteral("0,other,noreply\n1,important,noreply")); };
        layer->sortPending();
        waitSorted();
        QCOMPARE(server.requests.size(), 2);
        // Mail 1 is the newer one and took row 0, so position 1 is mail 2, which the answer called
        // important. This relies on the store listing the newest first.
        QCOMPARE(store->all(10).at(1).category, QStringLiteral("important"));
    }

    void sortingWaitsForAProviderAndTheWindow_data()
    {
        QTest::addColumn<int>("gate");
        QTest::newRow("sorting off") << 0;
        QTest::newRow("demo mail") << 1;
        QTest::newRow("headless") << 2;
    }
    // Each row closes a single gate and leaves the others open, so a pass shows that this gate
    // alone is enough to hold sorting back.
    void sortingWaitsForAProviderAndTheWindow()
    {
        QFETCH(int, gate);
        load({mail(1, clock.now().addSecs(-60))});
        if (gate == 0)
            host.providers[AIFeature::sort] = AIProvider::off;
        if (gate == 1)
            box->setDemo(true);
        if (gate == 2)
            host.headless_ = true;
        layer->sortPending();
        QVERIFY(!layer->sorting());
        // Runs the event loop for a moment, because a request sent by mistake would reach the
        // server only then.
        QTest::qWait(50);
        QVERIFY(server.requests.isEmpty());
    }

    // Mails 0 to 6 are candidates and a run takes five of them. The first run covers 0 to 4 and
    // sends four requests, as mail 2 has no body; the second adds 5 and 6, which makes six.
    void writesRepliesAheadFiveAtATime()
    {
        QList<Mail> mails;
        for (int n = 0; n < 8; ++n) {
            Mail m = mail(n, clock.now().addSecs(-600 * (n + 1)));
            m.category = QStringLiteral("important");
            m.needsReply = true;
            host.bodies.insert(m.id(), QStringLiteral("<p>Question <b>%1</b>?</p>").arg(n));
            mails.append(m);
        }
        mails[7].labels = {}; // archived: not a candidate
        host.bodies.remove(mails[2].id()); // a body that cannot load is skipped this time
        load(mails);
        server.answer = [](const Received &request) {
            return chat(QStringLiteral("  Reply to ") + promptOf(request).section(u'\n', 2, 2) + QStringLiteral("\n"));
        };

        QSignalSpy done(layer.get(), &AI::Layer::writeAheadDone);
        layer->writeAhead();
        QVERIFY(layer->writingAhead());
        QVERIFY(done.wait(10'000));
        // The first five in list order; the one without a body sends nothing.
        QCOMPARE(host.loaded, (QList<QString>{mails[0].id(), mails[1].id(), mails[2].id(), mails[3].id(), mails[4].id()}));
        QCOMPARE(server.requests.size(), 4);
        const QString prompt = promptOf(server.requests.first());
        QVERIFY(prompt.startsWith(QStringLiteral("Write a short, friendly reply the user (me@example.com) could send")));
        // Each tag turns into one space. "<p>Question <b>0</b>?</p>" becomes " Question  0 ? ",
        // with two spaces where the typed space meets the one left by the bold tag.
        QVERIFY(prompt.endsWith(QStringLiteral("From: Sender 0 <s0@example.com>\nSubject: Subject 0\n\n Question  0 ? ")));
        QCOMPARE(layer->savedReply(mails[0]), std::optional<QString>(QStringLiteral("Reply to From: Sender 0 <s0@example.com>")));
        // Reads the store directly, to show that the reply was written to the cache and not just
        // remembered by the layer.
        QCOMPARE(store->suggestion(mails[1].account, mails[1].gid),
                 std::optional<QString>(QStringLiteral("Reply to From: Sender 1 <s1@example.com>")));

        // The next run takes the rest; the written ones cost no request.
        layer->writeAhead();
        QVERIFY(done.wait(10'000));
        QCOMPARE(server.requests.size(), 6);

        // After a restart the cache answers.
        AI::Layer again(host, *box);
        QCOMPARE(again.savedReply(mails[3]), std::optional<QString>(QStringLiteral("Reply to From: Sender 3 <s3@example.com>")));
        QCOMPARE(Async::wait(again.suggestReply(mails[3], QString())), again.savedReply(mails[3]));
        QCOMPARE(server.requests.size(), 6);
    }

    // A reply of only white space is trimmed to nothing and treated as no reply. Had it been
    // saved, the mail would count as answered and would not be tried again.
    void aBlankReplyIsNotKept()
    {
        const Mail m = mail(1, clock.now());
        server.answer = [](const Received &) { return chat(QStringLiteral(" \n ")); };
        QCOMPARE(Async::wait(layer->suggestReply(m, QStringLiteral("<div></div>"))), std::nullopt);
        QCOMPARE(store->suggestion(m.account, m.gid), std::nullopt);
        host.providers[AIFeature::suggest] = AIProvider::off;
        QCOMPARE(Async::wait(layer->suggestReply(m, QStringLiteral("x"))), std::nullopt);
        // The one request belongs to the first call; with the provider off, suggestReply() returns
        // nothing without contacting the server.
        QCOMPARE(server.requests.size(), 1);
    }

    void checksADraft()
    {
        Draft draft;
        draft.subject = QStringLiteral("Lunch");
        draft.body = QStringLiteral("See you on Tusday.");
        Mail asked = mail(1, clock.now());
        asked.fromName.clear();
        draft.replyTo = asked;
        server.answer = [](const Received &) {
            return chat(QStringLiteral("WHY: Tuesday is misspelt.\nFIXED:\nSee you on Tuesday.\n"));
        };
        // The reason is the text after "WHY:" and the corrected body is what follows "FIXED:",
        // both without the surrounding line breaks.
        QCOMPARE(Async::wait(layer->check(draft)),
                 AI::Check::makeFix(QStringLiteral("See you on Tuesday."), QStringLiteral("Tuesday is misspelt.")));
        const QString prompt = promptOf(server.requests.first());
        QVERIFY(prompt.startsWith(QStringLiteral("You proofread an email the user is about to send. It replies to this email "
                                                 "from s1@example.com: \"Subject 1\" snippet 1\n\nOnly flag real problems")));
        QVERIFY(prompt.endsWith(QStringLiteral("\n\nSubject: Lunch\nBody:\nSee you on Tusday.")));

        // The verdict for a clean draft is matched loosely: lower case and a full stop still count
        // as fine.
        server.answer = [](const Received &) { return chat(QStringLiteral("ok.")); };
        QCOMPARE(Async::wait(layer->check(draft)), AI::Check::makeFine());
        // On an HTTP error the user sees the provider's own message, taken from error.message in
        // the body, rather than the status code.
        server.answer = [](const Received &) { return Answer{401, R"({"error":{"message":"Bad key"}})"}; };
        QCOMPARE(Async::wait(layer->check(draft)), AI::Check::makeFailed(QStringLiteral("Bad key")));
        host.providers[AIFeature::check] = AIProvider::off;
        QCOMPARE(Async::wait(layer->check(draft)), AI::Check::makeFailed(QStringLiteral("AI is off")));
        // The correction, the "ok." and the refusal make three requests. The last check fails
        // before anything is sent.
        QCOMPARE(server.requests.size(), 3);
    }

    // The preview driver's check test.
    void checkTestWritesTheCheckAndASuggestion()
    {
        Mail m = mail(1, clock.now());
        m.needsReply = true;
        m.fromName.clear();
        host.bodies.insert(m.id(), QStringLiteral("<p>Free on Friday?</p>"));
        // The unmarked mail comes first in the list, so the suggestion has to be picked by
        // needsReply and not by position.
        load({mail(2, clock.now()), m});
        server.answer = [](const Received &request) {
            // One server plays both jobs here and tells them apart by how the prompt begins.
            return promptOf(request).startsWith(QLatin1String("You proofread"))
                       ? chat(QStringLiteral("WHY: \"their\" should be \"they're\".\nFIXED:\nHi Wenna,\nthey're"))
                       : chat(QStringLiteral("Yes, Friday works."));
        };
        // The report prints the check as a quoted value, so line breaks and quotes inside it
        // appear escaped, while the suggestion below it is printed as plain text.
        QCOMPARE(Async::wait(layer->checkTest()),
                 QStringLiteral("CHECK: fix(text: \"Hi Wenna,\\nthey're\", why: \"\\\"their\\\" should be \\\"they're\\\".\")\n\n"
                                "SUGGEST for s1@example.com / Subject 1:\nYes, Friday works.\n"));
        QVERIFY(promptOf(server.requests.first()).endsWith(QStringLiteral("Subject: Meeting\nBody:\nHi Wenna, see you Tuesday the 18th "
                                                                          "at 3pm. P.S. their going to bring the slides. Thanks, Perrin")));
        host.providers[AIFeature::check] = AIProvider::off;
        // Only the mailbox is emptied. The store still holds the marked mail, so the report shows
        // that candidates are taken from the box.
        box->setMails({});
        QCOMPARE(Async::wait(layer->checkTest()),
                 QStringLiteral("CHECK: failed(\"AI is off\")\n\nSUGGEST: no message marked needs-reply\n"));
    }

    void readsTheUsageMeter()
    {
        host.showsUsage_ = true;
        host.config_.chatgpt = server.url();
        // This writes below the real home path of the process, so the test must run with a
        // throwaway home or it would overwrite an existing login.
        QDir().mkpath(QDir::homePath() + QStringLiteral("/.codex"));
        QFile login(QDir::homePath() + QStringLiteral("/.codex/auth.json"));
        QVERIFY(login.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The second account id, inside "list", is a decoy. The header checked below must carry
        // the one stored next to the token.
        login.write(R"({"tokens":{"access_token":"tok-1","account_id":"acc-9"},"list":[{"chatgpt_account_id":"x"}]})");
        login.close();
        server.answer = [](const Received &) {
            return Answer{200, R"({"plan_type":"plus","rate_limit":{"primary_window":{"used_percent":42,"limit_window_seconds":18000},
                                   "secondary_window":{"used_percent":7.5,"limit_window_seconds":604800}}})"};
        };
        QSignalSpy done(layer.get(), &AI::Layer::usageDone);
        layer->refreshUsage();
        QVERIFY(done.wait(10'000));
        // The primary window is the one reported: 42 percent becomes 0.42, and 18000 / 3600 gives
        // the "5-hour" in the label.
        QCOMPARE(box->usage(), std::optional<AIUsage>(AIUsage{0.42, QStringLiteral("Plus · 5-hour limit")}));
        const Received &sent = server.requests.first();
        QCOMPARE(sent.method + ' ' + sent.path, QByteArray("GET /backend-api/wham/usage"));
        QCOMPARE(sent.headers.value("authorization"), QByteArray("Bearer tok-1"));
        QCOMPARE(sent.headers.value("chatgpt-account-id"), QByteArray("acc-9"));

        // A failed reading keeps the last value; a hidden meter sends nothing.
        server.answer = [](const Received &) { return Answer{500, "{}"}; };
        layer->refreshUsage();
        QVERIFY(done.wait(10'000));
        QCOMPARE(box->usage()->label, QStringLiteral("Plus · 5-hour limit"));
        host.showsUsage_ = false;
        layer->refreshUsage();
        // The two requests are the good reading and the failed one; the refresh with the meter
        // hidden added none.
        QCOMPARE(server.requests.size(), 2);

        QVERIFY(login.remove());
        // A missing login is not a failure but a reading of 0 whose label tells the user what to
        // do.
        QCOMPARE(Async::wait(layer->usage()), std::optional<AIUsage>(AIUsage{0, QStringLiteral("Run `codex login` to connect")}));
    }

    void usageLabels_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("label"); // "" = no reading
        QTest::addColumn<double>("used");
        // 604800 seconds are seven days, which is labelled "weekly" instead of being counted in
        // days or hours.
        QTest::newRow("weekly") << QByteArray(R"({"plan_type":"prolite","rate_limit":{"primary_window":{"used_percent":10,"limit_window_seconds":604800}}})")
                                << "Pro Lite · weekly limit" << 0.1;
        // A missing used_percent reads as 0, and the secondary window serves when there is no
        // primary one.
        QTest::newRow("one day") << QByteArray(R"({"plan_type":"team","rate_limit":{"secondary_window":{"limit_window_seconds":86400}}})")
                                 << "Team · 1-day limit" << 0.0;
        // A plan that is not a string falls back to "ChatGPT". 3599 seconds are one short of an
        // hour, so the label names no limit at all.
        QTest::newRow("under an hour") << QByteArray(R"({"plan_type":3,"rate_limit":{"primary_window":{"used_percent":5,"limit_window_seconds":3599}}})")
                                       << "ChatGPT" << 0.05;
        // Both windows last two hours and the secondary has used more, yet the primary is chosen,
        // so the choice does not go by usage.
        QTest::newRow("tie: primary") << QByteArray(R"({"rate_limit":{"primary_window":{"used_percent":1,"limit_window_seconds":7200},"secondary_window":{"used_percent":2,"limit_window_seconds":7200}}})")
                                      << "ChatGPT · 2-hour limit" << 0.01;
        // This length is far beyond what an integer can hold, so it must be capped before it is
        // converted; the label then ends up as weekly.
        QTest::newRow("huge window") << QByteArray(R"({"rate_limit":{"primary_window":{"limit_window_seconds":1e300}}})")
                                     << "ChatGPT · weekly limit" << 0.0;
        // An array in place of the window object counts as no window, and then there is no reading
        // at all.
        QTest::newRow("no window") << QByteArray(R"({"plan_type":"plus","rate_limit":{"primary_window":[]}})") << "" << 0.0;
    }
    void usageLabels()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, label);
        QFETCH(double, used);
        const std::optional<AIUsage> reading = AI::Layer::usageFrom(QJsonDocument::fromJson(answer).object());
        if (label.isEmpty()) {
            QCOMPARE(reading, std::nullopt);
            return;
        }
        QVERIFY(reading);
        QCOMPARE(reading->label, label);
        QCOMPARE(reading->used, used);
    }

    // The loop first waits 20 seconds and writes replies ahead, then refreshes, then does so again
    // after 300 seconds. host.mornings counts the refreshes and is still 0 right after start().
    void theLoopWritesAheadThenRefreshesEveryFiveMinutes()
    {
        Mail m = mail(1, clock.now());
        m.needsReply = true;
        host.bodies.insert(m.id(), QStringLiteral("Hi?"));
        load({m});
        QSignalSpy done(layer.get(), &AI::Layer::writeAheadDone);
        layer->start();
        QCOMPARE(host.mornings, 0);
        clock.advance(std::chrono::seconds(20));
        QVERIFY(done.wait(10'000));
        // The loop resumes through the event loop after the clock moves, so the count is polled.
        // The clock must not be advanced again before this first refresh is seen, or the next wait
        // might not have begun.
        QTRY_COMPARE(host.mornings, 1);
        clock.advance(std::chrono::seconds(300));
        QTRY_COMPARE(host.mornings, 2);
    }
};

// Provides a QCoreApplication, whose event loop the signals and network replies need, without
// requiring a display. The moc include below is needed because the Q_OBJECT class is defined in a
// source file.
QTEST_GUILESS_MAIN(AIBackgroundTest)
#include "tst_ai_background.moc"
