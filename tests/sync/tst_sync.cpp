#include "FakeGmail.h"
#include "NextPass.h"

#include "mailbox/Mailbox.h"
#include "mailbox/QueryFilter.h"
#include "model/Store.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Paths.h"
#include "mailbox/Demo.h"
#include "sync/Accounts.h"
#include "sync/ActionsBody.h"
#include "sync/Offline.h"
#include "sync/MadeClients.h"
#include "sync/StandInSyncServices.h"
#include "sync/StandInIMAP.h"
#include "sync/Sync.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

using namespace std::chrono_literals;

namespace {

const QString me = QStringLiteral("me@x.com");

Account account(const QString &email, int tint)
{
    Account out;
    out.email = email;
    out.tint = tint;
    return out;
}

// Only the account and the id are set; a test that needs labels, a date or recipients adds them
// itself.
Mail message(const QString &account, const QString &gid)
{
    Mail out;
    out.account = account;
    out.gid = gid;
    return out;
}

// One engine on a throwaway cache, a mailbox of its own, the test clock and a Gmail
// account held in memory.
struct Rig {
    // Declared first and so destroyed last: the cache file must outlast the engine that has it
    // open.
    QTemporaryDir dir;
    TestClock clock;
    Mailbox mailbox;
    // Shared between the test and the clients handed to the engine, so a test can change the
    // account's messages or read the counters while a pass runs.
    std::shared_ptr<FakeGmail> gmail = std::make_shared<FakeGmail>();
    MadeClients clients;
    std::unique_ptr<Sync> sync;
    QList<QList<Mail>> arrived;
    int sorted = 0;

    Rig()
    {
        Clock::setShared(&clock);
        gmail->account = me;
        mailbox.setAccounts({account(me, 0)});
        sync = std::make_unique<Sync>(mailbox, dir.filePath(QStringLiteral("mail.sqlite")));
        // The address is ignored: a test with a second account gets the same fake for both, with
        // common counters and a common hold.
        clients.make = [this](const QString &) { return gmail; };
        sync->useGmail(&clients);
        QObject::connect(sync.get(), &Sync::incoming, [this](const QList<Mail> &rows) { arrived.append(rows); });
        QObject::connect(sync.get(), &Sync::sortPending, [this] { ++sorted; });
    }
    // The engine must go while its mailbox and clock still exist, and not in the middle of a pass.
    // The clock is a member, so it stops being shared here, before the members are destroyed.
    ~Rig()
    {
        QTRY_VERIFY(sync->busy().isEmpty());
        sync.reset();
        QTest::qWait(20); // the cancelled loop ends from the event loop
        Clock::setShared(nullptr);
    }

    // Starts the account's loop (or wakes it) and waits for the end of its pass.
    bool pass()
    {
        // The spy comes before begin() so that no signal is missed. A failed pass ends with this
        // signal too, so the result says nothing about success.
        QSignalSpy ended(sync.get(), &Sync::passEnded);
        sync->begin(me);
        return ended.wait(10000);
    }
    // Checks the length of a pause: a pass has to follow once the clock has moved by the span.
    bool sleepsFor(std::chrono::seconds span) { return nextPassAfter(*sync, clock, span); }
    QStringList cachedIds()
    {
        QStringList ids;
        for (const Mail &mail : sync->store().all(5000))
            ids.append(mail.gid);
        // Sorted as text, so 10 would come before 2; the expected lists below use single digits,
        // where that makes no difference.
        ids.sort();
        return ids;
    }
    // A file that isn't there reads as empty, so the tests take an empty result to mean that no
    // error was written.
    QString lastError()
    {
        QFile file(sync->lastErrorPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
};

QSet<QString> labels(std::initializer_list<const char *> names)
{
    QSet<QString> out;
    for (const char *name : names)
        out.insert(QString::fromLatin1(name));
    return out;
}

} // namespace

class TestSync : public QObject {
    Q_OBJECT

private slots:
    void init() { Defaults::standard().remove(Accounts::key); }

    // ---- the account list ----

    void accountsKeepWhatTheyCannotRead()
    {
        // The second entry has no colour, which makes it unreadable as an account. The third has a
        // field named future, which doesn't stop it from loading.
        const QByteArray stored = R"([{"email":"a@x.com","tint":1},{"email":"broken@x.com"},)"
                                  R"({"email":"c@x.com","tint":2,"kind":"imap","imapHost":"imap.x.com","future":true}])";
        Defaults::standard().set(Accounts::key, stored);
        const QList<Account> loaded = Accounts::load();
        QCOMPARE(loaded.size(), 2);
        QCOMPARE(loaded[0].email, QStringLiteral("a@x.com"));
        QCOMPARE(loaded[1].imapHost, std::optional<QString>(QStringLiteral("imap.x.com")));

        Accounts::save({loaded[1], account(QStringLiteral("new@x.com"), 3)});
        const QJsonArray written = QJsonDocument::fromJson(*Defaults::standard().data(Accounts::key)).array();
        QCOMPARE(written.size(), 3);
        QCOMPARE(written[0].toObject().value(QStringLiteral("email")).toString(), QStringLiteral("c@x.com"));
        // A Gmail account is written with exactly its address and colour.
        QCOMPARE(written[1].toObject().keys(), (QStringList{QStringLiteral("email"), QStringLiteral("tint")}));
        QCOMPARE(written[2].toObject(), QJsonObject({{QStringLiteral("email"), QStringLiteral("broken@x.com")}}));
        QCOMPARE(Accounts::load().size(), 2);
    }

    void accountsUnreadableWhole()
    {
        Defaults::standard().set(Accounts::key, QByteArray("not json"));
        QVERIFY(Accounts::load().isEmpty());
        // Text that isn't JSON has no entries to keep, so saving an empty list overwrites it.
        Accounts::save({});
        QCOMPARE(*Defaults::standard().data(Accounts::key), QByteArray("[]"));
    }

    void keyOwner_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("owned");
        QTest::newRow("message") << "ob@x.com/17" << true;
        QTest::newRow("longer address") << "bob@x.com/17" << false;
        QTest::newRow("tagged") << "summary:ob@x.com/t1" << true;
        QTest::newRow("tagged longer") << "summary:bob@x.com/t1" << false;
        QTest::newRow("no slash") << "ob@x.com" << false;
    }
    void keyOwner()
    {
        QFETCH(QString, key);
        QFETCH(bool, owned);
        QCOMPARE(Accounts::owns(QStringLiteral("ob@x.com"), key), owned);
    }

    // ---- the Gmail pass ----

    void firstPassResynchronisesInRuns()
    {
        Rig rig;
        for (int i = 0; i < 120; ++i)
            rig.gmail->add(QString::number(1000 + i), labels({"INBOX"}));
        QSignalSpy published(&rig.mailbox, &Mailbox::mailsChanged);
        QVERIFY(rig.pass());
        QCOMPARE(rig.gmail->metadataCalls, 120);
        QVERIFY(rig.gmail->maxInFlight <= 4);
        // The exact check says that four requests really run side by side: a pass that fetched one
        // message at a time would meet the line above as well.
        QCOMPARE(rig.gmail->maxInFlight, 4);
        // Runs of 50, 50 and 20, each published before the next is fetched.
        QCOMPARE(published.size(), 3);
        QCOMPARE(rig.mailbox.mails().size(), 120);
        QCOMPARE(rig.sync->store().history(me), std::optional<QString>(QStringLiteral("100")));
        QCOMPARE(rig.mailbox.totals().value(me), 42);
        QVERIFY(rig.arrived.isEmpty()); // a resynchronisation notifies nothing
        QVERIFY(rig.mailbox.lastSync().contains(me));
        QCOMPARE(rig.gmail->historyCalls, 0);
        // The next pass asks for the history since the stored id only.
        QVERIFY(rig.sleepsFor(10s));
        QCOMPARE(rig.gmail->historyCalls, 1);
        // Nothing changed on the server, so the second pass fetched no metadata and the count is
        // still the 120 of the first.
        QCOMPARE(rig.gmail->metadataCalls, 120);
    }

    void historyRemovesRelabelsAndHandsOnNewMail()
    {
        Rig rig;
        for (const char *id : {"1", "2", "3", "4"})
            rig.gmail->add(QString::fromLatin1(id), labels({"INBOX"}));
        QVERIFY(rig.pass());
        QCOMPARE(rig.cachedIds(), (QStringList{"1", "2", "3", "4"}));

        // One history pass gets five changes: 1 deleted, 2 relabelled, 3 known but now unread, 5
        // new, 6 a draft. Message 4 isn't named and has to stay as it is.
        rig.gmail->messages.remove(QStringLiteral("1"));
        rig.gmail->messages[QStringLiteral("2")].labels = labels({"STARRED"});
        rig.gmail->add(QStringLiteral("5"), labels({"INBOX", "UNREAD"}));
        rig.gmail->add(QStringLiteral("6"), labels({"DRAFT"}));
        rig.gmail->messages[QStringLiteral("3")].labels = labels({"INBOX", "UNREAD"}); // known: not new
        rig.gmail->changed = {"1", "2", "3", "5", "6"};
        rig.gmail->historyNow = QStringLiteral("120");
        rig.arrived.clear();
        QVERIFY(rig.sleepsFor(10s));

        // 1 went because the server no longer has it, and the draft 6 wasn't stored.
        QCOMPARE(rig.cachedIds(), (QStringList{"2", "3", "4", "5"}));
        const auto relabelled = std::find_if(rig.mailbox.mails().begin(), rig.mailbox.mails().end(),
                                             [](const Mail &m) { return m.gid == QStringLiteral("2"); });
        QCOMPARE(relabelled->labels, labels({"STARRED"}));
        // 3 is unread but was known, and 6 is a draft, so 5 alone is announced.
        QCOMPARE(rig.arrived.size(), 1);
        QCOMPARE(rig.arrived[0].size(), 1);
        QCOMPARE(rig.arrived[0][0].gid, QStringLiteral("5"));
        QCOMPARE(rig.sync->store().history(me), std::optional<QString>(QStringLiteral("120")));
    }

    void sentRowsWithoutRecipientsAreFilledOncePerProcess()
    {
        Rig rig;
        Mail sent = message(me, QStringLiteral("s1"));
        sent.labels = labels({"SENT"});
        sent.date = QDateTime(QDate(2025, 1, 1), QTime(9, 0), Qt::UTC);
        rig.sync->store().upsert({sent});
        // With a history id stored the pass doesn't list the mailbox, so the one metadata request
        // counted below is the one that fills in the recipient.
        rig.sync->store().setHistory(QStringLiteral("5"), me);
        sent.to = QStringLiteral("bob@example.com");
        rig.gmail->messages.insert(sent.gid, sent);
        QVERIFY(rig.pass());
        QCOMPARE(rig.gmail->metadataCalls, 1);
        QCOMPARE(rig.sync->store().all(10).constFirst().to, QStringLiteral("bob@example.com"));
        QVERIFY(rig.arrived.isEmpty());
        // Once per process, even when a row still lacks its recipients.
        Mail other = message(me, QStringLiteral("s2"));
        other.labels = labels({"SENT"});
        // s2 is a sent row without recipients as well, yet the count stays at 1 after the next
        // pass.
        rig.sync->store().upsert({other});
        QVERIFY(rig.sleepsFor(10s));
        QCOMPARE(rig.gmail->metadataCalls, 1);
    }

    void oldHistoryResynchronisesInTheSamePass()
    {
        Rig rig;
        rig.gmail->add(QStringLiteral("1"), labels({"INBOX"}));
        rig.sync->store().setHistory(QStringLiteral("5"), me);
        rig.gmail->historyFailure = MailError::http(404, QStringLiteral("Requested entity was not found."));
        rig.gmail->historyNow = QStringLiteral("300");
        // The 404 for the old id leads to a full listing within this one pass, which ends on the
        // fake's current id 300 and leaves no error.
        QVERIFY(rig.pass());
        QCOMPARE(rig.cachedIds(), QStringList{"1"});
        QCOMPARE(rig.sync->store().history(me), std::optional<QString>(QStringLiteral("300")));
        QVERIFY(!rig.mailbox.errors().contains(me));
    }

    void refusals_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason");
        // Marks the refusals that demand fewer requests. The status alone doesn't settle it: 403
        // is slow with a quota message and an ordinary failure with another one.
        QTest::addColumn<bool>("slow");
        QTest::newRow("429") << 429 << "Too Many Requests" << true;
        QTest::newRow("403 quota") << 403 << "Quota exceeded for quota metric" << true;
        QTest::newRow("403 other") << 403 << "Insufficient Permission" << false;
        QTest::newRow("500") << 500 << "Backend Error" << false;
    }
    void refusals()
    {
        QFETCH(int, status);
        QFETCH(QString, reason);
        QFETCH(bool, slow);
        Rig rig;
        rig.sync->store().setHistory(QStringLiteral("5"), me);
        rig.gmail->historyFailure = MailError::http(status, reason);
        QVERIFY(rig.pass());
        // A slow refusal gives the fixed text, no line in the error file and a pause of 60
        // seconds; the others show their own text, write the line and keep the pause of 10.
        if (slow) {
            QCOMPARE(rig.mailbox.errors().value(me), Sync::slowDown);
            QVERIFY(rig.lastError().isEmpty());
            QVERIFY(rig.sleepsFor(60s));
        } else {
            const QString text = MailError::http(status, reason).description();
            QCOMPARE(rig.mailbox.errors().value(me), text);
            // The time can be compared to the second because this clock moves only when a test
            // advances it.
            QCOMPARE(rig.lastError(), QStringLiteral("2026-01-05 09:00:00 +0000 me@x.com: ") + text + QLatin1Char('\n'));
            QVERIFY(rig.sleepsFor(10s));
            // The second failure replaces the first line.
            QCOMPARE(rig.lastError(), QStringLiteral("2026-01-05 09:00:10 +0000 me@x.com: ") + text + QLatin1Char('\n'));
        }
        // Neither of the two failed passes counts as a synchronisation. Once the history answers
        // again, the third pass has to clear the error.
        QVERIFY(!rig.mailbox.lastSync().contains(me));
        rig.gmail->historyFailure.reset();
        QVERIFY(rig.sleepsFor(slow ? 60s : 10s));
        QVERIFY(!rig.mailbox.errors().contains(me));
    }

    void failedRefreshStoresNothing_data()
    {
        QTest::addColumn<bool>("storeFails");
        QTest::newRow("metadata request fails") << false;
        QTest::newRow("cache write fails") << true;
    }
    void failedRefreshStoresNothing()
    {
        QFETCH(bool, storeFails);
        Rig rig;
        rig.gmail->add(QStringLiteral("1"), labels({"INBOX"}));
        QVERIFY(rig.pass());
        // The pass gets 31 changes: message 1 relabelled and 30 new ones, from 2 to 31. Whichever
        // way it fails, none of them may show.
        for (int i = 2; i < 32; ++i)
            rig.gmail->add(QString::number(i), labels({"INBOX", "UNREAD"}));
        rig.gmail->messages[QStringLiteral("1")].labels = labels({"STARRED"});
        QSet<QString> ids;
        for (int i = 1; i < 32; ++i)
            ids.insert(QString::number(i));
        rig.gmail->changed = ids;
        rig.gmail->historyNow = QStringLiteral("200");
        sqlite3 *db = nullptr;
        if (storeFails) {
            // A second connection to the same file plants the trigger; since a trigger is part of
            // the schema, it also stops the engine's own writes.
            QCOMPARE(sqlite3_open(rig.dir.filePath(QStringLiteral("mail.sqlite")).toUtf8().constData(), &db), SQLITE_OK);
            // It fires on updates, and so on message 1, the one row already there. The 30 new rows
            // are inserts that the trigger doesn't refuse, so they stay out only if all rows are
            // written together or not at all.
            QCOMPARE(sqlite3_exec(db, "CREATE TRIGGER refuse BEFORE UPDATE ON mail BEGIN SELECT RAISE(ABORT, 'disk says no'); END;",
                                  nullptr, nullptr, nullptr),
                     SQLITE_OK);
        } else {
            rig.gmail->failing = {QStringLiteral("17")};
        }
        rig.arrived.clear();
        QVERIFY(rig.sleepsFor(10s));
        if (db)
            sqlite3_close(db);
        QCOMPARE(rig.cachedIds(), QStringList{"1"});
        QCOMPARE(rig.mailbox.mails().constFirst().labels, labels({"INBOX"}));
        QVERIFY(rig.arrived.isEmpty());
        // The id stays at 100 instead of moving to 200, so the next pass can ask for the same
        // changes again.
        QCOMPARE(rig.sync->store().history(me), std::optional<QString>(QStringLiteral("100")));
        QVERIFY(rig.mailbox.errors().contains(me));
        // A cache that refuses is shown as a toast too, in the same words.
        QCOMPARE(rig.mailbox.toast().has_value(), storeFails);
        if (storeFails)
            QCOMPARE(rig.mailbox.toast()->text, rig.mailbox.errors().value(me));
    }

    // ---- the loop ----

    void wakingDuringAPassGivesOneMorePass()
    {
        Rig rig;
        rig.sync->store().setHistory(QStringLiteral("5"), me);
        QVERIFY(rig.pass());
        // Keeps the next pass open at the server, so that the begin() calls below meet a running
        // loop.
        rig.gmail->hold = true;
        QSignalSpy ended(rig.sync.get(), &Sync::passEnded);
        rig.clock.advance(10s);
        QTRY_VERIFY(rig.sync->busy().contains(me));
        const auto token = rig.sync->loopToken(me);
        for (int i = 0; i < 3; ++i)
            rig.sync->begin(me);
        // Waking a running loop doesn't replace it, so its token is unchanged.
        QCOMPARE(rig.sync->loopToken(me), token);
        rig.gmail->hold = false;
        // The held pass and one more: three wake-ups during a pass count as one. Together with the
        // pass at the start that makes the three history calls below.
        QTRY_COMPARE(ended.size(), 2);
        // Real time in which an unwanted third pass would show up.
        QTest::qWait(50);
        QCOMPARE(ended.size(), 2);
        QCOMPARE(rig.gmail->historyCalls, 3);
        // Asleep again, for the full pause.
        QVERIFY(rig.sleepsFor(10s));
    }

    void wakingASleepingLoopReplacesIt()
    {
        Rig rig;
        rig.sync->store().setHistory(QStringLiteral("5"), me);
        QVERIFY(rig.pass());
        const auto first = rig.sync->loopToken(me);
        QVERIFY(rig.pass());
        // A sleeping loop is replaced by a new one, hence the new token, and the pass comes
        // without moving the clock.
        QVERIFY(rig.sync->loopToken(me) != first);
        QCOMPARE(rig.gmail->historyCalls, 2);
        // The old loop ended: one sleeper, one pass per pause.
        QCOMPARE(rig.clock.sleepers(), 1);
        QVERIFY(rig.sleepsFor(10s));
        QCOMPARE(rig.gmail->historyCalls, 3);
    }

    void activationWakesOnlyIdleAccounts()
    {
        Rig rig;
        const QString other = QStringLiteral("other@x.com");
        rig.mailbox.setAccounts({account(me, 0), account(other, 1)});
        rig.sync->store().setHistory(QStringLiteral("5"), me);
        rig.sync->store().setHistory(QStringLiteral("5"), other);
        QSignalSpy ended(rig.sync.get(), &Sync::passEnded);
        rig.sync->begin(other);
        QVERIFY(ended.wait());
        // Brings the accounts into different states: the other one sleeps after its pass, while
        // this one is held in the middle of one.
        rig.gmail->hold = true;
        rig.sync->begin(me);
        QTRY_VERIFY(rig.sync->busy().contains(me));
        const auto running = rig.sync->loopToken(me);
        const auto sleeping = rig.sync->loopToken(other);
        rig.sync->activated();
        QCOMPARE(rig.sync->loopToken(me), running);
        QVERIFY(rig.sync->loopToken(other) != sleeping);
        rig.gmail->hold = false;
        // The other account's first pass, the held pass, and the other account's second pass,
        // which the activation started.
        QTRY_COMPARE(ended.size(), 3);
        QTest::qWait(50);
        // The running pass got no extra pass from the activation.
        QCOMPARE(ended.size(), 3);
    }

    void activationReloadsDraftsWhenKeysDiffer()
    {
        Rig rig;
        Draft draft;
        draft.from = me;
        draft.body = QStringLiteral("from the other process");
        SavedDraft::Drafts disk{{draft.key(), SavedDraft(draft)}};
        // Written straight to disk, as another process would do it, so the mailbox doesn't know of
        // the draft until the activation compares the keys.
        QVERIFY(SavedDraft::save(disk, {}));
        rig.sync->activated();
        QCOMPARE(rig.mailbox.drafts().keys(), disk.keys());
    }

    void newAccountsTakeTheFirstFreeColour_data()
    {
        QTest::addColumn<QList<int>>("tints");
        QTest::addColumn<int>("expected");
        // A gap is filled first: with 0, 1 and 3 taken the new account gets 2. With 0 to 7 taken
        // the number goes on to 8 instead of starting over.
        QTest::newRow("gap") << QList<int>{0, 1, 3} << 2;
        QTest::newRow("all eight taken") << QList<int>{0, 1, 2, 3, 4, 5, 6, 7} << 8;
        QTest::newRow("none") << QList<int>{} << 0;
    }
    void newAccountsTakeTheFirstFreeColour()
    {
        QFETCH(QList<int>, tints);
        QFETCH(int, expected);
        Rig rig;
        QList<Account> accounts;
        for (int tint : tints)
            accounts.append(account(QStringLiteral("a%1@x.com").arg(tint), tint));
        rig.mailbox.setAccounts(accounts);
        // Without this, registering the account could start a loop for it, which needs a mail
        // server.
        rig.sync->headless = true; // no loop: only the list is under test
        MailServers servers;
        servers.imapHost = QStringLiteral("imap.x.com");
        rig.sync->registerIMAP(QStringLiteral("new@x.com"), servers);
        const Account added = rig.mailbox.accounts().constLast();
        QCOMPARE(added.tint, expected);
        QCOMPARE(added.kind, std::optional<QString>(QStringLiteral("imap")));
        QCOMPARE(Accounts::load(), rig.mailbox.accounts());

        // Registering again changes the servers, not the list's order or colour.
        servers.imapHost = QStringLiteral("mail.x.com");
        // The address is already listed, so the entry is changed in place: size and colour stay
        // while the host is the new one.
        rig.sync->registerIMAP(QStringLiteral("new@x.com"), servers);
        QCOMPARE(rig.mailbox.accounts().size(), tints.size() + 1);
        QCOMPARE(rig.mailbox.accounts().constLast().imapHost, std::optional<QString>(QStringLiteral("mail.x.com")));
        QCOMPARE(rig.mailbox.accounts().constLast().tint, expected);

        // Signed in with Microsoft: the account keeps its kind of sign-in, saved.
        rig.sync->registerIMAP(QStringLiteral("new@x.com"), servers, QStringLiteral("xoauth2"));
        QVERIFY(rig.mailbox.accounts().constLast().isOutlook());
        QVERIFY(Accounts::load().constLast().isOutlook());
    }

    void headlessStartsNoLoop()
    {
        Rig rig;
        rig.sync->headless = true;
        rig.sync->begin(me);
        QVERIFY(!rig.sync->hasLoop(me));
        QVERIFY(!rig.sync->loopToken(me));
    }

    void startWithoutAccounts()
    {
        // Declared before the rig so that it is destroyed after the engine that is given its
        // address.
        StandInSyncServices services;
        Rig rig;
        rig.mailbox.setAccounts({});
        bool timers = false;
        services.onTimersStart = [&](QDateTime) { timers = true; };
        rig.sync->use(&services);
        rig.sync->start();
        // With no accounts the start asks for the account window, and the timers still start.
        QVERIFY(rig.mailbox.showAccounts());
        QTRY_VERIFY(timers);
        QVERIFY(rig.mailbox.accounts().isEmpty());
    }

    // The start reads the cache off the window's thread; timed mail, the passes and what
    // the window queued run only once the rows are listed, each once.
    void startListsTheCacheFirst()
    {
        StandInSyncServices services;
        Rig rig;
        Accounts::save(rig.mailbox.accounts());
        Mail cached = message(me, QStringLiteral("c1"));
        cached.labels = labels({"INBOX"});
        cached.date = QDateTime(QDate(2026, 1, 2), QTime(9, 0), Qt::UTC);
        rig.sync->store().upsert({cached});
        int early = 0;
        rig.sync->whenListed([&] { ++early; }); // not started: at once
        QCOMPARE(early, 1);

        // -1 stands for timers that haven't started. The check below wants 1, the cached row, so
        // they must start after the listing.
        qsizetype listedAtTimers = -1;
        services.onTimersStart = [&](QDateTime) { listedAtTimers = rig.mailbox.mails().size(); };
        rig.sync->use(&services);
        QList<bool> seen; // [rows listed, loop running] when the queued call ran
        rig.sync->start();
        rig.sync->whenListed([&] { seen = {!rig.mailbox.mails().isEmpty(), rig.sync->hasLoop(me)}; });
        // A read that ended before the start awaited it lists the rows at once (a busy
        // machine can do that); else nothing waits on the window's thread.
        if (seen.isEmpty()) {
            QVERIFY(!rig.sync->hasLoop(me));
            rig.sync->activated(); // the window became active meanwhile: nothing starts early
            QVERIFY(!rig.sync->hasLoop(me));
        }
        QTRY_COMPARE(seen, (QList<bool>{true, true}));
        QCOMPARE(listedAtTimers, 1);
        // Once the rows are listed a call runs at once again, just as before the start.
        rig.sync->whenListed([&] { ++early; });
        QCOMPARE(early, 2);
        QTRY_VERIFY(rig.sync->busy().isEmpty());
    }

    void removalDuringAPassWritesNothing()
    {
        Rig rig;
        Accounts::save(rig.mailbox.accounts());
        rig.gmail->add(QStringLiteral("1"), labels({"INBOX"}));
        // The metadata answer is held back until the account is removed, so it arrives for an
        // account that is no longer there.
        rig.gmail->holdMetadata = true;
        rig.sync->begin(me);
        QTRY_VERIFY(rig.gmail->metadataCalls > 0);
        rig.sync->removeAccount(me);
        QVERIFY(!rig.sync->hasLoop(me));
        rig.gmail->holdMetadata = false;
        // Real time for the late answer to come in; without it the checks for emptiness would pass
        // before anything could have been written.
        QTest::qWait(100);
        QVERIFY(rig.cachedIds().isEmpty());
        QVERIFY(!rig.sync->store().history(me));
        QVERIFY(rig.mailbox.errors().isEmpty());
        QVERIFY(rig.mailbox.lastSync().isEmpty());
        QVERIFY(rig.mailbox.accounts().isEmpty());
        QCOMPARE(*Defaults::standard().data(Accounts::key), QByteArray("[]"));
    }

    void imapPassFailureAndRecovery()
    {
        StandInIMAP stand;
        Rig rig;
        Account imap = account(QStringLiteral("i@x.com"), 1);
        imap.kind = QStringLiteral("imap");
        rig.mailbox.setAccounts({imap});
        bool down = true;
        rig.sync->useIMAPApi(&stand);
        // A coroutine lambda reaches its captures through the closure, so the closure must outlive
        // the running call; stand keeps it for the whole test. The short real wait makes the pass
        // suspend, as one over a network would.
        stand.onPass = [&](Account) -> QCoro::Task<> {
            co_await QCoro::sleepFor(1ms);
            if (down)
                throw TextFailure(QStringLiteral("The mail server didn't answer in time."));
        };
        QSignalSpy ended(rig.sync.get(), &Sync::passEnded);
        rig.sync->begin(imap.email);
        QVERIFY(ended.wait());
        QCOMPARE(rig.mailbox.errors().value(imap.email), QStringLiteral("The mail server didn't answer in time."));
        QVERIFY(rig.lastError().isEmpty());
        down = false;
        // Brackets the pause from both sides: no pass after 59 seconds, one at 60. Further down
        // the same is done with 14 and 15 seconds after the good pass.
        rig.clock.advance(59s);
        QTest::qWait(20);
        QCOMPARE(ended.size(), 1);
        rig.clock.advance(1s);
        QVERIFY(ended.wait());
        QVERIFY(!rig.mailbox.errors().contains(imap.email));
        QVERIFY(rig.mailbox.lastSync().contains(imap.email));
        rig.clock.advance(14s);
        QTest::qWait(20);
        QCOMPARE(ended.size(), 2);
        rig.clock.advance(1s);
        QVERIFY(ended.wait());
    }

    // ---- bodies ----

    void actionsBodyNeverFails()
    {
        Rig rig;
        // Works on the process-wide mailbox and engine, not on those of the rig, so their settings
        // last beyond this test.
        Mailbox::shared().setAccounts({account(me, 0)});
        // Static because the shared engine is given its address and outlives this function.
        static MadeClients failing;
        failing.make = [](const QString &) {
            auto gmail = std::make_shared<FakeGmail>();
            gmail->failFull = MailError::http(500, QStringLiteral("<b>bad</b> & worse"));
            return gmail;
        };
        Sync::shared().useGmail(&failing);
        const Opened note = Async::wait(Actions::body(Sync::shared(), message(me, QStringLiteral("x"))));
        // The server's text goes into HTML, so its opening brackets are escaped and the bold tag
        // shows as text instead of taking effect.
        QCOMPARE(note.html, QStringLiteral("<p style='color:gray'>Couldn't load this message.<br><small>"
                                           "Gmail returned 500: &lt;b>bad&lt;/b> & worse</small></p>"));
        QVERIFY(note.attachments.isEmpty());

        Mailbox::shared().setDemo(true);
        const Mail demo = message(me, QStringLiteral("x"));
        QCOMPARE(Async::wait(Actions::body(Sync::shared(), demo)).html, Demo::body(demo));
        // Switched back because later users of the shared mailbox would otherwise find it in demo
        // mode.
        Mailbox::shared().setDemo(false);
    }

    void bodyFromServerThenMemoryThenTable()
    {
        Rig rig;
        Mail mail;
        mail.account = me;
        mail.gid = QStringLiteral("m1");
        rig.gmail->fullAnswer.html = QStringLiteral("<pre>hi</pre>");
        // Two calendar files. The first counts as one by its name, although that is in capitals
        // and its type is a general one. It is the one that is used; the second has no file behind
        // it in the fake.
        rig.gmail->fullAnswer.attachments = {
            Attachment{QStringLiteral("Invite.ICS"), QStringLiteral("application/octet-stream"), 10, QStringLiteral("a1"), mail.gid, me},
            Attachment{QStringLiteral("b.ics"), QStringLiteral("text/calendar"), 10, QStringLiteral("a2"), mail.gid, me}};
        rig.gmail->files.insert(QStringLiteral("a1"), "BEGIN:VCALENDAR");
        const Opened first = Async::wait(rig.sync->body(mail));
        QCOMPARE(first.ics, QStringLiteral("BEGIN:VCALENDAR"));
        QCOMPARE(first.attachments.size(), 2);
        QCOMPARE(Async::wait(rig.sync->body(mail)), first);
        QCOMPARE(rig.gmail->fullCalls, 1);

        // A new engine on the same cache finds the stored body.
        rig.sync = std::make_unique<Sync>(rig.mailbox, rig.dir.filePath(QStringLiteral("mail.sqlite")));
        QCOMPARE(rig.sync->cached(mail), std::optional<Opened>(first));
    }

    // A very large stored body is not read on the caller's thread by cached(): body()
    // reads it from the table off that thread (no server asked), and holds it after.
    void aLargeStoredBodyOpensFromTheTable()
    {
        Rig rig;
        const Mail mail = message(me, QStringLiteral("big"));
        rig.sync->store().upsert({mail});
        Opened large;
        // The two tags add 11 characters, so the text is 11 longer than Sync::largeBody and lies
        // just above the limit.
        large.html = QStringLiteral("<pre>") + QString(Sync::largeBody, u'x') + QStringLiteral("</pre>");
        rig.sync->store().saveBody(large, me, mail.gid);
        QVERIFY(!rig.sync->cached(mail));
        QCOMPARE(Async::wait(rig.sync->body(mail)).html, large.html);
        QCOMPARE(rig.gmail->fullCalls, 0);
        QCOMPARE(rig.sync->cached(mail).value_or(Opened()).html, large.html);
    }

    // A very large fetched body is written off the caller's thread, and the cache holds it
    // for the next engine.
    void aLargeFetchedBodyIsStored()
    {
        Rig rig;
        const Mail mail = message(me, QStringLiteral("big"));
        rig.sync->store().upsert({mail});
        rig.gmail->fullAnswer.html = QStringLiteral("<pre>") + QString(Sync::largeBody, u'y') + QStringLiteral("</pre>");
        QCOMPARE(Async::wait(rig.sync->body(mail)).html, rig.gmail->fullAnswer.html);
        // Asks the store itself, since the engine could answer from memory even if the write had
        // failed.
        QCOMPARE(rig.sync->store().body(me, mail.gid).value_or(Opened()).html, rig.gmail->fullAnswer.html);
    }

    // Keeping 30 days drops the stored bodies of older mail and every body held in
    // memory; newer bodies open again from the cache, rows stay. 0 keeps everything.
    void pruneKeepsRecentBodies()
    {
        Rig rig;
        // Real time, not the rig's clock: prune() takes the present as an argument, and both mail
        // dates are set relative to it.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        Mail old = message(me, QStringLiteral("old"));
        old.date = now.addDays(-100);
        Mail fresh = message(me, QStringLiteral("fresh"));
        fresh.date = now.addSecs(-3600);
        rig.sync->store().upsert({old, fresh});
        rig.gmail->fullAnswer.html = QStringLiteral("<p>body</p>");
        Async::wait(rig.sync->body(old));
        const Opened opened = Async::wait(rig.sync->body(fresh));

        Offline::prune(*rig.sync, 0, now);
        QVERIFY(rig.sync->cached(old));

        Offline::prune(*rig.sync, 30, now);
        QVERIFY(!rig.sync->cached(old));
        QVERIFY(rig.sync->store().body(me, fresh.gid));
        QCOMPARE(Async::wait(rig.sync->body(fresh)), opened);
        // One fetch for each message at the start and none since, so the newer body was reopened
        // from the table.
        QCOMPARE(rig.gmail->fullCalls, 2);
        QCOMPARE(rig.sync->store().all(10).size(), 2);
    }

    // has:attachment finds a message once its opened body listed an attachment.
    void attachmentSearchFollowsOpenedBodies()
    {
        Rig rig;
        rig.mailbox.hooks.search = &QueryFilter::make;
        Mail plain = message(me, QStringLiteral("plain")), attached = message(me, QStringLiteral("attached"));
        for (Mail *mail : {&plain, &attached}) {
            mail->labels = {QStringLiteral("INBOX")};
            mail->thread = mail->gid;
            mail->date = QDateTime::currentDateTimeUtc();
        }
        rig.sync->store().upsert({plain, attached});
        rig.mailbox.setMails({plain, attached});
        // Set once, before a body is opened; the visible list has to pick up the attachment later
        // without a new search.
        rig.mailbox.setSearch(QStringLiteral("has:attachment"));
        QVERIFY(rig.mailbox.visible().isEmpty());

        // This body lists no attachment, so opening it must not make the message match; the single
        // result below shows that.
        Async::wait(rig.sync->body(plain));
        rig.gmail->fullAnswer.attachments = {
            Attachment{QStringLiteral("a.pdf"), QStringLiteral("application/pdf"), 10, QStringLiteral("a1"), attached.gid, me}};
        Async::wait(rig.sync->body(attached));
        QCOMPARE(rig.mailbox.visible().size(), 1);
        QCOMPARE(rig.mailbox.visible().first().gid, attached.gid);
    }

    void bodyOpensWhenTheCacheRefusesIt()
    {
        Rig rig;
        rig.gmail->fullAnswer.html = QStringLiteral("<p>kept</p>");
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(rig.dir.filePath(QStringLiteral("mail.sqlite")).toUtf8().constData(), &db), SQLITE_OK);
        // The trigger stays in the file, so inserts into the body table go on failing after this
        // connection is closed.
        QCOMPARE(sqlite3_exec(db, "CREATE TRIGGER refuse BEFORE INSERT ON body BEGIN SELECT RAISE(ABORT, 'disk says no'); END;",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close(db);
        const Mail mail = message(me, QStringLiteral("m3"));
        QCOMPARE(Async::wait(rig.sync->body(mail)).html, QStringLiteral("<p>kept</p>"));
        // The table holds nothing for this message, so a call count of 1 means that the body was
        // kept in memory.
        QCOMPARE(Async::wait(rig.sync->body(mail)).html, QStringLiteral("<p>kept</p>"));
        QCOMPARE(rig.gmail->fullCalls, 1);
        // The user learns that the cache refuses what it is given.
        const QString said = rig.mailbox.errors().value(me);
        QVERIFY2(said.startsWith(QLatin1String("Couldn't use the mail cache: ")), qPrintable(said));
        QCOMPARE(rig.mailbox.toast()->text, said);
    }

    void calendarAttachmentLimit_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("inlinePart");
        QTest::addColumn<QString>("ics");
        // What counts is the size the attachment states; the file in the fake has four bytes in
        // each row. At 999,999 it is still used, at 1,000,000 it isn't. With an inline calendar
        // part the file gives way, however small it is.
        QTest::newRow("at the limit") << qint64(999'999) << false << "FILE";
        QTest::newRow("over the limit") << qint64(1'000'000) << false << "";
        QTest::newRow("inline part wins") << qint64(10) << true << "INLINE";
    }
    void calendarAttachmentLimit()
    {
        QFETCH(qint64, size);
        QFETCH(bool, inlinePart);
        QFETCH(QString, ics);
        Rig rig;
        Mail mail;
        mail.account = me;
        mail.gid = QStringLiteral("m2");
        rig.gmail->fullAnswer.attachments = {
            Attachment{QStringLiteral("x.ics"), QStringLiteral("text/calendar"), size, QStringLiteral("a1"), mail.gid, me}};
        if (inlinePart)
            rig.gmail->fullAnswer.calendar = QStringLiteral("INLINE");
        rig.gmail->files.insert(QStringLiteral("a1"), "FILE");
        QCOMPARE(Async::wait(rig.sync->body(mail)).ics, ics);
    }

    void attachmentFiles()
    {
        Rig rig;
        rig.gmail->files.insert(QStringLiteral("a1"), "one");
        rig.gmail->files.insert(QStringLiteral("a2"), "two");
        // Both the name and the message id hold steps up to a parent folder; of the name only
        // report.pdf may be left.
        const Attachment first{QStringLiteral("../../report.pdf"), QStringLiteral("application/pdf"), 3,
                               QStringLiteral("a1"), QStringLiteral("1|INBOX/../.."), me};
        Attachment second = first;
        second.id = QStringLiteral("a2");

        // Chosen folder: free names, never outside it, never through a link.
        QTemporaryDir chosen;
        // Occupies the name the second file would get, and does so as a link. Writing must neither
        // follow nor replace it, so the second file goes on to report 3.pdf.
        QFile::link(QStringLiteral("/dev/null"), chosen.filePath(QStringLiteral("report 2.pdf")));
        const QUrl folder = QUrl::fromLocalFile(chosen.path());
        QCOMPARE(Async::wait(rig.sync->file(first, folder)).toLocalFile(), chosen.filePath(QStringLiteral("report.pdf")));
        QCOMPARE(Async::wait(rig.sync->file(second, folder)).toLocalFile(), chosen.filePath(QStringLiteral("report 3.pdf")));
        QVERIFY(QFileInfo(chosen.filePath(QStringLiteral("report 2.pdf"))).isSymLink());

        // No folder: the app's private folder; the same attachment twice is one file, two
        // attachments of one name are two.
        const QString a = Async::wait(rig.sync->file(first)).toLocalFile();
        const QString again = Async::wait(rig.sync->file(first)).toLocalFile();
        const QString b = Async::wait(rig.sync->file(second)).toLocalFile();
        QCOMPARE(a, again);
        QVERIFY(a != b);
        QCOMPARE(QFileInfo(a).fileName(), QStringLiteral("report.pdf"));
        QVERIFY(a.startsWith(Sync::attachmentFolder() + QLatin1Char('/')));
        QVERIFY(!a.startsWith(QDir::tempPath()));
        QFile fa(a), fb(b);
        QVERIFY(fa.open(QIODevice::ReadOnly) && fb.open(QIODevice::ReadOnly));
        QCOMPARE(fa.readAll(), QByteArray("one"));
        QCOMPARE(fb.readAll(), QByteArray("two"));
        // Neither the group nor others may read the folder, so both bits have to be clear.
        QCOMPARE(QFile::permissions(Sync::attachmentFolder()) & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());

        // A link planted where the file goes is replaced, and what it named stays as it was.
        QTemporaryDir elsewhere;
        const QString victim = elsewhere.filePath(QStringLiteral("victim"));
        QFile v(victim);
        QVERIFY(v.open(QIODevice::WriteOnly) && v.write("mine") == 4);
        v.close();
        // Puts the link exactly where the next file() will write; if it were followed, victim
        // would be overwritten.
        QVERIFY(QFile::remove(a) && QFile::link(victim, a));
        QCOMPARE(Async::wait(rig.sync->file(first)).toLocalFile(), a);
        QVERIFY(!QFileInfo(a).isSymLink());
        QVERIFY(v.open(QIODevice::ReadOnly));
        QCOMPARE(v.readAll(), QByteArray("mine"));
    }

    void prefetchFetchesWhatIsMissingAndStopsWhenReplaced()
    {
        Rig rig;
        rig.gmail->fullAnswer.html = QStringLiteral("x");
        const Mail cachedOne = message(me, QStringLiteral("1"));
        Async::wait(rig.sync->body(cachedOne));
        QCOMPARE(rig.gmail->fullCalls, 1);

        rig.gmail->hold = true;
        rig.sync->prefetch({cachedOne, message(me, QStringLiteral("2")), message(me, QStringLiteral("3"))});
        // One call was for message 1 and one is for message 2, which is now held. Message 3 waits
        // its turn, since messages are fetched one after another.
        QTRY_COMPARE(rig.gmail->fullCalls, 2);
        // A request that finds everything cached starts nothing, yet stops the old one
        // after the message in flight.
        rig.sync->prefetch({cachedOne});
        rig.gmail->hold = false;
        QTRY_VERIFY(rig.sync->cached(message(me, QStringLiteral("2"))));
        QTest::qWait(50);
        // Message 2 was in flight and is kept; message 3 was dropped with the request that was
        // replaced. The next request adds 3 and 4, which makes four calls.
        QCOMPARE(rig.gmail->fullCalls, 2);
        QVERIFY(!rig.sync->cached(message(me, QStringLiteral("3"))));

        rig.sync->prefetch({message(me, QStringLiteral("3")), message(me, QStringLiteral("4"))});
        QTRY_COMPARE(rig.gmail->fullCalls, 4);
        QTRY_VERIFY(rig.sync->cached(message(me, QStringLiteral("4"))));
    }

    void forgetBodiesKeepsOtherAccounts()
    {
        Rig rig;
        const Mail mine = message(me, QStringLiteral("1"));
        const Mail other = message(QStringLiteral("some") + me, QStringLiteral("1"));
        rig.gmail->fullAnswer.html = QStringLiteral("x");
        Async::wait(rig.sync->body(mine));
        Async::wait(rig.sync->body(other));
        // A body is held in memory and in the table, and cached() can answer from both, so both
        // have to be cleared.
        rig.sync->forgetBodies(me);
        rig.sync->store().clearBodies(me);
        QVERIFY(!rig.sync->cached(mine));
        QVERIFY(rig.sync->cached(other));
    }
};

QTEST_GUILESS_MAIN(TestSync)
#include "tst_sync.moc"
