#include "mailbox/Mailbox.h"
#include "mailbox/QueryFilter.h"
#include "mailbox/VisibleModel.h"
#include "platform/Clock.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

using Gids = QStringList;

namespace {

const QString personal = QStringLiteral("you@gmail.com");
const QString school = QStringLiteral("you@school.example.edu");
const QString work = QStringLiteral("you@work.example.com");

Gids gids(const QList<Mail> &mails)
{
    Gids list;
    for (const Mail &mail : mails)
        list.append(mail.gid);
    return list;
}

// The subject repeats the gid, so a word search can find rows by gid: "x" matches x1 and x2 but
// not g1.
Mail row(const QString &account, const QString &gid, const QString &thread, const QSet<QString> &labels, int minutesAgo)
{
    Mail mail;
    mail.account = account;
    mail.gid = gid;
    mail.thread = thread;
    mail.labels = labels;
    mail.subject = gid;
    // Counts back from a fixed noon in UTC, so a larger minutesAgo is an older mail whatever the
    // time zone: 5 gives 11:55. Equal values give equal dates, which the tests of stable order
    // rely on.
    mail.date = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC).addSecs(-60 * minutesAgo);
    return mail;
}

// Stands in for the search language: a term is a word of the subject, or "is:starred".
class WordFilter : public SearchFilter {
public:
    // Lower-casing here pairs with the lower-cased subject in holds(). Skipping empty parts
    // matters because an empty term would be contained in every subject.
    explicit WordFilter(const QString &text)
        : m_terms(text.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts))
    {
    }
    bool attachment() const override { return m_terms.contains(QStringLiteral("has:attachment")); }
    void read(const SearchText &) override {}
    // Every term has to hold, and an "in:" term holds when scope() accepts the mail. The last two
    // conditions make each match fail if the mailbox passes an empty set of own addresses or an
    // invalid time, so the search cases also check those arguments.
    bool matches(const Mail &mail, qsizetype, const QSet<QString> &mine, const QSet<QString> &attachments,
                 const QDateTime &now) const override
    {
        return std::all_of(m_terms.begin(), m_terms.end(), [&](const QString &term) {
            return holds(term, mail, attachments) || (term.startsWith(QStringLiteral("in:")) && scope(mail));
        }) && !mine.isEmpty() && now.isValid();
    }
    // The looser test for mails the server already reported as hits: plain words pass unchecked,
    // since the server may have matched text that is not held here, and "in:" terms pass too.
    // Other operators must still hold. For a hit on x2, "zzz" passes but "is:starred" does not.
    bool filters(const Mail &mail, qsizetype, const QSet<QString> &, const QSet<QString> &attachments,
                 const QDateTime &) const override
    {
        return std::all_of(m_terms.begin(), m_terms.end(), [&](const QString &term) {
            return !term.contains(QLatin1Char(':')) || term.startsWith(QStringLiteral("in:")) || holds(term, mail, attachments);
        });
    }
    bool scope(const Mail &mail) const override
    {
        // Has to come before the loop, which would otherwise turn the term into a label named
        // ANYWHERE and reject mails without it.
        if (m_terms.contains(QStringLiteral("in:anywhere")))
            return true;
        // The first "in:" term decides: "in:trash" loses its three leading characters and becomes
        // the label TRASH.
        for (const QString &term : m_terms)
            if (term.startsWith(QStringLiteral("in:")))
                return mail.labels.contains(term.mid(3).toUpper());
        // Without an "in:" term the search covers every place but Trash and Spam.
        return !mail.labels.contains(QStringLiteral("TRASH")) && !mail.labels.contains(QStringLiteral("SPAM"));
    }

private:
    static bool holds(const QString &term, const Mail &mail, const QSet<QString> &attachments)
    {
        if (term == QStringLiteral("is:starred"))
            return mail.labels.contains(QStringLiteral("STARRED"));
        if (term == QStringLiteral("has:attachment"))
            return attachments.contains(mail.id());
        return mail.subject.toLower().contains(term);
    }
    QStringList m_terms;
};

// Makes a new filter from each search text the mailbox hands over, in place of the real query
// language.
void useWordSearch(Mailbox &box)
{
    box.hooks.search = [](const QString &text) { return std::make_unique<WordFilter>(text); };
}

Mailbox::Settings settings(bool conversationView, InboxSort sort = InboxSort::newest)
{
    Mailbox::Settings s;
    s.conversationView = conversationView;
    s.inboxSort = sort;
    return s;
}

} // namespace

class TestVisible : public QObject {
    Q_OBJECT

private slots:
    // Every place and pill over the demo mailbox.
    void demoPlaces_data()
    {
        QTest::addColumn<Folder>("folder");
        QTest::addColumn<std::optional<Category>>("category");
        QTest::addColumn<std::optional<QString>>("account");
        QTest::addColumn<Gids>("expected");
        // An empty optional means no restriction: no pill chosen, or mail of all accounts.
        const std::optional<Category> none;
        const std::optional<QString> all;
        QTest::newRow("inbox") << Folder::inbox << none << all
                               << Gids{"demo1", "demo2", "demo3", "demo4", "demo5", "demo6", "demo7", "demo8"};
        QTest::newRow("important pill") << Folder::inbox << std::optional(Category::important) << all
                                        << Gids{"demo1", "demo4", "demo6"};
        QTest::newRow("newsletters pill") << Folder::inbox << std::optional(Category::newsletters) << all
                                          << Gids{"demo3", "demo8"};
        QTest::newRow("receipts pill") << Folder::inbox << std::optional(Category::receipts) << all
                                       << Gids{"demo2", "demo5"};
        QTest::newRow("other pill") << Folder::inbox << std::optional(Category::other) << all << Gids{"demo7"};
        QTest::newRow("inbox of one account") << Folder::inbox << none << std::optional(personal)
                                              << Gids{"demo1", "demo3", "demo6", "demo8"};
        QTest::newRow("starred") << Folder::starred << none << all << Gids{"demo4"};
        QTest::newRow("sent") << Folder::sent << none << all << Gids{"demo9"};
        // demo9, the one sent demo mail, belongs to the work account, so filtering by the school
        // account leaves nothing.
        QTest::newRow("sent of another account") << Folder::sent << none << std::optional(school) << Gids{};
        QTest::newRow("all mail, in list order")
            << Folder::all << none << all
            << Gids{"demo1", "demo2", "demo3", "demo4", "demo5", "demo6", "demo7", "demo8", "demo9"};
        QTest::newRow("calendar") << Folder::calendar << none << all << Gids{};
        QTest::newRow("scheduled") << Folder::scheduled << none << all << Gids{};
        QTest::newRow("snoozed, nothing snoozed") << Folder::snoozed << none << all << Gids{};
        QTest::newRow("labels without a label") << Folder::labels << none << all << Gids{};
        // The pill only counts in the inbox.
        QTest::newRow("a pill outside the inbox") << Folder::all << std::optional(Category::other) << std::optional(work)
                                                  << Gids{"demo2", "demo5", "demo9"};
    }

    void demoPlaces()
    {
        QFETCH(Folder, folder);
        QFETCH(std::optional<Category>, category);
        QFETCH(std::optional<QString>, account);
        QFETCH(Gids, expected);
        Mailbox box;
        box.loadDemo();
        box.setFolder(folder);
        box.setCategory(category);
        box.setAccountFilter(account);
        QCOMPARE(gids(box.visible()), expected);
    }

    void labelPlace()
    {
        Mailbox box;
        box.loadDemo();
        // Both mails get the same label id but sit in different accounts. The place shows only
        // demo3, because a label is matched by its account as well as its id.
        box.changeMails([](QList<Mail> &mails) {
            mails[2].labels.insert(QStringLiteral("Label_1")); // demo3, personal
            mails[3].labels.insert(QStringLiteral("Label_1")); // demo4, school
        });
        box.setFolder(Folder::labels);
        box.setLabel(MailLabel{personal, QStringLiteral("Label_1"), QStringLiteral("Clients"), {}, {}});
        QCOMPARE(gids(box.visible()), Gids{"demo3"});
    }

    void conversations_data()
    {
        QTest::addColumn<bool>("grouped");
        QTest::addColumn<Folder>("folder");
        QTest::addColumn<Gids>("expected");
        // Thread t has messages 1, 2, 3 and 5. Its newest, 1, is only sent, so the inbox row is 2,
        // the newest message that is itself in the inbox. Sent picks 1 over the older 5 in the
        // same way.
        QTest::newRow("inbox, one row per conversation") << true << Folder::inbox << Gids{"2", "4"};
        QTest::newRow("inbox, every message") << false << Folder::inbox << Gids{"2", "3", "4"};
        QTest::newRow("sent, the newest sent message") << true << Folder::sent << Gids{"1"};
    }

    void conversations()
    {
        QFETCH(bool, grouped);
        QFETCH(Folder, folder);
        QFETCH(Gids, expected);
        Mailbox box;
        box.setSettings(settings(grouped));
        const QString a = QStringLiteral("a");
        box.setMails({row(a, "1", "t", {"SENT"}, 1), row(a, "2", "t", {"INBOX"}, 2), row(a, "3", "t", {"INBOX"}, 3),
                      row(a, "4", "u", {"INBOX"}, 4), row(a, "5", "t", {"SENT"}, 5)});
        box.setFolder(folder);
        QCOMPARE(gids(box.visible()), expected);
    }

    void inboxSort_data()
    {
        QTest::addColumn<InboxSort>("sort");
        QTest::addColumn<Gids>("expected");
        QTest::newRow("newest") << InboxSort::newest << Gids{"demo1", "demo2", "demo3", "demo4", "demo5", "demo6", "demo7", "demo8"};
        // The demo mails that match the sort move to the front, here demo1 and demo4, and both
        // groups keep the order they had under "newest".
        QTest::newRow("unread") << InboxSort::unread << Gids{"demo1", "demo4", "demo2", "demo3", "demo5", "demo6", "demo7", "demo8"};
        QTest::newRow("starred") << InboxSort::starred << Gids{"demo4", "demo1", "demo2", "demo3", "demo5", "demo6", "demo7", "demo8"};
        QTest::newRow("important") << InboxSort::important << Gids{"demo1", "demo4", "demo6", "demo2", "demo3", "demo5", "demo7", "demo8"};
    }

    void inboxSort()
    {
        QFETCH(InboxSort, sort);
        QFETCH(Gids, expected);
        Mailbox box;
        box.loadDemo();
        box.setSettings(settings(true, sort));
        QCOMPARE(gids(box.visible()), expected);
        // Only the inbox is sorted.
        box.setFolder(Folder::all);
        // The starred case is the telling one: it puts demo4 first in the inbox, so demo1 at the
        // top here shows that the sort was not applied. The other sorts start with demo1 either
        // way.
        QCOMPARE(gids(box.visible()).first(), QStringLiteral("demo1"));
    }

    void firedFollowUpComesFirst()
    {
        Mailbox box;
        box.loadDemo();
        // demo9 is sent mail without the INBOX label. The fired reminder on its thread is what
        // lists it in the inbox, ahead of the newest mail.
        FollowUp followUp;
        followUp.account = work;
        followUp.thread = QStringLiteral("t9");
        followUp.fired = true;
        box.setFollowUps({followUp});
        QCOMPARE(gids(box.visible()).mid(0, 2), (Gids{"demo9", "demo1"}));
        // With INBOX too it is still listed once.
        box.changeMails([](QList<Mail> &mails) { mails[8].labels.insert(QStringLiteral("INBOX")); });
        QCOMPARE(gids(box.visible()).count(QStringLiteral("demo9")), 1);
        QCOMPARE(gids(box.visible()).first(), QStringLiteral("demo9"));
    }

    void waitingPlace()
    {
        Mailbox box;
        box.loadDemo();
        box.setFolder(Folder::waiting);
        // The user's own question, 80 hours old, unanswered.
        QCOMPARE(gids(box.visible()), Gids{"demo9"});
        // Changes a copy of the current settings, so the other settings keep their values when it
        // is put back. The entry is a mail id, not a thread.
        Mailbox::Settings taken = box.settings();
        taken.notWaiting = {box.mails().at(8).id()};
        box.setSettings(taken);
        QCOMPARE(gids(box.visible()), Gids{});
        // A reminder that has not fired lists its conversation, found by its sent copy.
        FollowUp followUp;
        // The thread stays unset, so only account, subject and sent time can lead to the mail.
        // demo9 is still marked as not waiting, which means the reminder alone brings it back.
        followUp.account = work;
        followUp.subject = QStringLiteral("Partnership");
        // The reminder's sent time may differ a little from the date of the mail: 120 seconds
        // later still counts as the same message, 301 seconds does not.
        followUp.sent = box.mails().at(8).date.addSecs(120);
        followUp.due = followUp.sent.addDays(3);
        box.setFollowUps({followUp});
        QCOMPARE(gids(box.visible()), Gids{"demo9"});
        followUp.sent = box.mails().at(8).date.addSecs(301); // too late to be its copy
        box.setFollowUps({followUp});
        QCOMPARE(gids(box.visible()), Gids{});
    }

    void snoozedPlace()
    {
        Mailbox box;
        const QString a = QStringLiteral("a");
        const QString b = QStringLiteral("b");
        const QDateTime at(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
        box.setMails({row(a, "new", "t1", {}, 1), row(a, "old", "t1", {}, 9)});
        // Thread t1 wakes at 9:01 and still has cached rows, so its newest one, "new", is shown
        // and the stored "copy" is not. Thread t2 wakes at 9:00 and has none, so the newest of its
        // stored mails, "gone2", stands in. Thread t3 has neither and gives no row.
        box.setSnoozed({Snoozed{a, "t1", at.addSecs(60), {row(a, "copy", "t1", {}, 9)}},
                        Snoozed{b, "t2", at, {row(b, "gone1", "t2", {}, 3), row(b, "gone2", "t2", {}, 2)}},
                        Snoozed{a, "t3", at, {}}});
        box.setFolder(Folder::snoozed);
        // Earliest wake-up first; a conversation that left the cache shows its own copy.
        QCOMPARE(gids(box.visible()), (Gids{"gone2", "new"}));
        box.setAccountFilter(a);
        QCOMPARE(gids(box.visible()), Gids{"new"});
    }

    void search_data()
    {
        QTest::addColumn<Folder>("folder");
        QTest::addColumn<QString>("search");
        QTest::addColumn<std::optional<QString>>("account");
        QTest::addColumn<Gids>("hits");
        QTest::addColumn<Gids>("expected");
        const std::optional<QString> all;
        QTest::newRow("searching from Sent finds every place") << Folder::sent << "x" << all << Gids{} << Gids{"x1", "x2"};
        QTest::newRow("not Trash or Spam") << Folder::inbox << "x" << all << Gids{} << Gids{"x1", "x2"};
        QTest::newRow("in:trash") << Folder::inbox << "x in:trash" << all << Gids{} << Gids{"x3"};
        QTest::newRow("in:anywhere") << Folder::inbox << "x in:anywhere" << all << Gids{} << Gids{"x1", "x2", "x3", "x4"};
        QTest::newRow("the account filter still counts") << Folder::inbox << "x" << std::optional(QStringLiteral("imap@i.org"))
                                                         << Gids{} << Gids{"x2"};
        // g1 is not starred, so the local filter alone would drop it. A hit in a Gmail account is
        // taken as the server's word, while the IMAP hit in the next case goes through filters().
        QTest::newRow("a Gmail hit stands") << Folder::inbox << "is:starred" << all << Gids{"g1"} << Gids{"g1"};
        QTest::newRow("an IMAP hit must pass the operators") << Folder::inbox << "is:starred" << all << Gids{"x2"} << Gids{};
        QTest::newRow("an IMAP hit skips the words") << Folder::inbox << "zzz" << all << Gids{"x2"} << Gids{"x2"};
        // The hit on g1 shows the difference: treated as a search, this would list g1. Instead the
        // Sent folder applies, and no row here carries SENT.
        QTest::newRow("a blank search is no search") << Folder::sent << " \t" << all << Gids{"g1"} << Gids{};
    }

    void search()
    {
        QFETCH(Folder, folder);
        QFETCH(QString, search);
        QFETCH(std::optional<QString>, account);
        QFETCH(Gids, hits);
        QFETCH(Gids, expected);
        Mailbox box;
        useWordSearch(box);
        Account gmail;
        gmail.email = QStringLiteral("g@gmail.com");
        Account imap;
        imap.email = QStringLiteral("imap@i.org");
        imap.kind = QStringLiteral("imap");
        box.setAccounts({gmail, imap});
        box.setMails({row(gmail.email, "x1", "1", {"INBOX"}, 1), row(imap.email, "x2", "2", {"ARCHIVE"}, 2),
                      row(gmail.email, "x3", "3", {"TRASH"}, 3), row(gmail.email, "x4", "4", {"SPAM"}, 4),
                      row(gmail.email, "g1", "5", {"INBOX"}, 5)});
        box.setFolder(folder);
        box.setCategory(Category::other); // ignored by a search
        box.setAccountFilter(account);
        box.setSearch(search);
        QSet<QString> hitIds;
        for (const Mail &mail : box.mails())
            if (hits.contains(mail.gid))
                hitIds.insert(mail.id());
        box.setSearchHits(hitIds);
        QCOMPARE(gids(box.visible()), expected);
    }

    void attachmentIdsOnlyWhenAsked()
    {
        Mailbox box;
        useWordSearch(box);
        int asked = 0;
        // Counts its calls, so the test can tell when the mailbox asks for attachment ids. It asks
        // only if the filter's attachment() returns true: the word "demo" leaves the count at 0,
        // and "has:attachment" raises it to 1.
        box.hooks.withAttachments = [&] {
            ++asked;
            return QSet<QString>{QStringLiteral("you@gmail.com/demo3")};
        };
        Account account;
        account.email = personal;
        box.setAccounts({account});
        box.setMails({row(personal, "demo3", "t3", {"INBOX"}, 1), row(personal, "demo4", "t4", {"INBOX"}, 1)});
        box.setSearch(QStringLiteral("demo"));
        QCOMPARE(gids(box.visible()).size(), 2);
        QCOMPARE(asked, 0);
        box.setSearch(QStringLiteral("has:attachment"));
        QCOMPARE(gids(box.visible()), Gids{"demo3"});
        QCOMPARE(asked, 1);
        box.setDemo(true); // the demo has no cache to ask
        // With no ids to go by, "has:attachment" matches neither row. The unchanged count shows
        // that the hook was not called again.
        QCOMPARE(gids(box.visible()), Gids{});
        QCOMPARE(asked, 1);
    }

    // With the real search language the list finds words in the rows' text as it stands
    // after each change: a row's new snippet, a new row at the top, a row gone.
    void searchFollowsChangedRows()
    {
        Mailbox box;
        box.hooks.search = &QueryFilter::make;
        Account account;
        account.email = personal;
        box.setAccounts({account});
        box.setMails({row(personal, "a", "ta", {"INBOX"}, 2), row(personal, "b", "tb", {"INBOX"}, 3)});
        box.setSearch(QStringLiteral("quarterly"));
        QCOMPARE(gids(box.visible()), Gids{});
        // Only the snippet holds the word, and in another case than the search, so this needs both
        // fresh row text and a match that ignores case.
        box.changeMails([](QList<Mail> &mails) { mails[1].snippet = QStringLiteral("The Quarterly numbers"); });
        QCOMPARE(gids(box.visible()), Gids{"b"});
        box.changeMails([](QList<Mail> &mails) {
            // Putting a row at the front moves "a" to index 1 and "b" to index 2. Row text
            // remembered by position would now belong to the wrong mails. The new row matches
            // through its sender's name.
            Mail fresh = row(personal, "c", "tc", {"INBOX"}, 1);
            fresh.fromName = QStringLiteral("Quarterly Review Board");
            mails.prepend(fresh);
        });
        QCOMPARE(gids(box.visible()), (Gids{"c", "b"}));
        box.changeMails([](QList<Mail> &mails) { mails.removeLast(); });
        QCOMPARE(gids(box.visible()), Gids{"c"});
    }

    // The list is computed once per change, on the next read, and only then.
    void lazy()
    {
        Mailbox box;
        box.loadDemo();
        QSignalSpy stale(&box, &Mailbox::visibleChanged);
        (void)box.visible();
        // The first read has computed the list, so the next one is answered from the stored rows
        // and leaves this count as it is.
        const int reads = box.visibleReads();
        (void)box.visible();
        box.setPalette(true);
        box.setFolder(Folder::inbox); // equal: nothing changed, but reselect reads it
        QCOMPARE(box.visibleReads(), reads);
        box.setSearchHits({QStringLiteral("x")});
        box.setFolder(Folder::starred); // stale twice over, one computation (by reselect)
        QCOMPARE(box.visibleReads(), reads + 1);
        // Marks the list stale without reading it, so the count stays put until visible() is
        // called two lines below.
        box.setSettings(settings(false));
        QCOMPARE(box.visibleReads(), reads + 1);
        QCOMPARE(gids(box.visible()), Gids{"demo4"});
        QCOMPARE(box.visibleReads(), reads + 2);
        // Asks for at least two signals, since the test does not fix how many one change may send.
        QVERIFY(stale.count() >= 2);
    }

    void conversation_data()
    {
        QTest::addColumn<bool>("grouped");
        QTest::addColumn<QString>("thread");
        QTest::addColumn<Gids>("expected");
        // Messages 3 and 3b have the same date and keep their list order. The trashed 3 is
        // included, while 9 is not: it has the same thread id but belongs to account b.
        QTest::newRow("oldest first, sent replies included, stable") << true << "t" << Gids{"5", "3", "3b", "2", "1"};
        QTest::newRow("a thread with no cached rows") << true << "gone" << Gids{};
        QTest::newRow("conversation view off") << false << "t" << Gids{"given"};
    }

    void conversation()
    {
        QFETCH(bool, grouped);
        QFETCH(QString, thread);
        QFETCH(Gids, expected);
        Mailbox box;
        box.setSettings(settings(grouped));
        const QString a = QStringLiteral("a");
        box.setMails({row(a, "1", "t", {"SENT"}, 1), row(a, "2", "t", {"INBOX"}, 2), row(a, "3", "t", {"TRASH"}, 3),
                      row(a, "3b", "t", {}, 3), row(QStringLiteral("b"), "9", "t", {"INBOX"}, 4), row(a, "5", "t", {}, 5)});
        // The row passed in is not one of the mailbox's rows. With grouping on, its account and
        // thread select the messages and it is not returned itself; with grouping off it is the
        // whole result.
        QCOMPARE(gids(box.conversation(row(a, "given", thread, {}, 0))), expected);
    }

    // The list model follows every change with row edits, never a reset for small ones.
    void modelUpdatesInPlace()
    {
        Mailbox box;
        box.loadDemo();
        VisibleModel *model = box.visibleModel();
        // Checks the model's signals and indexes on every change and fails the test on a broken
        // one, such as a row count that does not fit the announced edits.
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
        QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy moved(model, &QAbstractItemModel::rowsMoved);
        QCOMPARE(model->count(), 8);

        box.changeMails([](QList<Mail> &mails) { mails[1].labels.insert(QStringLiteral("UNREAD")); });
        // Runs the event loop until the signal has arrived, so the model need not have updated by
        // the time changeMails returns.
        QTRY_COMPARE(changed.count(), 1);
        QCOMPARE(model->data(model->index(1), VisibleModel::UnreadRole), QVariant(true));
        // Only the roles that changed, so a view redraws no more than that.
        QCOMPARE(changed.last().at(2).value<QList<int>>(), QList<int>{VisibleModel::UnreadRole});
        box.patchRows({{model->rows().at(1).id(), QStringLiteral("New snippet")}}, VisibleModel::SnippetRole);
        QTRY_COMPARE(changed.count(), 2);
        // The row's text line is the subject and the snippet in one value: it changes too.
        QCOMPARE(changed.last().at(2).value<QList<int>>(), (QList<int>{VisibleModel::SnippetRole, VisibleModel::SummaryRole}));
        QCOMPARE(model->data(model->index(1), VisibleModel::SummaryRole).toString(),
                 model->rows().at(1).subject + QStringLiteral("  New snippet"));
        box.changeMails([](QList<Mail> &mails) { mails[1].bulk = true; }); // no role shows it
        // Brings the model up to date at once. The next line expects no further signal, and
        // waiting could not prove that, as QTRY_COMPARE succeeds as soon as the count fits.
        model->refresh();
        QCOMPARE(changed.count(), 2);

        // demo3 leaves the inbox but stays in the mailbox, so the model drops one of its 8 rows.
        box.changeMails([](QList<Mail> &mails) { mails[2].labels.remove(QStringLiteral("INBOX")); });
        QTRY_COMPARE(removed.count(), 1);
        QCOMPARE(model->count(), 7);

        // The row has to be announced as a move rather than a removal and an insertion, so that a
        // view can keep its state for it.
        box.setSettings(settings(true, InboxSort::starred)); // demo4 moves to the top
        QTRY_COMPARE(moved.count(), 1);
        QCOMPARE(model->rows(), box.visible());
        QCOMPARE(resets.count(), 0);
    }

    // Patched snippets leave the visible rows as computing them again gives them, in every
    // place; where a snippet can move no row, without computing them. While a search runs
    // (it may match a snippet), and in Waiting On (a question counts), they are computed
    // again.
    void snippetPatchesKeepTheVisibleRowsTrue()
    {
        for (const Folder folder : {Folder::inbox, Folder::all, Folder::starred, Folder::snoozed, Folder::waiting}) {
            Mailbox box;
            box.loadDemo();
            box.setFolder(folder);
            box.visible();
            const int reads = box.visibleReads();
            // The first key belongs to no mail in the box, and patching it must change nothing.
            QHash<QString, QVariant> values{{QStringLiteral("nobody/1|INBOX"), QStringLiteral("not held")}};
            for (const Mail &mail : box.mails()) // listed or not (an older message of a conversation)
                values.insert(mail.id(), QStringLiteral("new ") + mail.gid);
            box.patchRows(values, VisibleModel::SnippetRole);
            // Compares the patched rows with a list computed from scratch for the same state. That
            // direct call does not add to visibleReads(), so the check below counts only what the
            // mailbox computed itself.
            QCOMPARE(box.visible(), Visible::compute(box, Clock::shared().now()));
            QCOMPARE(box.visibleReads(), folder == Folder::waiting ? reads + 1 : reads);
        }
        Mailbox box;
        box.loadDemo();
        box.setSearch(QStringLiteral("new"));
        box.visible();
        // Taken after a read, so the list is fresh and the one extra computation can only come
        // from the patch.
        const int reads = box.visibleReads();
        box.patchRows({{box.mails().first().id(), QStringLiteral("new")}}, VisibleModel::SnippetRole);
        box.visible();
        QCOMPARE(box.visibleReads(), reads + 1);
    }

    void modelFollowsRandomChanges()
    {
        Mailbox box;
        QList<Mail> mails;
        // 120 thread ids over 300 mails give threads of two or three messages: rows 0, 120 and 240
        // share thread "0". Hiding one message can therefore bring up another of the same
        // conversation.
        for (int i = 0; i < 300; ++i)
            mails.append(row(QStringLiteral("a"), QString::number(i), QString::number(i % 120), {"INBOX"}, i));
        box.setMails(mails);
        VisibleModel *model = box.visibleModel();
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // A fixed seed repeats the same changes on each run, so a failing round can be reproduced.
        QRandomGenerator random(7);
        for (int round = 0; round < 60; ++round) {
            box.changeMails([&](QList<Mail> &rows) {
                for (int k = 0; k < 5; ++k) {
                    Mail &mail = rows[random.bounded(int(rows.size()))];
                    switch (random.bounded(4)) {
                    case 0:
                        // Replaces the whole label set, so a mail that leaves or rejoins the inbox
                        // also loses UNREAD.
                        mail.labels = mail.labels.contains(QStringLiteral("INBOX")) ? QSet<QString>{} : QSet<QString>{"INBOX"};
                        break;
                    case 1:
                        mail.labels.insert(QStringLiteral("UNREAD"));
                        break;
                    case 2:
                        // The reference points at a slot in the list, so after the move it may
                        // name another mail. Nothing uses it again before the next pass picks a
                        // new one.
                        rows.move(rows.indexOf(mail), random.bounded(int(rows.size())));
                        break;
                    default:
                        mail.subject += QLatin1Char('!');
                    }
                }
            });
            // Every tenth round also changes the settings. Rounds 0, 20 and 40 group by
            // conversation and 10, 30 and 50 do not; rounds 0 and 30 sort unread first, the others
            // by newest.
            if (round % 10 == 0)
                box.setSettings(settings(round % 20 == 0, round % 30 == 0 ? InboxSort::unread : InboxSort::newest));
            // Refreshing once per round makes the model take in the five edits, and any change of
            // settings, before it is compared with the mailbox.
            model->refresh();
            QCOMPARE(model->rows(), box.visible());
        }
    }
};

// Runs on a core application without a GUI, so the tests need no display.
QTEST_GUILESS_MAIN(TestVisible)
#include "tst_visible.moc"
