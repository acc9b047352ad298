/*
 * Runs the draft count and send-to-self probes to completion against scripted replies, then
 * compares the exit status, the printed lines and, for the count, the logged request. The hooks
 * are filled once and shared by the tests, while the server and the collected lines are renewed
 * before each test, so no reply or line carries over. The account address ties the parts together:
 * the token is stored under it and the probes get it as their only account.
 */
#include "gmail/FakeGoogle.h"

#include "app/Probes.h"
#include "app/GmailProbes.h"
#include "platform/Keychain.h"

// The probes' Gmail requests, through the real probes, against the stand-in.
class TestGmailProbes : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeGoogle> google;
    Probes::Hooks hooks;
    QStringList lines;
    const QString address = QStringLiteral("probe@example.org");

    // The callback keeps a pointer to this object and appends to the shared list, so a line
    // printed after init() has cleared the list would count towards the next test.
    Probes::Out out()
    {
        return [this](const QString &line) { lines.append(line); };
    }

private slots:
    void initTestCase()
    {
        FakeGoogle::writeClient();
        Async::wait(Keychain::set(QStringLiteral("rt-probe"), address, Keychain::gmailService));
        GmailProbes::fill(hooks);
        // Set after fill(), so this list is the one the probes see whatever fill() put there.
        hooks.loadAccounts = [this] { return QStringList{address}; };
    }
    void init()
    {
        // cleanup() has already destroyed the previous server. Assignment alone would build the
        // new one while the old one still existed.
        google = std::make_unique<FakeGoogle>();
        lines.clear();
    }
    void cleanup() { google.reset(); }

    void countsMatchingDrafts()
    {
        google->script(QStringLiteral("GET drafts"),
                       {QJsonArray{200, QJsonObject{{QStringLiteral("drafts"), QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("r-1")}},
                                                                                           QJsonObject{{QStringLiteral("id"), QStringLiteral("r-2")}}}}}}});
        QCOMPARE(Async::wait(Probes::drafts(hooks, QStringLiteral("subject:x"), out())), 0);
        QCOMPARE(lines, QStringList{QStringLiteral("matching drafts: 2")});
        const QJsonObject query = google->log(QStringLiteral("GET"), QStringLiteral("/drafts")).at(0).toObject().value(QStringLiteral("query")).toObject();
        // The logged parameter is an array, so comparing it with one element also shows that q was
        // sent exactly once.
        QCOMPARE(query.value(QStringLiteral("q")).toArray(), QJsonArray{QStringLiteral("subject:x")});
    }

    // An earlier test message is found, so nothing is sent and its labels and subject are
    // reported; a message gone meanwhile is skipped.
    void sendToSelfReportsAnEarlierTest()
    {
        const auto message = [](const QString &id) {
            return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("threadId"), QStringLiteral("t")},
                               {QStringLiteral("labelIds"), QJsonArray{QStringLiteral("SENT"), QStringLiteral("INBOX")}},
                               {QStringLiteral("payload"), QJsonObject{{QStringLiteral("headers"), QJsonArray{QJsonObject{
                                                                           {QStringLiteral("name"), QStringLiteral("Subject")},
                                                                           {QStringLiteral("value"), QStringLiteral("Tidewick test 10:00:00")}}}}}}};
        };
        google->script(QStringLiteral("GET messages"),
                       {QJsonArray{200, QJsonObject{{QStringLiteral("messages"), QJsonArray{message(QStringLiteral("m1")), message(QStringLiteral("gone"))}}}}});
        // Only m1 gets a reply of its own, which makes "gone" the message that has vanished
        // between listing and reading.
        google->script(QStringLiteral("GET messages/m1"), {QJsonArray{200, message(QStringLiteral("m1"))}});
        QCOMPARE(Async::wait(Probes::sendSelf(hooks, out())), 0);
        // The labels are printed in alphabetical order: the reply holds SENT before INBOX, the
        // line INBOX before SENT.
        QCOMPARE(lines, (QStringList{QStringLiteral("already sent earlier"), QStringLiteral("found: INBOX,SENT|Tidewick test 10:00:00"),
                                     QStringLiteral("ok")}));
    }
};

QTEST_GUILESS_MAIN(TestGmailProbes)
#include "tst_gmailprobes.moc"
