#include "calendar/CalFile.h"

#include "calendar/CalMath.h"
#include "calendar/ICS.h"
#include "platform/Failure.h"

#include <libical/ical.h>

#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <memory>

namespace CalFile {

namespace {

// The most instants of a rule one query walks: a rule that gives more before the span
// asked for is not expanded.
constexpr int maxSteps = 100000;

struct ComponentFree {
    void operator()(icalcomponent *c) const { icalcomponent_free(c); }
};
using Component = std::unique_ptr<icalcomponent, ComponentFree>;

QString text(const char *utf8)
{
    return utf8 ? QString::fromUtf8(utf8) : QString();
}

QByteArray bytes(const QString &s)
{
    return s.toUtf8();
}

QString tzidOf(icalcomponent *zone);

// The calendars of a text holding several, as one: the first with every component of the
// others, a time zone only when none of its TZID came before.
icalcomponent *joined(icalcomponent *several)
{
    icalcomponent *first = nullptr;
    QSet<QString> zones;
    for (icalcomponent *calendar = icalcomponent_get_first_component(several, ICAL_VCALENDAR_COMPONENT); calendar;
         calendar = icalcomponent_get_next_component(several, ICAL_VCALENDAR_COMPONENT)) {
        QList<icalcomponent *> inner;
        for (icalcomponent *c = icalcomponent_get_first_component(calendar, ICAL_ANY_COMPONENT); c;
             c = icalcomponent_get_next_component(calendar, ICAL_ANY_COMPONENT))
            inner.append(c);
        for (icalcomponent *c : inner) {
            const bool zone = icalcomponent_isa(c) == ICAL_VTIMEZONE_COMPONENT;
            if (zone && zones.contains(tzidOf(c)))
                continue;
            if (zone)
                zones.insert(tzidOf(c));
            if (first && calendar != first) {
                icalcomponent_remove_component(calendar, c);
                icalcomponent_add_component(first, c);
            }
        }
        if (!first)
            first = calendar;
    }
    if (!first)
        return nullptr;
    icalcomponent_remove_component(several, first);
    icalcomponent_free(several);
    return first;
}

Component parse(const QString &source)
{
    // libical keeps its errors in a global; the text decides, not the error state.
    icalcomponent *root = icalparser_parse_string(bytes(source).constData());
    if (!root)
        return nullptr;
    // Several calendars in one text (allowed, and written by some programs) come as one
    // XROOT: all their events are read, and a file written back holds them in one calendar.
    if (icalcomponent_isa(root) == ICAL_XROOT_COMPONENT) {
        icalcomponent *several = root;
        root = joined(several);
        if (!root) {
            icalcomponent_free(several);
            return nullptr;
        }
    }
    if (icalcomponent_isa(root) == ICAL_VEVENT_COMPONENT) {
        // A bare event (no calendar around it) is kept inside one.
        icalcomponent *calendar = icalcomponent_new(ICAL_VCALENDAR_COMPONENT);
        icalcomponent_add_component(calendar, root);
        root = calendar;
    }
    if (icalcomponent_isa(root) != ICAL_VCALENDAR_COMPONENT) {
        icalcomponent_free(root);
        return nullptr;
    }
    return Component(root);
}

QString parameter(icalproperty *p, const char *name)
{
    return p ? text(icalproperty_get_parameter_as_string(p, name)) : QString();
}

// A DATE or DATE-TIME property's value as written, and the instant it stands for.
struct Stamp {
    QString value;         // "20261104T090000", "20261104T090000Z" or "20261104"
    QString tzid;          // its TZID parameter
    ICS::DateValue date;
    ICS::Zone zone;        // the zone its TZID names in the file (local without one)
};

// Read with the file's own VTIMEZONE blocks, as invitations are.
Stamp stamp(icalproperty *p, const ICS::Definitions &zones)
{
    Stamp s;
    if (!p)
        return s;
    s.value = text(icalproperty_get_value_as_string(p)).trimmed();
    s.tzid = parameter(p, "TZID");
    QHash<QString, QString> params;
    if (!s.tzid.isEmpty())
        params.insert(QStringLiteral("TZID"), s.tzid);
    if (!parameter(p, "VALUE").isEmpty())
        params.insert(QStringLiteral("VALUE"), parameter(p, "VALUE"));
    QString note;
    s.date = ICS::date(s.value, params, zones, note);
    if (!s.date.allDay && !s.tzid.isEmpty())
        s.zone = ICS::Zone::named(s.tzid, zones);
    else if (s.value.endsWith(QLatin1Char('Z')))
        s.zone = ICS::Zone(QTimeZone::utc());
    return s;
}

QString textProperty(icalcomponent *c, icalproperty_kind kind)
{
    icalproperty *p = icalcomponent_get_first_property(c, kind);
    if (!p)
        return {};
    const icalvalue *v = icalproperty_get_value(p);
    return v && icalvalue_isa(v) == ICAL_TEXT_VALUE ? text(icalvalue_get_text(v)) : text(icalproperty_get_value_as_string(p));
}

Invite::Person person(icalproperty *p)
{
    // The invitation reader knows the parameters; it reads the property's own line.
    char *line = icalproperty_as_ical_string_r(p);
    const QStringList lines = ICS::unfold(text(line));
    free(line);
    if (lines.isEmpty())
        return {};
    const ICS::ContentLine content = ICS::line(lines.first());
    return ICS::person(content.value, content.params);
}

// The event of one component; none without a start.
std::optional<CalEvent> event(icalcomponent *c, const QString &calendar, const ICS::Definitions &zones)
{
    const Stamp start = stamp(icalcomponent_get_first_property(c, ICAL_DTSTART_PROPERTY), zones);
    if (!start.date.date)
        return std::nullopt;
    CalEvent e;
    e.identifier = text(icalcomponent_get_uid(c));
    e.calendar = calendar;
    e.title = textProperty(c, ICAL_SUMMARY_PROPERTY);
    e.location = textProperty(c, ICAL_LOCATION_PROPERTY);
    e.notes = textProperty(c, ICAL_DESCRIPTION_PROPERTY);
    e.url = text(icalproperty_get_value_as_string(icalcomponent_get_first_property(c, ICAL_URL_PROPERTY))).trimmed();
    e.allDay = start.date.allDay;
    e.start = *start.date.date;
    const Stamp end = stamp(icalcomponent_get_first_property(c, ICAL_DTEND_PROPERTY), zones);
    if (end.date.date) {
        e.end = *end.date.date;
    } else if (icalproperty *d = icalcomponent_get_first_property(c, ICAL_DURATION_PROPERTY)) {
        e.end = e.start.addSecs(icaldurationtype_as_int(icalproperty_get_duration(d)));
    } else {
        e.end = e.allDay ? e.start.addDays(1) : e.start;
    }
    if (e.allDay)
        e.end = std::max(e.start, e.end.addSecs(-1)); // the store's all-day end: the last day's last second
    e.end = std::max(e.start, e.end);
    e.tentative = icalcomponent_get_status(c) == ICAL_STATUS_TENTATIVE;
    if (icalcomponent *alarm = icalcomponent_get_first_component(c, ICAL_VALARM_COMPONENT))
        if (icalproperty *trigger = icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY)) {
            const icaltriggertype t = icalproperty_get_trigger(trigger);
            if (icaltime_is_null_time(t.time))
                e.alarm = -qint64(icaldurationtype_as_int(t.duration)) / 60;
        }
    if (icalproperty *o = icalcomponent_get_first_property(c, ICAL_ORGANIZER_PROPERTY))
        e.organizer = person(o);
    for (icalproperty *a = icalcomponent_get_first_property(c, ICAL_ATTENDEE_PROPERTY); a;
         a = icalcomponent_get_next_property(c, ICAL_ATTENDEE_PROPERTY))
        e.attendees.append(person(a));
    return e;
}

bool isOverride(icalcomponent *c)
{
    return icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY) != nullptr;
}

// Every instant of a list property (EXDATE may hold several, comma separated).
QList<QDateTime> instants(icalcomponent *c, icalproperty_kind kind, const ICS::Definitions &zones)
{
    QList<QDateTime> out;
    for (icalproperty *p = icalcomponent_get_first_property(c, kind); p; p = icalcomponent_get_next_property(c, kind)) {
        const Stamp s = stamp(p, zones);
        QHash<QString, QString> params;
        if (!s.tzid.isEmpty())
            params.insert(QStringLiteral("TZID"), s.tzid);
        QString note;
        for (const QString &value : s.value.split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (const ICS::DateValue d = ICS::date(value, params, zones, note); d.date)
                out.append(*d.date);
    }
    return out;
}

icalcomponent *master(icalcomponent *root, const QString &uid)
{
    for (icalcomponent *c = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT); c;
         c = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT))
        if (text(icalcomponent_get_uid(c)) == uid && !isOverride(c))
            return c;
    return nullptr;
}

icalcomponent *overrideFor(icalcomponent *root, const QString &uid, const QDateTime &occurrence, const ICS::Definitions &zones)
{
    for (icalcomponent *c = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT); c;
         c = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT)) {
        if (text(icalcomponent_get_uid(c)) != uid || !isOverride(c))
            continue;
        const Stamp id = stamp(icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY), zones);
        if (id.date.date && *id.date.date == occurrence)
            return c;
    }
    return nullptr;
}

void removeAll(icalcomponent *c, icalproperty_kind kind)
{
    while (icalproperty *p = icalcomponent_get_first_property(c, kind)) {
        icalcomponent_remove_property(c, p);
        icalproperty_free(p);
    }
}

// A TZID safe to write back inside a parameter as it came: quoted when it holds a colon,
// semicolon or comma (as Outlook's names do); none when it cannot be written at all.
std::optional<QString> writableTzid(const QString &tzid)
{
    if (tzid.isEmpty())
        return std::nullopt;
    bool special = false;
    for (const QChar ch : tzid) {
        if (ch.category() == QChar::Other_Control || ch == QLatin1Char('"'))
            return std::nullopt;
        special = special || ch == QLatin1Char(':') || ch == QLatin1Char(';') || ch == QLatin1Char(',');
    }
    return special ? QLatin1Char('"') + tzid + QLatin1Char('"') : tzid;
}

// A date or time property for `at`: a date for all-day events, else the wall clock in the
// zone `like` was written in, as the file's definition of it reads (so a RECURRENCE-ID or
// EXDATE names the occurrence every reader of that definition finds), else UTC.
icalproperty *timeProperty(const char *name, const QDateTime &at, bool allDay, const Stamp &like)
{
    QString line;
    if (allDay) {
        line = QLatin1String(name) + QStringLiteral(";VALUE=DATE:") + at.toTimeZone(QTimeZone::systemTimeZone()).toString(QStringLiteral("yyyyMMdd"));
    } else if (const std::optional<QString> tzid = writableTzid(like.tzid); tzid && !like.date.allDay) {
        const QDateTime wall = like.zone.wallClock(at);
        line = QLatin1String(name) + QStringLiteral(";TZID=") + *tzid + QLatin1Char(':') +
               wall.toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
    } else {
        line = QLatin1String(name) + QLatin1Char(':') + ICS::stamp(at, false);
    }
    return icalproperty_new_from_string(bytes(line).constData());
}

void setText(icalcomponent *c, icalproperty_kind kind, const QString &value)
{
    removeAll(c, kind);
    if (value.isEmpty())
        return;
    icalproperty *p = icalproperty_new(kind);
    icalproperty_set_value(p, icalvalue_new_text(bytes(value).constData()));
    icalcomponent_add_property(c, p);
}

// Writes the properties the calendar owns into one component and leaves the others.
void write(icalcomponent *c, const CalEvent &e, const ICS::Definitions &zones)
{
    const Stamp oldStart = stamp(icalcomponent_get_first_property(c, ICAL_DTSTART_PROPERTY), zones);
    removeAll(c, ICAL_DTSTART_PROPERTY);
    removeAll(c, ICAL_DTEND_PROPERTY);
    removeAll(c, ICAL_DURATION_PROPERTY);
    icalcomponent_add_property(c, timeProperty("DTSTART", e.start, e.allDay, oldStart));
    // The file keeps iCalendar's exclusive end: an all-day event ends the day after its last.
    const QDateTime end = e.allDay ? QDateTime(e.end.toTimeZone(QTimeZone::systemTimeZone()).date().addDays(1), QTime(0, 0),
                                               QTimeZone::systemTimeZone())
                                   : e.end;
    icalcomponent_add_property(c, timeProperty("DTEND", std::max(end, e.allDay ? e.start.addDays(1) : e.start), e.allDay, oldStart));
    removeAll(c, ICAL_DTSTAMP_PROPERTY);
    icalcomponent_add_property(c, icalproperty_new_from_string(
                                      bytes(QStringLiteral("DTSTAMP:") + ICS::stamp(QDateTime::currentDateTimeUtc(), false)).constData()));
    setText(c, ICAL_SUMMARY_PROPERTY, e.title);
    setText(c, ICAL_LOCATION_PROPERTY, e.location);
    setText(c, ICAL_DESCRIPTION_PROPERTY, e.notes);
    if (!e.url.isEmpty()) {
        removeAll(c, ICAL_URL_PROPERTY);
        icalcomponent_add_property(c, icalproperty_new_url(QUrl(e.url).toEncoded().constData()));
    }
    const icalproperty_status status = icalcomponent_get_status(c);
    if (e.tentative)
        icalcomponent_set_status(c, ICAL_STATUS_TENTATIVE);
    else if (status == ICAL_STATUS_TENTATIVE || status == ICAL_STATUS_NONE)
        icalcomponent_set_status(c, ICAL_STATUS_CONFIRMED);
    // The calendar shows one alarm: it sets the first one's trigger, adds one, or removes them all.
    icalcomponent *alarm = icalcomponent_get_first_component(c, ICAL_VALARM_COMPONENT);
    if (!e.alarm) {
        while (alarm) {
            icalcomponent_remove_component(c, alarm);
            icalcomponent_free(alarm);
            alarm = icalcomponent_get_first_component(c, ICAL_VALARM_COMPONENT);
        }
        return;
    }
    if (!alarm) {
        alarm = icalcomponent_new(ICAL_VALARM_COMPONENT);
        icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
        icalcomponent_add_property(alarm, icalproperty_new_description("Reminder"));
        icalcomponent_add_component(c, alarm);
    }
    removeAll(alarm, ICAL_TRIGGER_PROPERTY);
    icaltriggertype trigger{};
    trigger.time = icaltime_null_time();
    trigger.duration = icaldurationtype_from_int(int(-*e.alarm * 60));
    icalcomponent_add_property(alarm, icalproperty_new_trigger(trigger));
}

// The calendar of a file's text, a new one for an empty text.
Component fileRoot(const QString &source)
{
    if (!source.trimmed().isEmpty()) {
        Component root = parse(source);
        if (!root)
            throw TextFailure(QStringLiteral("the event's file doesn't read as a calendar."));
        return root;
    }
    Component root(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
    icalcomponent_add_property(root.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(root.get(), icalproperty_new_prodid("-//Tidewick//Mail//EN"));
    return root;
}

QList<icalcomponent *> components(icalcomponent *root, icalcomponent_kind kind)
{
    QList<icalcomponent *> out;
    for (icalcomponent *c = icalcomponent_get_first_component(root, kind); c; c = icalcomponent_get_next_component(root, kind))
        out.append(c);
    return out;
}

QString tzidOf(icalcomponent *zone)
{
    icalproperty *p = icalcomponent_get_first_property(zone, ICAL_TZID_PROPERTY);
    return p ? text(icalproperty_get_tzid(p)) : QString();
}

void drop(icalcomponent *root, icalcomponent *c)
{
    icalcomponent_remove_component(root, c);
    icalcomponent_free(c);
}

// The user's answer on their own ATTENDEE line and in the event's status.
void answer(icalcomponent *c, const QString &address, bool tentative)
{
    for (icalproperty *a = icalcomponent_get_first_property(c, ICAL_ATTENDEE_PROPERTY); a;
         a = icalcomponent_get_next_property(c, ICAL_ATTENDEE_PROPERTY))
        if (!address.isEmpty() && person(a).email.compare(address, Qt::CaseInsensitive) == 0)
            icalproperty_set_parameter_from_string(a, "PARTSTAT", tentative ? "TENTATIVE" : "ACCEPTED");
    const icalproperty_status status = icalcomponent_get_status(c);
    if (tentative)
        icalcomponent_set_status(c, ICAL_STATUS_TENTATIVE);
    else if (status == ICAL_STATUS_TENTATIVE || status == ICAL_STATUS_NONE)
        icalcomponent_set_status(c, ICAL_STATUS_CONFIRMED);
}

QString serialised(icalcomponent *root)
{
    char *out = icalcomponent_as_ical_string_r(root);
    QString result = text(out);
    free(out);
    return result;
}

} // namespace

QList<Series> read(const QString &source, const QString &calendar)
{
    QList<Series> out;
    const Component root = parse(source);
    if (!root)
        return out;
    const ICS::Definitions zones = ICS::definitions(source);
    QHash<QString, qsizetype> byUid;
    QList<icalcomponent *> overrides;
    for (icalcomponent *c = icalcomponent_get_first_component(root.get(), ICAL_VEVENT_COMPONENT); c;
         c = icalcomponent_get_next_component(root.get(), ICAL_VEVENT_COMPONENT)) {
        if (isOverride(c)) {
            overrides.append(c);
            continue;
        }
        std::optional<CalEvent> e = event(c, calendar, zones);
        if (!e || e->identifier.isEmpty() || byUid.contains(e->identifier))
            continue;
        Series series;
        series.master = *e;
        const Stamp start = stamp(icalcomponent_get_first_property(c, ICAL_DTSTART_PROPERTY), zones);
        if (icalproperty *rule = icalcomponent_get_first_property(c, ICAL_RRULE_PROPERTY))
            series.rrule = text(icalproperty_get_value_as_string(rule)).trimmed();
        series.zone = start.zone;
        series.wallStart = series.zone.wallClock(*start.date.date);
        // Seconds, or for an all-day event the whole days after the first.
        series.length = e->allDay ? e->start.daysTo(e->end) : e->start.secsTo(e->end);
        for (const QDateTime &x : instants(c, ICAL_EXDATE_PROPERTY, zones))
            series.excluded.insert(x.toMSecsSinceEpoch());
        if (!series.rrule.isEmpty())
            series.master.occurrence = series.master.start;
        byUid.insert(e->identifier, out.size());
        out.append(series);
    }
    for (icalcomponent *c : overrides) {
        const QString uid = text(icalcomponent_get_uid(c));
        if (!byUid.contains(uid))
            continue;
        Series &series = out[byUid.value(uid)];
        const Stamp id = stamp(icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY), zones);
        std::optional<CalEvent> e = event(c, calendar, zones);
        if (!id.date.date || !e)
            continue;
        e->occurrence = *id.date.date;
        series.overrides.insert(id.date.date->toMSecsSinceEpoch(), *e);
    }
    return out;
}

namespace {

// The seconds between the candidate times of a rule repeating within the day; 0 for any other.
qint64 candidateStep(const icalrecurrencetype &rule)
{
    qint64 unit = 0;
    switch (rule.freq) {
    case ICAL_SECONDLY_RECURRENCE: unit = 1; break;
    case ICAL_MINUTELY_RECURRENCE: unit = 60; break;
    case ICAL_HOURLY_RECURRENCE: unit = 3600; break;
    default: return 0;
    }
    return unit * std::max<qint64>(rule.interval, 1);
}

// Where the iterator of a rule repeating within the day starts, so that it walks only the
// span asked for rather than every candidate second, minute or hour since the series
// began (for a rule that never matches, years of them in one step). The series' start
// moves on by whole intervals, which keeps the times the rule gives, as long as none are
// counted (COUNT) and none are needed before `from`: an occurrence's length, two days for
// any zone's wall clock, and a year for the overrides that move one into the span.
// libical's icalrecur_iterator_set_start loses the interval's phase for these rules, so
// the start moves here.
QDateTime skippedTo(const Series &series, const icalrecurrencetype &rule, const QDateTime &from)
{
    const qint64 step = candidateStep(rule);
    if (step == 0 || rule.count > 0 || series.master.allDay)
        return series.wallStart;
    const qint64 before = series.length + 2 * 86400 + (series.overrides.isEmpty() ? 0 : 366 * 86400);
    // Both as wall clocks read in UTC, so that whole intervals are whole seconds.
    const QDateTime earliest = from.toUTC().addSecs(-before);
    const qint64 ahead = series.wallStart.secsTo(QDateTime(earliest.date(), earliest.time(), QTimeZone::utc()));
    if (ahead < step)
        return series.wallStart;
    return series.wallStart.addSecs(ahead / step * step);
}

// The candidate times libical tries in one slice of a rule within the day: short enough
// that a slice of a rule that never matches ends in a few milliseconds, so a deadline or a
// stop is seen soon after it comes.
constexpr qint64 sliceCandidates = 1024;

// The instants of a rule, walked a slice of candidate times at a time for a rule within
// the day. Each slice is an iterator of its own from the slice's first candidate (the
// start moves on by whole intervals, which keeps the times the rule gives) with its UNTIL
// at the slice's last second; a COUNT is kept here, since a slice's iterator counts from
// its own start.
class Instants {
public:
    Instants(icalrecurrencetype rule, const QDateTime &start, bool allDay)
        : m_rule(rule), m_format(allDay ? QStringLiteral("yyyyMMdd") : QStringLiteral("yyyyMMdd'T'HHmmss")),
          m_from(start), m_slice(allDay ? 0 : candidateStep(rule) * sliceCandidates)
    {
        if (m_slice > 0) {
            m_count = m_rule.count;
            m_rule.count = 0;
        }
        open();
    }
    ~Instants()
    {
        if (m_it)
            icalrecur_iterator_free(m_it);
    }
    Instants(const Instants &) = delete;
    Instants &operator=(const Instants &) = delete;

    bool valid() const { return m_it != nullptr; }
    // The next instant; none when the rule has no more, or (with `more` set) when a slice
    // ended and the next is ready to be walked.
    std::optional<icaltimetype> next(bool &more)
    {
        more = false;
        if (!m_it || (m_count > 0 && m_taken >= m_count))
            return std::nullopt;
        const icaltimetype at = icalrecur_iterator_next(m_it);
        if (!icaltime_is_null_time(at)) {
            ++m_taken;
            return at;
        }
        if (!m_sliced)
            return std::nullopt;
        m_from = m_from.addSecs(m_slice);
        icalrecur_iterator_free(m_it);
        m_it = nullptr;
        open();
        more = m_it != nullptr;
        return std::nullopt;
    }

private:
    icaltimetype time(const QDateTime &at) const { return icaltime_from_string(at.toString(m_format).toUtf8().constData()); }
    void open()
    {
        icalrecurrencetype rule = m_rule;
        m_sliced = false;
        if (m_slice > 0) {
            const icaltimetype last = time(m_from.addSecs(m_slice - 1));
            if (icaltime_is_null_time(rule.until) || icaltime_compare(last, rule.until) < 0) {
                rule.until = last;
                m_sliced = true;
            } else if (icaltime_compare(time(m_from), rule.until) > 0) {
                return; // past the end
            }
        }
        m_it = icalrecur_iterator_new(rule, time(m_from));
    }

    icalrecurrencetype m_rule;
    QString m_format;
    QDateTime m_from; // the slice's first candidate, a wall clock labelled UTC
    qint64 m_slice;   // seconds; 0: one iterator for the whole rule
    bool m_sliced = false;
    int m_count = 0;
    qint64 m_taken = 0;
    icalrecur_iterator *m_it = nullptr;
};

} // namespace

std::optional<QList<CalEvent>> occurrences(const Series &series, const QDateTime &from, const QDateTime &to,
                                           const QDeadlineTimer &deadline, const std::atomic_bool *stop)
{
    QList<CalEvent> out;
    const auto overlaps = [&](const CalEvent &e) {
        return e.start < to && (e.end > from || (e.end == e.start && e.start >= from));
    };
    if (series.rrule.isEmpty()) {
        if (overlaps(series.master))
            out.append(series.master);
        return out;
    }
    icalrecurrencetype rule = icalrecurrencetype_from_string(bytes(series.rrule).constData());
    if (rule.freq == ICAL_NO_RECURRENCE)
        return out;
    const bool allDay = series.master.allDay;
    const QString format = allDay ? QStringLiteral("yyyyMMdd") : QStringLiteral("yyyyMMdd'T'HHmmss");
    // libical's search for a rule's next instant stops at the UNTIL, so an UNTIL just past
    // the last instant this query can use ends it there. Two days cover any zone's wall clock.
    const QDateTime last = (series.overrides.isEmpty() ? to : to.addDays(366)).toUTC().addDays(2);
    const icaltimetype bound = icaltime_from_string(bytes(last.toString(format)).constData());
    if (icaltime_is_null_time(rule.until) || icaltime_compare(bound, rule.until) < 0)
        rule.until = bound;
    Instants instants(rule, skippedTo(series, rule, from), allDay);
    if (!instants.valid())
        return out;
    CalMath::Calendar cal;
    cal.zone = allDay ? QTimeZone::systemTimeZone() : series.zone.platform();
    // A zone the file defines is read by its own rules; a platform zone by the calendar's
    // one rule for times the clocks skip.
    const bool defined = !allDay && series.zone.defined();
    for (int step = 0; out.size() < maxOccurrences;) {
        if (deadline.hasExpired() || (stop && stop->load(std::memory_order_relaxed)))
            return std::nullopt;
        bool more = false;
        const std::optional<icaltimetype> next = instants.next(more);
        if (more)
            continue;
        if (!next)
            break;
        // More instants before the span than a query walks: what it shows would be wrong.
        if (++step > maxSteps)
            return std::nullopt;
        const QDate day(next->year, next->month, next->day);
        const QTime time = allDay ? QTime(0, 0) : QTime(next->hour, next->minute, next->second);
        const QDateTime at = defined ? series.zone.at(day, time) : cal.at(day, time);
        if (at >= to && series.overrides.isEmpty())
            break;
        if (at >= to.addDays(366))
            break; // overrides move occurrences by less than a year
        const qint64 key = at.toMSecsSinceEpoch();
        if (series.excluded.contains(key))
            continue;
        CalEvent e;
        if (series.overrides.contains(key)) {
            e = series.overrides.value(key);
        } else {
            e = series.master;
            e.start = at;
            // An all-day occurrence ends on the last second of its last day, as stored events do.
            e.end = allDay ? cal.at(day.addDays(series.length + 1), QTime(0, 0)).addSecs(-1) : at.addSecs(series.length);
            e.occurrence = at;
        }
        if (overlaps(e))
            out.append(e);
    }
    std::stable_sort(out.begin(), out.end(), [](const CalEvent &a, const CalEvent &b) { return a.start < b.start; });
    return out;
}

QString saved(const QString &source, const CalEvent &e)
{
    Component root = fileRoot(source);
    const ICS::Definitions zones = ICS::definitions(source);
    icalcomponent *target = master(root.get(), e.identifier);
    if (target && e.occurrence) {
        // One occurrence of a series: its override, made from the main component.
        icalcomponent *existing = overrideFor(root.get(), e.identifier, *e.occurrence, zones);
        if (!existing) {
            const Stamp start = stamp(icalcomponent_get_first_property(target, ICAL_DTSTART_PROPERTY), zones);
            existing = icalcomponent_new_clone(target);
            removeAll(existing, ICAL_RRULE_PROPERTY);
            removeAll(existing, ICAL_RDATE_PROPERTY);
            removeAll(existing, ICAL_EXDATE_PROPERTY);
            removeAll(existing, ICAL_RECURRENCEID_PROPERTY);
            icalcomponent_add_property(existing, timeProperty("RECURRENCE-ID", *e.occurrence, start.date.allDay, start));
            icalcomponent_add_component(root.get(), existing);
        }
        target = existing;
    }
    if (!target) {
        target = icalcomponent_new(ICAL_VEVENT_COMPONENT);
        icalcomponent_set_uid(target, bytes(e.identifier).constData());
        icalcomponent_add_property(target, icalproperty_new_transp(ICAL_TRANSP_OPAQUE));
        icalcomponent_add_component(root.get(), target);
    }
    write(target, e, zones);
    return serialised(root.get());
}

QString invited(const QString &source, const QString &replacing, const Invite &invite, const QString &identifier,
                const QString &address, bool tentative)
{
    // An invitation made here rather than received is written as the calendar would send it.
    const QString sent = invite.source.isEmpty() ? ICS::invitation(invite, QStringLiteral("PUBLISH"), QDateTime::currentDateTimeUtc())
                                                 : invite.source;
    const Component received = parse(sent);
    if (!received)
        throw TextFailure(QStringLiteral("the invitation doesn't read as a calendar."));
    // The invitation is its first event's UID (as the card reads it) with all its components.
    QList<icalcomponent *> events;
    QString uid;
    for (icalcomponent *c : components(received.get(), ICAL_VEVENT_COMPONENT)) {
        if (events.isEmpty())
            uid = text(icalcomponent_get_uid(c));
        if (text(icalcomponent_get_uid(c)) == uid)
            events.append(c);
    }
    if (events.isEmpty())
        throw TextFailure(QStringLiteral("the invitation holds no event."));
    if (invite.source.isEmpty() && !invite.rrule.isEmpty())
        icalcomponent_add_property(events.first(), icalproperty_new_from_string(bytes(QStringLiteral("RRULE:") + invite.rrule).constData()));
    const bool series = std::any_of(events.begin(), events.end(), [](icalcomponent *c) { return !isOverride(c); });

    Component root = fileRoot(source);
    const ICS::Definitions zones = ICS::definitions(source);
    const ICS::Definitions receivedZones = ICS::definitions(sent);
    const auto ours = [&](icalcomponent *c) {
        const QString id = text(icalcomponent_get_uid(c));
        return id == identifier || (!replacing.isEmpty() && id == replacing);
    };
    const bool seriesKept = !series && master(root.get(), identifier);
    // The occurrences an update of some of them replaces, in milliseconds since 1970.
    QSet<qint64> replaced;
    for (icalcomponent *c : events)
        if (const Stamp id = stamp(icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY), receivedZones); id.date.date)
            replaced.insert(id.date.date->toMSecsSinceEpoch());
    for (icalcomponent *c : components(root.get(), ICAL_VEVENT_COMPONENT)) {
        if (!ours(c))
            continue;
        const Stamp id = stamp(icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY), zones);
        if (!seriesKept || (id.date.date && replaced.contains(id.date.date->toMSecsSinceEpoch())))
            drop(root.get(), c);
    }
    // The zones first: readers look a TZID up in the blocks read before it.
    QSet<QString> present;
    for (icalcomponent *z : components(root.get(), ICAL_VTIMEZONE_COMPONENT))
        present.insert(tzidOf(z));
    for (icalcomponent *z : components(received.get(), ICAL_VTIMEZONE_COMPONENT))
        if (!present.contains(tzidOf(z)))
            icalcomponent_add_component(root.get(), icalcomponent_new_clone(z));
    for (icalcomponent *c : events) {
        icalcomponent *copy = icalcomponent_new_clone(c);
        icalcomponent_set_uid(copy, bytes(identifier).constData());
        // One occurrence of a series the calendar does not hold stands alone until the series comes.
        if (!series && !seriesKept)
            removeAll(copy, ICAL_RECURRENCEID_PROPERTY);
        answer(copy, address, tentative);
        icalcomponent_add_component(root.get(), copy);
    }
    return serialised(root.get());
}

std::optional<QString> without(const QString &source, const CalEvent &e)
{
    const Component root = parse(source);
    if (!root)
        return std::nullopt;
    const ICS::Definitions zones = ICS::definitions(source);
    icalcomponent *main = master(root.get(), e.identifier);
    if (main && e.occurrence && icalcomponent_get_first_property(main, ICAL_RRULE_PROPERTY)) {
        if (icalcomponent *moved = overrideFor(root.get(), e.identifier, *e.occurrence, zones)) {
            icalcomponent_remove_component(root.get(), moved);
            icalcomponent_free(moved);
        }
        const Stamp start = stamp(icalcomponent_get_first_property(main, ICAL_DTSTART_PROPERTY), zones);
        icalcomponent_add_property(main, timeProperty("EXDATE", *e.occurrence, start.date.allDay, start));
        return serialised(root.get());
    }
    // Not a series: every component of the event goes, and the file with them when
    // nothing else is in it.
    QList<icalcomponent *> gone;
    bool others = false;
    for (icalcomponent *c = icalcomponent_get_first_component(root.get(), ICAL_ANY_COMPONENT); c;
         c = icalcomponent_get_next_component(root.get(), ICAL_ANY_COMPONENT)) {
        const icalcomponent_kind kind = icalcomponent_isa(c);
        if (kind == ICAL_VTIMEZONE_COMPONENT)
            continue;
        if (kind == ICAL_VEVENT_COMPONENT && text(icalcomponent_get_uid(c)) == e.identifier)
            gone.append(c);
        else
            others = true;
    }
    if (!others)
        return std::nullopt;
    for (icalcomponent *c : gone) {
        icalcomponent_remove_component(root.get(), c);
        icalcomponent_free(c);
    }
    return serialised(root.get());
}

} // namespace CalFile
