// The rule run on rows of a Gmail and an IMAP account: what reaches the server, in which
// order, what the cache and the list keep, and which rows come back as still unread.
#include "../sync/FakeServer.h"

#include "prefs/Prefs.h"
#include "mailbox/Mailbox.h"
#include "model/Store.h"
#include "platform/Async.h"
#include "sync/MadeClients.h"
#include "sync/StandInIMAP.h"
#include "sync/Sync.h"
#include "rules/Rules.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

const QString me = QStringLiteral("me@x.com");
const QString box = QStringLiteral("box@imap.org");
using Set = QSet<QString>;
using F = MailRule::Field;
using A = MailRule::Action;

MailRule rule(F field, const QString &text, A action, const QString &value = {})
{
    MailRule made;
    made.field = field;
    made.text = text;
    made.action = action;
    made.value = value;
    return made;
}

// Builds a row whose thread and subject follow from the gid: "m1" gives thread "tm1" and subject
// "Order m1". Rows with different gids are thus different conversations, and by default each one
// matches rules on "shop", "ann" or "Order".
Mail row(const QString &account, const QString &gid, Set labels, const QString &from = QStringLiteral("ann@shop.example"))
{
    Mail out;
    out.account = account;
    out.gid = gid;
    out.thread = QStringLiteral("t") + gid;
    out.fromEmail = from;
    out.subject = QStringLiteral("Order ") + gid;
    out.date = QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC);
    out.labels = std::move(labels);
    return out;
}

// One server change as the run asked for it: "add:STARRED remove:INBOX", "trash".
using Calls = QStringList;

} // namespace

class TestRules : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    Mailbox mailbox;
    std::shared_ptr<FakeServer> gmail = std::make_shared<FakeServer>();
    std::unique_ptr<Sync> sync;
    MadeClients clients;
    StandInIMAP imap;
    Calls imapCalls;
    bool imapFails = false;

    // Turns the server's records into comparable text. Trash calls are kept apart from label
    // changes and come first here, so only the order among label changes is real. The labels are
    // sorted because a QSet has no fixed order; without that, a change of two labels could read
    // either way.
    Calls gmailCalls() const
    {
        Calls calls;
        calls.append(QStringList(gmail->trashed.size(), QStringLiteral("trash")));
        for (const auto &[id, add, remove] : gmail->modified) {
            QStringList a = add.values(), r = remove.values();
            a.sort();
            r.sort();
            calls << QStringLiteral("add:%1 remove:%2").arg(a.join(u','), r.join(u','));
        }
        return calls;
    }
    // Finds the row as the list shows it now, not as it was handed to the run. Several tests
    // dereference the result at once, so the row must have been put in with list() first.
    std::optional<Mail> listed(const QString &id) const
    {
        for (const Mail &mail : mailbox.mails())
            if (mail.id() == id)
                return mail;
        return std::nullopt;
    }
    // The same lookup in the store, to tell what was written to disk from what is merely shown.
    std::optional<Mail> cached(const Mail &of)
    {
        for (const Mail &mail : sync->store().all(5000))
            if (mail.id() == of.id())
                return mail;
        return std::nullopt;
    }
    // The list is loaded back from the store instead of from the rows given, so both start out
    // equal.
    void list(const QList<Mail> &rows)
    {
        sync->store().upsert(rows);
        mailbox.setMails(sync->store().all(5000));
    }
    Rules::Run run(const QList<Mail> &rows) { return Async::wait(Rules::apply(rows, sync.get())); }

private slots:
    void initTestCase()
    {
        gmail->account = me;
        Account g;
        g.email = me;
        Account i;
        i.email = box;
        i.kind = QStringLiteral("imap");
        mailbox.setAccounts({g, i});
        sync = std::make_unique<Sync>(mailbox, dir.filePath(QStringLiteral("mail.sqlite")));
        // Whatever account is asked for, the same fake comes back, so its records can be read
        // directly from gmail.
        clients.make = [this](const QString &) { return gmail; };
        sync->useGmail(&clients);
        sync->useIMAPApi(&imap);
        // The lambda is a coroutine and reaches the test through its captured pointer, which lives
        // in the closure and not in the coroutine frame. Keeping the closure in imap, a member,
        // keeps that pointer valid. A refusal throws before anything is recorded, so imapCalls
        // lists accepted changes only.
        imap.onModify = [this](Account, Mail, Set add, Set remove) -> QCoro::Task<> {
            if (imapFails)
                throw TextFailure(QStringLiteral("The server refused."));
            QStringList a = add.values(), r = remove.values();
            a.sort();
            r.sort();
            imapCalls << QStringLiteral("add:%1 remove:%2").arg(a.join(u','), r.join(u','));
            co_return;
        };
    }
    // Qt Test calls this before every test and every data row. The preferences are shared by the
    // whole process, so a rule, block or mute left over from one row would act on the next.
    void init()
    {
        gmail->trashed.clear();
        gmail->modified.clear();
        gmail->failChange.reset();
        gmail->created.clear();
        imapCalls.clear();
        imapFails = false;
        mailbox.setErrors({});
        mailbox.setDemo(false);
        sync->store().remove(me);
        sync->store().remove(box);
        mailbox.setMails({});
        Prefs::shared().setRules({});
        Prefs::shared().setBlocked({});
        Prefs::shared().setMutedThreads({});
    }
    void cleanupTestCase()
    {
        // Waits, with the event loop running, until no work is left that could still use the Sync.
        // It is then destroyed by hand because clients and imap are declared after it and would
        // otherwise be gone first.
        QTRY_VERIFY(sync->busy().isEmpty());
        sync.reset();
    }

    void oneRow_data()
    {
        QTest::addColumn<QList<MailRule>>("rules");
        QTest::addColumn<QString>("account");
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<Calls>("calls");      // in order
        QTest::addColumn<Set>("labelsAfter");  // of the list row
        QTest::addColumn<int>("changed");
        QTest::addColumn<bool>("returned");    // still unread in the inbox
        // Every row starts with these labels, so expecting them afterwards means that the labels
        // were left alone.
        const Set fresh{"INBOX", "UNREAD"};
        const auto star = rule(F::from, "shop", A::star);
        const auto archive = rule(F::subject, "Order", A::archive);
        QTest::newRow("no rules") << QList<MailRule>{} << me << false << false << Calls{} << fresh << 0 << true;
        // The block wins over everything else: although both rules and the mute apply, no star or
        // archive call is made. The message stays unread, but it has left the inbox and so is not
        // returned.
        QTest::newRow("blocked, muted and matching: only to the Trash")
            << QList<MailRule>{star, archive} << me << true << true << Calls{"trash"} << Set{"UNREAD", "TRASH"} << 1 << false;
        QTest::newRow("muted conversation, no rules")
            << QList<MailRule>{} << me << false << true << Calls{"add: remove:INBOX"} << Set{"UNREAD"} << 1 << false;
        // Still in the inbox but no longer unread, so it is not returned; both labels are needed
        // for that.
        QTest::newRow("read rule")
            << QList<MailRule>{rule(F::from, "ann", A::read)} << me << false << false << Calls{"add: remove:UNREAD"}
            << Set{"INBOX"} << 1 << false;
        QTest::newRow("star rule") << QList<MailRule>{star} << me << false << false << Calls{"add:STARRED remove:"}
                                   << Set{"INBOX", "UNREAD", "STARRED"} << 1 << true;
        // The rules are listed archive first, yet the star is sent first and leaving the inbox is
        // a request of its own. The order comes from the run, not from the list of rules.
        QTest::newRow("archive and star: star first, then the inbox")
            << QList<MailRule>{archive, star} << me << false << false << Calls{"add:STARRED remove:", "add: remove:INBOX"}
            << Set{"UNREAD", "STARRED"} << 1 << false;
        // A category lives only in the cache and the list. It still counts as a change, though no
        // server hears of it.
        QTest::newRow("category alone: no server call")
            << QList<MailRule>{rule(F::from, "shop", A::category, "receipts")} << me << false << false << Calls{} << fresh << 1
            << true;
        // Label names have no effect on IMAP, so the matching rule yields nothing: no call, no
        // change, and the row is returned.
        QTest::newRow("label rule on IMAP does nothing")
            << QList<MailRule>{rule(F::from, "shop", A::label, "Shops")} << box << false << false << Calls{} << fresh << 0 << true;
        QTest::newRow("IMAP archive") << QList<MailRule>{archive} << box << false << false << Calls{"add: remove:INBOX"}
                                      << Set{"UNREAD"} << 1 << false;
    }
    void oneRow()
    {
        QFETCH(QList<MailRule>, rules);
        QFETCH(QString, account);
        QFETCH(bool, blocked);
        QFETCH(bool, muted);
        QFETCH(Calls, calls);
        QFETCH(Set, labelsAfter);
        QFETCH(int, changed);
        QFETCH(bool, returned);
        const Mail arrived = row(account, account == box ? QStringLiteral("7|INBOX") : QStringLiteral("m1"), {"INBOX", "UNREAD"});
        list({arrived});
        Prefs::shared().setRules(rules);
        if (blocked)
            Prefs::shared().setBlocked({QStringLiteral("@shop.example")});
        if (muted)
            Prefs::shared().setMutedThreads({arrived.threadKey()});

        // The second row is unread and matches the same rules by sender and subject, but it is not
        // in the inbox. It must add nothing to the calls, the count or the returned rows.
        const Rules::Run result = run({arrived, row(me, "elsewhere", {"UNREAD"})});
        QCOMPARE(account == box ? imapCalls : gmailCalls(), calls);
        QCOMPARE(listed(arrived.id())->labels, labelsAfter);
        // Counts messages, not requests: archive and star together make two calls and count as 1.
        QCOMPARE(result.changed, changed);
        QCOMPARE(result.unread.size(), returned ? 1 : 0);
        if (returned)
            QCOMPARE(result.unread.first().id(), arrived.id());
        QVERIFY(mailbox.errors().isEmpty());
        // A category has to reach both copies, since the list would otherwise lose it when next
        // loaded from the store.
        for (const MailRule &r : rules)
            if (r.action == A::category) {
                QCOMPARE(cached(arrived)->category, r.value);
                QCOMPARE(listed(arrived.id())->category, r.value);
            }
    }

    // A Gmail label named by a rule is created once, and its id added.
    void labelCreatedByName()
    {
        // With no labels on the server, the name "Shops" cannot be found and has to be created.
        // The change must then carry the id the server gave, not the name.
        gmail->labelItems.clear();
        Prefs::shared().setRules({rule(F::from, "shop", A::label, "Shops")});
        const Mail arrived = row(me, "m2", {"INBOX", "UNREAD"});
        list({arrived});
        const Rules::Run result = run({arrived});
        QCOMPARE(gmail->created.size(), 1);
        QCOMPARE(gmailCalls(), Calls{"add:Label_new1 remove:"});
        QVERIFY(listed(arrived.id())->labels.contains("Label_new1"));
        QCOMPARE(result.changed, 1);
    }

    // The server refuses the flags change: the error is the account's, the row stays in
    // the inbox and is notified; a category already written stays.
    void refusedChange()
    {
        Prefs::shared().setRules({rule(F::from, "shop", A::category, "receipts"), rule(F::from, "shop", A::archive),
                                  rule(F::from, "shop", A::star)});
        Mail arrived = row(me, "m3", {"INBOX", "UNREAD"});
        // Set so that the row differs from a plain one in more than its labels while the change
        // fails.
        arrived.needsReply = true;
        list({arrived});
        // Makes the fake refuse label changes. Neither the star nor the archive may then show in
        // the list.
        gmail->failChange = MailError::http(500, QStringLiteral("Backend Error"));
        const Rules::Run result = run({arrived});
        QVERIFY(mailbox.errors().contains(me));
        QCOMPARE(listed(arrived.id())->labels, (Set{"INBOX", "UNREAD"}));
        QCOMPARE(cached(arrived)->category, QStringLiteral("receipts"));
        // The category was written although the server refused the rest, and that alone makes the
        // message count as changed.
        QCOMPARE(result.changed, 1);
        QCOMPARE(result.unread.size(), 1);
    }

    // The category is written alone: a needs-reply verdict stored during the run stays.
    void categoryKeepsReplyVerdict()
    {
        Prefs::shared().setRules({rule(F::from, "shop", A::category, "receipts")});
        const Mail arrived = row(me, "m4", {"INBOX", "UNREAD"});
        list({arrived});
        // The order matters: arrived was copied before this write and still says that no reply is
        // needed. A run that stored its whole copy along with the category would wipe the verdict
        // out.
        sync->store().setCategory(QString(), true, arrived); // the sorter's verdict, after the row was taken
        run({arrived});
        QCOMPARE(cached(arrived)->category, QStringLiteral("receipts"));
        QVERIFY(cached(arrived)->needsReply);
    }

    // Read by the user while the change is in flight: the row stays read and is not returned.
    void readMeanwhile()
    {
        Prefs::shared().setRules({rule(F::from, "shop", A::star)});
        const Mail arrived = row(me, "m5", {"INBOX", "UNREAD"});
        list({arrived});
        // Started but not yet waited for, so the edit below falls between the sending of the star
        // and its completion. The copy handed over still carries UNREAD.
        auto running = Rules::apply({arrived}, sync.get());
        mailbox.changeMails([&](QList<Mail> &mails) {
            for (Mail &mail : mails)
                if (mail.id() == arrived.id())
                    mail.labels.remove(QStringLiteral("UNREAD"));
        });
        const Rules::Run result = Async::wait(std::move(running));
        // The star is added to the row as it is now. Writing back the labels of the copy would
        // make the message unread again.
        QCOMPARE(listed(arrived.id())->labels, (Set{"INBOX", "STARRED"}));
        QVERIFY(result.unread.isEmpty());
    }

    void runNowTwice()
    {
        Prefs::shared().setRules({rule(F::subject, "Order", A::read)});
        // Only n1 and n3 can change: n2 is already read, and n4 is not in the inbox. The first run
        // therefore reports 2, and the second finds both read and reports 0.
        list({row(me, "n1", {"INBOX", "UNREAD"}), row(me, "n2", {"INBOX"}), row(me, "n3", {"INBOX", "UNREAD"}),
              row(me, "n4", {"UNREAD"})});
        QCOMPARE(Async::wait(Rules::runNow(sync.get())), QStringLiteral("Changed 2 messages."));
        QCOMPARE(Async::wait(Rules::runNow(sync.get())), QStringLiteral("Changed 0 messages."));
        QCOMPARE(Rules::changedText(1), QStringLiteral("Changed 1 message."));
    }

    // Demo mode: nothing runs, unread inbox rows come back as they are.
    void demoChangesNothing()
    {
        mailbox.setDemo(true);
        Prefs::shared().setRules({rule(F::from, "shop", A::archive)});
        // The rule matches both rows, yet d1 comes back untouched; d2 is left out because it is
        // not unread. Neither row was put in the list, so the answer rests on the rows passed in.
        const Rules::Run result = run({row(me, "d1", {"INBOX", "UNREAD"}), row(me, "d2", {"INBOX"})});
        QCOMPARE(result.changed, 0);
        QCOMPARE(result.unread.size(), 1);
        QVERIFY(gmailCalls().isEmpty());
        mailbox.setDemo(false);
    }
};

QTEST_MAIN(TestRules)
#include "tst_rules.moc"
