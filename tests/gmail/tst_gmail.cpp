/*
 * Drives the Gmail client against a local fake server, which plays scripted answers and logs the
 * requests it receives. A typical test stores a refresh token with account(), scripts answers by
 * method and path, waits for the client's coroutine, then reads the log to see what was really
 * sent. Scripts and answers must be in place before the call that needs them. The tests cover
 * pacing, retries, token renewal, refusal of ids that could alter a request, paging, and the
 * mapping of server errors to exceptions. One pacing test needs no server and runs on a hand-moved
 * clock instead.
 */
#include "FakeGoogle.h"

#include "gmail/Gmail.h"
#include "gmail/Pacer.h"
#include "platform/Clock.h"
#include "platform/Keychain.h"

#include <QUuid>

namespace {

// The smallest message record the tests use: an id and a thread. The thread is always "t", so
// tests that care about threads pass their own value elsewhere.
QJsonObject message(const QString &id) { return {{QStringLiteral("id"), id}, {QStringLiteral("threadId"), QStringLiteral("t")}}; }
// One scripted reply as a status, body, delay triple; the order matters because the array has no
// keys. The delay holds a reply back, which is how the pacing test keeps several requests open at
// once.
QJsonArray answer(int status, const QJsonObject &json, double delay = 0) { return QJsonArray{status, json, delay}; }
// Wraps a refusal the way the client expects to read it: the message sits inside an "error"
// object. The tests later compare that same message with the text of the thrown error.
QJsonObject googleError(int status, const QString &message)
{
    return {{QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), status}, {QStringLiteral("message"), message}}}};
}

// A fresh address whose refresh token is in the key chain.
QString account(const QString &refreshToken = QStringLiteral("rt-good"))
{
    // The random address gives each caller a key chain entry of its own, so a token stored by one
    // test is not found by another. The wait matters too: the token is stored before any client is
    // built for the address.
    const QString address = QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral("@example.org");
    Async::wait(Keychain::set(refreshToken, address, Keychain::gmailService));
    return address;
}

// Takes the task by rvalue reference and moves it on, so a caller hands over a fresh call and gets
// back the MailError it ended in, ready for checks on status and text.
template <typename T>
MailError mailError(QCoro::Task<T> &&task)
{
    return failureOf<MailError>(std::move(task));
}

} // namespace

// Qt Test runs the private slots as tests, except for the set-up and clean-up names and the _data
// slots that feed rows to their namesakes. The server is a member so that init can replace it
// before every row.
class TestGmail : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeGoogle> google;

private slots:
    // The client file is written once before the first test. A test that moves it away therefore
    // has to put it back itself.
    void initTestCase() { FakeGoogle::writeClient(); }
    // Runs before each test and each data row, so scripts, logged requests and refresh counts
    // start afresh. Checks such as "one refresh" or "no requests" depend on this.
    void init() { google = std::make_unique<FakeGoogle>(); }
    void cleanup() { google.reset(); }

    void tooFast_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("retried");
        // Status 429 is enough by itself, even with no reason text. A 403 counts only when its
        // text speaks of a quota or a rate, in any letter case, and the last row shows that the
        // word alone does not turn a 400 into a retry.
        QTest::newRow("429") << 429 << "" << true;
        QTest::newRow("quota") << 403 << "Quota exceeded for quota metric" << true;
        QTest::newRow("rate, any case") << 403 << "User-RATE limit exceeded" << true;
        QTest::newRow("permission") << 403 << "Insufficient Permission" << false;
        QTest::newRow("quota, but not 403") << 400 << "quota" << false;
    }
    void tooFast()
    {
        QFETCH(int, status);
        QFETCH(QString, reason);
        QFETCH(bool, retried);
        QCOMPARE(Gmail::tooFast(status, reason), retried);
    }

    // Four calls at once: they overlap on the server, yet start at least 40 ms apart.
    void pacingSpacesStartsButOverlaps()
    {
        // No access token is handed over here, so a renewal may come before the four message
        // requests; the loop below picks out the message requests by path.
        Gmail gmail(account());
        for (int i = 1; i <= 4; ++i)
            google->script(QStringLiteral("GET messages/%1").arg(i), {answer(200, message(QString::number(i)), 0.3)});
        std::vector<std::function<QCoro::Task<GMessage>(Async::CancelToken)>> jobs;
        for (int i = 1; i <= 4; ++i)
            jobs.push_back([&gmail, i](Async::CancelToken) { return gmail.full(QString::number(i)); });
        // The bound equals the number of jobs, so it leaves room for all four at once and the
        // spacing seen below has to come from the client. The jobs capture gmail by reference,
        // which holds because the wait ends before gmail goes out of scope.
        const auto messages = Async::wait(Async::boundedAll<GMessage>(4, std::move(jobs)));
        QCOMPARE(messages.size(), size_t(4));
        QJsonArray calls = google->log(QStringLiteral("GET"), QString());
        QList<double> starts, ends;
        for (const auto &c : calls) {
            if (!c.toObject().value(QStringLiteral("path")).toString().contains(QLatin1String("/messages/")))
                continue;
            starts.append(c.toObject().value(QStringLiteral("start")).toDouble());
            ends.append(c.toObject().value(QStringLiteral("end")).toDouble());
        }
        QCOMPARE(starts.size(), 4);
        std::sort(starts.begin(), starts.end());
        // The server notes a start when its thread has read the request, which on a busy
        // machine can lag the client's send by tens of ms and squeeze one gap while
        // widening another; so only the whole span is read here (unpaced requests would
        // all arrive within a few ms). The spacing of each start is pacerSpacesActualStarts.
        QVERIFY2(starts.last() - starts.first() >= 0.100, qPrintable(QString::number(starts.last() - starts.first())));
        // The last started before the first ended: all four were in flight together.
        QVERIFY(starts.last() < *std::min_element(ends.begin(), ends.end()));
    }

    // A timer that fires late must not let two waiters start together: each start is
    // spaced from the previous actual start.
    void pacerSpacesActualStarts()
    {
        using namespace std::chrono_literals;
        // The test clock takes the place of the shared one before the pacer is built, so time
        // moves only when the test moves it.
        TestClock clock;
        Clock::setShared(&clock);
        const QDateTime t0 = clock.now();
        Pacer pacer(40ms);
        QList<QDateTime> starts;
        // The coroutine reaches pacer, clock and starts through the lambda object, not through
        // copies in its own frame. The lambda must therefore stay a named local that outlives the
        // tasks; calling a temporary one would leave the suspended coroutines with dangling
        // captures.
        const auto start = [&]() -> QCoro::Task<> {
            co_await pacer.slot();
            starts.append(clock.now());
        };
        std::vector<QCoro::Task<>> tasks;
        for (int i = 0; i < 3; ++i)
            tasks.push_back(start());
        // A QCoro task runs at once up to its first real suspension. No event loop has turned yet,
        // so this demands that the first slot is granted on the spot while the other two wait.
        QCOMPARE(starts, QList<QDateTime>{t0});
        // Both waiters' timers fire 100 ms after the first start, together.
        clock.set(t0.addMSecs(100));
        // By 100 ms the turns at 40 ms and 80 ms are both overdue, which is the case where two
        // waiters could slip through together. Advancing by zero keeps the time at 100 ms.
        clock.advance(0ms);
        QTRY_COMPARE(starts.size(), 2);
        // QTRY_COMPARE returns as soon as the size is 2, so a third start still queued would go
        // unnoticed. Another round of events gives it the chance to show up before the size is
        // compared again.
        QCoreApplication::processEvents();
        QCOMPARE(starts.size(), 2);
        clock.advance(40ms);
        QTRY_COMPARE(starts.size(), 3);
        // The third start is 100 + 40 = 140 ms, counted from the late second start. Counting from
        // the planned times would have given 80 ms.
        QCOMPARE(starts, (QList<QDateTime>{t0, t0.addMSecs(100), t0.addMSecs(140)}));
        // Takes the clock out of shared use before it is destroyed at the end of this scope.
        Clock::setShared(nullptr);
    }

    void rateRefusalsAreRetried()
    {
        Gmail gmail(account());
        // The replies are used in order: two refusals, then the message. The caller sees the
        // message alone, and the log shows the three requests behind it.
        google->script(QStringLiteral("GET messages/m"),
                       {answer(429, googleError(429, QStringLiteral("Too many requests"))),
                        answer(429, googleError(429, QStringLiteral("Too many requests"))), answer(200, message(QStringLiteral("m")))});
        QCOMPARE(Async::wait(gmail.full(QStringLiteral("m"))).id, QStringLiteral("m"));
        QCOMPARE(google->log(QStringLiteral("GET"), QStringLiteral("/messages/m")).size(), 3);
    }

    void lastingRefusalsEndInTheError_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<int>("tries");
        // Four tries are the first request plus three repeats, after which the refusal reaches the
        // caller. A permission refusal shares the status 403 but would not improve with waiting,
        // so it ends after one.
        QTest::newRow("quota, retried") << "Quota exceeded for quota metric 'Queries' and limit 'Queries per minute'" << 4;
        QTest::newRow("permission, not retried") << "Insufficient Permission" << 1;
    }
    void lastingRefusalsEndInTheError()
    {
        QFETCH(QString, reason);
        QFETCH(int, tries);
        Gmail gmail(account());
        // One scripted reply has to serve all the tries, so the refusal never gives way to a
        // success.
        google->script(QStringLiteral("GET profile"), {answer(403, googleError(403, reason))});
        const MailError error = mailError(gmail.call<GProfile>(QStringLiteral("profile")));
        QCOMPARE(error.status(), 403);
        // The text is the server's reason untouched, while the description puts the status in
        // front of it for display.
        QCOMPARE(error.text(), reason);
        QCOMPARE(error.description(), QStringLiteral("Gmail returned 403: ") + reason);
        QCOMPARE(google->log(QStringLiteral("GET"), QStringLiteral("/profile")).size(), tries);
    }

    void oneRenewalServesParallelCalls()
    {
        Gmail gmail(account());
        google->script(QStringLiteral("GET profile"),
                       {answer(200, {{QStringLiteral("emailAddress"), QStringLiteral("a@b")}, {QStringLiteral("historyId"), QStringLiteral("7")}})});
        // Builds four copies of the same job. The client starts without an access token, so all
        // four need one at the same moment and have to share a single renewal instead of each
        // asking for its own.
        std::vector<std::function<QCoro::Task<GProfile>(Async::CancelToken)>> jobs(
            4, [&gmail](Async::CancelToken) { return gmail.call<GProfile>(QStringLiteral("profile")); });
        const auto profiles = Async::wait(Async::boundedAll<GProfile>(4, std::move(jobs)));
        // The last of the four profiles is checked, which shows that the calls that waited for the
        // shared token got proper answers too.
        QCOMPARE(profiles.at(3).historyId, QStringLiteral("7"));
        QCOMPARE(google->refreshes(), 1);
        // A later call keeps the token.
        Async::wait(gmail.call<GProfile>(QStringLiteral("profile")));
        QCOMPARE(google->refreshes(), 1);
    }

    void anExpiredTokenIsRenewedOnce()
    {
        // The token is given with an hour left, so its date is no reason to renew it. The one
        // renewal expected below has to follow from the server's answer, after which the call is
        // repeated with the new token.
        Gmail gmail(account(), QStringLiteral("stale"), QDateTime::currentDateTimeUtc().addSecs(3600));
        google->script(QStringLiteral("GET labels/INBOX"), {answer(200, {{QStringLiteral("messagesTotal"), 12}})});
        QCOMPARE(Async::wait(gmail.call<GLabel>(QStringLiteral("labels/INBOX"))).messagesTotal, std::optional<int>(12));
        QCOMPARE(google->refreshes(), 1);
    }

    void signInProblemsStopBeforeGmail_data()
    {
        QTest::addColumn<QString>("refreshToken"); // empty: nothing stored
        QTest::addColumn<bool>("withClient");
        QTest::addColumn<QString>("description");
        // A refresh token the server no longer honours and a missing one lead to the same remedy,
        // so both rows expect the same sentence. A missing client file needs a different step from
        // the user and has its own.
        QTest::newRow("revoked") << "revoked" << true << "Signed out: sign in to this account again.";
        QTest::newRow("nothing stored") << "" << true << "Signed out: sign in to this account again.";
        QTest::newRow("no client file") << "rt" << false
                                        << "Add your Google OAuth client first (Accounts › Set Up Google Sign-In).";
    }
    void signInProblemsStopBeforeGmail()
    {
        QFETCH(QString, refreshToken);
        QFETCH(bool, withClient);
        QFETCH(QString, description);
        // For the empty row nothing is put in the key chain: the fixed address never passes
        // through account().
        const QString address = refreshToken.isEmpty() ? QStringLiteral("nobody@example.org") : account(refreshToken);
        const QString clientFile = QDir(Paths::dataDir()).filePath(QStringLiteral("client.json"));
        // Moving the file aside, not deleting it, allows it to be put back unchanged for the tests
        // that follow.
        if (!withClient)
            QFile::rename(clientFile, clientFile + QStringLiteral(".away"));
        Gmail gmail(address);
        const MailError error = mailError(gmail.call<GProfile>(QStringLiteral("profile")));
        // The file returns before the comparisons, because a failed QCOMPARE leaves the function
        // at once and the later tests would then find no client file. The error was caught above,
        // so nothing here still needs the file to be absent.
        if (!withClient)
            QFile::rename(clientFile + QStringLiteral(".away"), clientFile);
        QCOMPARE(error.description(), description);
        // The problem has to surface before a request goes out, not as a refusal from Gmail.
        QCOMPARE(google->log(QStringLiteral("GET"), QStringLiteral("/profile")).size(), 0);
    }

    void queryArrivesIntact()
    {
        Gmail gmail(account());
        google->script(QStringLiteral("GET messages"),
                       {answer(200, {{QStringLiteral("messages"), QJsonArray{message(QStringLiteral("1")), message(QStringLiteral("2"))}}})});
        // Every special sign here could change meaning in a URL: a bare + may be read as a blank,
        // & and = would split the query, # would cut it off, and %41 would turn into A if it were
        // sent without escaping its percent sign.
        const QString q = QStringLiteral("from:a+b@x.org & subject:café =1 #2 %41");
        // Two messages are scripted but the limit is 1, so the client has to cut the list itself
        // even when the server sends more than asked.
        QCOMPARE(Async::wait(gmail.list(q, QStringLiteral("INBOX"), 1)), QStringList{QStringLiteral("1")});
        const QJsonObject query = google->log(QStringLiteral("GET"), QStringLiteral("/messages")).at(0).toObject().value(QStringLiteral("query")).toObject();
        // Values are logged as arrays because a parameter can occur more than once. Comparing with
        // a one-element array also shows that q was sent exactly once.
        QCOMPARE(query.value(QStringLiteral("q")).toArray(), QJsonArray{q});
        QCOMPARE(query.value(QStringLiteral("labelIds")).toArray(), QJsonArray{QStringLiteral("INBOX")});
    }

    // Sent is searched for one Message-ID, quoted, under label SENT; the answer is whether
    // anything matched, and a refusal is a failure, never a "no".
    void sentIsSearchedByMessageId()
    {
        Gmail gmail(account());
        google->fileInSent(QStringLiteral("<there@example.org>"));
        QVERIFY(Async::wait(gmail.sentHolds(QStringLiteral("<there@example.org>"))));
        // The id matches with or without its angle brackets; both forms must lead to the same
        // search.
        QVERIFY(Async::wait(gmail.sentHolds(QStringLiteral("there@example.org"))));
        QVERIFY(!Async::wait(gmail.sentHolds(QStringLiteral("<elsewhere@example.org>"))));
        const QJsonObject query = google->log(QStringLiteral("GET"), QStringLiteral("/messages")).at(0).toObject().value(QStringLiteral("query")).toObject();
        // The brackets are dropped and the rest is put in quotes, so the id is read as one term.
        QCOMPARE(query.value(QStringLiteral("q")).toArray(), QJsonArray{QStringLiteral("rfc822msgid:\"there@example.org\"")});
        QCOMPARE(query.value(QStringLiteral("labelIds")).toArray(), QJsonArray{QStringLiteral("SENT")});
        // This script takes the place of the fake's own search, so the id filed above now meets a
        // 500. Answering "not found" here could make a caller believe a message was never sent.
        google->script(QStringLiteral("GET messages"), {answer(500, googleError(500, QStringLiteral("Backend Error")))});
        QCOMPARE(mailError(gmail.sentHolds(QStringLiteral("<there@example.org>"))).status(), 500);
    }

    // A stored id that would end the quoted value or add search terms is refused before
    // any request.
    void messageIdsCanNotBendTheSearch_data()
    {
        QTest::addColumn<QString>("id");
        // The quote would close the quoted value early and turn the rest into search terms of its
        // own.
        QTest::newRow("quote") << "<a\" OR in:anywhere \"@b.org>";
        QTest::newRow("blank") << "<a@b.org> OR from:x";
        QTest::newRow("backslash") << "<a\\@b.org>";
        QTest::newRow("parenthesis") << "<a@b.org)>";
        // Not a matter of dangerous signs: text without an @ is refused simply because it does not
        // have the shape of a Message-ID.
        QTest::newRow("no at") << "<ab.org>";
        QTest::newRow("line break") << "<a@b.org>\r\nx";
        QTest::newRow("empty") << "";
    }
    void messageIdsCanNotBendTheSearch()
    {
        QFETCH(QString, id);
        Gmail gmail(account());
        // The builder returns nothing for a bad id, and the call that uses it turns this into a
        // TextFailure. Both are checked, then the unfiltered log shows that no request was made at
        // all.
        QVERIFY(!Gmail::messageIdSearch(id));
        QVERIFY_THROWS_EXCEPTION(TextFailure, Async::wait(gmail.sentHolds(id)));
        QCOMPARE(google->log().size(), 0);
    }

    void idsCanNotBendThePath_data()
    {
        QTest::addColumn<QString>("id");
        // The rows would climb to another resource, add a query, smuggle in an encoded slash, or
        // leave the id out so that the path names the whole collection.
        QTest::newRow("slash") << "../../settings/x";
        QTest::newRow("query") << "1?format=raw";
        QTest::newRow("encoded") << "1%2F2";
        QTest::newRow("empty") << "";
    }
    void idsCanNotBendThePath()
    {
        QFETCH(QString, id);
        Gmail gmail(account());
        QVERIFY_THROWS_EXCEPTION(TextFailure, Async::wait(gmail.full(id)));
        // Reading and deleting are both tried, because a bent path is worse in a call that removes
        // something.
        QVERIFY_THROWS_EXCEPTION(TextFailure, Async::wait(gmail.deleteDraft(id)));
        QCOMPARE(google->log().size(), 0);
    }

    void goneIsNotAFailure()
    {
        Gmail gmail(account());
        // Nothing is scripted for "gone", so the fake's own reply applies. A missing message comes
        // back as an empty optional, and deleting a missing draft simply completes, since the
        // wanted state is already reached.
        QCOMPARE(Async::wait(gmail.metadata(QStringLiteral("gone"))).has_value(), false);
        Async::wait(gmail.deleteDraft(QStringLiteral("r-gone")));
        // Other failures still throw.
        google->script(QStringLiteral("GET messages/m"), {answer(500, googleError(500, QStringLiteral("Backend Error")))});
        QCOMPARE(mailError(gmail.metadata(QStringLiteral("m"))).status(), 500);
        // The fixed header list goes along.
        const QJsonObject query = google->log(QStringLiteral("GET"), QStringLiteral("/messages/m")).at(0).toObject().value(QStringLiteral("query")).toObject();
        // The parameter is repeated once per header name, so the count of values must equal the
        // length of the list.
        QCOMPARE(query.value(QStringLiteral("metadataHeaders")).toArray().size(), Gmail::metadataHeaders.size());
    }

    void aDraftGoneOnTheServerIsMadeAnew()
    {
        Gmail gmail(account());
        google->script(QStringLiteral("POST drafts"), {answer(200, {{QStringLiteral("id"), QStringLiteral("r-new")}})});
        // The update of r-old is tried first and finds no draft, then a new one is created. The
        // returned id is the new one, so callers have to store it in place of the id they passed.
        QCOMPARE(Async::wait(gmail.saveDraft(QStringLiteral("r-old"), "From: a\r\n\r\nx", QStringLiteral("t1"))), QStringLiteral("r-new"));
        QCOMPARE(google->log(QStringLiteral("PUT"), QStringLiteral("/drafts/r-old")).size(), 1);
        const QJsonObject body = QJsonDocument::fromJson(google->log(QStringLiteral("POST"), QStringLiteral("/drafts")).at(0).toObject()
                                                             .value(QStringLiteral("body")).toString().toUtf8()).object();
        const QJsonObject sent = body.value(QStringLiteral("message")).toObject();
        QCOMPARE(sent.value(QStringLiteral("threadId")).toString(), QStringLiteral("t1"));
        // The twelve bytes of the message encode to sixteen characters with no remainder, so no
        // padding question arises.
        QCOMPARE(sent.value(QStringLiteral("raw")).toString(), QStringLiteral("RnJvbTogYQ0KDQp4"));
    }

    void historyFollowsEveryPage()
    {
        Gmail gmail(account());
        // Builds a history entry in which the message sits one level deeper, under "message". The
        // plain "messages" list on the first page holds its messages directly, so both shapes are
        // covered.
        const auto record = [](const QString &kind, const QString &id) {
            return QJsonObject{{kind, QJsonArray{QJsonObject{{QStringLiteral("message"), message(id)}}}}};
        };
        google->script(QStringLiteral("GET history"),
                       {answer(200, {{QStringLiteral("history"), QJsonArray{QJsonObject{{QStringLiteral("messages"), QJsonArray{message(QStringLiteral("a"))}}},
                                                                            record(QStringLiteral("messagesAdded"), QStringLiteral("b"))}},
                                     {QStringLiteral("nextPageToken"), QStringLiteral("p2")}, {QStringLiteral("historyId"), QStringLiteral("10")}}),
                        answer(200, {{QStringLiteral("history"), QJsonArray{record(QStringLiteral("labelsRemoved"), QStringLiteral("c")),
                                                                            record(QStringLiteral("messagesDeleted"), QStringLiteral("a"))}},
                                     {QStringLiteral("nextPageToken"), QStringLiteral("p3")}, {QStringLiteral("historyId"), QStringLiteral("11")}}),
                        answer(200, {{QStringLiteral("history"), QJsonArray{record(QStringLiteral("labelsAdded"), QStringLiteral("d"))}},
                                     {QStringLiteral("historyId"), QStringLiteral("12")}}),
                        answer(404, googleError(404, QStringLiteral("Requested entity was not found.")))});
        const Gmail::Changes changes = Async::wait(gmail.changes(QStringLiteral("9")));
        // Message a appears on the first page and again among the deletions on the second, yet
        // counts once because the ids form a set. One id for each kind of entry shows that no kind
        // is skipped.
        QCOMPARE(changes.ids, (QSet<QString>{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}));
        // The history id comes from the last page. The earlier pages offered 10 and 11.
        QCOMPARE(changes.history, QStringLiteral("12"));
        const QJsonArray calls = google->log(QStringLiteral("GET"), QStringLiteral("/history"));
        QCOMPARE(calls.size(), 3);
        // The third request carries the token from the second page, so each page is asked for with
        // the token of the one before it.
        QCOMPARE(calls.at(2).toObject().value(QStringLiteral("query")).toObject().value(QStringLiteral("pageToken")).toArray(), QJsonArray{QStringLiteral("p3")});
        // A history id Gmail no longer has.
        QCOMPARE(mailError(gmail.changes(QStringLiteral("1"))).status(), 404);
    }

    void trashIsItsOwnCall()
    {
        Gmail gmail(account());
        google->script(QStringLiteral("POST messages/m/trash"), {answer(200, message(QStringLiteral("m")))});
        // Both routes are scripted, so a call that took the wrong one would still be answered and
        // only the log would tell.
        google->script(QStringLiteral("POST messages/m/modify"), {answer(200, message(QStringLiteral("m")))});
        Async::wait(gmail.modify(QStringLiteral("m"), {QStringLiteral("TRASH")}, {QStringLiteral("INBOX")}));
        // Adding TRASH goes to the trash call with an empty body; the request to remove INBOX is
        // not sent along.
        QCOMPARE(google->log(QStringLiteral("POST"), QStringLiteral("/trash")).at(0).toObject().value(QStringLiteral("body")).toString(), QString());
        Async::wait(gmail.modify(QStringLiteral("m"), {QStringLiteral("STARRED")}, {QStringLiteral("UNREAD")}));
        const QJsonObject body = QJsonDocument::fromJson(google->log(QStringLiteral("POST"), QStringLiteral("/modify")).at(0).toObject()
                                                             .value(QStringLiteral("body")).toString().toUtf8()).object();
        QCOMPARE(body.value(QStringLiteral("addLabelIds")).toArray(), QJsonArray{QStringLiteral("STARRED")});
        QCOMPARE(body.value(QStringLiteral("removeLabelIds")).toArray(), QJsonArray{QStringLiteral("UNREAD")});
    }

    void aLargeMessageGoesAsAnUpload()
    {
        Gmail gmail(account());
        google->script(QStringLiteral("POST messages/send"), {answer(200, message(QStringLiteral("s")))});
        // The body alone is 5 × 1024 × 1024 = 5,242,880 bytes, large enough to make the client
        // choose the upload route over the JSON one.
        const QByteArray big = "Subject: x\r\n\r\n" + QByteArray(5 * 1024 * 1024, 'x');
        Async::wait(gmail.send(big, QStringLiteral("t9")));
        const QJsonObject call = google->log(QStringLiteral("POST"), QStringLiteral("/messages/send")).at(0).toObject();
        QVERIFY(call.value(QStringLiteral("path")).toString().startsWith(QLatin1String("/upload/")));
        QCOMPARE(call.value(QStringLiteral("query")).toObject().value(QStringLiteral("uploadType")).toArray(), QJsonArray{QStringLiteral("multipart")});
        QVERIFY(call.value(QStringLiteral("contentType")).toString().startsWith(QLatin1String("multipart/related; boundary=")));
        // In an upload the thread id travels in a JSON part beside the message, so it is looked
        // for in the text of the whole body.
        QVERIFY(call.value(QStringLiteral("body")).toString().contains(QLatin1String("{\"threadId\":\"t9\"}")));
    }

    void aliasesLeaveOutThePrimaryAndUnverified()
    {
        Gmail gmail(account());
        // Undefined leaves the key out altogether, which is not the same as false or an empty
        // status. This lets one row stand for a server reply that lacks both fields.
        const auto item = [](const QString &address, const QJsonValue &primary, const QJsonValue &status) {
            QJsonObject o{{QStringLiteral("sendAsEmail"), address}};
            if (!primary.isUndefined())
                o.insert(QStringLiteral("isPrimary"), primary);
            if (!status.isUndefined())
                o.insert(QStringLiteral("verificationStatus"), status);
            return o;
        };
        google->script(QStringLiteral("GET settings/sendAs"),
                       {answer(200, {{QStringLiteral("sendAs"), QJsonArray{item(QStringLiteral("me@x"), true, QJsonValue::Undefined),
                                                                           item(QStringLiteral("ok@x"), false, QStringLiteral("accepted")),
                                                                           item(QStringLiteral("plain@x"), QJsonValue::Undefined, QJsonValue::Undefined),
                                                                           item(QStringLiteral("wait@x"), false, QStringLiteral("pending"))}}})});
        QStringList addresses;
        for (const auto &alias : Async::wait(gmail.aliases()))
            addresses.append(alias.sendAsEmail);
        // An address with no status counts as usable, while "pending" does not. The order of the
        // server's list is kept.
        QCOMPARE(addresses, (QStringList{QStringLiteral("ok@x"), QStringLiteral("plain@x")}));
    }

    void noAnswerIsAConnectionError()
    {
        // A token with an hour left avoids a renewal, so the failing request is the API call
        // itself and not a refresh.
        Gmail gmail(account(), QStringLiteral("at-1"), QDateTime::currentDateTimeUtc().addSecs(3600));
        // A copy of the current endpoints is changed in one place, so the other addresses stay as
        // the fake server set them. Nothing is expected to listen on the new port, which makes the
        // connection fail at once instead of timing out.
        Endpoints closed = Endpoints::current();
        closed.api = QUrl(QStringLiteral("http://127.0.0.1:1/gmail/v1/users/me/"));
        Endpoints::use(closed);
        try {
            Async::wait(gmail.call(QStringLiteral("profile")));
            // Reached only if the call returns normally, which would otherwise pass unnoticed.
            QFAIL("no failure");
        } catch (const ConnectionError &error) {
            QCOMPARE(error.cause(), ConnectionError::Cause::Refused);
            QVERIFY(error.isOffline());
        }
    }
};

// The client needs an event loop for its coroutines and timers but no windows, so a core
// application is enough.
QTEST_GUILESS_MAIN(TestGmail)
#include "tst_gmail.moc"
