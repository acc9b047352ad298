/*
 * Builds calendar text and mail in memory, passes it through the ICS, MIME, Meeting and Moments
 * code and reports each outcome with check(). Much of it hangs on one invitation: it is parsed,
 * answered with ICS::reply, the answer is parsed back, and both texts then travel through a mail
 * message and are read out again. Those later steps need the first parse to succeed and are
 * skipped if it doesn't. The other checks use small literals of their own. Expected values for
 * all-day events and for dates found in prose are built in the system time zone, the rest as UTC
 * instants.
 */
#include "selfcheck/CalendarChecks.h"

#include "calendar/ICS.h"
#include "calendar/Meeting.h"
#include "calendar/Moments.h"
#include "gmail/MIME.h"
#include "model/MIMEParse.h"
#include "selfcheck/SelfCheck.h"

#include <QTimeZone>

namespace SelfCheck {

namespace {

// The texts passed in end in Z, so the results are UTC. QDateTime compares instants, which lets
// them be matched against times held in another zone.
QDateTime iso(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
}

const QString organizer = QStringLiteral("tamsin@quillan.example");
const QString attendee = QStringLiteral("perrin@long.example");
// The attendee's address with capitals, as the invitation spells it. The lookup below uses the
// lower-case spelling and must still find the name, so addresses have to match without regard to
// case.
const QString attendeeAsSent = QStringLiteral("Perrin@Long.example");
const QString stranger = QStringLiteral("nobody@else.example");
const QString answering = QStringLiteral("ann@answer.example");
const QString uidA = QStringLiteral("abc-123@gmail.com");
const QString zoomA = QStringLiteral("https://us02web.zoom.us/j/123?pwd=x");

// An invitation that packs the awkward cases into one event: escaped commas, semicolons and line
// breaks, a quoted name with a comma in it, a folded line and a nested alarm.
QString invitationA()
{
    // The VTIMEZONE block carries no offsets, so the zone has to be resolved from its name. The
    // long DESCRIPTION is folded: the next line's leading space belongs to the fold, so "fol" and
    // "ded here" must join as "folded here". The alarm's own DESCRIPTION must not replace the
    // event's.
    const QStringList lines = {
        QStringLiteral("BEGIN:VCALENDAR"),
        QStringLiteral("METHOD:REQUEST"),
        QStringLiteral("BEGIN:VTIMEZONE"),
        QStringLiteral("TZID:America/New_York"),
        QStringLiteral("END:VTIMEZONE"),
        QStringLiteral("BEGIN:VEVENT"),
        QStringLiteral("UID:") + uidA,
        QStringLiteral("SEQUENCE:2"),
        QStringLiteral("DTSTART;TZID=America/New_York:20261115T100000"),
        QStringLiteral("DTEND;TZID=America/New_York:20261115T113000"),
        QStringLiteral("SUMMARY:Design review\\, round 2\\; bring notes"),
        QStringLiteral("LOCATION:Room 4\\nFloor 2"),
        QStringLiteral("DESCRIPTION:Join: ") + zoomA + QStringLiteral(" and a very long line that is fol"),
        QStringLiteral(" ded here"),
        QStringLiteral("ORGANIZER;CN=\"Quillan, Tamsin\":mailto:") + organizer,
        QStringLiteral("ATTENDEE;CN=Perrin;PARTSTAT=NEEDS-ACTION;ROLE=REQ-PARTICIPANT:mailto:") + attendeeAsSent,
        QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=SU"),
        QStringLiteral("BEGIN:VALARM"),
        QStringLiteral("DESCRIPTION:Reminder"),
        QStringLiteral("END:VALARM"),
        QStringLiteral("END:VEVENT"),
        QStringLiteral("END:VCALENDAR"),
    };
    // The last line ends in a lone CR instead of CRLF, so the reader also meets an incomplete line
    // ending.
    return lines.join(QStringLiteral("\r\n")) + QLatin1Char('\r');
}

// Sets the four basic fields only; callers add the calendar part, boundary or attachments they
// need.
MIME::Message plainMessage(const QString &from, const QString &to, const QString &subject, const QString &body)
{
    MIME::Message m;
    m.from = from;
    m.to = to;
    m.subject = subject;
    m.body = body;
    return m;
}

} // namespace

// Parse results are optional, so each condition tests the value before reading through it. A
// failed parse then shows up as a failed check instead of a crash.
void calendarChecks()
{
    const QString textA = invitationA();
    const std::optional<Invite> ia = ICS::parse(textA);
    // A bare event with LF line endings, no VCALENDAR around it and no DTEND, so both the line
    // splitting and the default end are exercised.
    const std::optional<Invite> ib = ICS::parse(QStringLiteral("BEGIN:VEVENT\nUID:d\nDTSTART;VALUE=DATE:20261224\nSUMMARY:Off\nEND:VEVENT\n"));
    // An all-day date has no zone of its own. The expected start is therefore midnight in the
    // system zone, not midnight UTC.
    const QDateTime midnight(QDate(2026, 12, 24), QTime(0, 0), QTimeZone::systemTimeZone());
    // The end is given only as a length: 09:00 plus 1 hour 30 minutes must come out as 10:30.
    const std::optional<Invite> ic = ICS::parse(QStringLiteral("BEGIN:VEVENT\nDTSTART:20261201T090000Z\nDURATION:PT1H30M\nEND:VEVENT"));

    // New York is five hours behind UTC in mid-November, so 10:00 to 11:30 there is 15:00 to 16:30
    // UTC. The last condition asks for an address that isn't on the guest list and still expects a
    // person carrying that address.
    check(QStringLiteral("ics: TZID times, escapes, unfolding, quoted CN with a comma, alarms ignored"),
          ia && ia->method == QLatin1String("REQUEST") && ia->uid == uidA && ia->sequence == 2 &&
              ia->start == iso("2026-11-15T15:00:00Z") && ia->end == iso("2026-11-15T16:30:00Z") && !ia->allDay &&
              ia->summary == QLatin1String("Design review, round 2; bring notes") &&
              ia->location == QLatin1String("Room 4\nFloor 2") && ia->notes.endsWith(QLatin1String("folded here")) &&
              ia->organizer == Invite::Person{organizer, QStringLiteral("Quillan, Tamsin"), {}} &&
              !ia->attendees.isEmpty() && ia->attendees.first().partstat == QLatin1String("NEEDS-ACTION") &&
              ia->rrule == QLatin1String("FREQ=WEEKLY;BYDAY=SU") && ia->me(attendee).name == QLatin1String("Perrin") &&
              ia->me(stranger).email == stranger);
    check(QStringLiteral("ics: all-day dates at local midnight, a missing end is the next day"),
          ib && ib->allDay && ib->start == midnight && ib->end == midnight.addSecs(86400));
    // The long duration adds up as 604800 seconds for the week, 172800 for two days and 10800 for
    // three hours, 788400 in total. Text that is no duration must give no value rather than zero.
    check(QStringLiteral("ics: UTC times and DURATION"),
          ic && ic->start == iso("2026-12-01T09:00:00Z") && ic->end == iso("2026-12-01T10:30:00Z") &&
              ICS::duration(QStringLiteral("P1W2DT3H")) == 788400.0 && !ICS::duration(QStringLiteral("nope")));
    // Neither name is an IANA identifier as it stands. The first has to be mapped to one, the
    // second has to lose its leading path while keeping both parts of "Europe/Paris".
    check(QStringLiteral("ics: Outlook and Mozilla time zone names"),
          ICS::zone(QStringLiteral("Pacific Standard Time")).id() == "America/Los_Angeles" &&
              ICS::zone(QStringLiteral("/mozilla.org/20070129_1/Europe/Paris")).id() == "Europe/Paris");
    check(QStringLiteral("ics: no event, no invite"), !ICS::parse(QStringLiteral("BEGIN:VCALENDAR\nEND:VCALENDAR")));

    if (ia) {
        const QDateTime nowR = iso("2026-11-14T12:00:00Z");
        // The double quotes in this name can't stand inside a quoted CN value, so they are
        // expected back as single quotes. The length makes the ATTENDEE line exceed 75 octets,
        // which forces a fold.
        const Invite::Person r1{attendee,
                                QStringLiteral("Perrin \"S\" Long-Name-That-Makes-This-Attendee-Line-Wrap-Past-Seventy-Five"),
                                {}};
        // The time stamp is passed in, so the DTSTAMP in the output is fixed and can be compared
        // literally.
        const QString reply = ICS::reply(*ia, r1, QStringLiteral("ACCEPTED"), nowR);
        const QStringList lines = reply.split(QStringLiteral("\r\n"));
        check(QStringLiteral("ics reply: METHOD:REPLY, UID, sequence, UTC times, our PARTSTAT, escaped summary"),
              reply.contains(QLatin1String("METHOD:REPLY\r\n")) && reply.contains(QLatin1String("UID:") + uidA + QLatin1String("\r\n")) &&
                  reply.contains(QLatin1String("SEQUENCE:2\r\n")) && reply.contains(QLatin1String("DTSTAMP:20261114T120000Z")) &&
                  reply.contains(QLatin1String("DTSTART:20261115T150000Z")) &&
                  reply.contains(QLatin1String("SUMMARY:Design review\\, round 2\\; bring notes")) &&
                  reply.endsWith(QLatin1String("END:VCALENDAR\r\n")));
        // The limit counts octets, hence the size of the UTF-8 form and not of the QString. The
        // second condition proves that a fold took place; without it, a reply with only short
        // lines would pass too.
        check(QStringLiteral("ics reply: folded at 75 octets"),
              std::all_of(lines.cbegin(), lines.cend(), [](const QString &l) { return l.toUtf8().size() <= 75; }) &&
                  std::any_of(lines.cbegin(), lines.cend(), [](const QString &l) { return l.startsWith(QLatin1Char(' ')); }));
        // The reply must name the person answering as its one attendee, with the new PARTSTAT,
        // while UID, start and summary stay those of the invitation.
        const std::optional<Invite> back = ICS::parse(reply);
        check(QStringLiteral("ics reply: parses back"),
              back && back->method == QLatin1String("REPLY") && back->uid == ia->uid && back->start == ia->start &&
                  back->summary == ia->summary && back->attendees.size() == 1 &&
                  back->attendees.first() ==
                      Invite::Person{attendee, QStringLiteral("Perrin 'S' Long-Name-That-Makes-This-Attendee-Line-Wrap-Past-Seventy-Five"),
                                     QStringLiteral("ACCEPTED")} &&
                  back->organizer.email == organizer);

        MIME::Message rsvp = plainMessage(attendee, organizer, QStringLiteral("Accepted: Design review"), QStringLiteral("Perrin has accepted."));
        rsvp.calendar = reply;
        rsvp.calendarMethod = QStringLiteral("REPLY");
        // A fixed boundary lets the raw message be compared with literal text.
        rsvp.boundary = QStringLiteral("C1");
        const QByteArray rsvpData = MIME::message(rsvp);
        const QString rsvpText = QString::fromUtf8(rsvpData);
        const ParsedMail parsed = MIMEParse::parse(rsvpData);
        // The calendar part comes back without the reply's final CRLF, so that is added before
        // comparing. The part must also not be listed among the attachments.
        check(QStringLiteral("mime: an RSVP is multipart/alternative with a text/calendar; method=REPLY part"),
              rsvpText.contains(QLatin1String("Content-Type: multipart/alternative; boundary=\"C1\"")) &&
                  rsvpText.contains(QLatin1String("Content-Type: text/calendar; method=REPLY; charset=utf-8")) &&
                  parsed.text == QStringLiteral("Perrin has accepted.") && parsed.calendar &&
                  *parsed.calendar + QLatin1String("\r\n") == reply && parsed.attachments.isEmpty() &&
                  rsvpText.endsWith(QLatin1String("--C1--\r\n")));

        // The calendar field stays unset here, so the event can reach the parsed mail only through
        // the attached file.
        MIME::Message withFile = plainMessage(QStringLiteral("x@one.example"), QStringLiteral("y@two.example"), QStringLiteral("s"), QStringLiteral("b"));
        withFile.attachments = {MIME::File{QStringLiteral("invite.ics"), textA.toUtf8()}};
        const ParsedMail attached = MIMEParse::parse(MIME::message(withFile));
        const std::optional<Invite> fromFile = ICS::parse(attached.calendar.value_or(QString()));
        check(QStringLiteral("mime: an .ics attachment is read as the invitation"), fromFile && fromFile->uid == uidA);
    }

    // With no name given, the ATTENDEE line is expected to go from the property straight to
    // PARTSTAT, without a CN parameter.
    const Invite::Person p{answering, {}, {}};
    const QString series = ib ? ICS::reply(*ib, p, QStringLiteral("DECLINED"), QDateTime::currentDateTimeUtc()) : QString();
    // One occurrence of a series, moved from 10:00 to 11:00. Because RECURRENCE-ID and DTSTART
    // differ, an answer that wrongly derived the identifier from the new start would be caught.
    const std::optional<Invite> ie = ICS::parse(QStringLiteral(
        "BEGIN:VEVENT\nUID:r1\nRECURRENCE-ID;TZID=America/New_York:20261120T100000\nDTSTART;TZID=America/New_York:20261120T110000\nEND:VEVENT"));
    const QString occurrence = ie ? ICS::reply(*ie, p, QStringLiteral("ACCEPTED"), QDateTime::currentDateTimeUtc()) : QString();
    check(QStringLiteral("ics: an answer to one occurrence names it (RECURRENCE-ID echoed as sent); a series answer has none"),
          ie && ie->recurrenceID == QLatin1String("RECURRENCE-ID;TZID=America/New_York:20261120T100000") &&
              occurrence.contains(QLatin1String("\r\nRECURRENCE-ID;TZID=America/New_York:20261120T100000\r\n")) &&
              !series.contains(QLatin1String("RECURRENCE-ID")));
    // Writing local midnight as a UTC time could move the event to a neighbouring date. The reply
    // must keep plain dates, including the end of December 25 that the reader filled in for the
    // missing DTEND.
    check(QStringLiteral("ics reply: all-day dates stay dates"),
          series.contains(QLatin1String("DTSTART;VALUE=DATE:20261224\r\n")) &&
              series.contains(QLatin1String("DTEND;VALUE=DATE:20261225\r\n")) &&
              series.contains(QLatin1String("ATTENDEE;PARTSTAT=DECLINED:mailto:") + answering));

    const QString zoomB = QStringLiteral("https://us04web.zoom.us/j/1?pwd=a");
    const QString meet = QStringLiteral("https://meet.google.com/abc-defg-hij");
    // The candidates include an absent one and one without a link, so the search must carry on to
    // the notes.
    const std::optional<QUrl> fromNotes =
        Meeting::link({std::nullopt, QStringLiteral("Room 4"), QStringLiteral("Join ") + zoomB + QStringLiteral(", thanks")});
    check(QStringLiteral("meeting: a Zoom link in the notes, without the sentence's comma"),
          fromNotes && fromNotes->toString() == zoomB);
    const std::optional<QUrl> fromBrackets = Meeting::link({QLatin1Char('<') + meet + QLatin1Char('>')});
    // The last address only has a meeting service's name in its path. It must be refused, so it is
    // the host that has to decide.
    check(QStringLiteral("meeting: Meet and Teams; plain sites skipped"),
          fromBrackets && fromBrackets->toString() == meet &&
              Meeting::link({QStringLiteral("https://teams.microsoft.com/l/meetup-join/x")}) &&
              !Meeting::link({QStringLiteral("https://example.com/zoom.us")}));

    // A Saturday, fixed so that relative words have one right answer: the next Friday is November
    // 20.
    const QDateTime nowM(QDate(2026, 11, 14), QTime(9, 0), QTimeZone::systemTimeZone());
    // March 2 lies before the reference time and must be dropped. December 3 at 3:00 PM appears
    // twice and must be reported once, so one result remains.
    const QList<Moments::Moment> a = Moments::find(
        QStringLiteral("We met on March 2, 2026. Can we talk on December 3, 2026 at 3:00 PM? Or December 3, 2026 at 3:00 PM again."), nowM);
    const QList<Moments::Moment> f = Moments::find(QStringLiteral("Feedback before Friday's review, please."), nowM);
    // Nine code points, which must agree with the count passed along: five spaces, three U+034F
    // and one zero-width space. Once the invisible ones are gone, the remaining spaces at the end
    // must go too.
    const QString filler = QStringLiteral("Verify your device") +
                           QString::fromUcs4(std::u32string{0x20, 0x34F, 0x20, 0x34F, 0x20, 0x200B, 0x34F, 0x20, 0x20}.c_str(), 9);
    check(QStringLiteral("snippets: marketers' invisible filler (U+034F, zero-width spaces) is dropped and spaces collapse"),
          MIMEParse::cleanSnippet(filler) == QLatin1String("Verify your device"));
    // Results are moved to the system zone before reading day and hour, since the reference time
    // is local and a UTC reading could land on another day.
    const auto local = [](const Moments::Moment &m) { return m.start.toTimeZone(QTimeZone::systemTimeZone()); };
    check(QStringLiteral("moments: \"before Friday\" means Friday"),
          !f.isEmpty() && local(f.first()).date().month() == 11 && local(f.first()).date().day() == 20);
    check(QStringLiteral("moments: future dates only, each once"),
          a.size() == 1 && local(a.first()).date().month() == 12 && local(a.first()).date().day() == 3 &&
              local(a.first()).time().hour() == 15);
    // The @, slash, bar and space in this identifier would be altered by careless URL encoding, so
    // the round trip has to return it unchanged. A link of another kind must yield nothing.
    const QString q = QStringLiteral("perrin@icloud.com/812|Sent Messages");
    check(QStringLiteral("moments: the link back opens the same message"),
          Moments::id(Moments::link(q)) == q && !Moments::id(QUrl(QStringLiteral("https://example.org"))));
}

} // namespace SelfCheck
