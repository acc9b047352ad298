/*
 * Exercises Mailbox, the state behind the mail window, through its public calls: list contents,
 * selection and picks, stored preferences, counters and titles. Tests of the cache write the same
 * change to a Store and to the mailbox, then require both to hold the same list. The other tests
 * start from the demo mail or from a few rows built by the helpers, make a call and compare the
 * state, the signals and the hook calls. Each test makes its own Mailbox, but Defaults outlives
 * them, so init() removes the keys that a new Mailbox would otherwise pick up from an earlier
 * test.
 */
#include "mailbox/Demo.h"
#include "mailbox/Mailbox.h"
#include "model/MIMEParse.h"
#include "model/Store.h"
#include "platform/Defaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using Ids = QList<int>;

namespace {

// The ids of the demo inbox, demo1 to demo8, in list order.
QStringList inboxIds(Mailbox &box)
{
    QStringList ids;
    for (const Mail &mail : box.visible())
        ids.append(mail.id());
    return ids;
}

// Index -1 stands for none, -2 for an id that is not listed.
std::optional<QString> idAt(const QStringList &ids, int index)
{
    // The other negative value must be caught before ids.at(), which accepts only indexes inside
    // the list.
    if (index == -1)
        return std::nullopt;
    return index == -2 ? QStringLiteral("x/not-listed") : ids.at(index);
}

QSet<QString> idsAt(const QStringList &ids, const Ids &indexes)
{
    QSet<QString> set;
    // The result of idAt is dereferenced unchecked, so the index list may hold -2 but must not
    // hold -1.
    for (int index : indexes)
        set.insert(*idAt(ids, index));
    return set;
}

Mail row(const QString &account, const QString &gid, const QString &thread, const QSet<QString> &labels)
{
    Mail mail;
    mail.account = account;
    mail.gid = gid;
    mail.thread = thread;
    mail.labels = labels;
    // All rows built here carry the same second. Tests that need an order by date overwrite it,
    // and threadInOneSecond relies on the tie.
    mail.date = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    return mail;
}

Account account(const QString &email, const std::optional<QString> &name = std::nullopt)
{
    Account a;
    a.email = email;
    a.name = name;
    return a;
}

} // namespace

class TestMailbox : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each row of its table, so a
    // theme or alias list stored by one run can't reach the next.
    void init()
    {
        Defaults::standard().remove(QStringLiteral("sendAs"));
        Defaults::standard().remove(QStringLiteral("theme"));
    }

    // The engine's keyed changes leave the mailbox holding what reading the cache again
    // would give: held rows merged as the cache merges them, new ones in date order,
    // the oldest beyond the limit gone, snippets and drops by key.
    void keyedChangesMatchTheCache_data()
    {
        QTest::addColumn<int>("limit");
        QTest::newRow("room for all") << 50;
        QTest::newRow("full list") << 6;
    }
    void keyedChangesMatchTheCache()
    {
        QFETCH(int, limit);
        QTemporaryDir dir;
        Store store(dir.filePath(QStringLiteral("cache.db")));
        const QDateTime noon(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
        // Builds message n, dated the given number of minutes before noon, so fewer minutes mean a
        // newer mail. The thread is n % 3, which makes several messages share a thread name across
        // both accounts, and even numbers are bulk mail.
        const auto mail = [&](const QString &account, int n, int minutes) {
            Mail m = row(account, QString::number(n) + QStringLiteral("|INBOX"), QString::number(n % 3), {"INBOX", "UNREAD"});
            m.date = noon.addSecs(-60 * minutes);
            m.subject = QStringLiteral("Subject %1").arg(n);
            m.fromName = QStringLiteral("Sender %1").arg(n);
            m.fromEmail = QStringLiteral("s%1@example.test").arg(n);
            m.to = QStringLiteral("you@example.test");
            m.bulk = n % 2 == 0;
            return m;
        };
        QList<Mail> first;
        for (int n = 0; n < 8; ++n)
            first << mail(n % 2 ? QStringLiteral("a@x.test") : QStringLiteral("b@x.test"), n, 10 * n + 5);
        // Eight mails go into the cache, 5 to 75 minutes before noon. With a limit of 6 the
        // mailbox starts with messages 0 to 5 while 6 and 7 stay in the cache only, which is what
        // the full list case needs.
        store.upsert(first);
        Mailbox box;
        box.setMails(store.all(limit));
        // The helper sets no category, so message 0 now has one in the cache that the mail written
        // again below was not built with. Reading the list again gives the mailbox the same
        // starting point before the keyed changes begin.
        store.setCategory(QStringLiteral("updates"), true, first[0]);
        box.setMails(store.all(limit));

        // New rows between and around the held ones, and held rows with new flags, a
        // new subject and snippet, an empty To (kept) and another thread (kept).
        QList<Mail> batch{mail(QStringLiteral("a@x.test"), 20, 0), mail(QStringLiteral("b@x.test"), 21, 33),
                          mail(QStringLiteral("a@x.test"), 22, 500)};
        // The copy keeps the account and gid of message 0, so it must be merged into the held row
        // and not added as a new one.
        Mail flagged = first[0];
        flagged.labels = {QStringLiteral("INBOX"), QStringLiteral("STARRED")};
        flagged.subject = QStringLiteral("Renamed");
        flagged.snippet = QStringLiteral("  spaced \u200B out\n text ");
        flagged.to.clear();
        flagged.thread = QStringLiteral("other");
        batch << flagged;
        // A new row twice in one batch: the second write is merged into the first.
        Mail again = batch[0];
        // Same id as message 20 but without UNREAD and with another subject, so the batch carries
        // two versions of one new mail and their order counts.
        again.labels = {QStringLiteral("INBOX")};
        again.subject = QStringLiteral("Again");
        batch << again;
        // The cache takes the mails as they are, while the mailbox gets them through
        // Store::asRead, and both must end up equal, the unevenly spaced snippet included. With a
        // limit of 6 the list becomes 20, 0, 1, 2, 21, 3: message 21 at 33 minutes falls between 2
        // and 3, messages 4 and 5 are pushed out, and 22 at 500 minutes never gets in.
        store.upsert(batch);
        QList<Mail> read;
        for (const Mail &m : batch)
            read << Store::asRead(m);
        box.upsertRows(read, limit);
        QCOMPARE(box.mails(), store.all(limit));

        const QList<std::pair<QString, QString>> snippets{{batch[0].gid, QStringLiteral("Hello \u00A0 there")},
                                                          {first[1].gid, QStringLiteral("Second")}};
        store.setSnippets(QStringLiteral("a@x.test"), snippets);
        QHash<QString, QVariant> values;
        // The cache is given raw snippets by gid within one account, but the mailbox expects
        // finished values under the full id, account and gid joined by a slash. They are therefore
        // cleaned here before patchRows, or the non-breaking space could make the two lists
        // differ.
        for (const auto &[gid, snippet] : snippets)
            values.insert(QStringLiteral("a@x.test/") + gid, MIMEParse::cleanSnippet(snippet));
        box.patchRows(values, VisibleModel::SnippetRole);
        QCOMPARE(box.mails(), store.all(limit));

        QSignalSpy announced(&box, &Mailbox::mailsChanged);
        store.deleteMessages(QStringLiteral("a@x.test"), {batch[0].gid});
        // One id is held and the other is not. The unknown one is passed over, and the whole call
        // is announced once.
        box.removeRows({batch[0].id(), QStringLiteral("a@x.test/not-held")});
        QCOMPARE(announced.count(), 1);
        if (limit > 8)
            QCOMPARE(box.mails(), store.all(limit));
        else // a full list has older rows in the cache to move up: the caller reads again
            QCOMPARE(box.mails(), store.all(limit).mid(0, limit - 1));
        // Message 21 is already held with these same values, and the patch names an id that no row
        // has, so neither call may raise the signal count above the one from the removal.
        box.upsertRows(read.mid(1, 1), limit);
        box.patchRows({{QStringLiteral("nobody/1|INBOX"), QStringLiteral("x")}}, VisibleModel::SnippetRole);
        QCOMPARE(announced.count(), 1); // nothing changed, nothing announced
    }

    // A thread whose three messages the server dates to one second, beside another
    // account's message of that second: however they reach the mailbox (read from the
    // cache at once, or arriving batch by batch), it holds what the cache gives, and the
    // conversation's row, which Reply answers, is the third message (the highest UID), as
    // is the last message of the conversation.
    void threadInOneSecond_data()
    {
        QTest::addColumn<QList<QStringList>>("batches"); // the UIDs of each arrival
        QTest::addColumn<bool>("reread");                // the list read from the cache at the end
        QTest::newRow("read at once") << QList<QStringList>{{"1", "2", "3"}} << true;
        QTest::newRow("one at a time") << QList<QStringList>{{"1"}, {"2"}, {"3"}} << false;
        QTest::newRow("one batch out of order") << QList<QStringList>{{"3", "1", "2"}} << false;
        QTest::newRow("the first, then the others") << QList<QStringList>{{"1"}, {"3", "2"}} << false;
        QTest::newRow("the first last") << QList<QStringList>{{"2", "3"}, {"1"}} << false;
    }
    void threadInOneSecond()
    {
        QFETCH(QList<QStringList>, batches);
        QFETCH(bool, reread);
        constexpr int limit = 50;
        QTemporaryDir dir;
        Store store(dir.filePath(QStringLiteral("cache.db")));
        const Mail other = row(QStringLiteral("b@x.test"), QStringLiteral("2|INBOX"), QStringLiteral("u"), {"INBOX"});
        // Another account's mail with the same date and a gid that also starts with 2. It shows
        // that ties are settled alike in both places even when rows of two accounts are mixed.
        store.upsert({other});
        Mailbox box;
        box.setMails(store.all(limit));
        for (const QStringList &uids : std::as_const(batches)) {
            QList<Mail> batch;
            for (const QString &uid : uids)
                batch << row(QStringLiteral("a@x.test"), uid + QStringLiteral("|INBOX"), QStringLiteral("t"), {"INBOX"});
            // The cache is written first and the mailbox follows with the same batch in the form
            // Store::asRead gives it. The start list was read before any of these arrived, so
            // without the reread the thread reaches the mailbox through upsertRows alone.
            store.upsert(batch);
            QList<Mail> read;
            for (const Mail &m : std::as_const(batch))
                read << Store::asRead(m);
            box.upsertRows(read, limit);
        }
        if (reread)
            box.setMails(store.all(limit));
        // This comparison covers the order too. A mailbox that broke ties by arrival would pass
        // for one sequence of batches and fail for another.
        QCOMPARE(box.mails(), store.all(limit));

        const auto thread = std::find_if(box.visible().cbegin(), box.visible().cend(),
                                         [](const Mail &mail) { return mail.thread == QLatin1String("t"); });
        QVERIFY(thread != box.visible().cend());
        QCOMPARE(thread->gid, QStringLiteral("3|INBOX"));
        QStringList conversation;
        // The conversation runs from the lowest UID to the highest, so its last message is the one
        // the list row stands for.
        for (const Mail &mail : box.conversation(*thread))
            conversation << mail.gid;
        QCOMPARE(conversation, (QStringList{"1|INBOX", "2|INBOX", "3|INBOX"}));
    }

    // Equal values stay silent (except the three always-announced fields), hooks run anyway.
    void equalAssignmentsRunHooksSilently()
    {
        Mailbox box;
        // The demo mail is loaded before the hooks are set, so the counters see only the calls
        // made below.
        box.loadDemo();
        int badge = 0;
        int themes = 0;
        box.hooks.badgeUpdate = [&] { ++badge; };
        box.hooks.applyTheme = [&] { ++themes; };

        QSignalSpy mails(&box, &Mailbox::mailsChanged);
        // Assigning the list it already holds is no change to announce, yet the badge hook must
        // still run once.
        box.setMails(box.mails());
        QCOMPARE(mails.count(), 0);
        QCOMPARE(badge, 1);

        QSignalSpy folder(&box, &Mailbox::folderChanged);
        // The selected id belongs to no row. Setting the folder that is already open emits nothing
        // but still reselects, which moves the selection to the first mail.
        box.setSelected(QStringLiteral("x/gone"));
        box.setFolder(Folder::inbox);
        QCOMPARE(folder.count(), 0);
        QCOMPARE(box.selected(), box.mails().first().id()); // reselect ran

        QSignalSpy theme(&box, &Mailbox::themeChanged);
        // init() removed the stored theme, so this also shows that assigning the theme already in
        // force applies it and leaves it in Defaults.
        box.setTheme(Theme::autoTheme);
        QCOMPARE(theme.count(), 0);
        QCOMPARE(themes, 1);
        QCOMPARE(Defaults::standard().string(QStringLiteral("theme")), QStringLiteral("auto"));

        QSignalSpy toast(&box, &Mailbox::toastChanged);
        // Both assignments are null over null, and each one is announced.
        box.setToast(std::nullopt);
        box.setToast(std::nullopt);
        QCOMPARE(toast.count(), 2);

        // An in-place change is announced without comparison.
        QSignalSpy accounts(&box, &Mailbox::accountsChanged);
        // The function changes nothing, but changeAccounts has no earlier value to compare with
        // and signals once regardless.
        box.changeAccounts([](QList<Account> &) {});
        QCOMPARE(accounts.count(), 1);
    }

    void searchHook()
    {
        Mailbox box;
        box.setSearchHits({QStringLiteral("a/1")});
        // A new search text leaves the hits in place; only emptying the search drops them.
        box.setSearch(QStringLiteral("lunch"));
        QCOMPARE(box.searchHits(), QSet<QString>{QStringLiteral("a/1")});
        box.setSearch(QString());
        QVERIFY(box.searchHits().isEmpty());
    }

    void storedCopies_data()
    {
        QTest::addColumn<QVariant>("theme");
        QTest::addColumn<Theme>("expected");
        QTest::newRow("dark") << QVariant(QStringLiteral("dark")) << Theme::dark;
        QTest::newRow("light") << QVariant(QStringLiteral("light")) << Theme::light;
        // The stored name is matched with its exact case, so Dark is as unknown as a number or a
        // missing value, and each of them falls back to the automatic theme.
        QTest::newRow("unknown") << QVariant(QStringLiteral("Dark")) << Theme::autoTheme;
        QTest::newRow("a number") << QVariant(qint64(2)) << Theme::autoTheme;
        QTest::newRow("absent") << QVariant() << Theme::autoTheme;
    }

    void storedCopies()
    {
        QFETCH(QVariant, theme);
        QFETCH(Theme, expected);
        // The value has to be stored before the Mailbox is made, because construction is when the
        // theme is read.
        Defaults::standard().set(QStringLiteral("theme"), theme);
        Mailbox box;
        QCOMPARE(box.theme(), expected);
    }

    void aliasesRoundTrip()
    {
        {
            Mailbox box;
            SendAs item;
            item.sendAsEmail = QStringLiteral("team@example.org");
            item.displayName = QStringLiteral("Team");
            // The first mailbox is gone at the end of this block, so whatever the second one knows
            // about aliases must have come from Defaults.
            box.setAliases({{QStringLiteral("you@gmail.com"), {item}}});
        }
        // Stored as data, the absent members left out.
        const std::optional<QByteArray> data = Defaults::standard().data(QStringLiteral("sendAs"));
        QVERIFY(data);
        // QJsonObject returns its keys sorted, so the expected list is alphabetical whatever order
        // they were written in.
        QCOMPARE(QJsonDocument::fromJson(*data).object().value(QStringLiteral("you@gmail.com")).toArray().at(0).toObject().keys(),
                 (QStringList{QStringLiteral("displayName"), QStringLiteral("sendAsEmail")}));
        Mailbox again;
        QCOMPARE(again.aliases().value(QStringLiteral("you@gmail.com")).value(0).displayName, QStringLiteral("Team"));
        // No account was set, so only the alias address counts as one's own. The account that
        // merely keys the alias map is not added.
        QCOMPARE(again.myAddresses(), (QSet<QString>{QStringLiteral("team@example.org")}));

        // The entry has a number for its name and no sendAsEmail. Such data yields an empty alias
        // map without an error.
        Defaults::standard().set(QStringLiteral("sendAs"), QByteArray("{\"you@gmail.com\": [{\"displayName\": 1}]}"));
        QVERIFY(Mailbox().aliases().isEmpty());
    }

    void reselect()
    {
        Mailbox box;
        box.loadDemo();
        const QStringList ids = inboxIds(box);
        // Picks and selection are set apart on purpose. When the category narrows the list to
        // demo3 and demo8, demo2 drops out of the picks, demo3 stays, and the selected demo4 has
        // to be replaced.
        box.setPicked({ids[1], ids[2]});
        box.setSelected(ids[3]);
        box.setCategory(Category::newsletters); // demo3 and demo8
        QCOMPARE(box.selected(), ids[2]);       // the first row, since demo4 left
        QCOMPARE(box.picked(), QSet<QString>{ids[2]});

        // While holding is on, changing the folder leaves the selection alone even though the new
        // list is empty. Once it is off, reselect() catches up and clears both the selection and
        // the picks.
        box.setHolding(true);
        box.setFolder(Folder::calendar);
        QCOMPARE(box.selected(), ids[2]);
        box.setHolding(false);
        box.reselect();
        QCOMPARE(box.selected(), std::nullopt);
        QVERIFY(box.picked().isEmpty());
    }

    void click_data()
    {
        // The int columns are positions in the demo inbox, translated by idAt(), so -1 and -2 have
        // the special meanings given there. The expected columns describe the state after a single
        // click.
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<Ids>("picked");
        QTest::addColumn<int>("clicked");
        QTest::addColumn<bool>("command");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<Ids>("expectPicked");
        QTest::addColumn<int>("expectSelected");
        QTest::addColumn<int>("expectAnchor");

        QTest::newRow("plain click selects, clears picks, anchors")
            << 0 << 1 << Ids{1, 2} << 4 << false << false << Ids{} << 4 << 4;
        // A shift range includes both ends, here 1 to 3, and replaces the picks. Selection and
        // anchor stay put, so another shift-click would measure from the same row.
        QTest::newRow("shift extends down from the anchor") << 0 << 1 << Ids{} << 3 << false << true << Ids{1, 2, 3} << 0 << 1;
        QTest::newRow("shift extends up from the anchor") << 0 << 5 << Ids{} << 2 << false << true << Ids{2, 3, 4, 5} << 0 << 5;
        QTest::newRow("shift without anchor starts at the selection")
            << 2 << -1 << Ids{} << 0 << false << true << Ids{0, 1, 2} << 2 << -1;
        // Without a usable start the click acts like a plain one, except that the anchor is left
        // as it was instead of moving to the clicked row.
        QTest::newRow("shift with nothing to start from selects the row")
            << -1 << -1 << Ids{1, 2} << 3 << false << true << Ids{} << 3 << -1;
        QTest::newRow("shift from an anchor not listed selects the row")
            << 0 << -2 << Ids{} << 3 << false << true << Ids{} << 3 << -2;
        // A range of a single row does not become a pick; the row is opened instead.
        QTest::newRow("shift on the anchor itself") << 0 << 3 << Ids{} << 3 << false << true << Ids{} << 3 << 3;
        QTest::newRow("shift on a row not listed") << 0 << 1 << Ids{1, 2} << -2 << false << true << Ids{} << -2 << 1;
        // With command held as well, a missing row empties the picks but does not take over the
        // selection, unlike shift alone in the case before.
        QTest::newRow("shift and command on a row not listed keep the selection")
            << 0 << 1 << Ids{1, 2} << -2 << true << true << Ids{} << 0 << 1;
        // The open message joins the first command-click, so opening 2 and clicking 3 gives two
        // picks. The selection stays on 2 and the anchor moves to 3.
        QTest::newRow("first command-click starts from the open message")
            << 2 << -1 << Ids{} << 3 << true << false << Ids{2, 3} << 2 << 3;
        QTest::newRow("command-click adds to the picks") << 2 << 3 << Ids{2, 3} << 5 << true << false << Ids{2, 3, 5} << 2 << 5;
        QTest::newRow("command-click takes one out") << 2 << 3 << Ids{0, 2, 3} << 3 << true << false << Ids{0, 2} << 2 << 3;
        // Taking 2 out of 2 and 3 would leave one pick. That last one becomes the selection and
        // the picks end up empty, while the anchor still moves to the clicked row 2.
        QTest::newRow("down to one, it opens") << 2 << 3 << Ids{2, 3} << 2 << true << false << Ids{} << 3 << 2;
        QTest::newRow("command-click on the open message changes only the anchor")
            << 2 << 0 << Ids{} << 2 << true << false << Ids{} << 2 << 2;
        QTest::newRow("command-click with nothing open opens the row")
            << -1 << -1 << Ids{} << 4 << true << false << Ids{} << 4 << 4;
    }

    void click()
    {
        QFETCH(int, selected);
        QFETCH(int, anchor);
        QFETCH(Ids, picked);
        QFETCH(int, clicked);
        QFETCH(bool, command);
        QFETCH(bool, shift);
        QFETCH(Ids, expectPicked);
        QFETCH(int, expectSelected);
        QFETCH(int, expectAnchor);

        Mailbox box;
        box.loadDemo();
        const QStringList ids = inboxIds(box);
        // The tables use positions up to 7, so a demo inbox of another size should fail here and
        // not inside ids.at().
        QCOMPARE(ids.size(), 8);
        box.setSelected(idAt(ids, selected));
        box.setAnchor(idAt(ids, anchor));
        box.setPicked(idsAt(ids, picked));

        box.click(*idAt(ids, clicked), command, shift);
        QCOMPARE(box.picked(), idsAt(ids, expectPicked));
        QCOMPARE(box.selected(), idAt(ids, expectSelected));
        QCOMPARE(box.anchor(), idAt(ids, expectAnchor));
    }

    void selectAll_data()
    {
        QTest::addColumn<std::optional<Category>>("category");
        QTest::addColumn<int>("picked");
        QTest::newRow("eight rows") << std::optional<Category>() << 8;
        // The demo inbox has one mail in this category. As with clicks, a single row is not turned
        // into a pick, and the selection is left alone.
        QTest::newRow("one row changes nothing") << std::optional(Category::other) << 0;
    }

    void selectAll()
    {
        QFETCH(std::optional<Category>, category);
        QFETCH(int, picked);
        Mailbox box;
        box.loadDemo();
        box.setCategory(category);
        const auto selected = box.selected();
        box.selectAll();
        QCOMPARE(box.picked().size(), picked);
        QCOMPARE(box.selected(), selected);
    }

    void move_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("expected");
        QTest::newRow("down") << 2 << 1 << 3;
        QTest::newRow("up") << 2 << -1 << 1;
        QTest::newRow("down on the last row stays") << 7 << 1 << 7;
        QTest::newRow("up on the first row stays") << 0 << -1 << 0;
        // With nothing selected, or with a selection that is not in the list, either direction
        // lands on the first row; moving up does not wrap to the last.
        QTest::newRow("nothing selected, down") << -1 << 1 << 0;
        QTest::newRow("nothing selected, up") << -1 << -1 << 0;
        QTest::newRow("a selection not listed, up") << -2 << -1 << 0;
        // From 1 a step of 40 would reach 41, and it is held at the last position, 7.
        QTest::newRow("a long step is clamped") << 1 << 40 << 7;
    }

    void move()
    {
        QFETCH(int, selected);
        QFETCH(int, step);
        QFETCH(int, expected);
        Mailbox box;
        box.loadDemo();
        const QStringList ids = inboxIds(box);
        box.setSelected(idAt(ids, selected));
        // The picks must be gone after each move, including those where the selection is already
        // at the end and stays where it is.
        box.setPicked({ids[4], ids[5]});
        box.move(step);
        QCOMPARE(box.selected(), idAt(ids, expected));
        QVERIFY(box.picked().isEmpty());
    }

    void moveOnAnEmptyListKeepsPicks()
    {
        Mailbox box;
        box.loadDemo();
        // The calendar folder lists no mail, so move() has no row to go to and must leave the
        // picks untouched.
        box.setFolder(Folder::calendar);
        box.setPicked({QStringLiteral("a/1")});
        box.move(1);
        QCOMPARE(box.picked().size(), 1);
    }

    void reveal_data()
    {
        QTest::addColumn<QString>("gid");
        QTest::addColumn<Folder>("folder");
        QTest::newRow("inbox mail shows the inbox") << QStringLiteral("demo6") << Folder::inbox;
        QTest::newRow("sent mail shows All Mail") << QStringLiteral("demo9") << Folder::all;
        QTest::newRow("an unknown id shows All Mail") << QStringLiteral("gone") << Folder::all;
    }

    void reveal()
    {
        QFETCH(QString, gid);
        QFETCH(Folder, folder);
        Mailbox box;
        box.loadDemo();
        // With no reading pane the message has to be opened through the openPane hook, which is
        // the call this test counts.
        box.setSettings({.conversationView = true, .inboxSort = InboxSort::newest, .readingPane = ReadingPane::none, .notWaiting = {}});
        int panes = 0;
        int chats = 0;
        box.hooks.openPane = [&] { ++panes; };
        box.hooks.closeChat = [&] { ++chats; };
        const QString id = QStringLiteral("you@gmail.com/") + gid;
        // Account, category, search and hits are all set to something that could hide the message,
        // so reveal() has to clear each of them.
        box.setAccountFilter(QStringLiteral("you@work.example.com"));
        box.setCategory(Category::receipts);
        box.setSearch(QStringLiteral("anything"));
        box.setSearchHits({QStringLiteral("x")});
        box.setPicked({QStringLiteral("a"), QStringLiteral("b")});
        (void)box.visible();
        // visible() is called first so that its result is up to date, and the counter taken here
        // then shows whether reveal() makes the mailbox work the list out again.
        const int reads = box.visibleReads();

        box.reveal(id);
        QCOMPARE(box.visibleReads(), reads); // nothing is computed
        QCOMPARE(box.folder(), folder);
        QCOMPARE(box.search(), QString());
        QVERIFY(box.searchHits().isEmpty());
        QCOMPARE(box.accountFilter(), std::nullopt);
        QCOMPARE(box.category(), std::nullopt);
        QVERIFY(box.picked().isEmpty());
        QCOMPARE(box.selected(), id);
        QCOMPARE(chats, 1);
        QCOMPARE(panes, 0); // queued
        // The chat is closed at once, but the pane opens only when the event loop runs, which
        // QTRY_COMPARE allows while it waits.
        QTRY_COMPARE(panes, 1);
    }

    void revealedSelectionMovedOnOpensNothing()
    {
        Mailbox box;
        box.loadDemo();
        box.setSettings({.conversationView = true, .inboxSort = InboxSort::newest, .readingPane = ReadingPane::none, .notWaiting = {}});
        int panes = 0;
        box.hooks.openPane = [&] { ++panes; };
        box.reveal(box.mails().at(3));
        // The selection changes before the event loop has run, so the queued opening finds another
        // message selected and must do nothing. The wait afterwards gives it the chance to run.
        box.setSelected(box.mails().at(4).id());
        QTest::qWait(20);
        QCOMPARE(panes, 0);
    }

    void counts()
    {
        Mailbox box;
        const QString a = QStringLiteral("a@x.org");
        const QString b = QStringLiteral("b@y.org");
        const QSet<QString> unreadInbox{QStringLiteral("UNREAD"), QStringLiteral("INBOX")};
        // Account a has three unread mails in thread t. Account b has an unread starred one in u
        // and a read one in v. That makes two unread conversations but five rows.
        box.setMails({row(a, QStringLiteral("1"), QStringLiteral("t"), unreadInbox),
                      row(a, QStringLiteral("2"), QStringLiteral("t"), unreadInbox),
                      row(a, QStringLiteral("3"), QStringLiteral("t"), unreadInbox),
                      row(b, QStringLiteral("4"), QStringLiteral("u"), unreadInbox + QSet<QString>{QStringLiteral("STARRED")}),
                      row(b, QStringLiteral("5"), QStringLiteral("v"), {QStringLiteral("INBOX")})});
        box.setTotals({{a, 10}, {b, 5}});
        ScheduledMail scheduled;
        // A scheduled mail belongs to the account its draft is sent from, so it still counts when
        // the filter is set to b, while the snoozed thread of a does not.
        scheduled.draft.from = b;
        box.setScheduled({scheduled});
        box.setSnoozed({Snoozed{a, QStringLiteral("w"), {}, {}}});

        QCOMPARE(box.railCount(Folder::inbox), 2); // three unread of one conversation count once
        QCOMPARE(box.count(std::nullopt), 5);      // rows, not conversations
        QCOMPARE(box.railCount(Folder::starred), 1);
        QCOMPARE(box.railCount(Folder::snoozed), 1);
        QCOMPARE(box.railCount(Folder::scheduled), 1);
        QCOMPARE(box.railCount(Folder::sent), 0);
        QCOMPARE(box.inboxTotal(), 15);

        box.setAccountFilter(b);
        QCOMPARE(box.railCount(Folder::inbox), 1);
        QCOMPARE(box.railCount(Folder::snoozed), 0);
        QCOMPARE(box.railCount(Folder::scheduled), 1);
        QCOMPARE(box.count(std::nullopt), 2);
        QCOMPARE(box.inboxTotal(), 5);
        box.setAccountFilter(QStringLiteral("c@z.org"));
        // An account without a stored total gives zero, not the sum over all accounts.
        QCOMPARE(box.inboxTotal(), 0);
    }

    void placeTitle()
    {
        Mailbox box;
        QCOMPARE(box.placeTitle(), QStringLiteral("Inbox"));
        box.setFolder(Folder::waiting);
        QCOMPARE(box.placeTitle(), QStringLiteral("Waiting On"));
        box.setFolder(Folder::labels);
        // The folder name stands in until a label is chosen, then the label's own name takes its
        // place.
        QCOMPARE(box.placeTitle(), QStringLiteral("Labels"));
        box.setLabel(MailLabel{QStringLiteral("a"), QStringLiteral("Label_1"), QStringLiteral("Clients"), {}, {}});
        QCOMPARE(box.placeTitle(), QStringLiteral("Clients"));
    }

    void label_data()
    {
        QTest::addColumn<QList<Account>>("accounts");
        QTest::addColumn<QString>("expected");
        const auto one = account(QStringLiteral("anna@school.edu"));
        QTest::newRow("alone on its domain") << QList<Account>{one, account(QStringLiteral("x@other.org"))}
                                             << QStringLiteral("school");
        // A second account on school.edu makes the domain ambiguous, so the part before the @ is
        // used instead of school.
        QTest::newRow("two on one domain") << QList<Account>{one, account(QStringLiteral("bo@school.edu"))}
                                           << QStringLiteral("anna");
        // The local part has 21 letters, a to u, and the first 16 end at p.
        QTest::newRow("a long local part is cut to 16")
            << QList<Account>{account(QStringLiteral("abcdefghijklmnopqrstu@school.edu")), account(QStringLiteral("bo@school.edu"))}
            << QStringLiteral("abcdefghijklmnop");
        QTest::newRow("a name wins, untrimmed") << QList<Account>{account(QStringLiteral("anna@school.edu"), QStringLiteral(" Study "))}
                                               << QStringLiteral(" Study ");
        // A name of nothing but white space counts as no name, and the account is alone on its
        // domain, so school is the result.
        QTest::newRow("a blank name falls back") << QList<Account>{account(QStringLiteral("anna@school.edu"), QStringLiteral(" \t"))}
                                                 << QStringLiteral("school");
    }

    void label()
    {
        QFETCH(QList<Account>, accounts);
        QFETCH(QString, expected);
        Mailbox box;
        box.setAccounts(accounts);
        QCOMPARE(box.label(accounts.first()), expected);
    }

    void rename_data()
    {
        QTest::addColumn<bool>("demo");
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::addColumn<int>("saves");
        QTest::newRow("a name") << false << QStringLiteral("Personal") << std::optional(QStringLiteral("Personal")) << 1;
        QTest::newRow("cut to 24 characters") << false << QStringLiteral("abcdefghijklmnopqrstuvwxyz0123")
                                              << std::optional(QStringLiteral("abcdefghijklmnopqrstuvwx")) << 1;
        // Length is counted in characters as the reader sees them. The 23 letters and the joined
        // emoji make 24, so only z is cut, although the emoji alone takes five UTF-16 units.
        QTest::newRow("an emoji counts as one")
            << false << QString(QStringLiteral("abcdefghijklmnopqrstuvw") + QString::fromUtf8("\U0001F468\u200D\U0001F469") + QStringLiteral("z"))
            << std::optional(QString(QStringLiteral("abcdefghijklmnopqrstuvw") + QString::fromUtf8("\U0001F468\u200D\U0001F469"))) << 1;
        // Removing a name is a change like any other, so it is saved once.
        QTest::newRow("spaces only remove the name") << false << QStringLiteral("   ") << std::optional<QString>() << 1;
        QTest::newRow("demo mode saves nothing") << true << QStringLiteral("Work") << std::optional(QStringLiteral("Work")) << 0;
    }

    void rename()
    {
        QFETCH(bool, demo);
        QFETCH(QString, name);
        QFETCH(std::optional<QString>, expected);
        QFETCH(int, saves);
        Mailbox box;
        int saved = 0;
        // The hook is in place before setAccounts(), so the expected count of 1 also shows that
        // setting the list doesn't save it; only rename() does.
        box.hooks.saveAccounts = [&](const QList<Account> &) { ++saved; };
        box.setDemo(demo);
        box.setAccounts({account(QStringLiteral("a@x.org"), QStringLiteral("Old")), account(QStringLiteral("b@x.org"))});
        box.rename(QStringLiteral("a@x.org"), name);
        QCOMPARE(box.accounts().first().name, expected);
        QCOMPARE(saved, saves);

        // An address that matches no account must not cause a save.
        box.rename(QStringLiteral("nobody@x.org"), name);
        QCOMPARE(saved, saves);
    }

    void current()
    {
        Mailbox box;
        Mail cached = row(QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("t"), {});
        Mail snoozedCopy = cached;
        // The copy has the id of the cached mail but another subject, which lets the comparison
        // below tell which of the two current() returned.
        snoozedCopy.subject = QStringLiteral("copy");
        Mail onlySnoozed = row(QStringLiteral("a"), QStringLiteral("2"), QStringLiteral("t"), {});
        box.setMails({cached});
        // current() prefers the mail list, then turns to the mails kept with snoozed threads, and
        // is null for an id found in neither.
        box.setSnoozed({Snoozed{QStringLiteral("a"), QStringLiteral("t"), {}, {snoozedCopy, onlySnoozed}}});
        QCOMPARE(box.current(), std::nullopt);
        box.setSelected(cached.id());
        QCOMPARE(box.current(), cached);
        box.setSelected(onlySnoozed.id());
        QCOMPARE(box.current(), onlySnoozed);
        box.setSelected(QStringLiteral("a/3"));
        QCOMPARE(box.current(), std::nullopt);
    }

    void newDraftKey()
    {
        Mailbox box;
        QSignalSpy spy(&box, &Mailbox::draftsChanged);
        const auto at = [](int day) {
            SavedDraft draft;
            draft.at = QDateTime(QDate(2026, 3, day), QTime(9, 0), Qt::UTC);
            return draft;
        };
        box.setDrafts({{QStringLiteral("a/reply"), at(9)}});
        QCOMPARE(box.newDraftKey(), std::nullopt);
        // Only keys that start with new- are candidates, so the reply of 9 March is ignored
        // although it is the latest. Of the others B, from 3 March, beats C, from 2 March, and A
        // has no date to win with.
        box.setDrafts({{QStringLiteral("a/reply"), at(9)}, {QStringLiteral("new-A"), SavedDraft()},
                       {QStringLiteral("new-B"), at(3)}, {QStringLiteral("new-C"), at(2)}});
        QCOMPARE(box.newDraftKey(), QStringLiteral("new-B"));
        // The drafts are written through.
        QCOMPARE(SavedDraft::load().keys(), box.drafts().keys());
    }

    void followUpKeys()
    {
        Mailbox box;
        Mail sent = row(QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("t1"), {QStringLiteral("SENT")});
        sent.subject = QStringLiteral("Lunch");
        box.setMails({sent});
        FollowUp pending;
        pending.account = QStringLiteral("a");
        // This follow-up has no thread yet and is matched to the sent mail by account and subject,
        // where neither the RE: prefix nor the case matters. The match supplies the thread t1 for
        // the key.
        pending.subject = QStringLiteral("RE: lunch");
        pending.sent = sent.date.addSecs(60); // the copy may be stamped a little earlier
        FollowUp fired;
        fired.account = QStringLiteral("a");
        fired.thread = QStringLiteral("t9");
        fired.fired = true;
        FollowUp firedWithoutThread = fired;
        // Once fired, a follow-up is listed under its own thread. Without one it has no key, so it
        // must appear in neither set.
        firedWithoutThread.thread.reset();
        box.setFollowUps({pending, fired, firedWithoutThread});
        QCOMPARE(box.remindedKeys(), QSet<QString>{QStringLiteral("a/t1")});
        QCOMPARE(box.followUpKeys(), QSet<QString>{QStringLiteral("a/t9")});
    }
};

// No window is needed, so a core application is enough. It still provides the event loop that the
// queued pane opening depends on.
QTEST_GUILESS_MAIN(TestMailbox)
#include "tst_mailbox.moc"
