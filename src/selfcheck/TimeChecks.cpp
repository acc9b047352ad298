/*
 * Runs the app's timed-mail code on fixed inputs and reports each comparison through check():
 * pickers, scheduler, auto-replies, follow-ups, snoozes and their storage. timeChecks() is the
 * entry. It runs pickerChecks() first, then builds sample drafts, mails and records around one
 * fixed noon and reuses them to the end, so moving a sample's offset can change the result of a
 * later check. The moment to judge by is passed in as an argument and the clock is not read here.
 * Only the last part works on disk, through a Store on a scratch file that is removed afterwards.
 */
#include "selfcheck/TimeChecks.h"

#include "actions/Actions.h"
#include "time/Timers.h"
#include "gmail/MailError.h"
#include "gmail/MIME.h"
#include "imap/IMAPError.h"
#include "model/Store.h"
#include "model/Timed.h"
#include "platform/Connection.h"
#include "selfcheck/SelfCheck.h"
#include "time/Vacation.h"
#include "time/When.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <cerrno>

namespace SelfCheck {

namespace {

QString freshId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Builds the moment as wall-clock time in the given zone, so expected values don't depend on the
// zone of the machine running the checks.
QDateTime at(const QTimeZone &zone, int year, int month, int day, int hour = 0, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), zone);
}

// A template so that the exception_ptr holds the error's own type. Taking a common base class by
// reference would copy only the base part and lose what the classification looks at.
template <typename Error>
bool offline(const Error &error)
{
    return Actions::offline(std::make_exception_ptr(error));
}

// The text is the same for every failure, so in the offline check only the kind can make the
// difference.
Connection::Failure network(Connection::Kind kind)
{
    return Connection::Failure(kind, QStringLiteral("network"));
}

QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The pure date arithmetic of the pickers, from
// "snooze: later today, tonight, tomorrow, this weekend, next week from a Wednesday morning" to
// "send later: tomorrow morning, tomorrow afternoon, Monday morning".
void pickerChecks(const QTimeZone &utc)
{
    // A Wednesday at 10:00. The days around it recur below: the 14th is a Saturday, the 15th a
    // Sunday and the 16th a Monday.
    const QDateTime w = at(utc, 2026, 11, 11, 10);
    const auto tomorrowMorning = [&](const QDateTime &from) { return When::dayAt(from, 1, 8, 0, utc); };
    // "Later today" is plain arithmetic, 10800 seconds or three hours, so 10:00 becomes 13:00. The
    // other four results come from When.
    check(QStringLiteral("snooze: later today, tonight, tomorrow, this weekend, next week from a Wednesday morning"),
          w.addSecs(10800) == at(utc, 2026, 11, 11, 13) && When::tonight(w, utc) == at(utc, 2026, 11, 11, 20)
              && tomorrowMorning(w) == at(utc, 2026, 11, 12, 8) && When::weekend(w, utc) == at(utc, 2026, 11, 14, 9)
              && When::nextWeek(w, utc) == at(utc, 2026, 11, 16, 8));

    // Saturday 21:30 is past 20:00, so there is no evening choice left, and three hours more lands
    // on Sunday at 00:30. The list of titles must leave out Tonight as well, not just the single
    // function.
    const QDateTime s9 = at(utc, 2026, 11, 14, 21, 30);
    QStringList titles;
    for (const When::Choice &choice : When::snooze(s9, utc))
        titles.append(choice.title);
    check(QStringLiteral("snooze: Saturday night: no Tonight, this weekend is Sunday morning, next week Monday, later "
                         "today crosses midnight"),
          !When::tonight(s9, utc) && When::weekend(s9, utc) == at(utc, 2026, 11, 15, 9)
              && When::nextWeek(s9, utc) == at(utc, 2026, 11, 16, 8) && s9.addSecs(10800) == at(utc, 2026, 11, 15, 0, 30)
              && titles == QStringList{"Later today", "Tomorrow morning", "This weekend", "Next week"});

    const QDateTime su = at(utc, 2026, 11, 15, 22);
    // The weekend choice is 9:00 on the Saturday while that is still ahead. From Sunday 22:00 both
    // mornings are gone, so it jumps to the 21st, while next week is only ten hours away on the
    // 16th.
    check(QStringLiteral("snooze: early Saturday is this morning; Sunday night is next Saturday"),
          When::weekend(at(utc, 2026, 11, 14, 8), utc) == at(utc, 2026, 11, 14, 9)
              && When::weekend(su, utc) == at(utc, 2026, 11, 21, 9) && When::nextWeek(su, utc) == at(utc, 2026, 11, 16, 8));
    // At 7:00 on Monday the 16th, 8:00 the same day is still ahead, yet the answer must be the
    // 23rd: next week never means today.
    check(QStringLiteral("snooze: next week from a Monday morning is the Monday after"),
          When::nextWeek(at(utc, 2026, 11, 16, 7), utc) == at(utc, 2026, 11, 23, 8));
    // 19:45 leaves fifteen minutes, which is too short, and 19:00 leaves an hour. The exact half
    // hour is not tried.
    check(QStringLiteral("snooze: tonight only while 8 pm is half an hour off"),
          !When::tonight(at(utc, 2026, 11, 13, 19, 45), utc)
              && When::tonight(at(utc, 2026, 11, 13, 19), utc) == at(utc, 2026, 11, 13, 20));
    check(QStringLiteral("snooze: tomorrow from New Year's Eve is next year"),
          tomorrowMorning(at(utc, 2026, 12, 31, 23)) == at(utc, 2027, 1, 1, 8));

    const QTimeZone york("America/New_York");
    // New York's clocks go forward on Sunday 8 March 2026, between this Saturday noon and the
    // Monday. Adding fixed 24-hour days would give 9:00, so the result is turned back into New
    // York time and its wall-clock hour compared.
    const QDateTime monday = When::nextWeek(at(york, 2026, 3, 7, 12), york).toTimeZone(york);
    check(QStringLiteral("snooze: Monday 8 am across a clock change"), monday.time().hour() == 8 && monday.date().day() == 9);

    // A bare hour is read by its size: "9" stays in the morning while "3" means 15:00. An hour
    // above 12 with "pm" is refused, not corrected, and a refusal is nullopt.
    const QList<std::pair<QString, std::optional<std::pair<int, int>>>> typed{
        {"3pm", std::pair{15, 0}}, {"3:30 PM", std::pair{15, 30}}, {"15:30", std::pair{15, 30}},
        {"930a", std::pair{9, 30}}, {"9", std::pair{9, 0}},        {"3", std::pair{15, 0}},
        {"noon", std::pair{12, 0}}, {"25:00", std::nullopt},       {"abc", std::nullopt},
        {"13pm", std::nullopt}};
    check(QStringLiteral("typed time: 3pm, 3:30 pm, 15:30, 930a, 9, 3, noon; nonsense refused"),
          std::all_of(typed.cbegin(), typed.cend(), [](const auto &one) { return When::parseTime(one.first) == one.second; }));

    const QDate d(2026, 11, 14);
    // The second argument numbers weekdays from Sunday as 1, so 2 is Monday. November 2026 starts
    // on a Sunday: five rows from 1 November make 35 days, while a Monday start needs six rows
    // from 26 October, 42 days.
    const QList<QDate> sundayFirst = MiniMonth::days(d, 1);
    const QList<QDate> mondayFirst = MiniMonth::days(d, 2);
    const QStringList heads = MiniMonth::weekdaySymbols(2);
    // QLocale counts from Monday as 1, unlike MiniMonth, so its day 1 has to match the first
    // heading of a grid started with 2. value(0) gives an empty string if there are no headings,
    // so the check fails instead of reading out of range.
    check(QStringLiteral("month grid: whole weeks, first day on the locale's first weekday"),
          sundayFirst.size() == 35 && sundayFirst.first() == QDate(2026, 11, 1) && mondayFirst.size() == 42
              && mondayFirst.first() == QDate(2026, 10, 26)
              && heads.value(0) == QLocale().standaloneDayName(1, QLocale::NarrowFormat));

    QList<QDateTime> later;
    for (const When::Choice &choice : When::sendLater(w, utc))
        later.append(choice.date);
    check(QStringLiteral("send later: tomorrow morning, tomorrow afternoon, Monday morning"),
          later == QList<QDateTime>{at(utc, 2026, 11, 12, 8), at(utc, 2026, 11, 12, 13), at(utc, 2026, 11, 16, 8)});
}

} // namespace

void timeChecks()
{
    const QTimeZone utc = QTimeZone::utc();
    pickerChecks(utc);

    // ---- the scheduler, the Outbox, the out-of-office responder ----
    // From "scheduler: due ones oldest first, exactly now included, the future kept; one came due while closed"
    // to "out of office: list, bulk and auto-replied mail (by its headers) and blocked senders or domains get nothing; ours says Auto-Submitted".
    const QDateTime now = at(utc, 2026, 11, 11, 12);
    Draft d;
    d.from = QStringLiteral("me@example.org");
    d.to = QStringLiteral("you@example.net");
    d.subject = QStringLiteral("s");
    d.body = QStringLiteral("b");
    const SavedDraft saved(d);
    // Makes a scheduled mail due the given number of seconds from now, with an id of its own and
    // the one shared draft.
    const auto item = [&](qint64 offset) {
        ScheduledMail one;
        one.id = freshId();
        one.at = now.addSecs(offset);
        one.draft = saved;
        return one;
    };
    // A minute ahead, exactly now and two hours ago, passed to split() in that order so that the
    // expected oldest-first result can't come from leaving the input alone.
    const ScheduledMail i1 = item(60), i2 = item(0), i3 = item(-7200);
    // As old as i3, which counts as missed below, so the outbox flag alone must bring that count
    // to zero.
    ScheduledMail o = i3;
    o.outbox = true;
    // The third argument is the launch time: what was due before it came due while the app was
    // closed. i3 is missed; i2, due exactly at launch, is not. Without a launch time nothing
    // counts as missed.
    const Timers::Split withLaunch = Timers::split({i1, i2, i3}, now, now);
    check(QStringLiteral("scheduler: due ones oldest first, exactly now included, the future kept; one came due while closed"),
          withLaunch.due.size() == 2 && withLaunch.due[0].at == now.addSecs(-7200) && withLaunch.due[1].at == now
              && withLaunch.missed == 1 && Timers::split({i1, i2, i3}, now, std::nullopt).missed == 0);
    const Timers::Split outboxSplit = Timers::split({o}, now, now);
    const std::optional<ScheduledMail> reread =
        ScheduledMail::fromJson(QJsonDocument::fromJson(json(i1.toJson())).object());
    check(QStringLiteral("outbox: due at once, never counted as having come due while closed"),
          outboxSplit.missed == 0 && outboxSplit.due.size() == 1 && (!reread || !reread->outbox.has_value()));

    // Offline has to mean that the mail surely never left, as with an unknown host or a refused
    // connection. After a timeout or a dropped connection the server may already have it, so
    // treating those as offline could send it twice.
    check(QStringLiteral("outbox: never reached the server (URL, Network, POSIX) is offline; a timeout or dropped "
                         "connection (maybe sent) is not, nor a refusal or HTTP error"),
          offline(network(Connection::of(QNetworkReply::NetworkSessionFailedError)))
              && offline(network(Connection::of(QNetworkReply::HostNotFoundError)))
              && offline(network(Connection::ofErrno(ENETUNREACH))) && offline(network(Connection::ofErrno(ECONNREFUSED)))
              && !offline(network(Connection::of(QNetworkReply::TimeoutError))) && !offline(IMAPError::timeout())
              && !offline(network(Connection::of(QNetworkReply::RemoteHostClosedError)))
              && !offline(network(Connection::of(QNetworkReply::ProtocolFailure)))
              && !offline(IMAPError::refused(QStringLiteral("550 no such user")))
              && !offline(MailError::http(400, QStringLiteral("bad"))) && !offline(network(Connection::ofErrno(EACCES))));

    const QString me = QStringLiteral("me@x.example"), alias = QStringLiteral("alias@x.example");
    const QString person = QStringLiteral("tamsin@y.example"), robot = QStringLiteral("noreply@y.example");
    const QString list = QStringLiteral("list@groups.y.example");
    // The mail that does get an answer. The cases below change one thing about it at a time, so a
    // refusal points to that one change.
    Mail b;
    b.gid = person;
    b.account = me;
    b.thread = QStringLiteral("t");
    b.fromEmail = person;
    b.subject = QStringLiteral("Hi");
    b.date = now;
    b.labels = {QStringLiteral("INBOX")};
    b.to = me;
    // The absence runs from an hour before now to a day after it. A default argument can't use the
    // local now, so an empty moment stands for it and is filled in by value_or().
    const auto v = [&](const Mail &m, const QHash<QString, QDateTime> &replied = {}, std::optional<QDateTime> when = {},
                       const QSet<QString> &blocked = {}) {
        return Vacation::shouldReply(m, {me, alias}, now.addSecs(-3600), now.addSecs(86400), replied, when.value_or(now),
                                     blocked);
    };
    // Changes a copy, so b stays the same for the next case.
    const auto with = [&](const std::function<void(Mail &)> &change) {
        Mail m = b;
        change(m);
        return m;
    };
    // The numbers sit on either side of a limit. Mail from 7200 seconds ago is older than the
    // start 3600 seconds ago; a reply one day old still blocks another, one of 691200 seconds
    // (eight days) doesn't; and 86401 is one second past the end.
    check(QStringLiteral("out of office: a person writing to you (or your alias) gets it; robots, lists, promotions, "
                         "spam, old mail, yourself and a sender answered this week don't"),
          v(b) && v(with([&](Mail &m) { m.to = QStringLiteral("Team <") + alias + u'>'; }))
              && !v(with([&](Mail &m) { m.gid = m.fromEmail = robot; })) && !v(with([&](Mail &m) { m.to = list; }))
              && !v(with([](Mail &m) { m.labels = {QStringLiteral("INBOX"), QStringLiteral("CATEGORY_PROMOTIONS")}; }))
              && !v(with([](Mail &m) { m.labels = {QStringLiteral("SPAM")}; }))
              && !v(with([&](Mail &m) { m.date = now.addSecs(-7200); })) && !v(with([&](Mail &m) { m.gid = m.fromEmail = me; }))
              && !v(b, {{person, now.addSecs(-86400)}}) && v(b, {{person, now.addSecs(-691200)}})
              && !v(b, {}, now.addSecs(86401)));

    // Stands in for a mail's headers: isBulk() asks by name, gets the first match whatever its
    // case, and nullopt for a header that isn't there.
    const auto bulkHeaders = [](const QList<std::pair<QString, QString>> &table) {
        return Mail::isBulk([&](const QString &name) -> std::optional<QString> {
            for (const auto &[key, value] : table)
                if (key.compare(name, Qt::CaseInsensitive) == 0)
                    return value;
            return std::nullopt;
        });
    };
    MIME::Message away;
    away.from = me;
    away.to = person;
    away.subject = QStringLiteral("Away");
    away.body = QStringLiteral("b");
    away.autoReply = true;
    away.boundary = QStringLiteral("tidewick-") + freshId();
    // "Auto-Submitted: no" marks ordinary mail, so the header's value counts and not just its
    // presence. A block entry is either a full address or "@" and a domain, and both must stop the
    // reply.
    check(QStringLiteral("out of office: list, bulk and auto-replied mail (by its headers) and blocked senders or "
                         "domains get nothing; ours says Auto-Submitted"),
          !v(with([](Mail &m) { m.bulk = true; })) && bulkHeaders({{"List-Id", "<team.lists.example>"}})
              && bulkHeaders({{"Precedence", "bulk"}}) && bulkHeaders({{"Auto-Submitted", "auto-replied"}})
              && !bulkHeaders({{"Auto-Submitted", "no"}}) && !bulkHeaders({{"Subject", "Hi"}})
              && !v(b, {}, {}, {person}) && !v(b, {}, {}, {QStringLiteral("@y.example")})
              && QString::fromUtf8(MIME::message(away)).contains(QStringLiteral("Auto-Submitted: auto-replied")));

    // ---- follow-ups, the end of a snooze, the timed rows ----
    // From "follow-up: waits, then comes due with no answer"
    // to "store: who a meeting invited round-trips by event id, and is removed".
    const QString q = QStringLiteral("q@y.example");
    FollowUp f1;
    f1.id = freshId();
    f1.account = me;
    f1.thread = QStringLiteral("t1");
    f1.subject = QStringLiteral("Lunch");
    f1.sent = now;
    f1.due = now.addSecs(86400);
    FollowUp f1f = f1;
    f1f.fired = true;
    // A follow-up on a new message, whose thread is not known yet. It has to be found from the
    // sent copy.
    FollowUp f2 = f1;
    f2.id = freshId();
    f2.thread.reset();
    const auto row = [&](const QString &gid, const QString &thread, const QString &from, const QString &subject,
                         qint64 offset, const QString &label) {
        Mail m;
        m.gid = gid;
        m.account = me;
        m.thread = thread;
        m.fromEmail = from;
        m.subject = subject;
        m.date = now.addSecs(offset);
        m.labels = {label};
        return m;
    };
    const QString sent = QStringLiteral("SENT"), inbox = QStringLiteral("INBOX");
    // Offsets are seconds from f1.sent. m1 and m4 are sent copies, m2 a later message of one's
    // own, m3 and m5 answers from someone else, with m5 in another thread. m6 is the snoozed mail,
    // m7 a minute newer and m8 a minute older.
    const Mail m1 = row("1", "t1", me, "Lunch", -5, sent), m2 = row("2", "t1", me, "Lunch", 7200, sent),
               m3 = row("3", "t1", q, "Lunch", 3600, inbox), m4 = row("4", "g9", me, "Lunch", 2, sent),
               m5 = row("5", "other", q, "RE: Fwd: lunch", 3600, inbox), m6 = row("6", "t1", me, "Lunch", 0, inbox),
               m7 = row("7", "t1", q, "Lunch", 60, inbox), m8 = row("8", "t1", q, "Lunch", -60, inbox);
    using State = Timers::FollowUpState;
    const State waiting{State::waiting, {}}, settled{State::settled, {}};
    const auto due = [](const QString &thread) { return State{State::due, thread}; };
    // One second past f1.due, which is 86400 seconds after sending.
    const QDateTime afterDue = now.addSecs(86401);
    check(QStringLiteral("follow-up: waits, then comes due with no answer"),
          Timers::state(f1, {m1}, now.addSecs(3600)) == waiting && Timers::state(f1, {m1}, afterDue) == due("t1"));
    // Both calls get the same mails and moment; only fired differs.
    check(QStringLiteral("follow-up: your own later message doesn't count until it has fired, then it settles it"),
          Timers::state(f1, {m1, m2}, afterDue) == due("t1") && Timers::state(f1f, {m1, m2}, afterDue) == settled);
    check(QStringLiteral("follow-up: an answer from someone else settles it"), Timers::state(f1, {m1, m3}, afterDue) == settled);
    check(QStringLiteral("follow-up: a new message's thread is found from its sent copy"),
          f2.threadIn({m4}) == QStringLiteral("g9") && Timers::state(f2, {m4}, afterDue) == due("g9"));
    // m4 places the follow-up in g9, but m5 is in "other". "RE: Fwd: lunch" can only match "Lunch"
    // once prefixes and case are set aside, which plain() is checked for below.
    check(QStringLiteral("follow-up: an answer in another thread with the same subject counts (IMAP)"),
          Timers::state(f2, {m4, m5}, afterDue) == settled);
    // With no mails at all it still waits a second past the due time; 2764800 seconds is 32 days,
    // when it is given up.
    check(QStringLiteral("follow-up: no sent copy yet waits, and is dropped after a month"),
          Timers::state(f2, {}, afterDue) == waiting && Timers::state(f2, {}, now.addSecs(2764800)) == settled
              && FollowUp::plain(QStringLiteral("Re: FWD: Lunch ")) == QStringLiteral("lunch"));

    Snoozed z1;
    z1.account = me;
    z1.thread = QStringLiteral("t1");
    z1.until = now;
    z1.mails = {m6};
    Snoozed z0;
    z0.account = me;
    z0.thread = QStringLiteral("t0");
    z0.until = now.addSecs(-60);
    check(QStringLiteral("snooze: a new message in the conversation ends it; an older one doesn't"),
          Timers::answered(z1, {m7}) && !Timers::answered(z1, {m8}));

    // The fresh id keeps two runs from sharing a file.
    const QString path = QDir(QDir::tempPath()).filePath(QStringLiteral("tidewick-timed-") + freshId() + QStringLiteral(".sqlite"));
    // Both results live outside the try, so they can still be reported after an exception.
    bool stored = false;
    bool invited = false;
    try {
        Store store(path);
        QList<Store::TimedRow> snoozeRows;
        // z1 goes in before z0 though z0 ends a minute earlier, so reading t0 first shows that the
        // rows come back by time.
        for (const Snoozed &one : {z1, z0})
            snoozeRows.append({one.key(), one.until, json(one.toJson())});
        store.setTimed(QStringLiteral("snooze"), snoozeRows);
        store.setTimed(QStringLiteral("send"), {{i1.id, i1.at, json(i1.toJson())}});
        // Writing the same kind again must replace its rows, giving two and not four, and leave
        // the "send" row in place.
        store.setTimed(QStringLiteral("snooze"), snoozeRows);
        QList<Snoozed> back;
        for (const Store::TimedRow &one : store.timedRows(QStringLiteral("snooze")))
            if (auto record = Snoozed::fromJson(QJsonDocument::fromJson(one.data).object()))
                back.append(*record);
        const QList<Store::TimedRow> sends = store.timedRows(QStringLiteral("send"));
        // first() must not be called on an empty list, so empty bytes are decoded in that case.
        const std::optional<ScheduledMail> send =
            ScheduledMail::fromJson(QJsonDocument::fromJson(sends.isEmpty() ? QByteArray() : sends.first().data).object());
        // The size is tested first because the indexing after it relies on two rows.
        stored = back.size() == 2 && back[0].thread == QStringLiteral("t0") && back[1].thread == QStringLiteral("t1")
                 && !back[1].mails.isEmpty() && back[1].mails.first().gid == QStringLiteral("6") && send
                 && send->draft.subject == QStringLiteral("s");
        check(QStringLiteral("store: timed rows round-trip in time order, each kind on its own"), stored);

        const QJsonObject meeting{{"uid", "u1@tidewick"},
                                  {"organizer", "me@gmail.example"},
                                  {"attendees", QJsonArray{"Ada <ada@y.example>", "bo@y.example"}},
                                  {"sequence", 3}};
        store.setMeeting(QStringLiteral("EV1"), json(meeting));
        const std::optional<QByteArray> read = store.meeting(QStringLiteral("EV1"));
        const QJsonDocument decoded = read ? QJsonDocument::fromJson(*read) : QJsonDocument();
        // Storing nullopt removes the meeting. The copy in read was taken before, so the round
        // trip and the removal can be judged together.
        store.setMeeting(QStringLiteral("EV1"), std::nullopt);
        invited = read && decoded.isObject() && decoded.object() == meeting && !store.meeting(QStringLiteral("EV1"))
                  && !store.meeting(QStringLiteral("other"));
    } catch (const std::exception &) {
        // An exception before the comparison leaves stored false and its check unreported, so the
        // failure is reported here.
        if (!stored)
            check(QStringLiteral("store: timed rows round-trip in time order, each kind on its own"), false);
    }
    check(QStringLiteral("store: who a meeting invited round-trips by event id, and is removed"), invited);
    // The Store was closed at the end of the try block, so the file is no longer in use, and this
    // runs after an exception too.
    QFile::remove(path);
}

} // namespace SelfCheck
