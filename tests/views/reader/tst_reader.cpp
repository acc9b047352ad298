// The reader follows the selection: a body that arrives after the user moved on is
// dropped, and a message counts as read only once it stayed shown for the delay.
#include "views/reader/Reader.h"
#include "views/reader/Original.h"
#include "views/reader/SuggestedReply.h"

#include "prefs/Prefs.h"
#include "calendar/Cal.h"
#include "mailbox/Mailbox.h"

#include <QCoroTimer>
#include <QTemporaryDir>
#include <QTest>

namespace {

Mail mail(const char *gid, bool unread)
{
    Mail m;
    m.gid = QString::fromLatin1(gid);
    m.account = QStringLiteral("me@example.com");
    m.thread = m.gid;
    m.subject = QStringLiteral("Subject ") + m.gid;
    m.date = QDateTime::currentDateTimeUtc();
    m.labels = {QStringLiteral("INBOX")};
    if (unread)
        m.labels.insert(QStringLiteral("UNREAD"));
    return m;
}

// Fills in the html and leaves the other fields at their defaults, so a page made here has no
// calendar part until a test sets ics.
Opened page(const QString &html)
{
    Opened opened;
    opened.html = html;
    return opened;
}

// A calendar part with this method (none when empty).
QString calendar(const QString &method)
{
    QString text = QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n");
    if (!method.isEmpty())
        text += QStringLiteral("METHOD:") + method + QStringLiteral("\r\n");
    return text + QStringLiteral("BEGIN:VEVENT\r\nUID:u1@example.com\r\nDTSTAMP:20300101T000000Z\r\n"
                                 "DTSTART:20300306T140000Z\r\nDTEND:20300306T150000Z\r\nSUMMARY:Planning\r\n"
                                 "ORGANIZER;CN=Boss:mailto:boss@example.com\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
}

// Bodies answered by hand, in any order the test chooses.
class Bodies : public BodySource {
public:
    // Gids in the order markRead was called. A second call for the same message would add a second
    // entry, so comparing the whole list also catches repeats.
    QStringList read;
    // Keyed by gid. A key appears once body() has been asked for that message, so tests wait for
    // the key to know that a fetch has begun.
    QMap<QString, std::function<void(Opened)>> answer;

    QCoro::Task<Opened> body(Mail m) override
    {
        Opened opened;
        bool done = false;
        // The callback writes to locals of the waiting coroutine by reference, so it may be called
        // only while that call of body() is still in its loop. Once the coroutine returns, the
        // entry left in the map must not be called again.
        answer[m.gid] = [&](Opened given) {
            opened = given;
            done = true;
        };
        // Polling with a timer hands control back to the event loop, so the test can go on and
        // answer later. The body therefore arrives up to about 5 ms after the callback ran, not
        // inside it.
        while (!done)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        co_return opened;
    }
    void markRead(Mail m) override { read.append(m.gid); }
    // The map holds optionals, so a missing gid yields a default one, which is nullopt: no cached
    // body.
    std::optional<Opened> cached(const Mail &m) override { return stored.value(m.gid); }
    void prefetch(const QList<Mail> &mails) override { prefetched = mails; }
    QCoro::Task<> conversation(Mail) override { co_return; }
    std::optional<double> height(const QString &id) override
    {
        return heights.contains(id) ? std::optional<double>(heights.value(id)) : std::nullopt;
    }
    void rememberHeight(const QString &id, double h) override { heights.insert(id, h); }
    QCoro::Task<QUrl> file(Attachment, std::optional<QUrl>) override { co_return QUrl(); }
    QCoro::Task<QByteArray> original(Mail) override { co_return QByteArray(); }

    QMap<QString, std::optional<Opened>> stored;
    QList<Mail> prefetched;
    QHash<QString, double> heights;
};

// Keeps the order of the items, so comparing the result checks the buttons' order as well as their
// presence.
QStringList ids(const QList<ToolItem> &items)
{
    QStringList list;
    for (const ToolItem &item : items)
        list.append(item.id);
    return list;
}

} // namespace

// Qt Test runs the slots in the order they are declared, and a slot ending in _data supplies the
// rows for the one it is named after. All tests share m_bodies and the Reader, Mailbox and Prefs
// singletons, so what one leaves selected, stored or hooked is what the next starts with. Hence
// the clearing at the start or end of each test that touches them.
class TestReader : public QObject {
    Q_OBJECT
    Bodies m_bodies;

private slots:
    void initTestCase()
    {
        // The source is set before anything is selected, because selecting a message is what makes
        // the reader ask for its body.
        Reader::shared().setSource(&m_bodies);
        Mailbox::shared().setMails({mail("a", true), mail("b", true)});
        // Short enough for QTRY_COMPARE to see a message marked read within its default five
        // seconds, and for a 1500 ms wait to run past the delay.
        Prefs::shared().setMarkReadDelay(1.0);
    }

    void aLateBodyIsDropped()
    {
        // Waiting for the key proves that a's fetch is under way before the selection moves.
        // Without it, b could be selected before a was ever asked for, and there would be no late
        // body to drop.
        Mailbox::shared().setSelected(QStringLiteral("me@example.com/a"));
        QTRY_VERIFY(m_bodies.answer.contains(QStringLiteral("a")));
        Mailbox::shared().setSelected(QStringLiteral("me@example.com/b"));
        QTRY_VERIFY(m_bodies.answer.contains(QStringLiteral("b")));
        m_bodies.answer.value(QStringLiteral("b"))(page(QStringLiteral("<p>b</p>")));
        QTRY_COMPARE(Reader::shared().html(), QStringLiteral("<p>b</p>"));
        // Answers in the reverse order of asking: b is already on screen when a's body is
        // released.
        m_bodies.answer.value(QStringLiteral("a"))(page(QStringLiteral("<p>a</p>")));
        // Gives a's coroutine many 5 ms turns to wake and deliver. Checked at once, the html would
        // still be b's even if the reader did accept late bodies.
        QTest::qWait(100);
        QCOMPARE(Reader::shared().html(), QStringLiteral("<p>b</p>"));
        QCOMPARE(Reader::shared().title(), QStringLiteral("Subject b"));
        // b stayed shown past the delay: read; a never was.
        QTRY_COMPARE(m_bodies.read, QStringList{QStringLiteral("b")});
    }

    void movingAwayBeforeTheDelayLeavesItUnread()
    {
        // The previous test left b in the read list and used callbacks in the answers. Clearing
        // both makes the final check count this test alone, and makes the wait below see a new
        // request for a.
        m_bodies.read.clear();
        m_bodies.answer.clear();
        Mailbox::shared().setSelected(QStringLiteral("me@example.com/a"));
        QTRY_VERIFY(m_bodies.answer.contains(QStringLiteral("a")));
        m_bodies.answer.value(QStringLiteral("a"))(page(QStringLiteral("<p>a</p>")));
        // The body has to be on screen first, so that the message is really being shown when the
        // selection is taken away.
        QTRY_COMPARE(Reader::shared().html(), QStringLiteral("<p>a</p>"));
        Mailbox::shared().setSelected(std::nullopt);
        // Half as long again as the delay, so a timer that outlived the deselection would have
        // fired by now.
        QTest::qWait(1500);
        QVERIFY(m_bodies.read.isEmpty());
        QVERIFY(!Reader::shared().shown());
    }

    // A cached body shows at once with its remembered height, and no fetch is made; the
    // prefetch list follows the opening.
    void cachedBodyAndHeight()
    {
        // Leftover keys would spoil the check below, where a missing key for a is the proof that
        // no fetch was made.
        m_bodies.answer.clear();
        Mailbox::shared().setSelected(std::nullopt);
        m_bodies.stored.insert(QStringLiteral("a"), page(QStringLiteral("<p>kept</p>")));
        m_bodies.heights.insert(QStringLiteral("me@example.com/a"), 640);
        Mailbox::shared().setSelected(QStringLiteral("me@example.com/a"));
        // A plain compare, not QTRY: the cached body must be there when setSelected returns,
        // without a turn of the event loop.
        QCOMPARE(Reader::shared().html(), QStringLiteral("<p>kept</p>"));
        QCOMPARE(Reader::shared().bodyHeight(), 640.0);
        QVERIFY(!m_bodies.answer.contains(QStringLiteral("a")));
        // A newly measured height goes through to the source under the message's id, replacing the
        // 640 that was remembered.
        Reader::shared().setBodyHeight(812);
        QCOMPARE(m_bodies.heights.value(QStringLiteral("me@example.com/a")), 812.0);
        m_bodies.stored.clear();
    }

    // Blocked remote images: "Load images" allows one message for the card's life;
    // "Always load images" remembers the sender in lower case. Trackers are counted.
    void remoteImagesAndTrackers()
    {
        Prefs::shared().setBlockRemoteImages(true);
        Prefs::shared().setBlockTrackers(true);
        Prefs::shared().setImageSenders({});
        // Both messages get the same sender, in mixed case. That lets the test tell an allowance
        // for one message from one for the sender, and shows that the stored address is put in
        // lower case.
        Mailbox::shared().changeMails([](QList<Mail> &mails) {
            for (Mail &m : mails)
                m.fromEmail = QStringLiteral("News@Example.com");
        });
        // Two remote images, but the tracker count expected below is 1: the one sized 1 by 1
        // counts, the one without a size does not.
        const QString remote = QStringLiteral("<img src='https://cdn.example.com/hero.png'>"
                                              "<img src='https://t.example.com/o.gif' width='1' height='1'>");
        m_bodies.stored.insert(QStringLiteral("a"), page(remote));
        m_bodies.stored.insert(QStringLiteral("b"), page(remote));
        // Message a may still be selected from the test before. Deselecting first makes the next
        // call a real change, so the message is opened again with the new body and settings.
        Mailbox::shared().setSelected(std::nullopt);
        Mailbox::shared().setSelected(QStringLiteral("me@example.com/a"));
        Reader &reader = Reader::shared();
        QVERIFY(reader.blockRemote());
        QVERIFY(reader.remoteBanner());
        QCOMPARE(reader.trackers(), 1);
        // The allowance belongs to a alone: b, from the same sender, still shows the banner, and a
        // is still allowed when the selection comes back to it.
        reader.loadImages();
        QVERIFY(!reader.blockRemote() && !reader.remoteBanner());
        Mailbox::shared().setSelected(QStringLiteral("me@example.com/b"));
        QVERIFY(reader.remoteBanner());
        Mailbox::shared().setSelected(QStringLiteral("me@example.com/a"));
        QVERIFY(!reader.blockRemote());
        Mailbox::shared().setSelected(QStringLiteral("me@example.com/b"));
        reader.alwaysLoadImages();
        QCOMPARE(Prefs::shared().imageSenders(), QSet<QString>{QStringLiteral("news@example.com")});
        QVERIFY(!reader.blockRemote());
        Prefs::shared().setBlockRemoteImages(false);
        Prefs::shared().setImageSenders({});
        m_bodies.stored.clear();
    }

    // A body past the bound shows its first part, cut between tags and at a line's end
    // where one is near, never between the halves of a character.
    void firstPart_data()
    {
        constexpr qsizetype bound = Reader::shownBound;
        QTest::addColumn<QString>("html");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<QString>("shown");
        // The tag starts three characters before the bound, so a plain cut would leave "<im" at
        // the end. The cut moves back to where the tag begins, and the a's alone remain.
        const QString a(bound - 3, u'a');
        QTest::newRow("within the bound") << QStringLiteral("<p>short</p>") << false << QStringLiteral("<p>short</p>");
        QTest::newRow("a tag across the bound") << a + QStringLiteral("<img src=x>tail") << false << a;
        // The newline is character bound - 99, so the bound falls among the y's. The cut moves
        // back to just after the newline, which is kept, and drops the 99 y's that would have
        // fitted.
        const QString lines = QString(bound - 100, u'x') + u'\n';
        QTest::newRow("a line's end near the bound") << lines + QString(200, u'y') << false << lines;
        // The emoji takes two UTF-16 units, one on each side of the bound. Cutting at the bound
        // would leave half a character, so the whole of it goes.
        const QString before(bound - 1, u'a');
        QTest::newRow("a character across the bound") << before + QStringLiteral("\U0001F600b") << false << before;
        QTest::newRow("the whole asked for") << a + QStringLiteral("<img src=x>tail") << true << a + QStringLiteral("<img src=x>tail");
    }
    void firstPart()
    {
        QFETCH(QString, html);
        QFETCH(bool, whole);
        QFETCH(QString, shown);
        const Reader::Prepared prepared = Reader::prepare(html, false, whole);
        // Sizes are compared first because these strings are very long: a wrong cut is then
        // reported as two numbers.
        QCOMPARE(prepared.html.size(), shown.size());
        QCOMPARE(prepared.html, shown);
        // The flag has to be true exactly when something was left out, so the short body and the
        // whole one asked for both give false.
        QCOMPARE(prepared.cut, shown.size() < html.size());
    }

    // A large body is prepared off the window's thread: the reader answers with the
    // message at once and the body follows; "Show the whole message" shows the rest.
    void largeBodyFollows()
    {
        // Kept so that the setting can be put back at the end for the tests that follow.
        const bool stripping = Prefs::shared().blockTrackers();
        Prefs::shared().setBlockTrackers(true);
        Mailbox::shared().setSelected(std::nullopt);
        // Each line carries one tracker just before its newline. Finding "</p>\n" at the end of
        // the shown html therefore proves two things: the image was taken out, and the cut fell at
        // a line's end.
        const QString line = QStringLiteral("<p>A line of a long report.</p><img src='https://t.example.com/o.gif' width='1' height='1'>\n");
        QString html;
        // Goes more than one line past the bound, so cutting at a line's end is sure to leave
        // something out.
        while (html.size() <= Reader::shownBound + line.size())
            html += line;
        m_bodies.stored.insert(QStringLiteral("a"), page(html));
        Mailbox::shared().setSelected(QStringLiteral("me@example.com/a"));
        Reader &reader = Reader::shared();
        // Both hold as soon as setSelected returns, while the html is still being prepared.
        QVERIFY(reader.shown() && reader.loaded());
        QVERIFY(reader.html().isEmpty()); // not yet: nothing was handed back to this thread
        // The worker reads megabytes: on a loaded machine that takes longer than QTRY's 5 s.
        QTRY_VERIFY_WITH_TIMEOUT(!reader.html().isEmpty(), 60000);
        QVERIFY(reader.cut());
        QVERIFY(reader.html().endsWith(QStringLiteral("</p>\n")));
        QVERIFY(reader.trackers() > 0);
        // A refresh for the same message (its labels changed) keeps the body shown.
        reader.follow();
        QVERIFY(!reader.html().isEmpty());
        reader.showWhole();
        // The first part stays or goes while the whole is prepared, so the wait asks for both:
        // some html, and no longer cut.
        QTRY_VERIFY_WITH_TIMEOUT(!reader.html().isEmpty() && !reader.cut(), 60000);
        // The html is a whole number of equal lines with one tracker each, so the division is
        // exact and gives the count for the full body, not for the first part.
        QCOMPARE(reader.trackers(), int(html.size() / line.size()));
        Mailbox::shared().setSelected(std::nullopt);
        QTRY_VERIFY(reader.html().isEmpty());
        m_bodies.stored.clear();
        Prefs::shared().setBlockTrackers(stripping);
    }

    // A suggestion written ahead shows without asking the AI layer; no answer shows none.
    void suggestedReply()
    {
        // Counts the calls to suggestReply, which is how the test tells a saved answer from a
        // requested one.
        int asked = 0;
        Reader::hooks().savedReply = [](Mail m) -> std::optional<QString> {
            return m.gid == QLatin1String("a") ? std::optional<QString>(QStringLiteral("Sure, Friday works.")) : std::nullopt;
        };
        // Answers with nothing, so b takes the path where a reply is asked for and none comes.
        Reader::hooks().suggestReply = [&asked](Mail, QString) -> QCoro::Task<std::optional<QString>> {
            ++asked;
            co_return std::nullopt;
        };
        m_bodies.stored.insert(QStringLiteral("a"), page(QStringLiteral("<p>a</p>")));
        m_bodies.stored.insert(QStringLiteral("b"), page(QStringLiteral("<p>b</p>")));
        Mailbox::shared().setSelected(QStringLiteral("me@example.com/a"));
        SuggestedReply card;
        card.setMessageId(QStringLiteral("me@example.com/a"));
        // The saved text is there as soon as the id is set, with no loading state in between and
        // no call counted.
        QCOMPARE(card.text(), QStringLiteral("Sure, Friday works."));
        QVERIFY(!card.loading());
        QCOMPARE(asked, 0);
        Mailbox::shared().setSelected(QStringLiteral("me@example.com/b"));
        card.setMessageId(QStringLiteral("me@example.com/b"));
        // The request for b has to end even without an answer. After that the card knows no text,
        // and the count shows a single request rather than repeated tries.
        QTRY_VERIFY(!card.loading());
        QVERIFY(!card.known());
        QCOMPARE(asked, 1);

        Prefs::shared().setAiEnabled(true);
        Prefs::shared().setAiSuggest(AIProvider::claude);
        QCOMPARE(card.writing(), QStringLiteral("Claude is writing one…"));
        Prefs::shared().setAiSuggest(AIProvider::compatible);
        QCOMPARE(SuggestedReply::providerName(), QStringLiteral("Your model"));
        Prefs::shared().setAiEnabled(false);
        // The suggestReply hook holds a reference to the local asked, so the hooks are emptied
        // before this function returns.
        Reader::hooks() = {};
        m_bodies.stored.clear();
    }

    void prefetchList_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("open");
        QTest::addColumn<QStringList>("expected");
        // Half-open like a slice: range(11, 18) gives 11 to 17, seven entries.
        const auto range = [](int from, int to) {
            QStringList list;
            for (int i = from; i < to; ++i)
                list.append(QString::number(i));
            return list;
        };
        // Expected are the seven rows after the open one, then the first fifteen of the list. With
        // row 10 open that is 11 to 17 followed by 0 to 14, so rows 11 to 14 come twice: the list
        // keeps repeats.
        QTest::newRow("middle of a long list") << 30 << 10 << range(11, 18) + range(0, 15);
        // Only rows 28 and 29 follow row 27, so the first run is shorter and does not wrap round.
        QTest::newRow("near the end") << 30 << 27 << range(28, 30) + range(0, 15);
        // A message that is not in the list is treated as if row 0 were open, which gives rows 1
        // to 7.
        QTest::newRow("not in the list: after the first") << 30 << -1 << range(1, 8) + range(0, 15);
        QTest::newRow("short list") << 4 << 0 << range(1, 4) + range(0, 4);
    }
    void prefetchList()
    {
        QFETCH(int, rows);
        QFETCH(int, open);
        QFETCH(QStringList, expected);
        QList<Mail> visible;
        // Each gid is its row number, so the gids that come back read directly as positions.
        for (int i = 0; i < rows; ++i)
            visible.append(mail(QByteArray::number(i).constData(), false));
        const Mail opened = open < 0 ? mail("elsewhere", false) : visible.at(open);
        QStringList got;
        for (const Mail &m : Reader::prefetchList(visible, opened))
            got.append(m.gid);
        QCOMPARE(got, expected);
    }

    void toolbarConditions_data()
    {
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<bool>("imap");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QStringList>("expected");
        // The full toolbar in its expected order. The other rows are derived from it by removing
        // or adding items, so a new button has to be put in its place here.
        const QStringList all{"reply", "archive", "star", "read", "trash", "spam", "snooze", "move", "label", "mute",
                              "meeting", "print", "original", "tasks", "unsubscribe", "account"};
        // These two wait for the body: the context below offers an unsubscribe address and a tasks
        // provider in every row, yet neither button appears until loaded is true.
        QStringList loading = all;
        loading.removeAll(QStringLiteral("tasks"));
        loading.removeAll(QStringLiteral("unsubscribe"));
        QStringList imap = all;
        imap.removeAll(QStringLiteral("label"));
        QStringList spam = all;
        spam.removeAll(QStringLiteral("spam"));
        // Not a swap in place: "spam" leaves its position after "trash", and "notSpam" goes in
        // right after "original".
        spam.insert(spam.indexOf(QStringLiteral("original")) + 1, QStringLiteral("notSpam"));
        QTest::newRow("gmail, loaded") << QStringList{"INBOX"} << false << true << all;
        QTest::newRow("still loading") << QStringList{"INBOX"} << false << false << loading;
        QTest::newRow("imap: no Label as") << QStringList{"INBOX"} << true << true << imap;
        QTest::newRow("spam: Not spam after Show original") << QStringList{"SPAM"} << false << true << spam;
    }
    void toolbarConditions()
    {
        QFETCH(QStringList, labels);
        QFETCH(bool, imap);
        QFETCH(bool, loaded);
        QFETCH(QStringList, expected);
        Mail m = mail("t", false);
        m.labels = QSet<QString>(labels.cbegin(), labels.cend());
        ToolContext c;
        c.loaded = loaded;
        c.unsubscribe = QStringLiteral("https://news.example/unsub");
        c.accountFound = true;
        c.imap = imap;
        c.tasksProvider = true;
        // Every ability is switched on, so the rows differ just by label, account kind and loading
        // state.
        c.canReply = c.canPickLabels = c.canSnooze = c.canSchedule = c.canPrint = c.canFindTasks = true;
        QCOMPARE(ids(Reader::toolbar(m, c)), expected);
    }

    // Items whose part is not there are not offered; labels and symbols follow the state.
    void toolbarStates()
    {
        Mail m = mail("t", true);
        m.labels.insert(QStringLiteral("STARRED"));
        ToolContext c;
        c.muted = true;
        const QList<ToolItem> items = Reader::toolbar(m, c);
        // With a bare context nine items of the full list drop out, and these seven remain.
        // Checking the order first also makes the fixed positions used below valid.
        QCOMPARE(ids(items), (QStringList{"archive", "star", "read", "trash", "spam", "mute", "original"}));
        // The label names what a click will do, not the present state: a starred message offers
        // "Unstar", and an unread one offers "Mark read".
        QCOMPARE(items.at(1).symbol, QStringLiteral("star.fill"));
        QCOMPARE(items.at(1).label, QStringLiteral("Unstar"));
        QCOMPARE(items.at(2).symbol, QStringLiteral("envelope.open"));
        QCOMPARE(items.at(2).label, QStringLiteral("Mark read"));
        QCOMPARE(items.at(5).symbol, QStringLiteral("bell.slash.fill"));
        QCOMPARE(items.at(5).help, QStringLiteral("Unmute (⇧Ctrl+M)"));
        // Reply needs canReply to be offered at all, and then comes first. With replyAll set, the
        // same item changes its symbol and help.
        c.replyAll = c.canReply = true;
        const ToolItem reply = Reader::toolbar(m, c).first();
        QCOMPARE(reply.symbol, QStringLiteral("arrowshape.turn.up.left.2"));
        QCOMPARE(reply.help, QStringLiteral("Reply all (r)"));
    }

    void replyAll_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("cc");
        QTest::addColumn<int>("count");
        // The sender counts and my own address does not, so one address is left.
        QTest::newRow("sender and me") << "ann@x.test" << "me@example.com" << "" << 1;
        // My address is recognised inside a display name and in capitals, which leaves ann and bo.
        QTest::newRow("sender, me and one more") << "ann@x.test" << "Me <ME@example.com>, bo@x.test" << "" << 2;
        // Ann is both sender and in cc but counts once; with cy that makes two.
        QTest::newRow("cc counts; repeats once") << "ann@x.test" << "me@example.com" << "ann@x.test, cy@x.test" << 2;
    }
    void replyAll()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, cc);
        QFETCH(int, count);
        Mail m = mail("r", false);
        m.fromEmail = from;
        m.to = to;
        m.cc = cc;
        QCOMPARE(Reader::replyAllAddresses(m, {QStringLiteral("me@example.com")}).size(), count);
    }

    // A refused link is not silent: the toast shows where it would have gone.
    void refusedLinkIsShown()
    {
        // The %20 must appear in the toast as written, not decoded to a space.
        const QUrl address(QStringLiteral("smb://files.example/share/Q3%20report.exe"));
        Reader::shared().linkRefused(address);
        // Comes before the text is read, because a failed QVERIFY leaves the function before the
        // empty toast would be dereferenced.
        QVERIFY(Mailbox::shared().toast());
        QVERIFY(Mailbox::shared().toast()->text.endsWith(QLatin1String("smb://files.example/share/Q3%20report.exe")));
        // A mail's endless address keeps the toast on the screen: its start and end stay.
        Reader::shared().linkRefused(QUrl(QStringLiteral("custom-app://open/") + QString(5000, u'a') + QStringLiteral("/end")));
        const QString text = Mailbox::shared().toast()->text;
        QVERIFY(text.size() < 250);
        QVERIFY(text.contains(QLatin1String("custom-app://open/")) && text.endsWith(QLatin1String("/end")));
    }

    void earlierMessages()
    {
        Mail first = mail("1", false), same = mail("2", false), open = mail("3", false), later = mail("4", false);
        // One clock reading for all four, since mail() reads the clock each time and "same" must
        // match "open" exactly.
        const QDateTime t = QDateTime::currentDateTimeUtc();
        first.date = t.addSecs(-60);
        same.date = t;
        open.date = t;
        later.date = t.addSecs(60);
        QStringList got;
        for (const Mail &m : Reader::earlier({first, same, open, later}, open))
            got.append(m.gid);
        // Earlier means strictly earlier: a message with the same time is left out, as is the open
        // one itself.
        QCOMPARE(got, QStringList{QStringLiteral("1")});
    }

    void draftPreview_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("preview");
        // The separator is a line of two dashes and a space. It is cut off with all that follows,
        // and the blank lines before it are trimmed as well.
        QTest::newRow("signature dropped") << "Sounds good.\n\n-- \nAnn" << "Sounds good.";
        // A separator at the very start leaves nothing to preview, not the signature.
        QTest::newRow("starts with the separator") << "-- \nAnn\nmore" << "";
        QTest::newRow("white space only") << "  \n\t " << "";
    }
    void draftPreview()
    {
        QFETCH(QString, body);
        QFETCH(QString, preview);
        QCOMPARE(Reader::preview(body), preview);
    }

    void originalName_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("name");
        // The slash and the colon each become a dash, one for one, and the spaces stay.
        QTest::newRow("slashes and colons") << "Re: Q3/Q4 plan" << "Re- Q3-Q4 plan.eml";
        QTest::newRow("empty") << "" << "message.eml";
        // The limit applies to the subject part: 80 characters plus ".eml" makes a name of 84.
        QTest::newRow("cut at 80") << QString(100, QLatin1Char('x')) << QString(80, QLatin1Char('x')) + ".eml";
    }
    void originalName()
    {
        QFETCH(QString, subject);
        QFETCH(QString, name);
        QCOMPARE(Original::fileName(subject), name);
    }

    void originalText()
    {
        // The literal is in two pieces because b is a hex digit and would otherwise join the \xff
        // escape. The byte is not valid UTF-8 and shows as the replacement character instead of
        // ending the text.
        QCOMPARE(Original::shownText(QByteArray("a\xff" "b")), QStringLiteral("a\uFFFDb"));
        const QString shown = Original::shownText(QByteArray(400'000, 'x'));
        // The first 300,000 characters, then a newline and an ellipsis: two more.
        QCOMPARE(shown.size(), 300'002);
        QVERIFY(shown.endsWith(QStringLiteral("\n…")));
    }

    // The card for an invitation, the date row for anything else once the body is there.
    void cardOrDateRow_data()
    {
        QTest::addColumn<QString>("ics");
        QTest::addColumn<bool>("card");
        QTest::newRow("request") << calendar(QStringLiteral("REQUEST")) << true;
        QTest::newRow("publish") << calendar(QStringLiteral("PUBLISH")) << true;
        // A missing METHOD is treated like an invitation, while REPLY is the one valid calendar
        // here that gets no card.
        QTest::newRow("no method") << calendar(QString()) << true;
        QTest::newRow("reply to my invitation") << calendar(QStringLiteral("REPLY")) << false;
        QTest::newRow("no calendar part") << QString() << false;
        QTest::newRow("unreadable calendar part") << QStringLiteral("BEGIN:VCALENDAR\r\nnonsense") << false;
    }
    void cardOrDateRow()
    {
        QFETCH(QString, ics);
        QFETCH(bool, card);
        // Declared before the calendar so that it is destroyed after it, and the folder exists for
        // as long as the calendar does.
        QTemporaryDir dir;
        Cal cal(dir.filePath(QStringLiteral("calendars")));
        Reader::shared().setCalendar(&cal);
        // The date row appears only while this hook is set, so the rows without a card need one,
        // even one that does nothing.
        Reader::hooks().addEvent = [](Mail, QDateTime, qint64) {};
        // Next month's date keeps the event in the future whenever the test runs. The text holds a
        // date in every row, so an empty date row beside a card is due to the card and not to a
        // lack of dates.
        Opened opened = page(QStringLiteral("<p>The webinar is on %1 at 3:00 PM.</p>")
                                 .arg(QDate::currentDate().addMonths(1).toString(QStringLiteral("MMMM d"))));
        opened.ics = ics;
        m_bodies.stored.insert(QStringLiteral("a"), opened);
        Mailbox::shared().setSelected(QStringLiteral("me@example.com/a"));
        QCOMPARE(Reader::cardInvite(opened).has_value(), card);
        // The reader must come to the same decision as cardInvite does from the opened message
        // alone.
        QCOMPARE(Reader::shared().invitation() != nullptr, card);
        if (card)
            QTest::qWait(50); // a search that should not run has had its chance
        else
            QTRY_COMPARE(Reader::shared().moments().size(), 1);
        // The card and the date row exclude each other: there are no moments exactly when there is
        // a card.
        QCOMPARE(Reader::shared().moments().isEmpty(), card);
        Mailbox::shared().setSelected(std::nullopt);
        QVERIFY(!Reader::shared().invitation());
        QVERIFY(Reader::shared().moments().isEmpty());
        m_bodies.stored.clear();
        // The reader was given a pointer to the local calendar, so it is taken back before that
        // object goes.
        Reader::shared().setCalendar(nullptr);
        Reader::hooks().addEvent = nullptr;
    }

    // A date pill hands the message, the start and an hour to the editor's call; without
    // that call the row shows nothing. A search for a message left at once is dropped.
    void datePill()
    {
        // Local time, matching the "3:00 PM" in the text, so the start handed to the hook can be
        // compared with it directly.
        const QDateTime when(QDate::currentDate().addMonths(1), QTime(15, 0));
        m_bodies.stored.insert(QStringLiteral("a"), page(QStringLiteral("<p>The webinar is on ")
                                                         + when.date().toString(QStringLiteral("MMMM d"))
                                                         + QStringLiteral(" at 3:00 PM</p>")));
        m_bodies.stored.insert(QStringLiteral("b"), page(QStringLiteral("<p>No dates here.</p>")));
        Mailbox::shared().setSelected(QStringLiteral("me@example.com/a"));
        QTest::qWait(50);
        QVERIFY(Reader::shared().moments().isEmpty()); // no editor to hand it to

        QStringList added;
        Reader::hooks().addEvent = [&](Mail m, QDateTime start, qint64 seconds) {
            added << m.id() + QLatin1Char(' ') + start.toLocalTime().toString(Qt::ISODate) + QLatin1Char(' ')
                         + QString::number(seconds);
        };
        // Opens a afresh now that the hook is set, then leaves for b without a turn of the event
        // loop. If a's search still delivered, its date would show up under b, whose text has
        // none.
        Mailbox::shared().setSelected(std::nullopt);
        Mailbox::shared().setSelected(QStringLiteral("me@example.com/a"));
        Mailbox::shared().setSelected(QStringLiteral("me@example.com/b"));
        QTest::qWait(50);
        QVERIFY(Reader::shared().moments().isEmpty());
        Mailbox::shared().setSelected(QStringLiteral("me@example.com/a"));
        QTRY_COMPARE(Reader::shared().moments().size(), 1);
        Reader::shared().addMoment(0);
        Reader::shared().addMoment(3); // no such pill
        // One entry for two calls: index 3 is past the single pill and adds nothing. The 3600 is
        // the hour in seconds.
        QCOMPARE(added, QStringList{QStringLiteral("me@example.com/a ") + when.toString(Qt::ISODate) + QStringLiteral(" 3600")});
        Mailbox::shared().setSelected(std::nullopt);
        m_bodies.stored.clear();
        Reader::hooks().addEvent = nullptr;
    }

    // As the start lists the cached rows: no message opens while the list is still empty
    // beside it, whether the first row is picked after the rows came or was picked before.
    void theListHasItsRowsBeforeOneOpens_data()
    {
        QTest::addColumn<bool>("pickedBefore");
        QTest::newRow("first row picked when listed") << false;
        QTest::newRow("row picked before it was listed") << true;
    }
    void theListHasItsRowsBeforeOneOpens()
    {
        QFETCH(bool, pickedBefore);
        Mailbox &box = Mailbox::shared();
        box.setSelected(std::nullopt);
        box.setMails({});
        // Waits for the visible rows to be gone, so that a count of 2 later can only come from the
        // new list.
        QTRY_COMPARE(box.visibleModel()->rowCount(), 0);
        QVERIFY(!Reader::shared().shown());
        // Here b is selected while it is in no list, so it can open only once its row arrives.
        if (pickedBefore)
            box.setSelected(QStringLiteral("me@example.com/b"));

        // Stays at -1 until the first opening is seen. The handler records the row count once, so
        // later changes cannot hide an opening that came too early.
        int listedWhenOpened = -1;
        // Serves as the connection's context: when it goes at the end of the test, the handler
        // goes too, and with it the references to locals.
        QObject watcher;
        connect(&Reader::shared(), &Reader::changed, &watcher, [&] {
            if (Reader::shared().shown() && listedWhenOpened < 0)
                listedWhenOpened = box.visibleModel()->rowCount();
        });
        box.setMails({mail("a", false), mail("b", false)});
        box.reselect();
        QTRY_VERIFY(Reader::shared().shown());
        // Opening ahead of the list would have recorded 0 here.
        QCOMPARE(listedWhenOpened, 2);
        box.setSelected(std::nullopt);
    }
};

// Runs on a QCoreApplication, with no window system needed but with the event loop that the timers
// and waits rely on. The moc file is included below because the Q_OBJECT class is defined in a
// .cpp.
QTEST_GUILESS_MAIN(TestReader)
#include "tst_reader.moc"
