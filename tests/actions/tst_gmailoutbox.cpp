// An Outbox record left by a crash on a Gmail account, on the real engine and Gmail
// client against the stand-in of Google (fake_google.py): Sent is searched for its
// Message-ID before it is sent again.
#include "../gmail/FakeGoogle.h"
#include "support/TestRequests.h"

#include "actions/Actions.h"
#include "app/Root.h"
#include "gmail/Gmail.h"
#include "imap/IMAPSync.h"
#include "mailbox/Mailbox.h"
#include "model/Draft.h"
#include "platform/Async.h"
#include "platform/Keychain.h"
#include "sync/Sync.h"
#include "time/Timers.h"

#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

namespace {

const QString me = QStringLiteral("outbox@example.org");

QJsonArray answer(int status, const QJsonObject &json) { return QJsonArray{status, json}; }

} // namespace

class TestGmailOutbox : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    TestRequests m_requests;
    std::unique_ptr<Sync> m_sync;
    std::unique_ptr<IMAPSync> m_imap;

    // The record a send from the composer leaves when the program ends during it.
    ScheduledMail triedRecord(const QString &messageId) const
    {
        Draft draft;
        draft.from = me;
        draft.to = QStringLiteral("Bo <bo@example.test>");
        draft.subject = QStringLiteral("Held");
        draft.body = QStringLiteral("Sent once, whatever happens.");
        ScheduledMail record;
        record.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        record.at = QDateTime::currentDateTimeUtc().addSecs(-60);
        record.draft = SavedDraft(draft);
        record.outbox = true;
        record.messageId = messageId;
        record.tried = true;
        return record;
    }
    static QString idOf(const QJsonValue &send)
    {
        const QByteArray raw = QByteArray::fromBase64(QJsonDocument::fromJson(send.toObject().value("body").toString().toUtf8())
                                                          .object()
                                                          .value("raw")
                                                          .toString()
                                                          .toLatin1(),
                                                      QByteArray::Base64UrlEncoding);
        const qsizetype at = raw.indexOf("\r\nMessage-ID: ");
        return at < 0 ? QString() : QString::fromLatin1(raw.mid(at + 14, raw.indexOf("\r\n", at + 2) - at - 14));
    }

private slots:
    void initTestCase()
    {
        FakeGoogle::writeClient();
        Async::wait(Keychain::set(QStringLiteral("rt-good"), me, Keychain::gmailService));
        Account account;
        account.email = me;
        auto &box = Mailbox::shared();
        box.setAccounts({account});
        m_sync = std::make_unique<Sync>(box, m_dir.filePath(QStringLiteral("mail.sqlite")));
        // No sync passes: the stand-in answers only what the test asks of it.
        m_sync->headless = true;
        m_imap = std::make_unique<IMAPSync>(m_requests);
        Root::wireEngine(*m_sync, *m_imap);
        m_sync->services()->timersLoad();
    }
    void cleanupTestCase()
    {
        Timers::useServer(nullptr);
        Timers::unload();
        m_sync.reset();
        m_imap.reset();
    }

    // Found in Sent: dropped, never sent again. Not there: sent once, under the same
    // Message-ID, so a later search finds it. A search that fails sends nothing and keeps
    // the record for a later run, which sends it once the search answers.
    void sentIsSearchedBeforeASecondTry_data()
    {
        QTest::addColumn<bool>("inSent");
        QTest::addColumn<bool>("searchFails");
        QTest::addColumn<int>("sends");
        QTest::newRow("in Sent") << true << false << 0;
        QTest::newRow("not in Sent") << false << false << 1;
        QTest::newRow("search fails") << false << true << 1;
    }
    void sentIsSearchedBeforeASecondTry()
    {
        QFETCH(bool, inSent);
        QFETCH(bool, searchFails);
        QFETCH(int, sends);
        FakeGoogle google;
        auto &box = Mailbox::shared();
        box.setDrafts({});
        const QString messageId = QStringLiteral("<%1@example.org>").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
        const ScheduledMail record = triedRecord(messageId);
        box.setScheduled({record});
        Timers::persist();
        if (inSent)
            google.fileInSent(messageId);
        if (searchFails) {
            google.script(QStringLiteral("GET messages"),
                          {answer(500, {{QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), 500}, {QStringLiteral("message"), QStringLiteral("Backend Error")}}}})});
            Async::wait(Timers::sendDue(std::nullopt, QDateTime::currentDateTimeUtc()));
            QCOMPARE(google.log(QStringLiteral("POST"), QStringLiteral("/messages/send")).size(), 0);
            // Kept as it was, still to be looked for first; nothing given back yet.
            QCOMPARE(box.scheduled().size(), 1);
            QVERIFY(box.scheduled().first().tried.value_or(false));
            QCOMPARE(box.scheduled().first().messageId, std::optional<QString>(messageId));
            QVERIFY(box.drafts().isEmpty());
            Async::wait(Timers::sendDue(std::nullopt, QDateTime::currentDateTimeUtc()));
            QCOMPARE(google.log(QStringLiteral("POST"), QStringLiteral("/messages/send")).size(), 0);
            QCOMPARE(google.log(QStringLiteral("GET"), QStringLiteral("/messages")).size(), 2);
            // The server answers again: an empty list, nothing in Sent.
            google.script(QStringLiteral("GET messages"), {answer(200, {{QStringLiteral("resultSizeEstimate"), 0}})});
        }
        Async::wait(Timers::sendDue(std::nullopt, QDateTime::currentDateTimeUtc()));
        Async::wait(Timers::sendDue(std::nullopt, QDateTime::currentDateTimeUtc()));

        QVERIFY(box.scheduled().isEmpty());
        QVERIFY(box.drafts().isEmpty());
        const QJsonArray sent = google.log(QStringLiteral("POST"), QStringLiteral("/messages/send"));
        QCOMPARE(sent.size(), sends);
        const QJsonArray searches = google.log(QStringLiteral("GET"), QStringLiteral("/messages"));
        QCOMPARE(searches.size(), searchFails ? 3 : 1);
        if (sends == 0)
            return;
        QCOMPARE(idOf(sent.first()), messageId);
        if (!searchFails) { // (the scripted answer stands in for the search there)
            Gmail gmail(me);
            QVERIFY(Async::wait(gmail.sentHolds(messageId)));
        }
    }

    // A search that keeps failing never sends: after a few runs the message is given
    // back as a draft with the warning that it may have gone out.
    void aSearchThatKeepsFailingGivesTheMessageBack()
    {
        FakeGoogle google;
        auto &box = Mailbox::shared();
        box.setDrafts({});
        box.setScheduled({triedRecord(QStringLiteral("<lasting@example.org>"))});
        Timers::persist();
        google.script(QStringLiteral("GET messages"), {answer(403, {{QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), 403}, {QStringLiteral("message"), QStringLiteral("Insufficient Permission")}}}})});
        for (int run = 0; run < 3; ++run)
            Async::wait(Timers::sendDue(std::nullopt, QDateTime::currentDateTimeUtc()));
        QCOMPARE(google.log(QStringLiteral("POST"), QStringLiteral("/messages/send")).size(), 0);
        QVERIFY(box.scheduled().isEmpty());
        QCOMPARE(box.drafts().size(), 1);
        QCOMPARE(box.drafts().first().subject, QStringLiteral("Held"));
        QCOMPARE(box.toast()->text, Actions::mayHaveSentText());
    }
};

QTEST_GUILESS_MAIN(TestGmailOutbox)
#include "tst_gmailoutbox.moc"
