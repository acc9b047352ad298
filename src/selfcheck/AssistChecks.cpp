/*
 * Checks the parsers that turn a model's plain-text replies into summaries, tasks and briefing
 * lines, and the rules that choose mail for the briefing, the Ask search and the unsubscribe list.
 * Replies are written out as literal lines and compared with exact values. The mail rules run on
 * rows dated relative to one moment, which is taken once and passed on, so ages stay exact however
 * long the checks take. Checks of other areas are called in between and at the end.
 */
#include "selfcheck/AssistChecks.h"

#include "assist/Assist.h"
#include "selfcheck/MailboxChecks.h"
#include "selfcheck/SelfCheck.h"
#include "selfcheck/StoreChecks.h"

#include <QTimeZone>

namespace SelfCheck {

namespace {

// The lines are read as UTF-8, since one of the fixtures uses a "•" bullet.
QString joined(std::initializer_list<const char *> lines)
{
    QStringList list;
    for (const char *line : lines)
        list.append(QString::fromUtf8(line));
    return list.join(u'\n');
}

// The account is fixed to "a", so a row with gid "n0" has the id "a/n0" that later checks expect.
Mail row(const QString &gid, const QString &thread, const QSet<QString> &labels, const QDateTime &date)
{
    Mail m;
    m.gid = gid;
    m.account = QStringLiteral("a");
    m.thread = thread;
    m.fromEmail = QStringLiteral("x@example.com");
    m.subject = QStringLiteral("s");
    m.date = date;
    m.labels = labels;
    return m;
}

QStringList gids(const QList<Mail> &mails)
{
    QStringList list;
    for (const Mail &m : mails)
        list.append(m.gid);
    return list;
}

} // namespace

void aiChecks()
{
    const QTimeZone utc(QByteArrayLiteral("UTC"));

    // The opening line has no list mark and is skipped, and the fourth bullet is dropped because
    // three is the limit. The lower-case "waiting:" is accepted. The lambda is called on the spot,
    // so check() gets its result.
    check(QStringLiteral("summary: three bullets in any list style, then who's waiting"), [] {
        const std::optional<Summary> summary = Assist::parseSummary(joined(
            {"Here you go:", "- Tamsin wants the venue booked", "• Budget is $2k", "2. Date is May 3", "- extra point",
             "waiting: Tamsin is waiting on you"}));
        return summary
            && summary->bullets == QStringList{"Tamsin wants the venue booked", "Budget is $2k", "Date is May 3"}
            && summary->waiting == "Tamsin is waiting on you";
    }());

    // A dash without text is no bullet, and a waiting line alone doesn't make a summary.
    check(QStringLiteral("summary: no bullets is no summary"),
          !Assist::parseSummary(QStringLiteral("Sorry, I can't.")) && !Assist::parseSummary(joined({"-", "WAITING: x"})));

    // A single message of length 2501 qualifies by its length alone; the same numbers are refused
    // for the newsletters category.
    check(QStringLiteral("summary: 3+ messages or a long body from a person"),
          Assist::worthSummarizing(AIProvider::claude, 1, 2501, QStringLiteral("important"))
              && !Assist::worthSummarizing(AIProvider::claude, 1, 2501, QStringLiteral("newsletters")));

    // Hours are fixed in UTC, so the results don't depend on the time zone of the machine.
    const auto dayAt = [&](int hour) { return QDateTime(QDate(2026, 11, 14), QTime(hour, 0), utc); };

    // A due date without a time becomes midnight with timed false, so the flag is what sets "that
    // day" apart from "at 00:00". A blank title drops the whole line.
    check(QStringLiteral("tasks: titles with a day, a time or no date; blanks dropped"), [&] {
        const QList<TaskItem> tasks = Assist::parseTasks(
            joined({"TASK: Send the deck | DUE: 2026-11-20", "TASK: Call Corvin | DUE: 2026-11-18 14:30",
                    "task: Read notes | due: none", "NONE", "TASK:  | DUE: x"}),
            utc);
        return tasks.size() == 3 && tasks[0].title == "Send the deck" && tasks[1].title == "Call Corvin"
            && tasks[2].title == "Read notes" && tasks[0].due == QDateTime(QDate(2026, 11, 20), QTime(0, 0), utc)
            && !tasks[0].timed && tasks[1].due == QDateTime(QDate(2026, 11, 18), QTime(14, 30), utc) && tasks[1].timed
            && !tasks[2].due;
    }());

    check(QStringLiteral("tasks: NONE is an empty list"),
          Assist::parseTasks(QStringLiteral("NONE"), QTimeZone::systemTimeZone()).isEmpty());

    // 5 o'clock is too early even though no briefing was made yet; 6 o'clock is due when the last
    // one was the day before, and 9 o'clock isn't when it was the same day.
    check(QStringLiteral("briefing: once a day, from 6 am"),
          !Assist::briefingDue(dayAt(5), QString(), utc) && Assist::briefingDue(dayAt(6), QStringLiteral("2026-11-13"), utc)
              && !Assist::briefingDue(dayAt(9), QStringLiteral("2026-11-14"), utc)
              && Assist::day(dayAt(9), utc) == "2026-11-14");

    // Indices count from 0 here, unlike the [n] of Ask: 0 is a/1 and 1 is a/2. The first REPLY for
    // a message wins over a second, 7 is past the end of the list, and MEETING isn't a known kind.
    check(QStringLiteral("briefing: known kinds and real indices only, one per message and kind"),
          Assist::parseBriefing(joined({"REPLY|0|Confirm Friday", "REPLY|0|again", "DEADLINE | 1 | Form due today",
                                        "NEWSLETTER|7|out of range", "MEETING|1|x", "NONE"}),
                                {QStringLiteral("a/1"), QStringLiteral("a/2")})
              == QList<Brief>{{"reply", "a/1", "Confirm Friday"}, {"deadline", "a/2", "Form due today"}});

    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto hoursAgo = [&](int hours) { return now.addSecs(-3600 * hours); };
    // 1 and 2 share a conversation, so the newer 1 stands for both. 3 and 4 are equally old, but
    // only 3 still needs a reply. 5 and 6 are recent yet not in the inbox.
    const QList<Mail> briefingMails{
        row("1", "t1", {"INBOX"}, hoursAgo(1)),   row("2", "t1", {"INBOX"}, hoursAgo(3)),
        [&] {
            Mail m = row("3", "t2", {"INBOX"}, hoursAgo(100));
            m.needsReply = true;
            return m;
        }(),
        row("4", "t3", {"INBOX"}, hoursAgo(100)), row("5", "t4", {"SENT"}, hoursAgo(2)),
        row("6", "t5", {"ARCHIVED"}, hoursAgo(1)),
    };
    check(QStringLiteral("briefing: recent inbox mail and older mail still needing a reply, newest per conversation"),
          gids(Assist::briefingCandidates(briefingMails, now)) == QStringList{"1", "3"});

    // "dentist" appears twice and is kept at its first place; "Dr" is too short to count.
    check(QStringLiteral("ask: keywords drop question words and short words, keep order"),
          Assist::keywords(QStringLiteral("When is the dentist appointment with Dr. Okafor? dentist"))
              == QStringList{"dentist", "appointment", "okafor"});

    // A double quote inside a word would end the quoted FTS5 string early, so a"b has to become
    // "ab"*.
    check(QStringLiteral("ask: an FTS5 prefix OR query, quotes stripped"),
          Assist::match({QStringLiteral("dentist"), QStringLiteral("a\"b")}) == QStringLiteral("\"dentist\"* OR \"ab\"*"));

    // From [2] comes 2, [1, 2] adds only 1, 9 is more than the 3 emails sent, and [3,1] adds 3.
    check(QStringLiteral("ask: citations in order, once, only ones that were sent"),
          Assist::citations(QStringLiteral("It's May 3 [2]. Booked [1, 2] and [9]; see [3,1]."), 3) == QList<int>{2, 1, 3});

    indexChecks(now); // 12 to 17

    // Address N with capitals in its local part and domain; R reads its mail; O's is old.
    const QString n = QStringLiteral("Digest@Weekly.example"), r = QStringLiteral("reader@notes.example"),
                  o = QStringLiteral("old@letters.example");
    QList<Mail> letters;
    // The gid doubles as the thread, so each letter is a conversation of its own.
    const auto letter = [&](const QString &gid, const QString &from, qint64 secondsAgo, bool unread) {
        Mail m = row(gid, gid, unread ? QSet<QString>{"INBOX", "UNREAD"} : QSet<QString>{"INBOX"}, now.addSecs(-secondsAgo));
        m.fromEmail = from;
        m.category = QStringLiteral("newsletters");
        letters.append(m);
    };
    // Five letters, one a day back from now: n0 to n3 are unread and n4, four days old, is the
    // only one opened. That gives 4 unread, last opened 4 days ago, and n0 as the newest.
    for (int i = 0; i < 5; ++i)
        letter(QStringLiteral("n%1").arg(i), n, 86400 * i, i < 4);
    // Two senders that must not be listed: R's letters have all been read, and O's are unread but
    // 8,640,000 seconds old, which is 100 days.
    for (int i = 0; i < 3; ++i) {
        letter(QStringLiteral("r%1").arg(i), r, 18000, false);
        letter(QStringLiteral("o%1").arg(i), o, 8640000, true);
    }
    const QList<Dormant> found = Assist::dormant(letters, {}, now);
    // The sender is reported in lower case although its letters carry capitals.
    check(QStringLiteral("unsubscribe: unopened newsletter senders, with counts and last opened"),
          found.size() == 1 && found[0].email == n.toLower() && found[0].count == 5);
    check(QStringLiteral("unsubscribe: unread count, last opened and newest message"),
          !found.isEmpty() && found[0].unread == 4 && found[0].lastRead == now.addSecs(-4 * 86400)
              && found[0].newest == "a/n0");
    // The kept address is given in lower case and still matches. Adding 604,800 seconds moves on
    // exactly seven days, so the week must differ.
    check(QStringLiteral("unsubscribe: kept senders are skipped; the card's week turns over"),
          Assist::dormant(letters, {n.toLower()}, now).isEmpty()
              && Assist::week(dayAt(9), utc) != Assist::week(dayAt(9).addSecs(604800), utc));

    aiJobsCheck(); // 21
}

} // namespace SelfCheck
