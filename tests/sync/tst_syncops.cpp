// The engine's on-demand server operations against an in-memory Gmail account and
// recorded IMAP hooks: label changes per account kind, labels and label ids, Trash,
// older mail, search, conversations, senders, drafts and sending.
#include "FakeServer.h"

#include "imap/IMAPError.h"
#include "imap/IMAPSync.h"
#include "mailbox/Mailbox.h"
#include "model/SearchQuery.h"
#include "model/Store.h"
#include "platform/Clock.h"
#include "sync/MadeClients.h"
#include "sync/StandInSyncServices.h"
#include "sync/StandInIMAP.h"
#include "sync/Sync.h"
#include "support/HeldPool.h"
#include "support/TestRequests.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QRegularExpression>
#include <QTest>

namespace {

// Checks what Sync does on request for two accounts at once: me, answered by an in-memory Gmail
// server, and box, answered by hooks that record each IMAP call. A test builds a Rig, puts rows
// into cache and list, waits for one operation, then compares three places: what the server or the
// hooks were asked, what the cache holds and what the mailbox list shows. Some tests leave the
// server out and emit the IMAP engine's signals by hand, to control what arrives while the list is
// being read.
const QString me = QStringLiteral("me@x.com");
const QString box = QStringLiteral("box@imap.org");
using Set = QSet<QString>;

// Gives a row a thread of its own unless one is named: gid "1" lands in thread "t1". The rows
// share one fixed date, so a test that depends on order has to shift the dates itself.
Mail row(const QString &account, const QString &gid, Set labels, const QString &thread = {})
{
    Mail out;
    out.account = account;
    out.gid = gid;
    out.thread = thread.isEmpty() ? QStringLiteral("t") + gid : thread;
    out.date = QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC);
    out.labels = std::move(labels);
    return out;
}

// A fresh engine with its cache, list, clock and both servers. The hooks capture this, so a Rig
// has to stay where it was built. Sync is declared after the things it uses and is destroyed
// before them.
struct Rig {
    QTemporaryDir dir;
    TestClock clock;
    Mailbox mailbox;
    std::shared_ptr<FakeServer> gmail = std::make_shared<FakeServer>();
    MadeClients clients;
    StandInIMAP imap;
    std::unique_ptr<Sync> sync;
    // IMAP calls, as the hooks saw them.
    QList<std::tuple<QString, Set, Set>> imapChanges;
    // Each entry is the query as typed, a bar, then the IMAP criteria made from it, or "-" when
    // there were none.
    QStringList imapSearches;
    QList<QByteArray> smtp;
    int olderCalls = 0;
    // What the answered IMAP message has for headers. An unset field leaves its header out of what
    // onRaw returns.
    ReplyIds imapReplyIds;

    Rig()
    {
        // Set before Sync is built, so the engine does not start out on the real time.
        Clock::setShared(&clock);
        gmail->account = me;
        Account g;
        g.email = me;
        Account i;
        i.email = box;
        i.tint = 1;
        // The kind decides the road: this account goes to the hooks below, while the other keeps
        // the default kind and goes to the Gmail server.
        i.kind = QStringLiteral("imap");
        mailbox.setAccounts({g, i});
        sync = std::make_unique<Sync>(mailbox, dir.filePath(QStringLiteral("mail.sqlite")));
        // Whatever address is asked for gets the same in-memory server, so a test can look at one
        // place for the Gmail calls.
        clients.make = [this](const QString &) { return gmail; };
        sync->useGmail(&clients);
        sync->useIMAPApi(&imap);
        // Records the change and reports success. No row is touched here, so label changes seen
        // later in the cache or the list are Sync's own work.
        imap.onModify = [this](Account, Mail mail, Set add, Set remove) -> QCoro::Task<> {
            imapChanges.append({mail.gid, add, remove});
            co_return;
        };
        imap.onSearch = [this](QString query, Account, std::optional<QString> criteria) -> QCoro::Task<QStringList> {
            imapSearches.append(query + QLatin1Char('|') + criteria.value_or(QStringLiteral("-")));
            // The one hit is the same for any query: the account's address, a slash and the gid,
            // which is the form ids take in search results.
            co_return QStringList{box + QStringLiteral("/7|INBOX")};
        };
        imap.onLoadOlder = [this](Account) -> QCoro::Task<> {
            ++olderCalls;
            co_return;
        };
        imap.onSend = [this](Draft, QByteArray raw) -> QCoro::Task<> {
            smtp.append(raw);
            co_return;
        };
        // The answered message on the server: just the headers its reply ids come from.
        imap.onRaw = [this](Account, Mail) -> QCoro::Task<QByteArray> {
            QByteArray head;
            if (imapReplyIds.messageId)
                head += "Message-ID: " + imapReplyIds.messageId->toUtf8() + "\r\n";
            if (imapReplyIds.references)
                head += "References: " + imapReplyIds.references->toUtf8() + "\r\n";
            if (imapReplyIds.inReplyTo)
                head += "In-Reply-To: " + imapReplyIds.inReplyTo->toUtf8() + "\r\n";
            co_return head + "\r\nasked\r\n";
        };
    }
    // Waits until no operation is marked as running, since a running one could still use the
    // mailbox or the hooks. A test may have destroyed Sync already, hence the condition. The
    // shared clock is taken away last, when no engine is left to read it.
    ~Rig()
    {
        if (sync)
            QTRY_VERIFY(sync->busy().isEmpty());
        sync.reset();
        Clock::setShared(nullptr);
    }
    // Adds rows to the cache, then shows the whole cache. Rows stored earlier stay, so an empty
    // argument does not empty the list; it shows again what is cached.
    void list(const QList<Mail> &rows)
    {
        sync->store().upsert(rows);
        mailbox.setMails(sync->store().all(5000));
    }
    // Looks in the cache and not in the list, so a test can tell apart a change that was stored
    // from one that was only shown. Both account and gid must match, as a gid is looked up within
    // its account.
    std::optional<Mail> cached(const QString &account, const QString &gid)
    {
        for (const Mail &mail : sync->store().all(5000))
            if (mail.account == account && mail.gid == gid)
                return mail;
        return std::nullopt;
    }
    // Fills To, Cc and Bcc, so tests can follow the hidden recipient down each road without
    // setting it up.
    Draft draft(const QString &from)
    {
        Draft d;
        d.from = from;
        d.to = QStringLiteral("to@y.org");
        d.cc = QStringLiteral("cc@y.org");
        d.bcc = QStringLiteral("hidden@y.org");
        d.subject = QStringLiteral("Hello");
        d.body = QStringLiteral("Body");
        return d;
    }
};

// The header block with the line break of its last line, so that a search for "name: value" plus a
// line break finds the last header too. For "A: b", an empty line and a body, the empty line is
// found at 4 and the first 6 characters are kept.
QByteArray headers(const QByteArray &raw)
{
    return raw.left(raw.indexOf("\r\n\r\n") + 2);
}

} // namespace

// Each test builds its own Rig, so nothing carries over from one slot to the next and their order
// does not matter. The slots with data run once per row, each time with a new Rig.
class TestSyncOps : public QObject {
    Q_OBJECT

private slots:
    // ---- label changes ----

    void gmailVocabulary_data()
    {
        // The trash call is used only when the change is exactly that: TRASH added and INBOX
        // removed. With a star on top, the same change has to go out as an ordinary label change,
        // or the star would be lost.
        QTest::addColumn<Set>("add");
        QTest::addColumn<Set>("remove");
        QTest::addColumn<bool>("trashCall");
        QTest::newRow("exactly trash") << Set{"TRASH"} << Set{"INBOX"} << true;
        QTest::newRow("trash and star") << Set{"TRASH", "STARRED"} << Set{"INBOX"} << false;
        QTest::newRow("archive") << Set{} << Set{"INBOX"} << false;
        QTest::newRow("user label and snooze") << Set{"Label_3", "Label_9"} << Set{"UNREAD"} << false;
    }
    void gmailVocabulary()
    {
        QFETCH(Set, add);
        QFETCH(Set, remove);
        QFETCH(bool, trashCall);
        Rig rig;
        const Mail mail = row(me, "1", {"INBOX", "UNREAD"});
        rig.list({mail});
        Async::wait(rig.sync->modify(mail, add, remove));
        // One of the two calls is made, not both: a trashed message leaves the list of label
        // changes empty.
        QCOMPARE(rig.gmail->trashed, trashCall ? QStringList{"1"} : QStringList{});
        QCOMPARE(rig.gmail->modified.size(), trashCall ? 0 : 1);
        if (!trashCall)
            QCOMPARE(rig.gmail->modified[0], std::make_tuple(QStringLiteral("1"), add, remove));
        // Added labels go in first, then the removed ones come out. For "trash and star", INBOX
        // and UNREAD become UNREAD, TRASH and STARRED, in the cache and in the list alike.
        const Set expected = (mail.labels | add) - remove;
        QCOMPARE(rig.cached(me, "1")->labels, expected);
        QCOMPARE(rig.mailbox.mails()[0].labels, expected);
    }

    void imapVocabularyGoesToTheEngineAndTheRowTakesAll()
    {
        Rig rig;
        // Neither cached nor listed, which makes the passed row the only source for what is
        // written at the end.
        const Mail mail = row(box, "5|INBOX", {"INBOX"});
        Async::wait(rig.sync->modify(mail, {"TRASH", "STARRED"}, {"INBOX"}));
        QCOMPARE(rig.imapChanges.size(), 1);
        QCOMPARE(std::get<1>(rig.imapChanges[0]), (Set{"TRASH", "STARRED"}));
        QVERIFY(rig.gmail->modified.isEmpty() && rig.gmail->trashed.isEmpty());
        // Not in the list: the row as passed is changed and cached.
        QCOMPARE(rig.cached(box, "5|INBOX")->labels, (Set{"TRASH", "STARRED"}));
    }

    void modifyKeepsOtherFieldsAndSkipsAnEqualList()
    {
        Rig rig;
        Mail listed = row(me, "1", {"INBOX"});
        listed.subject = QStringLiteral("Listed");
        rig.list({listed});
        // Stands for a caller holding an old copy. Only the labels may change, so the subject has
        // to come from the listed row and not from this one.
        Mail passed = listed;
        passed.subject = QStringLiteral("Stale");
        QSignalSpy changed(&rig.mailbox, &Mailbox::mailsChanged);
        Async::wait(rig.sync->modify(passed, {"STARRED"}, {}));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(rig.mailbox.mails()[0].subject, QStringLiteral("Listed"));
        QCOMPARE(rig.cached(me, "1")->subject, QStringLiteral("Listed"));
        // The caller already showed the change: the list is not written again.
        Async::wait(rig.sync->modify(rig.mailbox.mails()[0], {"STARRED"}, {}));
        QCOMPARE(changed.size(), 1);
    }

    void aFailedChangeTouchesNothing()
    {
        Rig rig;
        rig.gmail->failChange = MailError::http(500, QStringLiteral("Backend Error"));
        const Mail mail = row(me, "1", {"INBOX"});
        rig.list({mail});
        // The error reaches the caller, and cache and list keep INBOX. This holds the rule that
        // rows change only after the server has accepted the change, so there is nothing to take
        // back.
        QVERIFY_THROWS_EXCEPTION(MailError, Async::wait(rig.sync->modify(mail, {}, {"INBOX"})));
        QCOMPARE(rig.cached(me, "1")->labels, Set{"INBOX"});
        QCOMPARE(rig.mailbox.mails()[0].labels, Set{"INBOX"});
    }

    void labelsAndLabelIds()
    {
        Rig rig;
        rig.gmail->labelItems = {{"INBOX", "INBOX", "system", {}, {}}, {"Label_3", "Clients", "user", {}, {}},
                                 {"Label_5", "snoozed", "user", {}, {}}};
        const QList<MailLabel> listed = Async::wait(rig.sync->labels(me));
        QCOMPARE(listed.size(), 4);
        // An address that is not one of the accounts gives an empty list instead of an error.
        QVERIFY(Async::wait(rig.sync->labels(QStringLiteral("nobody@x.com"))).isEmpty());

        // Counted from here because listing the labels above has already asked the server.
        const int before = rig.gmail->labelCalls;
        // Names are compared without regard to case, so differently typed spellings give one id
        // and do not create a second label.
        QCOMPARE(Async::wait(rig.sync->labelID(QStringLiteral("CLIENTS"), me)), QStringLiteral("Label_3"));
        QCOMPARE(Async::wait(rig.sync->labelID(QStringLiteral("cLiEnTs"), me)), QStringLiteral("Label_3"));
        QCOMPARE(rig.gmail->labelCalls, before + 1); // the second came from memory
        // No label has this name, so it is created and the new id comes back. The request carries
        // the name alone, unlike the one for the snooze label below, which also sets its
        // visibility.
        QCOMPARE(Async::wait(rig.sync->labelID(QStringLiteral("New One"), me)), QStringLiteral("Label_new1"));
        QCOMPARE(rig.gmail->created.last(), QJsonObject({{"name", "New One"}}));

        // "snoozed" is not "Snoozed": the snooze label is made, once.
        const QString snooze = Async::wait(rig.sync->snoozeLabel(me));
        QCOMPARE(rig.gmail->created.last().value("name").toString(), QStringLiteral("Snoozed"));
        QCOMPARE(rig.gmail->created.last().value("labelListVisibility").toString(), QStringLiteral("labelShow"));
        QCOMPARE(Async::wait(rig.sync->snoozeLabel(me)), snooze);
        // One creation for "New One" and one for the snooze label; asking for the snooze label
        // again added none.
        QCOMPARE(rig.gmail->created.size(), 2);
    }

    void emptyTrash_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QList<qsizetype>>("deletes");
        // Ids are gathered across pages and deleted in groups of at most 1000, so 1200 ids take
        // two deletions, 1000 and 200, although they came on three pages. An empty Trash still
        // costs one page request, to learn that it is empty, and no deletion.
        QTest::newRow("1200 on three pages") << 1200 << 3 << QList<qsizetype>{1000, 200};
        QTest::newRow("empty") << 0 << 1 << QList<qsizetype>{};
    }
    void emptyTrash()
    {
        QFETCH(int, count);
        QFETCH(int, pages);
        QFETCH(QList<qsizetype>, deletes);
        Rig rig;
        QStringList ids;
        for (int i = 0; i < count; ++i)
            ids.append(QStringLiteral("m%1").arg(i));
        rig.gmail->pageIds.insert("TRASH", ids);
        // A trashed row the server did not list, one that stays, and another account's.
        rig.list({row(me, "local", {"TRASH"}), row(me, "keep", {"INBOX"}), row(box, "1|Trash", {"TRASH"})});
        Async::wait(rig.sync->emptyTrash(me));
        QCOMPARE(rig.gmail->pageTokens.size(), pages);
        QCOMPARE(rig.gmail->deleted, deletes);
        // The cached row goes because of its label, not because the server listed it. Without
        // that, a row the server no longer knows would stay in Trash.
        QVERIFY(!rig.cached(me, "local"));
        QVERIFY(rig.cached(me, "keep") && rig.cached(box, "1|Trash"));
        QCOMPARE(rig.mailbox.mails().size(), 2);
    }

    void untrashWritesTheRowAsPassed()
    {
        Rig rig;
        // The row was not cached before, so the passed copy is what gets written.
        Async::wait(rig.sync->untrash(row(me, "1", {"INBOX"})));
        QCOMPARE(rig.cached(me, "1")->labels, Set{"INBOX"});
    }

    // ---- reads on demand ----

    void olderMail()
    {
        Rig rig;
        // Thirty messages fit on one page, so the first request already reaches the end of the
        // label.
        QStringList thirty;
        for (int i = 0; i < 30; ++i) {
            thirty.append(QStringLiteral("s%1").arg(i));
            rig.gmail->add(thirty.last(), {"SENT"});
        }
        rig.gmail->pageIds.insert("SENT", thirty);
        Async::wait(rig.sync->loadOlder(QStringLiteral("SENT"), {me, box}));
        QCOMPARE(rig.gmail->pageTokens.size(), 1);
        QCOMPARE(rig.olderCalls, 0); // IMAP pages only its inbox
        QCOMPARE(rig.cached(me, "s29").has_value(), true);
        Async::wait(rig.sync->loadOlder(QStringLiteral("SENT"), {me}));
        QCOMPARE(rig.gmail->pageTokens.size(), 1); // ran out: never asked again

        // All mail, everything cached already: eight pages, and the ninth page's token kept.
        QStringList many;
        QList<Mail> known;
        // With each id cached beforehand, no page brings anything new, and the call goes on to the
        // next page until it reaches its own limit.
        for (int i = 0; i < 1000; ++i) {
            many.append(QStringLiteral("a%1").arg(i));
            known.append(row(me, many.last(), {"INBOX"}));
        }
        rig.list(known);
        rig.gmail->pageIds.insert(QString(), many);
        // Cleared so that the indexes below count from the first request for all mail.
        rig.gmail->pageTokens.clear();
        Async::wait(rig.sync->loadOlder(std::nullopt, {me, box}));
        QCOMPARE(rig.gmail->pageTokens.size(), 8);
        // Without a label the IMAP account takes part too, and its hook is called once however
        // many pages Gmail was asked for.
        QCOMPARE(rig.olderCalls, 1);
        Async::wait(rig.sync->loadOlder(std::nullopt, {me}));
        // The first request of the second call. Eight pages of 100 ids were read before, so it
        // goes on at 800 instead of starting over.
        QCOMPARE(rig.gmail->pageTokens[8], std::optional<QString>("800"));
    }

    // A page that fails is logged, and the next call asks for it again.
    void aFailedPageOfOlderMailIsLoggedAndAskedAgain()
    {
        Rig rig;
        rig.gmail->add(QStringLiteral("s0"), {"SENT"});
        rig.gmail->pageIds.insert("SENT", {QStringLiteral("s0")});
        rig.gmail->failPage = true;
        // The warning is part of what is tested: the test fails if no message like this is logged.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^could not load a page of older mail: ")));
        Async::wait(rig.sync->loadOlder(QStringLiteral("SENT"), {me}));
        QVERIFY(!rig.cached(me, "s0"));
        rig.gmail->failPage = false;
        Async::wait(rig.sync->loadOlder(QStringLiteral("SENT"), {me}));
        QVERIFY(rig.cached(me, "s0"));
        // Both requests ask for the first page. A failure neither moves the position on nor marks
        // the label as read to its end, otherwise the message would not be reached again.
        QCOMPARE(rig.gmail->pageTokens, (QList<std::optional<QString>>{std::nullopt, std::nullopt}));
    }

    void searchFetchesOnlyWhatIsNew()
    {
        Rig rig;
        QList<Mail> known;
        for (int i = 0; i < 50; ++i) {
            rig.gmail->listAnswer.append(QString::number(i));
            rig.gmail->add(QString::number(i), {"INBOX"});
            // Ids 0 and 1 stay unknown and the other 48 are cached, so two fetches are expected.
            // The 50 Gmail hits and the one IMAP hit make 51.
            if (i >= 2)
                known.append(row(me, QString::number(i), {"INBOX"}));
        }
        rig.list(known);
        const QSet<QString> hits = Async::wait(rig.sync->search(QStringLiteral("hello"), {me, box}));
        QCOMPARE(rig.gmail->metadataCalls, 2);
        QCOMPARE(hits.size(), 51);
        QVERIFY(hits.contains(me + "/0") && hits.contains(box + "/7|INBOX"));
        const auto criteria = SearchQuery(QStringLiteral("hello")).imap(box, QDateTime::currentDateTimeUtc());
        QCOMPARE(rig.imapSearches, QStringList{QStringLiteral("hello|") + criteria.value_or(QStringLiteral("-"))});

        // A fetch that fails still answers with the hits.
        rig.gmail->failing = {"0", "1"};
        rig.list({});
        // The ids come from the listing, so the hits are complete without the fetched rows.
        QCOMPARE(Async::wait(rig.sync->search(QStringLiteral("hello"), {me})).size(), 50);
        // A listing that fails skips the account.
        rig.gmail->failList = true;
        // The failed account adds nothing and the search ends normally, so one account in trouble
        // does not spoil the answer for others.
        QVERIFY(Async::wait(rig.sync->search(QStringLiteral("hello"), {me})).isEmpty());
    }

    void openAndConversation()
    {
        Rig rig;
        rig.gmail->add("1", {"Label_3"});
        rig.gmail->add("2", {"Label_3"});
        rig.list({row(me, "1", {"Label_3"})});
        // One of the two messages is cached, so opening the label fetches just the other.
        Async::wait(rig.sync->open({me, "Label_3", "Clients", std::nullopt, std::nullopt}));
        QCOMPARE(rig.gmail->metadataCalls, 1);
        QVERIFY(rig.cached(me, "2"));

        // The server's thread has a draft among its messages. It must not be stored as a message
        // of the conversation, while the row that was new is.
        rig.gmail->threadRows = {row(me, "1", {"INBOX"}, "T"), row(me, "d", {"DRAFT"}, "T"), row(me, "3", {"INBOX"}, "T")};
        Async::wait(rig.sync->conversation(row(me, "1", {"INBOX"}, "T")));
        QVERIFY(rig.cached(me, "3"));
        QVERIFY(!rig.cached(me, "d"));
    }

    // The list is read again off the window's thread (here as rows leave a full list);
    // the IMAP engine's keyed changes told while the read runs stay in the list,
    // although what was read predates them.
    void keyedChangesDuringAReadStay()
    {
        Rig rig;
        TestRequests requests;
        // This engine does no syncing here. Its signals are emitted by hand, which puts the test
        // in charge of what is told and when.
        IMAPSync engine(requests);
        rig.sync->useIMAP(engine);
        QList<Mail> full;
        // Filled to the limit, since a row leaving a full list makes room that only another read
        // of the cache can fill.
        for (int i = 0; i < Sync::published; ++i)
            full << row(me, QStringLiteral("a%1").arg(i), {"INBOX"});
        rig.list(full);
        Mail unlisted = row(me, "unlisted", {"INBOX"});
        unlisted.date = unlisted.date.addDays(1);
        // Written straight to the cache, so the list does not know the row. It is a day newer than
        // the rest and comes out near the top once the cache is read again.
        rig.sync->store().upsert({unlisted});
        // Deleted from the cache before the signal goes out, so the read started by the signal
        // does not find the row again.
        rig.sync->store().deleteMessages(me, {"a0"});
        emit engine.rowsDropped(me, {"a0"});
        // Told before the read can be shown (that takes the event loop), and never stored.
        Mail arrived = row(box, "9|INBOX", {"INBOX"});
        arrived.date = arrived.date.addDays(2);
        emit engine.rowsStored(box, {arrived});
        emit engine.snippetsStored(box, {{QStringLiteral("9|INBOX"), QStringLiteral("hello")}});
        const auto listed = [&](const QString &gid) -> std::optional<Mail> {
            for (const Mail &mail : rig.mailbox.mails())
                if (mail.gid == gid)
                    return mail;
            return std::nullopt;
        };
        // Only the read can show this row, so its appearance marks the point at which the read has
        // reached the list and the checks below mean something.
        QTRY_VERIFY(listed("unlisted"));
        QVERIFY(!listed("a0"));
        QVERIFY(listed("9|INBOX"));
        QCOMPARE(listed("9|INBOX")->snippet, QStringLiteral("hello"));
        // One row left and two came, which is one more than the limit, so one had to go off the
        // end.
        QCOMPARE(rig.mailbox.mails().size(), Sync::published);
    }

    // A full list passes over what a long sync stores beyond its oldest row, and still
    // takes a change of a held row, a newer row, and the snippets of listed rows alone.
    void aFullListTakesOnlyWhatItShows()
    {
        Rig rig;
        TestRequests requests;
        IMAPSync engine(requests);
        rig.sync->useIMAP(engine);
        QList<Mail> full;
        // Each row is a second newer than the one before. The first built is therefore the last
        // listed, which the checks on the end of the list rely on.
        for (int i = 0; i < Sync::published; ++i) {
            full << row(box, QStringLiteral("%1|INBOX").arg(i + 100), {"INBOX"});
            full.back().date = full.back().date.addSecs(i);
        }
        rig.list(full);
        // A copy, because the list changes below and the later steps still need this row's gid and
        // date.
        const Mail oldest = rig.mailbox.mails().constLast();
        QSignalSpy changed(&rig.mailbox, &Mailbox::mailsChanged);

        Mail older = row(box, "1|INBOX", {"INBOX"});
        older.date = oldest.date.addMSecs(-1);
        Mail tied = row(box, "2|INBOX", {"INBOX"}); // would go after the oldest: off the end
        tied.date = oldest.date;
        emit engine.rowsStored(box, {older, tied});
        emit engine.snippetsStored(box, {{QStringLiteral("1|INBOX"), QStringLiteral("unlisted")}});
        // Neither row would be visible and the snippet belongs to neither listed row, so no signal
        // goes out. During a long sync this spares the list a rewrite for mail it does not show.
        QCOMPARE(changed.count(), 0);
        Mail starred = oldest;
        // Same gid as the last listed row, so this is a change of a held row and is taken,
        // although its date is no newer than that of the tied row passed over above.
        starred.labels = {QStringLiteral("INBOX"), QStringLiteral("STARRED")};
        emit engine.rowsStored(box, {starred});
        QCOMPARE(changed.count(), 1);
        QVERIFY(rig.mailbox.mails().constLast().labels.contains(QStringLiteral("STARRED")));

        Mail held = rig.mailbox.mails().at(10);
        held.labels = {QStringLiteral("INBOX"), QStringLiteral("STARRED")};
        Mail newer = row(box, "9000|INBOX", {"INBOX"});
        newer.date = full.constLast().date.addDays(1);
        // One batch mixes the three cases: a row beyond the end, a held one that changed and a new
        // one for the top. Each has to be judged by itself, not the batch as a whole.
        emit engine.rowsStored(box, {older, held, newer});
        emit engine.snippetsStored(box, {{QStringLiteral("9000|INBOX"), QStringLiteral(" new\n one ")},
                                         {QStringLiteral("1|INBOX"), QStringLiteral("unlisted")}});
        const QList<Mail> &listed = rig.mailbox.mails();
        QCOMPARE(listed.size(), Sync::published);
        QCOMPARE(listed.first().gid, QStringLiteral("9000|INBOX"));
        // The line break and the spaces around it have become one space, and the outer spaces are
        // gone.
        QCOMPARE(listed.first().snippet, QStringLiteral("new one"));
        QVERIFY(std::none_of(listed.cbegin(), listed.cend(), [](const Mail &m) { return m.gid == QStringLiteral("1|INBOX"); }));
        // The newer row went in at the top and pushed this one from place 10 to 11.
        QCOMPARE(listed.at(11).gid, held.gid);
        QVERIFY(listed.at(11).labels.contains(QStringLiteral("STARRED")));
        QCOMPARE(listed.constLast().gid, full[1].gid); // the oldest went off the end
    }

    // The engine destroyed while the list is read (the pool's threads are held here until
    // then): the read ends without showing anything, and whoever awaited it ends as a
    // cancelled task does instead of going on, or waiting forever.
    void anEngineGoneDuringAReadEndsIt()
    {
        Rig rig;
        rig.list({row(me, "1", {"INBOX"})});
        // Stored but not listed: if the read were shown after all, the list would have two rows.
        rig.sync->store().upsert({row(me, "2", {"INBOX"})});
        // Holds the pool's threads, so the read begun below cannot finish before the engine is
        // destroyed.
        HeldPool pool;
        enum class End { none, done, cancelled };
        End end = End::none;
        // Nothing is captured: what the coroutine needs is passed in, so it does not depend on the
        // lambda object. It tells a normal end from a cancelled one, and a task still waiting
        // leaves End::none.
        auto awaiting = [](QCoro::Task<> read, End &end) -> QCoro::Task<> {
            try {
                co_await std::move(read);
                end = End::done;
            } catch (const Async::Cancelled &) {
                end = End::cancelled;
            }
        };
        // The task starts running at once and waits inside the read; the variable keeps it for the
        // rest of the test.
        QCoro::Task<> watched = awaiting(rig.sync->publish(), end);
        rig.sync.reset();
        pool.release();
        // Polled because the end comes only after the freed threads have done their work. A wait
        // without end would fail here.
        QTRY_VERIFY(end != End::none);
        QCOMPARE(end, End::cancelled);
        QCOMPARE(rig.mailbox.mails().size(), 1);
    }

    void senderSearchesTheBareAddress()
    {
        Rig rig;
        // The space, parentheses, quotes and line break around the address are dropped, while the
        // backslash inside it is kept.
        Async::wait(rig.sync->sender(QStringLiteral(" (\"o\\dd\"@x.com)\r\n")));
        QCOMPARE(std::get<0>(rig.gmail->listCalls.value(0)), std::optional<QString>("from:o\\dd@x.com OR to:o\\dd@x.com"));
        // The IMAP criteria put the address in a quoted string, where a backslash has to be
        // escaped, so the one in the address appears doubled.
        QCOMPARE(rig.imapSearches, QStringList{"o\\dd@x.com|FROM \"o\\\\dd@x.com\""});
        Async::wait(rig.sync->sender(QStringLiteral("no address")));
        // Text without an address starts no search, so the count stays at the one from before.
        QCOMPARE(rig.imapSearches.size(), 1);
    }

    void peopleFromServerHits()
    {
        Rig rig;
        Mail listed = row(me, "1", {"INBOX"});
        listed.fromName = QStringLiteral("Ann Lee");
        listed.fromEmail = QStringLiteral("ann@y.org");
        // One header names the account itself and a second person. The first must not be
        // suggested, the second must be found by name or address.
        listed.to = QStringLiteral("me@x.com, Bo Park <bo@y.org>");
        rig.list({listed});
        rig.gmail->add("2", {"INBOX"});
        // One hit is listed, one has to be fetched and the last is not on the server at all. The
        // missing one must not stop the others from being used.
        rig.gmail->listAnswer = {"1", "2", "gone"};
        // Searched without the quote, ranked with it as typed.
        Async::wait(rig.sync->people(QStringLiteral("\"bo")));
        QCOMPARE(std::get<0>(rig.gmail->listCalls.value(0)), std::optional<QString>("from:bo OR to:bo OR cc:bo"));
        const QList<Contact> people = Async::wait(rig.sync->people(QStringLiteral("bo")));
        QVERIFY(!people.isEmpty());
        QCOMPARE(people[0].email, QStringLiteral("bo@y.org"));
        for (const Contact &c : people)
            QVERIFY(c.email != me);
        // A sender is suggested as well as a recipient, with the name from the message.
        QVERIFY(Async::wait(rig.sync->people(QStringLiteral("ann"))).contains(Contact{QStringLiteral("Ann Lee"), QStringLiteral("ann@y.org")}));
    }

    // ---- drafts and sending ----

    void imapSendHasNoBccHeaderAndAnsweredIdFromTheEngine()
    {
        Rig rig;
        rig.imapReplyIds.messageId = QStringLiteral("<abc@host.org>");
        Draft d = rig.draft(box);
        d.subject = QStringLiteral("Line\r\nBcc: evil@z.org");
        // The thread key holds an id too, a different one. The reply has to name the id from the
        // message's own headers.
        d.replyTo = row(box, "4|INBOX", {"INBOX"}, box + ":<thread@cut.org>");
        Async::wait(rig.sync->send(d));
        QCOMPARE(rig.smtp.size(), 1);
        const QByteArray head = headers(rig.smtp[0]);
        // On the SMTP road the message reaches each recipient as it is written, so a Bcc header
        // would show the hidden address to the others.
        QVERIFY(!head.contains("\r\nBcc:"));
        QVERIFY(head.contains("In-Reply-To: <abc@host.org>\r\n"));
        // Nobody on the SMTP road dates or names the message but us.
        QVERIFY(QRegularExpression(QStringLiteral("\r\nDate: \\w{3}, \\d{2} \\w{3} \\d{4} \\d{2}:\\d{2}:\\d{2} \\+0000\r\n"))
                    .match(QString::fromLatin1(head)).hasMatch());
        QVERIFY(QRegularExpression(QStringLiteral("\r\nMessage-ID: <[0-9a-f-]{36}@imap\\.org>\r\n")).match(QString::fromLatin1(head)).hasMatch());
        QVERIFY(!head.contains("\r\nBcc: evil"));
        // The line break in the subject has become blanks, one or two of them, so the text after
        // it stays part of the subject and starts no header.
        QVERIFY(head.contains("Subject: Line  Bcc: evil@z.org\r\n") || head.contains("Subject: Line Bcc: evil@z.org\r\n"));

        // The same draft from Gmail keeps its Bcc header.
        Async::wait(rig.sync->send(rig.draft(me)));
        // Gmail takes the recipients from the message's headers, so without this line the hidden
        // recipient would get nothing.
        QVERIFY(headers(rig.gmail->sent.last()).contains("Bcc: hidden@y.org\r\n"));
        QVERIFY(!headers(rig.gmail->sent.last()).contains("Message-ID"));
    }

    void answeredIdsAreCheckedForTheirForm_data()
    {
        QTest::addColumn<std::optional<QString>>("id");
        QTest::addColumn<QByteArray>("header");
        QTest::newRow("plain") << std::optional<QString>("<a.b@c.d>") << QByteArray("In-Reply-To: <a.b@c.d>\r\n");
        // An id without angle brackets gets them; one with a blank inside, two rows below, is no
        // id at all and leaves the header out.
        QTest::newRow("bare") << std::optional<QString>("a@c") << QByteArray("In-Reply-To: <a@c>\r\n");
        // The id is taken alone: what follows the line break never becomes a header.
        QTest::newRow("line break") << std::optional<QString>("<a@c>\r\nBcc: x@y") << QByteArray("In-Reply-To: <a@c>\r\n");
        QTest::newRow("blank") << std::optional<QString>("<a b@c>") << QByteArray();
        QTest::newRow("with a comment") << std::optional<QString>("<a@c> (sent by Ann)") << QByteArray("In-Reply-To: <a@c>\r\n");
        QTest::newRow("gone") << std::optional<QString>() << QByteArray();
    }
    void answeredIdsAreCheckedForTheirForm()
    {
        QFETCH(std::optional<QString>, id);
        QFETCH(QByteArray, header);
        Rig rig;
        // With no entry the server has no ids for the message, which is the "gone" case.
        if (id)
            rig.gmail->replyIdsOf.insert("9", ReplyIds{id, std::nullopt, std::nullopt});
        Draft d = rig.draft(me);
        d.replyTo = row(me, "9", {"INBOX"});
        const QByteArray head = headers(Async::wait(rig.sync->raw(d)));
        QVERIFY(!head.contains("Bcc: x@y"));
        if (header.isEmpty())
            QVERIFY(!head.contains("In-Reply-To"));
        else
            QVERIFY(head.contains(header));
    }

    // A reply's References continues the answered message's own chain, whichever server
    // it came from, or without one its In-Reply-To of one id; an answered message we
    // cannot name starts no chain.
    void referencesContinueTheAnsweredChain_data()
    {
        QTest::addColumn<bool>("imap");
        QTest::addColumn<std::optional<QString>>("id");
        QTest::addColumn<std::optional<QString>>("references");
        QTest::addColumn<std::optional<QString>>("inReplyTo");
        QTest::addColumn<QByteArray>("header");
        const std::optional<QString> none;
        // Folded as servers deliver it. The expected header has the same two ids and then the
        // answered message's own, one to a line.
        const std::optional<QString> chain = QStringLiteral("<root@h>\r\n <mid@h>");
        const std::optional<QString> parent = QStringLiteral("<mid@h>");
        QTest::newRow("gmail") << false << std::optional<QString>("<p@h>") << chain << parent
                               << QByteArray("References: <root@h>\r\n <mid@h>\r\n <p@h>\r\n");
        QTest::newRow("imap") << true << std::optional<QString>("<p@h>") << chain << none
                              << QByteArray("References: <root@h>\r\n <mid@h>\r\n <p@h>\r\n");
        // The chain is known but the answered message's id is not. A chain that could not end in
        // that message is left out whole.
        QTest::newRow("gmail, gone") << false << none << chain << none << QByteArray();
        QTest::newRow("imap, no id") << true << none << chain << parent << QByteArray();
        for (const bool imap : {false, true}) {
            const char *const server = imap ? "imap" : "gmail";
            QTest::addRow("%s, In-Reply-To only", server) << imap << std::optional<QString>("<p@h>") << none << parent
                                                          << QByteArray("References: <mid@h>\r\n <p@h>\r\n");
            QTest::addRow("%s, In-Reply-To with a comment", server)
                << imap << std::optional<QString>("<p@h>") << none
                << std::optional<QString>("<mid@h> (Ann's message of \"Mon, 2 Mar 2026 10:00:00 +0000\")")
                << QByteArray("References: <mid@h>\r\n <p@h>\r\n");
            // With two ids it is unclear which one is the parent, so neither is used and the chain
            // starts at the answered message.
            QTest::addRow("%s, In-Reply-To of two ids", server)
                << imap << std::optional<QString>("<p@h>") << none << std::optional<QString>("<a@h> <mid@h>")
                << QByteArray("References: <p@h>\r\n");
            QTest::addRow("%s, nothing before", server) << imap << std::optional<QString>("<p@h>") << none << none
                                                        << QByteArray("References: <p@h>\r\n");
        }
    }
    void referencesContinueTheAnsweredChain()
    {
        QFETCH(bool, imap);
        QFETCH(std::optional<QString>, id);
        QFETCH(std::optional<QString>, references);
        QFETCH(std::optional<QString>, inReplyTo);
        QFETCH(QByteArray, header);
        Rig rig;
        // Both servers get the same ids, so only the draft's account decides which is asked, and
        // the rows can expect equal results from both.
        const ReplyIds answered{id, references, inReplyTo};
        rig.imapReplyIds = answered;
        rig.gmail->replyIdsOf.insert("9", answered);
        const QString account = imap ? box : me;
        Draft d = rig.draft(account);
        // No id in the thread key either, so the IMAP fallback names nothing.
        d.replyTo = row(account, imap ? "9|INBOX" : "9", {"INBOX"}, account + QStringLiteral(":thread"));
        const QByteArray head = headers(Async::wait(rig.sync->raw(d)));
        if (header.isEmpty()) {
            QVERIFY(!head.contains("References"));
            // Without an id both headers are missing; a reply never carries one of them alone.
            QVERIFY(!head.contains("In-Reply-To"));
        } else {
            QVERIFY2(head.contains(header), head.constData());
            QVERIFY(head.contains("In-Reply-To: <p@h>\r\n"));
        }
    }

    void aLineBreakInARecipientSendsNothing_data()
    {
        QTest::addColumn<QString>("from");
        QTest::newRow("imap") << box;
        QTest::newRow("gmail") << me;
    }
    void aLineBreakInARecipientSendsNothing()
    {
        QFETCH(QString, from);
        Rig rig;
        Draft d = rig.draft(from);
        // The hidden recipient field is used here, so the check has to cover more than To. Both
        // kinds of account must refuse with the same message, before SMTP or Gmail is reached.
        d.bcc = QStringLiteral("a@y.org\r\nRCPT TO:<b@z.org>");
        try {
            Async::wait(rig.sync->send(d));
            QFAIL("sent");
        } catch (const Failure &failure) {
            QCOMPARE(failure.description(), QStringLiteral("An address contains a line break, so the message was not sent."));
        }
        QVERIFY(rig.smtp.isEmpty() && rig.gmail->sent.isEmpty());
    }

    void calendarAndReplyTo()
    {
        // Declared before the Rig and so destroyed after it, since Sync is given a pointer to it.
        StandInSyncServices services;
        Rig rig;
        services.onReplyToAddress = [] { return QMap<QString, QString>{{me, "reply@x.com"}}; };
        services.onSendAsName = [] { return QMap<QString, QString>{{me, "Me Myself"}}; };
        rig.sync->use(&services);
        Draft d = rig.draft(me);
        const QByteArray plain = headers(Async::wait(rig.sync->raw(d)));
        QVERIFY(plain.contains("Reply-To: reply@x.com\r\n"));
        QVERIFY(plain.contains("From: Me Myself <me@x.com>\r\n"));
        d.calendar = QStringLiteral("BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n");
        d.calendarHTML = QStringLiteral("<p>Invite</p>");
        const QByteArray invite = Async::wait(rig.sync->raw(d));
        // An invitation goes out without the Reply-To that the same draft carried as plain mail.
        QVERIFY(!headers(invite).contains("Reply-To"));
        QVERIFY(invite.contains("text/calendar"));
    }

    void attachmentsAndBoundaries()
    {
        Rig rig;
        QTemporaryDir one, two;
        // Two files with the same name and different contents, so taking one for the other would
        // show in the message.
        for (QTemporaryDir *dir : {&one, &two}) {
            QFile file(dir->filePath("same.txt"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(dir == &one ? "first file" : "second file");
        }
        Draft d = rig.draft(me);
        d.files = {QUrl::fromLocalFile(one.filePath("same.txt")), QUrl::fromLocalFile(two.filePath("same.txt"))};
        const QByteArray a = Async::wait(rig.sync->raw(d));
        QVERIFY(a.indexOf(QByteArray("first file").toBase64()) < a.indexOf(QByteArray("second file").toBase64()));
        // Needed beside the comparison above: a text that is not found has position -1, which
        // counts as coming first.
        QVERIFY(a.indexOf(QByteArray("first file").toBase64()) > 0);
        const QByteArray b = Async::wait(rig.sync->raw(d));
        QVERIFY(a.contains("tidewick-") && a != b); // a new boundary each time

        d.files.append(QUrl::fromLocalFile(one.filePath("missing.txt")));
        // One unreadable file stops the whole message; it is not sent without that attachment.
        QVERIFY_THROWS_EXCEPTION(Failure, Async::wait(rig.sync->send(d)));
        QVERIFY(rig.gmail->sent.isEmpty());
    }

    void gmailDraftsAndSend()
    {
        Rig rig;
        Draft d = rig.draft(me);
        // The first save has no id and creates the draft. Its id is kept in the draft, so the
        // second save updates the same one instead of making another.
        d.gmailID = Async::wait(rig.sync->saveDraft(d));
        QCOMPARE(d.gmailID, std::optional<QString>("r-new"));
        QCOMPARE(Async::wait(rig.sync->saveDraft(d)), QStringLiteral("r-new"));
        QCOMPARE(rig.gmail->savedDraftIds, (QList<std::optional<QString>>{std::nullopt, QStringLiteral("r-new")}));
        rig.gmail->failDeleteDraft = true; // sending still counts as done
        Async::wait(rig.sync->send(d));
        // The in-memory server also keeps the messages of saved drafts here: two saves and one
        // send make three.
        QCOMPARE(rig.gmail->sent.size(), 3);
        QVERIFY(rig.sync->hasLoop(me)); // woken for the sent copy
        rig.gmail->failDeleteDraft = false;
        Async::wait(rig.sync->send(d));
        // One entry after two sends, because the deletion that failed was not recorded.
        QCOMPARE(rig.gmail->deletedDrafts, QStringList{"r-new"});

        // IMAP drafts stay local: refused before anything is read or asked.
        Draft local = rig.draft(box);
        // A path that does not exist shows the order: had the file been read first, the failure
        // would be about the file and not about drafts.
        local.files = {QUrl::fromLocalFile("/nonexistent/file")};
        try {
            Async::wait(rig.sync->saveDraft(local));
            QFAIL("saved");
        } catch (const IMAPError &failure) {
            QCOMPARE(failure.description(), IMAPError::unexpected(QStringLiteral("drafts stay local for IMAP")).description());
        }
    }

    void aliases()
    {
        Rig rig;
        rig.gmail->aliasAnswer = QList<SendAs>{{"alias@x.com", "Alias", false, "accepted"}};
        rig.sync->loadAliases(me);
        // loadAliases() gives nothing to wait for, so the result is polled.
        QTRY_COMPARE(rig.mailbox.aliases().value(me).size(), 1);
        rig.gmail->aliasAnswer.reset(); // a failure keeps them
        rig.sync->loadAliases(me);
        // A failure changes nothing that could be polled for, so the call is given a moment to do
        // harm before the check.
        QTest::qWait(20);
        QCOMPARE(rig.mailbox.aliases().value(me).size(), 1);
        // An empty answer is not a failure: it says there are no aliases, so the account's entry
        // is removed.
        rig.gmail->aliasAnswer = QList<SendAs>{};
        rig.sync->loadAliases(me);
        QTRY_VERIFY(!rig.mailbox.aliases().contains(me));
    }
};

QTEST_GUILESS_MAIN(TestSyncOps)
#include "tst_syncops.moc"
