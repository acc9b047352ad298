// The engine's Gmail operations through the real Gmail client (behind GmailClient, as the app uses it) against
// the loopback stand-in: what reaches Gmail for Trash, label ids and drafts.
#include "../gmail/FakeGoogle.h"

#include "gmail/Gmail.h"
#include "mailbox/Mailbox.h"
#include "model/Store.h"
#include "sync/GmailClient.h"
#include "sync/MadeClients.h"
#include "sync/Sync.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString me = QStringLiteral("me@x.com");
using Set = QSet<QString>;

// A scripted answer is a two-element array, the HTTP status and then the JSON body. Called without
// an argument it gives 200 with an empty object, for calls whose reply the test does not look at.
QJsonArray ok(const QJsonObject &body = {})
{
    return QJsonArray{200, body};
}

// The log keeps a request body as text, so it is parsed again here. A missing or malformed body
// yields an empty object, and the caller's comparison then fails on an absent value instead of
// crashing.
QJsonObject bodyOf(const QJsonValue &entry)
{
    return QJsonDocument::fromJson(entry.toObject().value(QStringLiteral("body")).toString().toUtf8()).object();
}

// Sync works with the mailbox, the clients and a database file inside dir, so it has to go before
// them. Members are destroyed in reverse order of declaration, which is why sync stands last.
struct Rig {
    FakeGoogle google;
    QTemporaryDir dir;
    Mailbox mailbox;
    MadeClients clients;
    std::unique_ptr<Sync> sync;

    Rig()
    {
        Account g;
        g.email = me;
        mailbox.setAccounts({g});
        sync = std::make_unique<Sync>(mailbox, dir.filePath(QStringLiteral("mail.sqlite")));
        sync->useGmail(&clients);
        clients.make = [](const QString &address) {
            // The time lies an hour ahead, well beyond the run of a test.
            auto gmail = std::make_unique<Gmail>(address, QStringLiteral("at-1"), QDateTime::currentDateTimeUtc().addSecs(3600));
            return std::make_shared<GmailClient>(std::move(gmail));
        };
    }
    ~Rig()
    {
        // The macro runs the event loop until no work is pending, so that nothing is still under
        // way when the engine is torn down. On a timeout it returns from the destructor at once,
        // and sync is then destroyed as an ordinary member.
        QTRY_VERIFY(sync->busy().isEmpty());
        sync.reset();
    }
    // Writes the mail to the store first and fills the mailbox from there, so both hold the same
    // row before an operation changes it.
    void list(const Mail &mail)
    {
        sync->store().upsert({mail});
        mailbox.setMails(sync->store().all(5000));
    }
};

// The thread id is derived from the message id, so "m1" lands in thread "tm1". The fixed UTC date
// keeps rows the same on every run.
Mail row(const QString &gid, Set labels)
{
    Mail out;
    out.account = me;
    out.gid = gid;
    out.thread = QStringLiteral("t") + gid;
    out.date = QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC);
    out.labels = std::move(labels);
    return out;
}

} // namespace

// Every test builds its own Rig, so the request counts start from zero and no label or draft
// carries over.
class TestSyncGmail : public QObject {
    Q_OBJECT

private slots:
    void trashGoesThroughTheTrashCall_data()
    {
        QTest::addColumn<Set>("add");
        QTest::addColumn<bool>("trashCall");
        QTest::newRow("exactly trash") << Set{"TRASH"} << true;
        QTest::newRow("trash and star") << Set{"TRASH", "STARRED"} << false;
    }
    void trashGoesThroughTheTrashCall()
    {
        QFETCH(Set, add);
        QFETCH(bool, trashCall);
        Rig rig;
        // Both routes are scripted in both rows, so a wrong choice shows up in the counts below.
        rig.google.script(QStringLiteral("POST messages/m1/trash"), {ok()});
        rig.google.script(QStringLiteral("POST messages/m1/modify"), {ok()});
        const Mail mail = row(QStringLiteral("m1"), {"INBOX"});
        rig.list(mail);
        // INBOX is removed in both rows, so only the added set decides the route: TRASH alone
        // takes the trash call, while TRASH with STARRED needs modify to carry the second label.
        Async::wait(rig.sync->modify(mail, add, {"INBOX"}));
        QCOMPARE(rig.google.log(QStringLiteral("POST"), QStringLiteral("/m1/trash")).size(), trashCall ? 1 : 0);
        const QJsonArray modified = rig.google.log(QStringLiteral("POST"), QStringLiteral("/m1/modify"));
        QCOMPARE(modified.size(), trashCall ? 0 : 1);
        if (!trashCall)
            QCOMPARE(bodyOf(modified[0]).value(QStringLiteral("removeLabelIds")).toArray(), QJsonArray{"INBOX"});
    }

    void emptyingTrashDeletesInBatchesOfAThousand()
    {
        // The 1200 ids arrive in pages of 500, 500 and 200 but must leave in deletes of 1000 and
        // 200, so the batches do not follow the page borders.
        Rig rig;
        QList<QJsonArray> pages;
        for (int page = 0; page < 3; ++page) {
            QJsonArray ids;
            // The last page starts at 1000 and is capped at 1200 instead of 1500, which leaves it
            // 200 ids.
            for (int i = page * 500; i < std::min(1200, page * 500 + 500); ++i)
                ids.append(QJsonObject{{"id", QStringLiteral("m%1").arg(i)}, {"threadId", QStringLiteral("t%1").arg(i)}});
            QJsonObject answer{{"messages", ids}};
            // Pages 0 and 1 carry the tokens p1 and p2. The last has none, which ends the listing.
            if (page < 2)
                answer.insert(QStringLiteral("nextPageToken"), QStringLiteral("p%1").arg(page + 1));
            pages.append(ok(answer));
        }
        rig.google.script(QStringLiteral("GET messages"), pages);
        rig.google.script(QStringLiteral("POST messages/batchDelete"), {QJsonArray{204, QJsonValue()}});
        Async::wait(rig.sync->emptyTrash(me));

        const QJsonArray listed = rig.google.log(QStringLiteral("GET"), QStringLiteral("/messages"));
        QCOMPARE(listed.size(), 3);
        // The label filter must be on each page request, since an unfiltered page would feed mail
        // from outside the trash into the permanent delete.
        for (const auto &entry : listed)
            QCOMPARE(entry.toObject().value("query").toObject().value("labelIds").toArray(), QJsonArray{"TRASH"});
        const QJsonArray deletes = rig.google.log(QStringLiteral("POST"), QStringLiteral("/messages/batchDelete"));
        QCOMPARE(deletes.size(), 2);
        const QJsonArray first = bodyOf(deletes[0]).value(QStringLiteral("ids")).toArray();
        const QJsonArray second = bodyOf(deletes[1]).value(QStringLiteral("ids")).toArray();
        QCOMPARE(first.size(), 1000);
        QCOMPARE(second.size(), 200);
        // The first id of the first batch and the last of the second show that order is kept and
        // neither end is cut off.
        QCOMPARE(first[0].toString(), QStringLiteral("m0"));
        QCOMPARE(second[199].toString(), QStringLiteral("m1199"));
    }

    void labelIdsIgnoreLetterCaseAndAreRemembered()
    {
        Rig rig;
        rig.google.script(QStringLiteral("GET labels"),
                          {ok({{"labels", QJsonArray{QJsonObject{{"id", "INBOX"}, {"name", "INBOX"}, {"type", "system"}},
                                                     QJsonObject{{"id", "Label_3"}, {"name", "Clients"}, {"type", "user"}}}}})});
        rig.google.script(QStringLiteral("POST labels"), {ok({{"id", "Label_7"}, {"name", "New One"}})});
        QCOMPARE(Async::wait(rig.sync->labelID(QStringLiteral("CLIENTS"), me)), QStringLiteral("Label_3"));
        QCOMPARE(Async::wait(rig.sync->labelID(QStringLiteral("cLiEnTs"), me)), QStringLiteral("Label_3"));
        // Two lookups in different letter case share one fetch of the label list, and the known
        // name creates nothing.
        QCOMPARE(rig.google.log(QStringLiteral("GET"), QStringLiteral("/labels")).size(), 1);
        QVERIFY(rig.google.log(QStringLiteral("POST"), QStringLiteral("/labels")).isEmpty());

        // The scripted list has no such name, so the label is created. The lookup after it, in
        // lower case, must find the new id without a second POST.
        QCOMPARE(Async::wait(rig.sync->labelID(QStringLiteral("New One"), me)), QStringLiteral("Label_7"));
        QCOMPARE(Async::wait(rig.sync->labelID(QStringLiteral("new one"), me)), QStringLiteral("Label_7"));
        const QJsonArray created = rig.google.log(QStringLiteral("POST"), QStringLiteral("/labels"));
        QCOMPARE(created.size(), 1);
        QCOMPARE(bodyOf(created[0]).value(QStringLiteral("name")).toString(), QStringLiteral("New One"));
    }

    void aDraftIsSavedUpdatedAndDeletedOnceSent()
    {
        Rig rig;
        rig.google.script(QStringLiteral("POST drafts"), {ok({{"id", "r1"}})});
        rig.google.script(QStringLiteral("PUT drafts/r1"), {ok({{"id", "r1"}})});
        rig.google.script(QStringLiteral("POST messages/send"), {ok({{"id", "s1"}, {"threadId", "t1"}})});
        rig.google.script(QStringLiteral("DELETE drafts/r1"), {QJsonArray{204, QJsonValue()}});
        Draft d;
        d.from = me;
        d.to = QStringLiteral("to@y.org");
        d.subject = QStringLiteral("First words");
        d.body = QStringLiteral("Body");
        // The returned id is kept in the draft. It turns the next save into a PUT and tells send
        // which draft to delete.
        d.gmailID = Async::wait(rig.sync->saveDraft(d));
        QCOMPARE(d.gmailID, std::optional<QString>(QStringLiteral("r1")));

        d.subject = QStringLiteral("Second words");
        QCOMPARE(Async::wait(rig.sync->saveDraft(d)), QStringLiteral("r1"));
        const QJsonArray updates = rig.google.log(QStringLiteral("PUT"), QStringLiteral("/drafts/r1"));
        QCOMPARE(updates.size(), 1);
        const QString raw = bodyOf(updates[0]).value("message").toObject().value("raw").toString();
        // Gmail carries the message as URL-safe base64, so it is decoded with that alphabet before
        // the header is searched for.
        const QByteArray bytes = QByteArray::fromBase64(raw.toLatin1(), QByteArray::Base64UrlEncoding);
        QVERIFY(bytes.contains("Subject: Second words"));

        Async::wait(rig.sync->send(d));
        // Still one POST after two saves and a send, so the second save made no duplicate draft.
        QCOMPARE(rig.google.log(QStringLiteral("POST"), QStringLiteral("/drafts")).size(), 1);
        QCOMPARE(rig.google.log(QStringLiteral("POST"), QStringLiteral("/messages/send")).size(), 1);
        QCOMPARE(rig.google.log(QStringLiteral("DELETE"), QStringLiteral("/drafts/r1")).size(), 1);
    }

    // A draft discarded in the window goes from the server too.
    void aDiscardedDraftIsDeleted()
    {
        Rig rig;
        rig.google.script(QStringLiteral("DELETE drafts/r9"), {QJsonArray{204, QJsonValue()}});
        Async::wait(rig.sync->deleteDraft(me, QStringLiteral("r9")));
        QCOMPARE(rig.google.log(QStringLiteral("DELETE"), QStringLiteral("/drafts/r9")).size(), 1);
    }
};

// Runs the tests on a QCoreApplication, which gives an event loop without needing a display. The
// moc include below is required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestSyncGmail)
#include "tst_syncgmail.moc"
