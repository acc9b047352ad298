/*
 * Exercises the invitations an organizer sends and the arithmetic behind the calendar views,
 * reporting each result with check(). The first group writes an Invite as a request, a
 * cancellation and an all-day event, reads each text back with ICS::parse, then repeats the round
 * trip through a mail message. The second feeds fixed days of 2026 to CalMath and compares
 * columns, grids, steps and slots with values worked out by hand. Both use calendarK, whose UTC
 * zone and fixed locale keep those results independent of the machine's settings. The groups share
 * no changing state, so either can run alone.
 */
#include "selfcheck/CalendarTabChecks.h"

#include "calendar/CalMath.h"
#include "calendar/ICS.h"
#include "calendar/Meetings.h"
#include "gmail/MIME.h"
#include "model/MIMEParse.h"
#include "selfcheck/SelfCheck.h"

#include <QTimeZone>

#include <algorithm>

namespace SelfCheck {

namespace {

QDateTime iso(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
}

const QString organizerG = QStringLiteral("tamsin.quillan@gmail.com");
const QString inviteeN1 = QStringLiteral("ilse.okafor@corvid.example");
const QString inviteeN2 = QStringLiteral("corvin@larch.example");
const QString evilE = QStringLiteral("evil@larch.example");
const QString uidB = QStringLiteral("m1@tidewick");

QStringList addresses(const QList<Invite::Person> &people)
{
    QStringList out;
    for (const Invite::Person &p : people)
        out.append(p.email);
    return out;
}

// An empty list gives true, so the caller also compares the attendees' addresses.
bool allAsked(const QList<Invite::Person> &people)
{
    return std::all_of(people.cbegin(), people.cend(),
                       [](const Invite::Person &p) { return p.partstat == QLatin1String("NEEDS-ACTION"); });
}

// Weekdays count from 1 for Sunday, so 2 means a Monday-first week. UTC has no clock changes,
// which lets the checks add plain seconds to a midnight and still hit the intended hour.
CalMath::Calendar calendarK(int firstWeekday)
{
    CalMath::Calendar k;
    k.zone = QTimeZone::utc();
    k.locale = QLocale(QStringLiteral("en_US_POSIX"));
    k.firstWeekday = firstWeekday;
    return k;
}

void sentInvitationChecks()
{
    // The sequence isn't set, and the request is expected to carry SEQUENCE:0. The summary, notes
    // and first name hold characters that need escaping or quoting in iCalendar.
    Invite i;
    i.uid = uidB;
    i.summary = QStringLiteral("Plan, Q1; budget");
    i.location = QStringLiteral("Room 4");
    i.notes = QStringLiteral("Agenda:\nnumbers");
    i.organizer = Invite::Person{organizerG, {}, {}};
    // The second name contains a line break followed by what looks like another ATTENDEE property.
    // Written out raw, it would begin a new line and add a third guest.
    i.attendees = {Invite::Person{inviteeN1, QStringLiteral("Okafor, Ilse"), {}},
                   Invite::Person{inviteeN2, QStringLiteral("Corvin\r\nATTENDEE:mailto:") + evilE, {}}};
    i.start = iso("2026-11-20T15:00:00Z");
    i.end = iso("2026-11-20T15:30:00Z");
    const QDateTime now = iso("2026-11-14T12:00:00Z");

    const QString t = ICS::invitation(i, QStringLiteral("REQUEST"), now);
    // A cancellation keeps the UID, which ties it to the event already sent, and raises SEQUENCE
    // from 0 to 1 so that it ranks as newer than the request.
    Invite cancelled = i;
    cancelled.sequence = 1;
    const QString c = ICS::invitation(cancelled, QStringLiteral("CANCEL"), now);
    Invite allDay = i;
    allDay.allDay = true;
    // All-day bounds are midnights in the system zone, and the end is exclusive: December 25
    // closes an event that lasts only the 24th.
    allDay.start = QDateTime(QDate(2026, 12, 24), QTime(0, 0), QTimeZone::systemTimeZone());
    allDay.end = QDateTime(QDate(2026, 12, 25), QTime(0, 0), QTimeZone::systemTimeZone());
    const QString d = ICS::invitation(allDay, QStringLiteral("REQUEST"), now);

    // Two views of the same text. The ATTENDEE line is longer than 75 octets and therefore folded,
    // so it can be found whole only after unfolding; the physical lines are kept to measure their
    // length.
    const QStringList unfolded = ICS::unfold(t);
    const QStringList physical = t.split(QStringLiteral("\r\n"));
    check(QStringLiteral("itip request: METHOD, UID, SEQUENCE, UTC times, organizer, attendees asked to answer"),
          t.contains(QLatin1String("METHOD:REQUEST\r\n")) && t.contains(QLatin1String("UID:") + uidB + QLatin1String("\r\n")) &&
              t.contains(QLatin1String("SEQUENCE:0\r\n")) && t.contains(QLatin1String("DTSTAMP:20261114T120000Z\r\n")) &&
              t.contains(QLatin1String("DTSTART:20261120T150000Z\r\n")) && t.contains(QLatin1String("DTEND:20261120T153000Z\r\n")) &&
              t.contains(QLatin1String("SUMMARY:Plan\\, Q1\\; budget\r\n")) &&
              t.contains(QLatin1String("DESCRIPTION:Agenda:\\nnumbers\r\n")) && t.contains(QLatin1String("STATUS:CONFIRMED")) &&
              t.contains(QLatin1String("ORGANIZER:mailto:") + organizerG + QLatin1String("\r\n")) &&
              unfolded.contains(QLatin1String("ATTENDEE;ROLE=REQ-PARTICIPANT;RSVP=TRUE;PARTSTAT=NEEDS-ACTION;CN=\"Okafor, Ilse\":mailto:") +
                                inviteeN1) &&
              t.startsWith(QLatin1String("BEGIN:VCALENDAR\r\n")) && t.endsWith(QLatin1String("END:VCALENDAR\r\n")) &&
              std::all_of(physical.cbegin(), physical.cend(), [](const QString &l) { return l.toUtf8().size() <= 75; }));

    // Comparing the complete address list proves that exactly two guests come back. The last
    // condition also looks at the raw text, where no line may start with the address hidden in the
    // second name.
    const std::optional<Invite> back = ICS::parse(t);
    check(QStringLiteral("itip request: parses back, and a line break in a name adds no attendee"),
          back && back->method == QLatin1String("REQUEST") && back->uid == uidB && back->start == i.start &&
              back->end == i.end && back->summary == i.summary && back->location == QLatin1String("Room 4") &&
              back->notes == QLatin1String("Agenda:\nnumbers") && back->organizer.email == organizerG && !back->cancelled() &&
              addresses(back->attendees) == QStringList{inviteeN1, inviteeN2} &&
              back->attendees.first().name == QLatin1String("Okafor, Ilse") && allAsked(back->attendees) &&
              !t.contains(QLatin1String("\r\nATTENDEE:mailto:evil")));

    // A cancellation asks for no answer, so PARTSTAT must be absent, yet both guests must still be
    // listed so that it concerns the same people.
    const std::optional<Invite> cback = ICS::parse(c);
    check(QStringLiteral("itip cancel: METHOD:CANCEL, STATUS:CANCELLED, the next SEQUENCE; read back as cancelled"),
          c.contains(QLatin1String("METHOD:CANCEL\r\n")) && c.contains(QLatin1String("STATUS:CANCELLED\r\n")) &&
              c.contains(QLatin1String("SEQUENCE:1\r\n")) && !c.contains(QLatin1String("PARTSTAT")) && cback &&
              cback->cancelled() && cback->sequence == 1 && cback->uid == uidB && cback->attendees.size() == 2);

    const std::optional<Invite> dback = ICS::parse(d);
    check(QStringLiteral("itip request: all-day events go out as dates"),
          d.contains(QLatin1String("DTSTART;VALUE=DATE:20261224\r\n")) && d.contains(QLatin1String("DTEND;VALUE=DATE:20261225\r\n")) &&
              dback && dback->allDay);

    // Setting plain text, HTML and calendar together should give three alternatives of one
    // message. The fixed boundary makes the raw output comparable, and the calendar part must be
    // readable as the invite without turning up as an attachment.
    MIME::Message message;
    message.from = organizerG;
    message.to = inviteeN1 + QStringLiteral(", ") + inviteeN2;
    message.subject = QStringLiteral("Invitation: Plan");
    message.body = QStringLiteral("You're invited.");
    message.html = QStringLiteral("<p>You're invited.</p>");
    message.calendar = t;
    message.calendarMethod = QStringLiteral("REQUEST");
    message.boundary = QStringLiteral("I1");
    const QByteArray data = MIME::message(message);
    const QString text = QString::fromUtf8(data);
    const ParsedMail parsed = MIMEParse::parse(data);
    const std::optional<Invite> fromMail = ICS::parse(parsed.calendar.value_or(QString()));
    check(QStringLiteral("mime: an invitation is text, HTML and a text/calendar; method=REQUEST part, read back as the invite"),
          text.contains(QLatin1String("Content-Type: multipart/alternative; boundary=\"I1\"")) &&
              text.contains(QLatin1String("Content-Type: text/plain; charset=utf-8")) &&
              text.contains(QLatin1String("Content-Type: text/html; charset=utf-8")) &&
              text.contains(QLatin1String("Content-Type: text/calendar; method=REQUEST; charset=utf-8")) && fromMail &&
              fromMail->uid == uidB && parsed.attachments.isEmpty() && text.endsWith(QLatin1String("--I1--\r\n")));

    MIME::Message method;
    method.from = QStringLiteral("x@one.example");
    method.to = QStringLiteral("y@two.example");
    method.subject = QStringLiteral("s");
    method.body = QStringLiteral("b");
    method.calendar = c;
    // The method ends up inside a Content-Type header, where a line break would start a new
    // header. CR, LF, colon and space are expected to be dropped and the letters kept, which gives
    // "CANCELBccx".
    method.calendarMethod = QStringLiteral("CANCEL\r\nBcc: x");
    const QString methodText = QString::fromUtf8(MIME::message(method));
    check(QStringLiteral("mime: the method can't add a header"),
          methodText.contains(QLatin1String("text/calendar; method=CANCELBccx;")) && !methodText.contains(QLatin1String("\r\nBcc:")));

    const MeetingRecord record{QStringLiteral("u"), organizerG, {inviteeN1}, 2};
    // The end passed in is the last day itself, December 26, while iCalendar wants the first day
    // after the event, December 27. The sequence of 2 comes from the stored record and must be
    // carried over as it is.
    const Invite m7 = Meetings::invite(QStringLiteral("Off"), iso("2026-12-24T00:00:00Z"), iso("2026-12-26T00:00:00Z"), true,
                                       {}, {}, record, organizerG, {Address::Pair{{}, inviteeN1}}, calendarK(1));
    check(QStringLiteral("meeting: an all-day event's last day becomes iCalendar's exclusive end; SEQUENCE from the record"),
          m7.start == iso("2026-12-24T00:00:00Z") && m7.end == iso("2026-12-27T00:00:00Z") && m7.sequence == 2 &&
              m7.organizer.email == organizerG && m7.attendees.size() == 1 &&
              m7.attendees.first() == Invite::Person{inviteeN1, {}, {}});
}

// The closures below turn short numbers into days, times and events of 2026, so each expectation
// can be read as a small table.
void layoutGridChecks()
{
    const CalMath::Calendar k = calendarK(1);
    const CalMath::Calendar k2 = calendarK(2);
    const auto day = [&](int m, int d) { return k.at(QDate(2026, m, d), QTime(0, 0)); };
    const QDateTime dayD = day(11, 20);
    const auto at = [&](int h, int m) { return k.at(QDate(2026, 11, 20), QTime(h, m)); };
    const QDateTime base = iso("2026-11-20T00:00:00Z");
    // Builds times by adding seconds to midnight UTC. They equal the times made through the
    // calendar only because calendarK is in UTC.
    const auto item = [&](const char *id, int h1, int m1, int h2, int m2) {
        return CalMath::Item{QString::fromLatin1(id), base.addSecs(h1 * 3600 + m1 * 60), base.addSecs(h2 * 3600 + m2 * 60)};
    };
    // The key is looked for first because value() returns a default Placed for a missing event,
    // which would blur "absent" with "placed wrongly".
    const auto placed = [](const QHash<QString, CalMath::Placed> &map, const char *id, qint64 column, qint64 columns) {
        const QString key = QString::fromLatin1(id);
        return map.contains(key) && map.value(key) == CalMath::Placed{column, columns};
    };

    // Events are given out of order, so the layout can't rely on sorted input. A takes column 0
    // and B column 1; C starts exactly when A ends and takes column 0 again, but still overlaps B,
    // so all three report two columns. H likewise takes over G's column beside F. E has no length
    // and must still be placed.
    const QHash<QString, CalMath::Placed> l1 = CalMath::layout({item("B", 9, 30, 10, 30), item("A", 9, 0, 10, 0),
                                                                 item("C", 10, 0, 11, 0), item("D", 13, 0, 14, 0),
                                                                 item("E", 15, 0, 15, 0), item("G", 16, 30, 17, 0),
                                                                 item("F", 16, 0, 18, 0), item("H", 17, 0, 17, 30)});
    check(QStringLiteral("calendar layout: overlapping events side by side, a freed column reused, lone events full width"),
          placed(l1, "A", 0, 2) && placed(l1, "B", 1, 2) && placed(l1, "C", 0, 2) && placed(l1, "D", 0, 1) &&
              placed(l1, "E", 0, 1) && placed(l1, "F", 0, 2) && placed(l1, "G", 1, 2) && placed(l1, "H", 1, 2));
    // All three start at 9:00, so length settles the order: two hours, one hour, then half an
    // hour, in columns 0, 1 and 2.
    const QHash<QString, CalMath::Placed> l2 =
        CalMath::layout({item("short", 9, 0, 9, 30), item("long", 9, 0, 11, 0), item("x", 9, 0, 10, 0)});
    check(QStringLiteral("calendar layout: same start, the longer event takes the first column; three at once make three columns"),
          placed(l2, "long", 0, 3) && placed(l2, "x", 1, 3) && placed(l2, "short", 2, 3));

    // Counts the grid's days that fall in one month, used to measure the days borrowed from the
    // neighbouring months.
    const auto countMonth = [&](const QList<QDateTime> &grid, int month) {
        return std::count_if(grid.cbegin(), grid.cend(), [&](const QDateTime &t) { return k.date(t).month() == month; });
    };
    // November 1, 2026 is a Sunday. Sunday-first needs no leading days: 30 plus 5 trailing makes
    // 35. Monday-first needs 6 from October and 6 from December: 6 + 30 + 6 = 42. February also
    // starts on a Sunday and its 28 days fill four rows, so no padding row may be added.
    const QList<QDateTime> g1 = CalMath::monthGrid(day(11, 14), k);
    const QList<QDateTime> g2 = CalMath::monthGrid(day(11, 14), k2);
    const QList<QDateTime> g3 = CalMath::monthGrid(day(2, 10), k);
    check(QStringLiteral("month grid: Sunday-first November 2026 is Nov 1 – Dec 5 (5 weeks, 5 trailing days)"),
          g1.size() == 35 && g1.first() == day(11, 1) && g1.last() == day(12, 5) && countMonth(g1, 12) == 5);
    check(QStringLiteral("month grid: Monday-first adds 6 leading days from October (Oct 26 – Dec 6, 6 weeks)"),
          g2.size() == 42 && g2.first() == day(10, 26) && g2.last() == day(12, 6) && countMonth(g2, 10) == 6 &&
              k.weekday(g2.first()) == 2);
    check(QStringLiteral("month grid: February 2026 starting on a Sunday is exactly 4 weeks"),
          g3.size() == 28 && g3.first() == day(2, 1) && g3.last() == day(2, 28));

    const QList<QDateTime> week = CalMath::days(CalMode::week, day(11, 14), k2);
    // November 14 is a Saturday, so its week starts on the 8th or the 9th depending on the first
    // weekday. November 8, a Sunday, must be its own week start and not fall back to the 1st.
    check(QStringLiteral("week: starts on the locale's first weekday; the header names follow it"),
          CalMath::weekStart(day(11, 14), k) == day(11, 8) && CalMath::weekStart(day(11, 14), k2) == day(11, 9) &&
              CalMath::weekStart(day(11, 8), k) == day(11, 8) && !week.isEmpty() && week.last() == day(11, 15) &&
              CalMath::weekdays(k).value(0) == QLatin1String("Sun") &&
              CalMath::weekdays(k2) == QStringList{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"});
    // A month step can't keep day 31 in February, so it must stop at the last day instead of
    // running over into March.
    check(QStringLiteral("calendar step: ‹ › move a day, a week or a month (Jan 31 + 1 month is Feb 28)"),
          CalMath::step(CalMode::day, day(11, 14), 1, k) == day(11, 15) &&
              CalMath::step(CalMode::week, day(11, 14), -1, k) == day(11, 7) &&
              CalMath::step(CalMode::month, day(1, 31), 1, k) == day(2, 28));
    // At 48 units an hour, 456 is 9.5 hours, or 9:30. 479 is just before 9:59 and goes down to
    // 9:45. Negative positions stop at midnight, and 1440, which would be hour 30, stops at the
    // day's last slot, 23:45. In the final case the day is passed as 7:00 in the morning, and the
    // result must still count from midnight.
    check(QStringLiteral("calendar slot: a point in the day column is a time, snapped down to 15 minutes and kept inside the day"),
          CalMath::slot(0, 48, dayD, 15, k) == at(0, 0) && CalMath::slot(456, 48, dayD, 15, k) == at(9, 30) &&
              CalMath::slot(479, 48, dayD, 15, k) == at(9, 45) && CalMath::slot(-20, 48, dayD, 15, k) == at(0, 0) &&
              CalMath::slot(1440, 48, dayD, 15, k) == at(23, 45) &&
              CalMath::slot(100, 48, dayD.addSecs(25200), 15, k) == at(2, 0));
    // 9.5 hours times 48 is 456. The same time a day later is held at the column's bottom, 24
    // times 48 or 1152. The last condition goes there and back: 14:15 is at 684 and must return as
    // 14:15.
    check(QStringLiteral("calendar slot: a time's position is where clicking finds it again"),
          CalMath::y(at(9, 30), dayD, 48, k) == 456 && CalMath::y(at(9, 30).addSecs(86400), dayD, 48, k) == 1152 &&
              CalMath::slot(CalMath::y(at(14, 15), dayD, 48, k), 48, dayD, 15, k) == at(14, 15));
    // For the timed event only the beginning and end are compared, leaving the wording of the time
    // open. The all-day text has no time in it and is compared in full.
    const QString standup = CalMath::spoken(QStringLiteral("Standup"), at(9, 30), at(9, 45), false, QStringLiteral("Work"));
    check(QStringLiteral("calendar: VoiceOver reads title, time and calendar"),
          standup.startsWith(QLatin1String("Standup, ")) && standup.endsWith(QLatin1String(", Work calendar")) &&
              CalMath::spoken(QStringLiteral("Trip"), dayD, dayD, true, QStringLiteral("Home")) ==
                  QLatin1String("Trip, all day, Home calendar"));
}

} // namespace

void calendarTabChecks()
{
    sentInvitationChecks();
    layoutGridChecks();
}

} // namespace SelfCheck
