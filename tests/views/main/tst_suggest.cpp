// The search suggestions: the chips' rewrite, which chips are offered, the ranking of
// suggested messages, the bold ranges, the arrow keys, and an update over a real cache
// file whose full-text look-up runs off the main thread.
#include "mailbox/Mailbox.h"
#include "model/Store.h"
#include "views/main/SearchChip.h"
#include "views/main/Suggest.h"
#include "views/main/SuggestLookup.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The one account behind all mails here. Index keys are written as this address, a slash and the
// gid, so the account of a saved body must be the same.
const QString own = u"me@tidewick.example"_s;

// A larger minutesAgo means an older mail. The time is taken from the clock at each call, so two
// mails made with the same value differ by a moment, the later made being the newer. Mails with
// the same thread count as one conversation in the ranking.
Mail mail(const QString &gid, const QString &thread, const QString &name, const QString &email, const QString &subject,
          const QString &snippet, qint64 minutesAgo)
{
    Mail m;
    m.gid = gid;
    m.account = own;
    m.thread = thread;
    m.fromName = name;
    m.fromEmail = email;
    m.subject = subject;
    m.snippet = snippet;
    m.date = QDateTime::currentDateTime().addSecs(-60 * minutesAgo);
    m.labels = {u"INBOX"_s};
    return m;
}

// Keeps the order, so comparing the result checks the ranking and not just the selection.
QStringList gids(const QList<Mail> &mails)
{
    QStringList list;
    for (const Mail &m : mails)
        list.append(m.gid);
    return list;
}

// Turns the ranges back into the text they cover, which makes a failed row readable. Start and
// length count UTF-16 units, as mid() does.
QStringList covered(const QString &text, const QStringList &terms)
{
    QStringList list;
    for (const auto &[start, length] : Suggest::highlights(text, terms))
        list.append(text.mid(start, length));
    return list;
}

} // namespace

// The first tests call the rules directly with data tables and need no event loop. From move() on,
// most build a Mailbox and a Suggest over it, call update() and wait for the updated signal, since
// the answer comes only after a pause. The look-up source is set on the class and not on an
// object, so a test that sets it also takes it away at its end.
class SuggestTest : public QObject {
    Q_OBJECT

private slots:
    void chipApply_data()
    {
        QTest::addColumn<SearchChip>("chip");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const SearchChip tamsin = SearchChip::from(u"tamsin@quillan.example"_s, u"Tamsin"_s);
        QTest::newRow("appended with a trailing space") << SearchChip::attachment() << u"invoice"_s << u"invoice has:attachment "_s;
        QTest::newRow("already there") << SearchChip::week() << u"a newer_than:7d "_s << u"a newer_than:7d "_s;
        // The operator is recognised in any case but keeps the user's spelling. The text is still
        // tidied: outer and double spaces go and one trailing space is added.
        QTest::newRow("already there in capitals") << SearchChip::week() << u"  a  NEWER_THAN:7d"_s << u"a NEWER_THAN:7d "_s;
        QTest::newRow("empty text") << SearchChip::fromMe() << QString() << u"from:me "_s;
        QTest::newRow("one word") << SearchChip::unread() << u"x"_s << u"x is:unread "_s;
        // The last plain word, "tam", begins the contact's name and is taken as the unfinished
        // form of what the chip now says, so it is replaced and not kept as a search word.
        QTest::newRow("partial name replaced") << tamsin << u"has:attachment is:unread tam"_s
                                               << u"has:attachment is:unread from:tamsin@quillan.example "_s;
        // Choosing a sender replaces an earlier from: filter, so the text never asks for two
        // senders at once.
        QTest::newRow("old sender and partial name go") << tamsin << u"from:bob@x.example tam"_s
                                                        << u"from:tamsin@quillan.example "_s;
        // The partial name need not end the text; operators after it stay.
        QTest::newRow("partial name before operators") << tamsin << u"tam is:unread"_s
                                                       << u"is:unread from:tamsin@quillan.example "_s;
        // An excluded sender does not conflict with a chosen one, so only the partial name goes.
        QTest::newRow("negated sender stays") << tamsin << u"-from:bob@x.example tam"_s
                                              << u"-from:bob@x.example from:tamsin@quillan.example "_s;
        QTest::newRow("white space collapses") << SearchChip::unread() << u"a \t b\n\nc"_s << u"a b c is:unread "_s;
    }
    void chipApply()
    {
        QFETCH(SearchChip, chip);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(chip.apply(text), expected);
    }

    void chipTitle()
    {
        // Without a name the address takes its place in the title.
        QCOMPARE(SearchChip::from(u"q@x.example"_s, {}).title(), u"From q@x.example"_s);
        QCOMPARE(SearchChip::from(u"q@x.example"_s, u"Quin"_s).title(), u"From Quin"_s);
    }

    // The column "last" is the word still being typed, empty once a space follows it or when the
    // text ends in an operator. The chips come in a fixed order: contact, attachment, week, from
    // me, unread, less those that the text already makes pointless.
    void chips_data()
    {
        using Chips = QList<SearchChip>;
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("last");
        QTest::addColumn<Chips>("expected");
        const SearchChip tamsin = SearchChip::from(u"tamsin@quillan.example"_s, u"Tamsin"_s);
        const SearchChip a = SearchChip::attachment(), w = SearchChip::week(), me = SearchChip::fromMe(), u = SearchChip::unread();
        QTest::newRow("a contact's name first, unread already used") << u"tam is:unread"_s << u"tam"_s << Chips{tamsin, a, w, me};
        QTest::newRow("a sender filter hides From and From me") << u"from:me"_s << QString() << Chips{a, w, u};
        QTest::newRow("a negated sender hides neither") << u"-from:me tam"_s << u"tam"_s << Chips{tamsin, a, w, me, u};
        QTest::newRow("one letter: no contact") << u"t"_s << u"t"_s << Chips{a, w, me, u};
        QTest::newRow("a word ending in a space: no contact") << u"tam "_s << QString() << Chips{a, w, me, u};
        // Unlike a negated sender, a negated has: does hide its chip.
        QTest::newRow("any has: hides attachment") << u"-has:attachment"_s << QString() << Chips{w, me, u};
        // Any span counts, not just the seven days that the chip itself would add.
        QTest::newRow("newer_than hides the week") << u"newer_than:2d"_s << QString() << Chips{a, me, u};
        // Inside an OR group the filter does not hold for every result, so the chip still has
        // something to add.
        QTest::newRow("is:unread in an OR group does not count") << u"is:unread OR is:starred"_s << QString() << Chips{a, w, me, u};
    }
    void chips()
    {
        using Chips = QList<SearchChip>;
        QFETCH(QString, text);
        QFETCH(QString, last);
        QFETCH(Chips, expected);
        // Replaces the mailbox's contacts: only the exact word "tam" has one, so no other word can
        // bring up a From chip.
        const auto contacts = [](const QString &word) {
            return word == u"tam"_s ? QList<Contact>{{u"Tamsin"_s, u"tamsin@quillan.example"_s}} : QList<Contact>{};
        };
        QCOMPARE(Suggest::chips(SearchQuery(text), last, contacts), expected);
    }

    void rank_data()
    {
        QTest::addColumn<QList<Mail>>("mails");
        QTest::addColumn<QStringList>("terms");
        QTest::addColumn<QStringList>("fts");
        QTest::addColumn<QStringList>("expected");
        const Mail m1 = mail(u"1"_s, u"t1"_s, u"Tamsin Quillan"_s, u"tamsin@quillan.example"_s, u"Storefront launch"_s,
                             u"The new storefront is live"_s, 1);
        // Same conversation as m1 but two hours older, so only m1 may be shown for it.
        Mail s0 = m1;
        s0.gid = u"0"_s;
        s0.date = m1.date.addSecs(-7200);
        const Mail s5 = mail(u"5"_s, u"t5"_s, u"Store Front Co"_s, u"deals@h.example"_s, u"Weekly deals"_s, {}, 120);
        const Mail s6 = mail(u"6"_s, u"t6"_s, u"Corvin"_s, u"c@w.example"_s, u"Hi"_s, u"about the storefront redo"_s, 120);
        const Mail s7 = mail(u"7"_s, u"t7"_s, u"Al"_s, u"al@l.example"_s, u"Notes"_s, {}, 120);
        const Mail s8 = mail(u"8"_s, u"t8"_s, u"Cy"_s, u"cy@c.example"_s, u"Lunch"_s, {}, 120);
        Mail worst = mail(u"9"_s, u"t9"_s, u"Quin"_s, u"q@q.example"_s, u"Storefront"_s, u"with a launch"_s, 0);
        // For "storefro", m1 matches in its subject, s6 in its snippet, and s7 has no match of its
        // own but is in the index result. s0 gives way to m1 of the same thread and s8 matches
        // nowhere, which leaves 1, 6, 7.
        QTest::newRow("subject, snippet, then index only; one per conversation")
            << QList<Mail>{s0, s7, s8, s6, m1} << QStringList{u"storefro"_s} << QStringList{own + u"/7"_s}
            << QStringList{u"1"_s, u"6"_s, u"7"_s};
        // Both mails are about equally old, with s6 a moment newer, so it is the kind of match
        // that puts s5 first.
        QTest::newRow("a name word before a snippet") << QList<Mail>{s6, s5} << QStringList{u"store"_s} << QStringList{}
                                                      << QStringList{u"5"_s, u"6"_s};
        QTest::newRow("every term must match") << QList<Mail>{m1, s8} << QStringList{u"tamsin"_s, u"launch"_s}
                                               << QStringList{} << QStringList{u"1"_s};
        // Mail 9 is the newer, but finds "launch" only in its snippet, while m1 has both words in
        // its subject. Grading by the best term would tie them and let the date put 9 first.
        QTest::newRow("the worst term grades the row") << QList<Mail>{worst, m1} << QStringList{u"storefro"_s, u"launch"_s}
                                                       << QStringList{} << QStringList{u"1"_s, u"9"_s};
        // s8 is given three times and listed once.
        QTest::newRow("no terms: newest first, one per conversation")
            << QList<Mail>{s8, s8, s8, m1} << QStringList{} << QStringList{} << QStringList{u"1"_s, u"8"_s};
        QTest::newRow("an address prefix") << QList<Mail>{s6, s7} << QStringList{u"al@"_s} << QStringList{}
                                           << QStringList{u"7"_s};
        // Scored on the search's folded text: words begin after any non-letter, accents stay.
        const Mail cafe = mail(u"c"_s, u"tc"_s, u"Ana"_s, u"ana@a.example"_s, u"Café—menü plans"_s, {}, 120);
        const Mail dance = mail(u"d"_s, u"td"_s, u"Menüett Bo"_s, u"bo@b.example"_s, u"Hi"_s, {}, 1);
        // The dash before "menü" must count as the start of a word for the older mail's subject to
        // match as a word. That subject match then outranks the match in the newer mail's sender
        // name.
        QTest::newRow("a word begins after accented letters and a dash")
            << QList<Mail>{dance, cafe} << QStringList{u"menü"_s} << QStringList{} << QStringList{u"c"_s, u"d"_s};
        const Mail greek = mail(u"g"_s, u"tg"_s, u"Ελένη"_s, u"e@g.example"_s, u"ΟΔΟΣ ΑΘΗΝΑΣ"_s, {}, 120);
        // The term ends in the final form of sigma, while a capital sigma has no such form. Both
        // have to be folded to the same letter or the mail is not found.
        QTest::newRow("a final sigma finds its word in capitals")
            << QList<Mail>{greek} << QStringList{u"οδος"_s} << QStringList{} << QStringList{u"g"_s};
        QList<Mail> many;
        // Nine conversations that match equally well, each a minute older than the one before, so
        // a limit of six keeps 0 to 5.
        for (int i = 0; i < 9; ++i)
            many.append(mail(QString::number(i), QString::number(i), u"A"_s, u"a@a.example"_s, u"Lunch"_s, {}, i));
        QTest::newRow("at most six") << many << QStringList{u"lun"_s} << QStringList{}
                                     << QStringList{u"0"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s};
    }
    void rank()
    {
        QFETCH(QList<Mail>, mails);
        QFETCH(QStringList, terms);
        QFETCH(QStringList, fts);
        QFETCH(QStringList, expected);
        QCOMPARE(gids(Suggest::rank(mails, terms, QSet<QString>(fts.cbegin(), fts.cend()), 6)), expected);
    }

    void highlights_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("terms");
        QTest::addColumn<QStringList>("expected");
        // At the start "store" covers 5 characters and "storefro" 8, both from position 0, and
        // they become one range of 8. The later "STORE" stays a range of its own.
        QTest::newRow("overlaps merge, any case, in order") << u"Storefront launch: the STORE is open"_s
                                                            << QStringList{u"store"_s, u"storefro"_s}
                                                            << QStringList{u"Storefro"_s, u"STORE"_s};
        // "ab" is 0 to 2 and "cd" 2 to 4: they share no character, yet form one range, whatever
        // the order of the terms.
        QTest::newRow("touching ranges merge") << u"abcd"_s << QStringList{u"cd"_s, u"ab"_s} << QStringList{u"abcd"_s};
        QTest::newRow("an accented word by its plain spelling") << u"Réunion à Genève"_s << QStringList{u"reunion"_s, u"geneve"_s}
                                                                << QStringList{u"Réunion"_s, u"Genève"_s};
        // The accent is a character of its own here, so a four-letter term has to cover five
        // characters. Stopping at four would part the letter from its mark.
        QTest::newRow("a decomposed accent keeps its mark in the range")
            << u"Cafe\u0301 noir"_s << QStringList{u"cafe"_s} << QStringList{u"Cafe\u0301"_s};
        // The emoji takes two UTF-16 units, so the word starts at 3; counting it as one would
        // shift the range.
        QTest::newRow("after an emoji") << u"🎉 Launch"_s << QStringList{u"launch"_s} << QStringList{u"Launch"_s};
        // An empty term is found at every position and has to be skipped.
        QTest::newRow("empty term marks nothing") << u"abc"_s << QStringList{QString(), u"x"_s} << QStringList{};
        QTest::newRow("empty text") << QString() << QStringList{u"a"_s} << QStringList{};
    }
    void highlights()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, terms);
        QFETCH(QStringList, expected);
        QCOMPARE(covered(text, terms), expected);
    }

    // Mail text never becomes markup: each run is escaped before the bold is added.
    void boldEscapesTheMailText()
    {
        QCOMPARE(Suggest::bold(u"<img src=\"http://x/y.png\"> store"_s, {u"store"_s}),
                 u"&lt;img src=&quot;http://x/y.png&quot;&gt; <b>store</b>"_s);
        // The term is looked for in the raw text and the escaping comes after. The other way
        // round, "&" would be found inside "&amp;" and the tags would break up the entity.
        QCOMPARE(Suggest::bold(u"a & b"_s, {u"&"_s}), u"a <b>&amp;</b> b"_s);
    }

    void prefixMatch()
    {
        // Each term becomes a quoted string with a star for prefix search. A double quote inside a
        // term would end that string early, so it is dropped.
        QCOMPARE(Suggest::prefixMatch({u"storefro"_s, u"la\"un"_s}), u"\"storefro\"* \"laun\"*"_s);
    }

    // A pick of -1 is none, 0 to rows - 1 are the messages, and rows is the line for all results.
    // With 3 rows, a first step up therefore gives 3.
    void move_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QList<int>>("steps");
        QTest::addColumn<QList<int>>("picks");
        QTest::newRow("down first: the first row") << 3 << QList<int>{1} << QList<int>{0};
        QTest::newRow("up first: the all-results line") << 3 << QList<int>{-1} << QList<int>{3};
        QTest::newRow("down stays on the all-results line") << 2 << QList<int>{-1, 1} << QList<int>{2, 2};
        QTest::newRow("up stays on the first row") << 2 << QList<int>{1, -1} << QList<int>{0, 0};
        // Without messages the all-results line itself has index 0.
        QTest::newRow("no rows: both reach the all-results line") << 0 << QList<int>{1, -1} << QList<int>{0, 0};
    }
    void move()
    {
        QFETCH(int, rows);
        QFETCH(QList<int>, steps);
        QFETCH(QList<int>, picks);
        Mailbox box;
        QList<Mail> mails;
        for (int i = 0; i < rows; ++i)
            mails.append(mail(QString::number(i), QString::number(i), u"A"_s, u"a@a.example"_s, u"Lunch"_s, {}, i));
        box.setMails(mails);
        Suggest suggest(box);
        // While the dropdown is closed, move() reports the key as unused and picks nothing.
        QVERIFY(!suggest.move(1));
        QCOMPARE(suggest.pick(), -1);
        QSignalSpy updated(&suggest, &Suggest::updated);
        suggest.update(u"lunch"_s, true);
        // wait() counts only signals that arrive after it starts, which works because update()
        // answers later and not within the call.
        QVERIFY(updated.wait());
        QCOMPARE(suggest.rowCount(), rows);
        QVERIFY(suggest.open());
        for (int i = 0; i < steps.size(); ++i) {
            QVERIFY(suggest.move(steps.at(i)));
            QCOMPARE(suggest.pick(), picks.at(i));
        }
    }

    // The From chip's contacts are counted once per list of rows, yet follow every change
    // of the mailbox's rows and accounts between keystrokes.
    void fromChipFollowsTheRows()
    {
        Mailbox box;
        Account account;
        account.email = own;
        box.setAccounts({account});
        box.setMails({mail(u"1"_s, u"t1"_s, u"Tamsin"_s, u"tamsin@q.example"_s, u"Lunch"_s, {}, 1)});
        Suggest suggest(box);
        QSignalSpy updated(&suggest, &Suggest::updated);
        // Runs one update to its end and returns the address of the From chip, or an empty string
        // if there is none. A missing signal gives a text of its own, so it can't pass for "no
        // chip".
        const auto fromChip = [&](const QString &text) {
            suggest.update(text, true);
            if (!updated.wait())
                return u"(no update)"_s;
            for (const SearchChip &chip : suggest.chips())
                if (chip.kind() == SearchChip::Kind::from)
                    return chip.email();
            return QString();
        };
        QCOMPARE(fromChip(u"tam"_s), u"tamsin@q.example"_s);
        QCOMPARE(fromChip(u"tams"_s), u"tamsin@q.example"_s);

        // The new list has one row like the old one, so a change of the row count alone would not
        // reveal it.
        box.setMails({mail(u"2"_s, u"t2"_s, u"Tamara"_s, u"tamara@q.example"_s, u"Lunch"_s, {}, 1)});
        QCOMPARE(fromChip(u"tam"_s), u"tamara@q.example"_s);

        // Tamara's address becomes the user's own: never suggested.
        Account hers;
        // Written with a capital on purpose: the row has the address in small letters, and own
        // addresses must be recognised in any case.
        hers.email = u"Tamara@q.example"_s;
        box.setAccounts({account, hers});
        QCOMPARE(fromChip(u"tama"_s), QString());
    }

    // Over a real cache file: keystrokes in quick succession compute once, for the last
    // text; the full-text index adds a row the rows in memory can't find; the text and
    // focus rules close the dropdown.
    void updateOverACache()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"mail.sqlite"_s);
        const Mail launch = mail(u"1"_s, u"t1"_s, u"Tamsin"_s, u"t@q.example"_s, u"Storefront launch"_s, {}, 5);
        // The newer of the two, but neither its subject nor its snippet has the words; they are
        // only in the body saved below, which the index covers.
        const Mail bodyOnly = mail(u"2"_s, u"t2"_s, u"Cy"_s, u"cy@c.example"_s, u"Notes"_s, {}, 1);
        Store store(path);
        store.upsert({launch, bodyOnly});
        store.saveBody({u"<p>storefront launch plan</p>"_s, {}, {}, {}, {}}, own, u"2"_s);
        SuggestLookup lookup(path);
        // The pointer must not outlive the local look-up, hence the reset to null at the end of
        // the test.
        Suggest::setSource(&lookup);

        Mailbox box;
        Account account;
        account.email = own;
        box.setAccounts({account});
        box.setMails({bodyOnly, launch});
        Suggest suggest(box);
        QSignalSpy updated(&suggest, &Suggest::updated);
        QSignalSpy rows(&suggest, &Suggest::rowsChanged);
        // The three calls follow each other without returning to the event loop, so the pause
        // starts anew each time and only the last text is looked up.
        suggest.update(u"s"_s, true);
        suggest.update(u"storefro"_s, true);
        suggest.update(u"storefro laun"_s, true);
        QVERIFY(updated.wait());
        // Two more pauses give a second, unwanted update the time to show itself before the
        // signals are counted.
        QTest::qWait(2 * Suggest::pauseMs);
        QCOMPARE(updated.count(), 1);
        QCOMPARE(rows.count(), 1);
        // Mail 1 leads although mail 2 is newer, because a subject match outranks one known only
        // from the index.
        QCOMPARE(gids(suggest.rows()), (QStringList{u"1"_s, u"2"_s}));
        QCOMPARE(suggest.terms(), (QStringList{u"storefro"_s, u"laun"_s}));
        QVERIFY(suggest.open());
        QCOMPARE(suggest.pick(), -1);

        // Blank text still sends updated, but closes the dropdown and empties the rows.
        suggest.update(u" \t"_s, true);
        QVERIFY(updated.wait());
        QVERIFY(!suggest.open());
        QVERIFY(suggest.rows().isEmpty());
        // The same word that has matches above stays closed here, since the field is reported as
        // not focused.
        suggest.update(u"storefro"_s, false);
        QVERIFY(updated.wait());
        QVERIFY(!suggest.open());
        Suggest::setSource(nullptr);
    }

    // Text the full-text language can't take finds nothing there, and nothing fails.
    void badTextFindsNothingInTheIndex_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("a NUL") << u"stor\u0000e"_s;
        QTest::newRow("a lone double quote") << u"\""_s;
        QTest::newRow("a word and a lone double quote") << u"store \""_s;
        QTest::newRow("an FTS operator word") << u"NEAR( store"_s;
    }
    void badTextFindsNothingInTheIndex()
    {
        QFETCH(QString, text);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"mail.sqlite"_s);
        const Mail bodyOnly = mail(u"2"_s, u"t2"_s, u"Cy"_s, u"cy@c.example"_s, u"Notes"_s, {}, 1);
        {
            // The inner block closes the store before the look-up opens the file.
            Store store(path);
            store.upsert({bodyOnly});
            // The body contains the word "near" but none that begins with "stor", so treating the
            // bad text as a plain search finds nothing either.
            store.saveBody({u"<p>stoe near launch</p>"_s, {}, {}, {}, {}}, own, u"2"_s);
        }
        SuggestLookup lookup(path);
        // Starts with a dummy key, so an empty list at the end can come only from the answer.
        Suggest::Found found{{u"none yet"_s}, {}};
        lookup.look(Suggest::prefixMatch(SearchQuery(text).terms()), false, [&](Suggest::Found answer) {
            found = answer;
            // Marks the answer as arrived. Each data row has a different text, so a name left by
            // the row before can't be mistaken for it.
            setObjectName(text);
        });
        // The answer may come inside look() itself, when the worker is done before look()
        // returns; a signal spy made before it would then wait for nothing.
        QTRY_COMPARE(objectName(), text);
        QVERIFY(found.keys.isEmpty());

        // The whole update runs through, leaving out what only the index could find.
        Suggest::setSource(&lookup);
        Mailbox box;
        box.setMails({bodyOnly});
        Suggest suggest(box);
        QSignalSpy updated(&suggest, &Suggest::updated);
        suggest.update(text, true);
        QVERIFY(updated.wait());
        // The dropdown opens even without a message to show, as focus and a text that is not blank
        // are enough.
        QVERIFY(suggest.open());
        Suggest::setSource(nullptr);
    }
};

// No window is opened here, so a core application without a display is enough; the timers and
// signals need only its event loop.
QTEST_GUILESS_MAIN(SuggestTest)
#include "tst_suggest.moc"
