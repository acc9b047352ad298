/*
 * Checks the decisions Prefs derives from its settings: the AI provider for a job, whether mail
 * notifies or is important, and what a changed setting does to a Mailbox or to the vacation reply.
 * Larger tests keep their cases in a table; the body runs once per row, sets up a new Prefs and
 * compares its answer with the expected column. Rules that act on a mailbox work only after
 * installRules() has tied the two together.
 */
#include "prefs/Prefs.h"
#include "mailbox/Mailbox.h"
#include "platform/Clock.h"

#include <QTest>
#include <QUuid>

using Providers = QList<AIProvider>;
using Jobs = QMap<QString, QString>;

namespace {

// The random name gives each call a store of its own, so no test or row reads settings another one
// left behind.
Defaults fresh()
{
    return Defaults(QStringLiteral("tst-prefrules-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
}

Mail from(const QString &address, const QString &category = {})
{
    Mail mail;
    mail.account = QStringLiteral("me@x.org");
    mail.fromEmail = address;
    mail.category = category;
    return mail;
}

} // namespace

// Qt Test pairs the slots by name: x_data() fills the table, then x() runs once per row. Renaming
// one without the other leaves the test without its rows.
class TestPrefRules : public QObject {
    Q_OBJECT

private slots:
    // Runs after each test and each row, also when a failed check has left the body early.
    // vacation() shares a clock from its own stack, so the pointer must not stay set for the next
    // test.
    void cleanup() { Clock::setShared(nullptr); }

    void provider_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<AIProvider>("sort");
        QTest::addColumn<Jobs>("jobs");
        // In the order of AIFeatures::all.
        QTest::addColumn<Providers>("expected");
        QTest::addColumn<bool>("usage");
        const auto off = AIProvider::off;
        const auto gpt = AIProvider::chatgpt;
        const auto claude = AIProvider::claude;
        QTest::newRow("AI off hides every choice") << false << claude << Jobs{{"ask", "claude"}}
                                                   << Providers{off, off, off, off, off, off, off} << false;
        // The first three jobs have settings of their own that start as chatgpt; the other four
        // are off until something is picked for them.
        QTest::newRow("AI on, nothing chosen") << true << gpt << Jobs{} << Providers{gpt, gpt, gpt, off, off, off, off} << true;
        // setAiSort() decides the first entry and the "ask" pick the sixth. The second and third
        // still run on chatgpt, which is why usage is shown.
        QTest::newRow("a picked job") << true << claude << Jobs{{"ask", "claude"}}
                                      << Providers{claude, gpt, gpt, off, off, claude, off} << true;
        // Neither "Claude" with a capital nor "nobody" is a provider name, so both jobs stay off
        // instead of falling back to chatgpt.
        QTest::newRow("names are exact") << true << gpt << Jobs{{"ask", "Claude"}, {"tasks", "nobody"}}
                                         << Providers{gpt, gpt, gpt, off, off, off, off} << true;
    }

    void provider()
    {
        QFETCH(bool, enabled);
        QFETCH(AIProvider, sort);
        QFETCH(Jobs, jobs);
        QFETCH(Providers, expected);
        QFETCH(bool, usage);
        Prefs prefs(fresh());
        prefs.setAiEnabled(enabled);
        prefs.setAiSort(sort);
        prefs.setAiJobs(jobs);
        Providers got;
        for (AIFeature job : AIFeatures::all)
            got.append(prefs.provider(job));
        QCOMPARE(got, expected);
        QCOMPARE(prefs.showsUsage(), usage);
    }

    // Usage is shown while some job runs on chatgpt. The three jobs that start there are moved
    // away first; then one pick in the jobs map is enough to bring it back.
    void usageWithoutChatGPT()
    {
        Prefs prefs(fresh());
        prefs.setAiEnabled(true);
        prefs.setAiSort(AIProvider::claude);
        prefs.setAiCheck(AIProvider::gemini);
        prefs.setAiSuggest(AIProvider::openai);
        QVERIFY(!prefs.showsUsage());
        prefs.setAiJobs({{QStringLiteral("tasks"), QStringLiteral("chatgpt")}});
        QVERIFY(prefs.showsUsage());
    }

    void model()
    {
        Prefs prefs(fresh());
        prefs.setAiModels({{QStringLiteral("openai"), QString()}, {QStringLiteral("anthropic"), QStringLiteral("mine")}});
        QCOMPARE(prefs.model(AIProvider::openai), QStringLiteral("gpt-5-mini"));
        QCOMPARE(prefs.model(AIProvider::anthropic), QStringLiteral("mine"));
        QCOMPARE(prefs.model(AIProvider::chatgpt), QString());
        QCOMPARE(prefs.model(AIProvider::compatible), QStringLiteral("llama3.2"));
    }

    // The start hour is quiet and the end hour is not: 22-7 is quiet at 22:00 and 06:59 and
    // notifies at 07:00. A start later than the end runs over midnight. Equal hours mean no quiet
    // time, not a whole day of it.
    void quietHours_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<QDateTime>("now"); // UTC; read in Berlin
        QTest::addColumn<bool>("notify");
        const QTimeZone berlin("Europe/Berlin");
        // Turns Berlin wall-clock time into the UTC value shouldNotify() gets. at(1, 5, 22)
        // becomes 21:00 UTC, so a rule that took the hour from UTC would fail at the edges.
        const auto at = [&](int month, int day, int hour, int minute = 0) {
            return QDateTime(QDate(2026, month, day), QTime(hour, minute), berlin).toUTC();
        };
        QTest::newRow("22-7 at 22") << 22 << 7 << at(1, 5, 22) << false;
        QTest::newRow("22-7 at 23") << 22 << 7 << at(1, 5, 23, 59) << false;
        QTest::newRow("22-7 past midnight") << 22 << 7 << at(1, 6, 0) << false;
        QTest::newRow("22-7 at 6") << 22 << 7 << at(1, 6, 6, 59) << false;
        QTest::newRow("22-7 at 7") << 22 << 7 << at(1, 6, 7) << true;
        QTest::newRow("22-7 at 21") << 22 << 7 << at(1, 6, 21, 59) << true;
        QTest::newRow("9-17 at 9") << 9 << 17 << at(1, 6, 9) << false;
        QTest::newRow("9-17 at 16") << 9 << 17 << at(1, 6, 16) << false;
        QTest::newRow("9-17 at 17") << 9 << 17 << at(1, 6, 17) << true;
        QTest::newRow("9-17 at 8") << 9 << 17 << at(1, 6, 8) << true;
        QTest::newRow("8-8 is never quiet") << 8 << 8 << at(1, 6, 8) << true;
        // 29 March 2026: Berlin's clocks go from 02:00 to 03:00. 00:30 UTC is 01:30 in
        // winter time, 01:30 UTC is already 03:30 in summer time.
        QTest::newRow("before the change, 1-3") << 1 << 3 << QDateTime(QDate(2026, 3, 29), QTime(0, 30), Qt::UTC) << false;
        QTest::newRow("after the change, 1-3") << 1 << 3 << QDateTime(QDate(2026, 3, 29), QTime(1, 30), Qt::UTC) << true;
        // Berlin is two hours ahead of UTC in July: 20:00 UTC is 22:00 there. With the winter
        // offset it would read 21:00 and notify.
        QTest::newRow("summer time, 22-7 at 22 local") << 22 << 7 << QDateTime(QDate(2026, 7, 1), QTime(20, 0), Qt::UTC) << false;
        QTest::newRow("summer time, 21 local") << 22 << 7 << QDateTime(QDate(2026, 7, 1), QTime(19, 59), Qt::UTC) << true;
        // 25 October 2026: 02:00-03:00 happens twice; both are quiet for 2-3.
        QTest::newRow("first 02:30 of the autumn change") << 2 << 3 << QDateTime(QDate(2026, 10, 25), QTime(0, 30), Qt::UTC) << false;
        QTest::newRow("second 02:30 of the autumn change") << 2 << 3 << QDateTime(QDate(2026, 10, 25), QTime(1, 30), Qt::UTC) << false;
    }

    void quietHours()
    {
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(QDateTime, now);
        QFETCH(bool, notify);
        Prefs prefs(fresh());
        prefs.setQuietHours(true);
        prefs.setQuietStart(start);
        prefs.setQuietEnd(end);
        QCOMPARE(prefs.shouldNotify(from(QStringLiteral("anna@x.org")), now, QTimeZone("Europe/Berlin")), notify);
        // The hours stay set and only the switch goes off, so each row, quiet or not, has to
        // notify now.
        prefs.setQuietHours(false);
        QVERIFY(prefs.shouldNotify(from(QStringLiteral("anna@x.org")), now, QTimeZone("Europe/Berlin")));
    }

    void notifySwitches()
    {
        Prefs prefs(fresh());
        // The real time will do only because quiet hours start switched off; otherwise the result
        // would depend on the hour of the run.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QTimeZone utc = QTimeZone::utc();
        const Mail person = from(QStringLiteral("anna@x.org"));
        const Mail robot = from(QStringLiteral("noreply@x.org"));
        QVERIFY(prefs.shouldNotify(robot, now, utc));
        prefs.setNotifyAccounts({{QStringLiteral("other@x.org"), false}, {QStringLiteral("me@x.org"), true}});
        QVERIFY(prefs.shouldNotify(person, now, utc));
        prefs.setNotifyOnlyImportant(true);
        QVERIFY(prefs.shouldNotify(person, now, utc));
        QVERIFY(!prefs.shouldNotify(robot, now, utc));
        prefs.setNotifyAccounts({{QStringLiteral("me@x.org"), false}});
        QVERIFY(!prefs.shouldNotify(person, now, utc));
        // Clearing the account map leaves setNotifyOff() as the one thing that can hold back
        // anna's mail.
        prefs.setNotifyAccounts({});
        prefs.setNotifyOff(true);
        QVERIFY(!prefs.shouldNotify(person, now, utc));
    }

    // A category settles the question before the address is looked at: noreply marked "important"
    // is important, anna marked "newsletters" is not, and an unknown name counts as not important.
    // Otherwise the part before the @ is searched for words typical of automatic senders, in upper
    // or lower case.
    void important_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("expected");
        QTest::newRow("the sorter said important") << "noreply@x.org" << "important" << true;
        QTest::newRow("the sorter said newsletter") << "anna@x.org" << "newsletters" << false;
        QTest::newRow("an unknown category") << "anna@x.org" << "urgent" << false;
        QTest::newRow("a person") << "anna@x.org" << "" << true;
        QTest::newRow("news") << "news@x.org" << "" << false;
        QTest::newRow("a substring counts") << "information@x.org" << "" << false;
        QTest::newRow("upper case") << "No-Reply@x.org" << "" << false;
        QTest::newRow("only the local part") << "anna@newsletter.example" << "" << true;
        // Cutting at the first @ would leave nothing to search. "mailer" is found only if the
        // leading at-signs are skipped.
        QTest::newRow("leading at-signs") << "@@mailer@x.org" << "" << false;
        QTest::newRow("no address") << "" << "" << true;
    }

    void important()
    {
        QFETCH(QString, address);
        QFETCH(QString, category);
        QFETCH(bool, expected);
        QCOMPARE(Prefs::important(from(address, category)), expected);
    }

    // The counters add up over the whole test, so each expected number includes the earlier runs.
    void hooksActOnTheMailbox()
    {
        Mailbox box;
        box.loadDemo();
        Prefs prefs(fresh());
        int usage = 0;
        int sorts = 0;
        int badges = 0;
        prefs.refreshUsage = [&] { ++usage; };
        prefs.sortPending = [&] { ++sorts; };
        box.hooks.badgeUpdate = [&] { ++badges; };
        prefs.installRules(box);

        box.setCategory(Category::receipts);
        prefs.setHiddenPills({QStringLiteral("newsletters")});
        QCOMPARE(box.category(), Category::receipts);
        prefs.setHiddenPills({QStringLiteral("receipts")});
        QCOMPARE(box.category(), std::nullopt);

        // The receipts pill is still hidden here and setCategory() takes it all the same; the rule
        // acts when the pills change, not when a category is chosen.
        box.setCategory(Category::receipts);
        prefs.setAiEnabled(true);
        QCOMPARE(box.category(), Category::receipts);
        QCOMPARE(usage, 1);
        QCOMPARE(sorts, 1);
        // Turning the sorter off clears the category filter, yet sortPending still runs. Only
        // switching AI off as a whole leaves it out.
        prefs.setAiSort(AIProvider::off);
        QCOMPARE(box.category(), std::nullopt);
        QCOMPARE(sorts, 2);
        prefs.setAiEnabled(false);
        QCOMPARE(sorts, 2);

        prefs.setDockBadge(DockBadge::off);
        QCOMPARE(badges, 1);

        // Conversation view regroups the list and rechecks the selection.
        QCOMPARE(box.settings().conversationView, true);
        prefs.setConversationView(false);
        QCOMPARE(box.settings().conversationView, false);
        prefs.setInboxSort(InboxSort::starred);
        QCOMPARE(box.visible().first().gid, QStringLiteral("demo4"));
    }

    // An end that is not after now moves to local midnight eight days on: 14 March 10:00 gives 22
    // March 00:00.
    void vacation_data()
    {
        QTest::addColumn<QDateTime>("until");
        QTest::addColumn<QDateTime>("expected");
        const QDateTime now(QDate(2026, 3, 14), QTime(10, 0), Qt::LocalTime);
        QTest::newRow("an end already passed moves eight days ahead")
            << QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::LocalTime) << QDateTime(QDate(2026, 3, 22), QTime(0, 0), Qt::LocalTime);
        QTest::newRow("a later end stays") << QDateTime(QDate(2026, 3, 20), QTime(0, 0), Qt::LocalTime)
                                           << QDateTime(QDate(2026, 3, 20), QTime(0, 0), Qt::LocalTime);
        QTest::newRow("an end right now has passed") << now << QDateTime(QDate(2026, 3, 22), QTime(0, 0), Qt::LocalTime);
    }

    void vacation()
    {
        QFETCH(QDateTime, until);
        QFETCH(QDateTime, expected);
        TestClock clock(QDateTime(QDate(2026, 3, 14), QTime(10, 0), Qt::LocalTime).toUTC());
        Clock::setShared(&clock);
        Mailbox box;
        Prefs prefs(fresh());
        prefs.installRules(box);
        // The list and the end are set before the switch, because switching on is what empties the
        // list, stamps vacationSince and checks the end. Switching off, further down, keeps the
        // list.
        prefs.setVacationReplied({{QStringLiteral("a@x.org"), clock.now()}});
        prefs.setVacationUntil(until);
        prefs.setVacationOn(true);
        QCOMPARE(prefs.vacationSince(), clock.now());
        QVERIFY(prefs.vacationReplied().isEmpty());
        QCOMPARE(prefs.vacationUntil(), expected);

        prefs.setVacationReplied({{QStringLiteral("a@x.org"), clock.now()}});
        prefs.setVacationOn(false);
        QCOMPARE(prefs.vacationReplied().size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestPrefRules)
#include "tst_prefrules.moc"
