// The event editor's and the event detail's decisions, row by row: alert wording and
// choices, time order, the start that carries the end, the save button's title, the
// invite field's suggestions and taking one (names from mail headers included), the
// people list with their answers, the delete question and the video service's name.
#include "calendar/CalState.h"
#include "calendar/Meetings.h"
#include "views/calendar/EventDetail.h"
#include "views/calendar/EventEditor.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Months count from 1, and hour and minute default to midnight, so an all-day row can give the
// date alone. The times are in the system's zone.
QDateTime local(int y, int m, int d, int h = 0, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), QTimeZone::systemTimeZone());
}

// Sets the two times alone and leaves the draft's other members at their defaults. The callers add
// what their rows vary: invalid() the all-day flag, saveTitle() the event and the invitee text.
EventDraft timed(const QDateTime &start, const QDateTime &end)
{
    EventDraft d;
    d.start = start;
    d.end = end;
    return d;
}

// The address comes first here, while Contact takes the name first. All of them are QString, so a
// swapped pair would compile and only show up as a wrong row.
Invite::Person person(const QString &email, const QString &name, const QString &partstat)
{
    return Invite::Person{email, name, partstat};
}

// The contacts carry no name, so the merge() rows can tell them apart by address alone.
QList<Contact> contacts(const QStringList &emails)
{
    QList<Contact> out;
    for (const QString &email : emails)
        out.append(Contact{{}, email});
    return out;
}

// Keeps the order of the list, because merge() must put local people first and its rows compare
// whole lists.
QStringList emails(const QList<Contact> &list)
{
    QStringList out;
    for (const Contact &c : list)
        out.append(c.email);
    return out;
}

} // namespace

// Qt Test pairs each slot with the one of the same name ending in _data: that one fills the table,
// then the test runs once per row. QFETCH looks columns up by name and type, so renaming or
// retyping a column means changing both slots. The class has no fields, so no row can depend on an
// earlier one.
class TestEventEditor : public QObject {
    Q_OBJECT

private slots:
    void alertTitle_data()
    {
        // The rows write qint64(...) out because the streamed type must match the column's type; a
        // plain int literal would be rejected when the table is built.
        QTest::addColumn<qint64>("minutes");
        QTest::addColumn<QString>("title");
        QTest::newRow("an alarm after the start") << qint64(-5) << u"No alert"_s;
        QTest::newRow("none") << qint64(-1) << u"No alert"_s;
        QTest::newRow("at the start") << qint64(0) << u"At the start"_s;
        QTest::newRow("one minute: singular") << qint64(1) << u"1 minute before"_s;
        QTest::newRow("minutes") << qint64(5) << u"5 minutes before"_s;
        QTest::newRow("an hour") << qint64(60) << u"1 hour before"_s;
        // 90 is no multiple of 60, so it stays in minutes, while 120 becomes 2 hours.
        QTest::newRow("not whole hours") << qint64(90) << u"90 minutes before"_s;
        QTest::newRow("hours") << qint64(120) << u"2 hours before"_s;
        QTest::newRow("a day") << qint64(1440) << u"1 day before"_s;
        // Only 1440 has the wording of a day: 2880 / 60 = 48, so two days are given in hours.
        QTest::newRow("two days read as hours") << qint64(2880) << u"48 hours before"_s;
    }
    void alertTitle()
    {
        QFETCH(qint64, minutes);
        QFETCH(QString, title);
        QCOMPARE(EventEditor::alertTitle(minutes), title);
    }

    void alerts_data()
    {
        // The choices are minutes before the start, with -1 for no alert. A value outside this
        // list goes at the end and is not sorted in: 45 comes after 1440.
        const QList<qint64> fixed{-1, 0, 5, 10, 15, 30, 60, 1440};
        QTest::addColumn<qint64>("current");
        QTest::addColumn<QList<qint64>>("choices");
        QTest::newRow("one of the list") << qint64(30) << fixed;
        QTest::newRow("no alert") << qint64(-1) << fixed;
        // The list is const and shared by the rows, so each row appends to a copy of it.
        QTest::newRow("the event's own time") << qint64(45) << (QList<qint64>(fixed) << 45);
        QTest::newRow("an alarm after the start") << qint64(-5) << (QList<qint64>(fixed) << -5);
    }
    void alerts()
    {
        QFETCH(qint64, current);
        QFETCH(QList<qint64>, choices);
        QCOMPARE(EventEditor::alerts(current), choices);
    }

    // A timed event needs an end strictly after its start. An all-day event is judged by its dates
    // alone and may end on the day it starts.
    void invalid_data()
    {
        QTest::addColumn<bool>("allDay");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<bool>("invalid");
        QTest::newRow("timed, in order") << false << local(2026, 3, 3, 10) << local(2026, 3, 3, 11) << false;
        QTest::newRow("timed, equal times") << false << local(2026, 3, 3, 10) << local(2026, 3, 3, 10) << true;
        QTest::newRow("timed, ends before") << false << local(2026, 3, 3, 10) << local(2026, 3, 3, 9) << true;
        QTest::newRow("all day on one day") << true << local(2026, 3, 3) << local(2026, 3, 3) << false;
        // 09:00 lies before 15:00, but both are on 3 March, so the clock times do not count.
        QTest::newRow("all day, end earlier that day") << true << local(2026, 3, 3, 15) << local(2026, 3, 3, 9) << false;
        QTest::newRow("all day, ends the day before") << true << local(2026, 3, 3) << local(2026, 3, 2, 23) << true;
    }
    void invalid()
    {
        QFETCH(bool, allDay);
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        QFETCH(bool, invalid);
        EventDraft d = timed(start, end);
        d.allDay = allDay;
        QCOMPARE(EventEditor::invalid(d), invalid);
    }

    // A new start takes the end with it. 10:00 to 11:30 is 90 minutes, so a start moved to 14:00
    // ends at 15:30.
    void start_data()
    {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<QDateTime>("moved");
        QTest::addColumn<QDateTime>("newEnd");
        QTest::newRow("the duration moves along")
            << local(2026, 3, 3, 10) << local(2026, 3, 3, 11, 30) << local(2026, 3, 3, 14) << local(2026, 3, 3, 15, 30);
        // The old length is minus one hour. It counts as zero instead of being carried along, so
        // the end lands on the new start, 08:00 on 4 March, and not at 07:00.
        QTest::newRow("an end before the start becomes the start")
            << local(2026, 3, 3, 10) << local(2026, 3, 3, 9) << local(2026, 3, 4, 8) << local(2026, 3, 4, 8);
    }
    void start()
    {
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        QFETCH(QDateTime, moved);
        QFETCH(QDateTime, newEnd);
        const EventDraft d = EventEditor::withStart(timed(start, end), moved);
        QCOMPARE(d.start, moved);
        QCOMPARE(d.end, newEnd);
    }

    // Two things decide the title: whether the text holds any address that can be invited, and
    // whether a meeting record exists. Without such an address it is "Save", even for a meeting
    // already sent. With one, the record makes the difference between a first invitation and an
    // update.
    void saveTitle_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<bool>("record");
        QTest::addColumn<QString>("invitees");
        QTest::addColumn<QString>("title");
        QTest::newRow("nobody invited") << false << false << QString() << u"Save"_s;
        QTest::newRow("a bare word is nobody") << false << false << u"bob"_s << u"Save"_s;
        QTest::newRow("a new meeting") << false << false << u"Ann <ann@x.org>, bob"_s << u"Send invitations"_s;
        // An event that is already saved but was never a meeting has sent nobody anything, so this
        // is a first invitation and not an update.
        QTest::newRow("an event without a record") << true << false << u"ann@x.org"_s << u"Send invitations"_s;
        QTest::newRow("a meeting already sent") << true << true << u"ann@x.org"_s << u"Save and send update"_s;
        QTest::newRow("its invitees emptied") << true << true << QString() << u"Save"_s;
        QTest::newRow("a header smuggled into the list is nobody")
            << false << false << u"\"Eve\" <e@x.org\r\nBcc: z@y.org>"_s << u"Save"_s;
    }
    void saveTitle()
    {
        QFETCH(bool, existing);
        QFETCH(bool, record);
        QFETCH(QString, invitees);
        QFETCH(QString, title);
        EventDraft d = timed(local(2026, 3, 3, 10), local(2026, 3, 3, 11));
        // An empty CalEvent will do: the rows vary whether the draft belongs to an event, not what
        // that event holds.
        if (existing)
            d.event = CalEvent{};
        d.invitees = invitees;
        QCOMPARE(EventEditor::saveTitle(d, record), title);
    }

    // The list the save sends to: strict addresses only, in the order written.
    void invited()
    {
        // Three entries go in, and only Ann's comes out: bob has no address, and the line break
        // inside Eve's angle brackets spoils the whole entry, the Bcc address included.
        const QList<Address::Pair> pairs =
            EventEditor::invited(u"Ann <ann@x.org>, bob, \"Eve\" <e@x.org\r\nBcc: z@y.org>"_s);
        // A failed QCOMPARE leaves the slot, so first() below is not reached on an empty list.
        QCOMPARE(pairs.size(), 1);
        QCOMPARE(pairs.first().email, u"ann@x.org"_s);
    }

    // At most five people are shown. Local ones take their places first and the server's fill what
    // is left: with 4 local and 3 remote, only e@x gets in.
    void merge_data()
    {
        QTest::addColumn<QStringList>("local");
        QTest::addColumn<QStringList>("remote");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("4 local and 3 server give 5, local first")
            << QStringList{u"a@x"_s, u"b@x"_s, u"c@x"_s, u"d@x"_s} << QStringList{u"e@x"_s, u"f@x"_s, u"g@x"_s}
            << QStringList{u"a@x"_s, u"b@x"_s, u"c@x"_s, u"d@x"_s, u"e@x"_s};
        QTest::newRow("6 local give 5")
            << QStringList{u"a@x"_s, u"b@x"_s, u"c@x"_s, u"d@x"_s, u"e@x"_s, u"f@x"_s} << QStringList{}
            << QStringList{u"a@x"_s, u"b@x"_s, u"c@x"_s, u"d@x"_s, u"e@x"_s};
        // b@x is in both lists and keeps its local place, so 2 + 2 contacts give 3.
        QTest::newRow("a server contact already local is not repeated")
            << QStringList{u"a@x"_s, u"b@x"_s} << QStringList{u"b@x"_s, u"c@x"_s}
            << QStringList{u"a@x"_s, u"b@x"_s, u"c@x"_s};
        QTest::newRow("nothing") << QStringList{} << QStringList{} << QStringList{};
    }
    void merge()
    {
        QFETCH(QStringList, local);
        QFETCH(QStringList, remote);
        QFETCH(QStringList, shown);
        QCOMPARE(emails(EventEditor::merge(contacts(local), contacts(remote))), shown);
    }

    // What follows the last comma of the field is the piece being typed, and the taken person
    // replaces it. The result ends in a comma and a space, ready for the next entry.
    void take_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("a name") << u"Mary Ann"_s << u"mary@x.org"_s << u"ma"_s << u"Mary Ann <mary@x.org>, "_s;
        QTest::newRow("earlier entries stay, trimmed")
            << u"Mary"_s << u"mary@x.org"_s << u" bob@x.org ,  ma"_s << u"bob@x.org, Mary <mary@x.org>, "_s;
        QTest::newRow("quotes dropped") << u"The \"Boss\""_s << u"b@x.org"_s << u"bo"_s << u"The Boss <b@x.org>, "_s;
        QTest::newRow("a comma quotes the name")
            << u"Smith, Ann"_s << u"ann@x.org"_s << u"sm"_s << u"\"Smith, Ann\" <ann@x.org>, "_s;
        QTest::newRow("no name: the bare address") << QString() << u"ann@x.org"_s << u"an"_s << u"ann@x.org, "_s;
        QTest::newRow("a name of quotes alone") << u"\"\""_s << u"ann@x.org"_s << u"an"_s << u"ann@x.org, "_s;
        QTest::newRow("comma and quotes: the quotes go inside too")
            << u"a\", x@evil.example, \"b"_s << u"real@y.org"_s << u"a"_s
            << u"\"a, x@evil.example, b\" <real@y.org>, "_s;
        // CR and LF are replaced one for one, hence the two spaces after Ann.
        QTest::newRow("control characters become spaces")
            << u"Ann\r\nBcc: z@y.org"_s << u"ann@x.org"_s << u"an"_s << u"\"Ann  Bcc: z@y.org\" <ann@x.org>, "_s;
        QTest::newRow("a semicolon and an address in the name")
            << u"x@evil.example; Ann"_s << u"ann@x.org"_s << u"an"_s << u"\"x@evil.example; Ann\" <ann@x.org>, "_s;
        QTest::newRow("angle brackets in the name")
            << u"a <x@evil.example> b"_s << u"ann@x.org"_s << u"an"_s << u"\"a <x@evil.example> b\" <ann@x.org>, "_s;
    }
    void take()
    {
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(QString, before);
        QFETCH(QString, after);
        const QString field = EventEditor::take(Contact{name, email}, before);
        QCOMPARE(field, after);
        // One take adds exactly one person to what is sent.
        const qsizetype earlier = Meetings::people(before).size();
        // The table fixes the text; this fixes how Meetings::people reads it back. A name that
        // broke into further entries would raise the count by more than one.
        QCOMPARE(Meetings::people(field).size(), earlier + 1);
        // The person taken must come last, after the entries that were already there. The count
        // above has made sure that the list is not empty.
        QCOMPARE(Meetings::people(field).last().email, email);
    }

    // The host decides the name: a subdomain such as acme.zoom.us still counts as Zoom, and a host
    // that is not recognised gets the general wording.
    void service_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("name");
        QTest::newRow("Zoom") << u"https://acme.zoom.us/j/123"_s << u"Zoom"_s;
        QTest::newRow("Meet") << u"https://meet.google.com/abc-defg-hij"_s << u"Google Meet"_s;
        QTest::newRow("Teams") << u"https://teams.microsoft.com/l/meetup-join/1"_s << u"Microsoft Teams"_s;
        QTest::newRow("Teams, home") << u"https://teams.live.com/meet/1"_s << u"Microsoft Teams"_s;
        QTest::newRow("Webex") << u"https://acme.webex.com/meet/ann"_s << u"Webex"_s;
        // QUrl turns the host into lower case when it parses the link.
        QTest::newRow("upper-case host") << u"https://ACME.ZOOM.US/j/1"_s << u"Zoom"_s;
        QTest::newRow("Whereby") << u"https://whereby.com/ann"_s << u"Video call"_s;
        // A mailto link has an empty host and takes the same fallback as an unknown one.
        QTest::newRow("no host") << u"mailto:ann@x.org"_s << u"Video call"_s;
    }
    void service()
    {
        QFETCH(QString, link);
        QFETCH(QString, name);
        QCOMPARE(EventDetail::service(QUrl(link)), name);
    }

    // The input is iCalendar's PARTSTAT. NEEDS-ACTION has words of its own, while a missing value
    // gives an empty status; so do COMPLETED and IN-PROCESS, which iCalendar defines for to-dos.
    void status_data()
    {
        QTest::addColumn<QString>("partstat");
        QTest::addColumn<QString>("status");
        QTest::newRow("pending") << u"NEEDS-ACTION"_s << u"No answer yet"_s;
        QTest::newRow("accepted") << u"ACCEPTED"_s << u"Accepted"_s;
        QTest::newRow("declined") << u"DECLINED"_s << u"Declined"_s;
        QTest::newRow("tentative") << u"TENTATIVE"_s << u"Maybe"_s;
        QTest::newRow("delegated") << u"DELEGATED"_s << u"Delegated"_s;
        QTest::newRow("completed") << u"COMPLETED"_s << QString();
        QTest::newRow("in process") << u"IN-PROCESS"_s << QString();
        QTest::newRow("none") << QString() << QString();
    }
    void status()
    {
        QFETCH(QString, partstat);
        QFETCH(QString, status);
        QCOMPARE(EventDetail::status(partstat), status);
    }

    // The attendees stored with the event come first, with their answers. The record's list stands
    // in when the event has none, and with neither there is no section at all, even if an
    // organizer is set.
    void people_data()
    {
        using EventDetail::Person;
        QTest::addColumn<QList<Invite::Person>>("attendees");
        QTest::addColumn<Invite::Person>("organizer");
        QTest::addColumn<QStringList>("record");
        QTest::addColumn<QList<Person>>("entries");
        QTest::addColumn<QString>("organizerRow"); // "name|email|status", "" for none
        QTest::addColumn<QString>("heading");

        // The rows spell the prefix MAILTO:, MailTo: and mailto:, and it has to come off in each
        // case.
        const Invite::Person boss = person(u"MAILTO:boss@x.org"_s, u"Boss"_s, {});
        // Boss is both organizer and attendee and stays in both places. The heading counts the
        // entries alone, 3, and not the organizer's row. An attendee without a name shows the
        // address in its place.
        QTest::newRow("the store's answers, the organizer also listed")
            << QList<Invite::Person>{person(u"a@x.org"_s, u"Ann"_s, u"ACCEPTED"_s),
                                     person(u"MailTo:t@x.org"_s, {}, u"TENTATIVE"_s),
                                     person(u"boss@x.org"_s, u"Boss"_s, u"NEEDS-ACTION"_s)}
            << boss << QStringList{}
            << QList<Person>{{u"Ann"_s, u"a@x.org"_s, u"Accepted"_s},
                             {u"t@x.org"_s, u"t@x.org"_s, u"Maybe"_s},
                             {u"Boss"_s, u"boss@x.org"_s, u"No answer yet"_s}}
            << u"Boss|boss@x.org|Organizer"_s << u"PEOPLE · 3"_s;
        // The record knows whom it invited but no answers, so each status is "Invited". The
        // organizer becomes the record's own address, shown as "You", and not the event's Boss.
        QTest::newRow("the record when the store lists nobody")
            << QList<Invite::Person>{} << boss << QStringList{u"\"Ann Lee\" <ann@x.org>"_s, u" bob@x.org "_s}
            << QList<Person>{{u"Ann Lee"_s, u"ann@x.org"_s, u"Invited"_s}, {u"bob@x.org"_s, u"bob@x.org"_s, u"Invited"_s}}
            << u"You|me@x.org|Organizer"_s << u"PEOPLE · 2"_s;
        QTest::newRow("an organizer without name shows the address")
            << QList<Invite::Person>{person(u"a@x.org"_s, {}, {})} << person(u"mailto:o@x.org"_s, {}, {})
            << QStringList{} << QList<Person>{{u"a@x.org"_s, u"a@x.org"_s, QString()}} << u"o@x.org|o@x.org|Organizer"_s
            << u"PEOPLE · 1"_s;
        QTest::newRow("nobody: no section")
            << QList<Invite::Person>{} << boss << QStringList{} << QList<Person>{} << QString() << QString();
    }
    void people()
    {
        QFETCH(QList<Invite::Person>, attendees);
        QFETCH(Invite::Person, organizer);
        QFETCH(QStringList, record);
        QFETCH(QList<EventDetail::Person>, entries);
        QFETCH(QString, organizerRow);
        QFETCH(QString, heading);
        CalEvent event;
        event.attendees = attendees;
        event.organizer = organizer;
        std::optional<MeetingRecord> rec;
        // An empty list in the table means no record at all, not a record with nobody in it;
        // question() covers that second case.
        if (!record.isEmpty())
            rec = MeetingRecord{u"uid"_s, u"me@x.org"_s, record, 0};
        const EventDetail::People people = EventDetail::people(event, rec);
        QCOMPARE(people.entries, entries);
        // Flattens the optional organizer into one string, so that a missing one compares equal to
        // the table's empty cell.
        const QString row = people.organizer ? people.organizer->name + u'|' + people.organizer->email + u'|' +
                                                   people.organizer->status
                                             : QString();
        QCOMPARE(row, organizerRow);
        // The heading is asked for only when there are entries; the empty string stands for the
        // section left out.
        QCOMPARE(people.entries.isEmpty() ? QString() : EventDetail::heading(people), heading);
    }

    // People to tell come before everything else: with three of them the question is the same for
    // a repeating event. Only with nobody to tell does it matter whether the event repeats.
    void question_data()
    {
        QTest::addColumn<int>("attendees"); // -1: no record
        QTest::addColumn<bool>("repeats");
        QTest::addColumn<QString>("question");
        QTest::newRow("one person") << 1 << false << u"Delete and tell 1 person?"_s;
        QTest::newRow("three people") << 3 << true << u"Delete and tell 3 people?"_s;
        QTest::newRow("an occurrence") << -1 << true << u"Delete this occurrence?"_s;
        QTest::newRow("an event") << -1 << false << u"Delete this event?"_s;
        QTest::newRow("a record with nobody left") << 0 << false << u"Delete this event?"_s;
    }
    void question()
    {
        QFETCH(int, attendees);
        QFETCH(bool, repeats);
        QFETCH(QString, question);
        std::optional<MeetingRecord> rec;
        // 0 still makes a record, one with an empty list, and must read like no record; only -1
        // leaves it unset.
        if (attendees >= 0) {
            rec = MeetingRecord{u"uid"_s, u"me@x.org"_s, {}, 0};
            for (int i = 0; i < attendees; ++i)
                rec->attendees.append(u"p%1@x.org"_s.arg(i));
        }
        QCOMPARE(EventDetail::question(rec, repeats), question);
    }

    // An event without an alarm gives no line at all, not the editor's "No alert"; with one, the
    // wording matches alertTitle().
    void alertLine()
    {
        CalEvent event;
        QVERIFY(!EventDetail::alertLine(event));
        event.alarm = 15;
        QCOMPARE(EventDetail::alertLine(event), u"15 minutes before"_s);
    }
};

// Runs on a QCoreApplication, so these rows need no display, and nothing they call may create a
// window or a Quick item.
QTEST_GUILESS_MAIN(TestEventEditor)
#include "tst_eventeditor.moc"
