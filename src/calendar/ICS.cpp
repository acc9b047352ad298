/*
 * Reads iCalendar text into an Invite and writes invitations and replies back out. Reading goes
 * through unfold(), which joins folded lines, and line(), which splits each into name, parameters
 * and value; parse() then fills the fields, with date() for times. A zone name is looked up on the
 * platform first, then in the text's own VTIMEZONE blocks through ICU, then as a fixed offset, and
 * last as the local zone with a note for the user. Writing collects plain lines and leaves folding
 * and line ends to assemble(). The one state shared between calls that changes is the cache of
 * zone definitions in Zone::named(), guarded by a mutex.
 */
#include "calendar/ICS.h"

#include "model/Fmt.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <unicode/dtintrv.h>
#include <unicode/dtitvfmt.h>
#include <unicode/timezone.h>
#include <unicode/vtzone.h>

#include <cmath>
#include <memory>
#include <mutex>

namespace ICS {

namespace {

bool isSpace(QChar c)
{
    // Unicode classes the tab as a control character, not a space separator, so it is tested by
    // itself. No-break spaces count as spaces here.
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

// Trims space separators and tabs, never line breaks.
QString trimmed(const QString &text)
{
    qsizetype from = 0, to = text.size();
    while (from < to && isSpace(text.at(from)))
        ++from;
    while (to > from && isSpace(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

// Digits only, exactly `count` of them from `at`.
std::optional<int> digits(const QString &text, qsizetype at, qsizetype count)
{
    // Checked first, so callers may ask for positions beyond the end of a short value and get
    // none.
    if (at + count > text.size())
        return std::nullopt;
    int value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        const QChar c = text.at(i);
        // Only ASCII digits pass; signs, spaces and the digits of other scripts make the whole
        // number unreadable.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

std::optional<QDate> dayOf(const QString &text)
{
    // Looks at the first eight characters only, so wallClock() can pass a value that goes on with
    // a time.
    const auto y = digits(text, 0, 4), m = digits(text, 4, 2), d = digits(text, 6, 2);
    if (!y || !m || !d)
        return std::nullopt;
    const QDate day(*y, *m, *d);
    // Rejects days the calendar lacks, such as February 30.
    return day.isValid() ? std::optional(day) : std::nullopt;
}

// Received text must never add a line or a property to what is written: values that are
// echoed unescaped lose every control character.
QString withoutControls(const QString &text)
{
    // Tabs and line breaks go as well. U+2028 and U+2029 are not control characters and stay, so
    // names and addresses pass through breaksToSpaces() first.
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (c.category() != QChar::Other_Control)
            out.append(c);
    return out;
}

QString escapedText(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    // One pass over the input, so a backslash added for one character is not escaped again. text()
    // reverses this, except that a carriage return comes back as a line feed.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\'))
            out += QLatin1String("\\\\");
        else if (c == QLatin1Char(';'))
            out += QLatin1String("\\;");
        else if (c == QLatin1Char(','))
            out += QLatin1String("\\,");
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\r')) {
            // A carriage return would end the property line for most readers: CR LF and a
            // lone CR both become an escaped line break.
            out += QLatin1String("\\n");
            // Skips the LF of a CR LF pair, which would otherwise give a second line break.
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else
            out.append(c);
    }
    return out;
}

QString breaksToSpaces(QString text)
{
    // Each break becomes a space instead of vanishing, so words on two lines stay apart. This has
    // to run before withoutControls(), which would delete most of these characters and join the
    // words.
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QChar(0x2028), QLatin1Char(' '));
    text.replace(QChar(0x2029), QLatin1Char(' '));
    text.replace(QChar(0x85), QLatin1Char(' '));
    text.replace(QChar(0x0B), QLatin1Char(' '));
    text.replace(QChar(0x0C), QLatin1Char(' '));
    return text;
}

QString personLine(const QString &name, const Invite::Person &person, const QString &partstat = {})
{
    QString out = name;
    if (!partstat.isEmpty())
        out += QLatin1String(";PARTSTAT=") + withoutControls(partstat);
    if (!person.name.isEmpty()) {
        QString cn = withoutControls(breaksToSpaces(person.name));
        // The name is written between double quotes, and a quoted parameter value cannot hold one,
        // so quotes inside become apostrophes.
        cn.replace(QLatin1Char('"'), QLatin1Char('\''));
        out += QLatin1String(";CN=\"") + cn + QLatin1Char('"');
    }
    QString address = withoutControls(breaksToSpaces(person.email));
    // Also removes the spaces breaksToSpaces() has just put in place of line breaks.
    address.remove(QLatin1Char(' '));
    return out + QLatin1String(":mailto:") + address;
}

QString dateLine(const char *name, const QDateTime &date, bool allDay)
{
    // An all-day date needs VALUE=DATE, because without it readers expect a date with a time.
    return QLatin1String(name) + (allDay ? QLatin1String(";VALUE=DATE:") : QLatin1String(":")) + stamp(date, allDay);
}

QString assemble(const QStringList &lines)
{
    QString out;
    // Folding comes last, on the finished line, because the limit counts the property name and
    // parameters too. The final line also gets its CR LF.
    for (const QString &l : lines)
        out += fold(l) + QLatin1String("\r\n");
    return out;
}

QStringList head(const QString &method)
{
    // Leaves both the calendar and the event open: callers have to add END:VEVENT and
    // END:VCALENDAR themselves.
    return {QStringLiteral("BEGIN:VCALENDAR"), QStringLiteral("PRODID:-//Tidewick//Mail//EN"),
            QStringLiteral("VERSION:2.0"), QStringLiteral("CALSCALE:GREGORIAN"), QLatin1String("METHOD:") + method,
            QStringLiteral("BEGIN:VEVENT")};
}

// An invalid time would be written as an empty value: it is left out.
void addTimes(QStringList &lines, const Invite &invite)
{
    if (invite.start && invite.start->isValid())
        lines << dateLine("DTSTART", *invite.start, invite.allDay);
    if (invite.end && invite.end->isValid())
        lines << dateLine("DTEND", *invite.end, invite.allDay);
}

icu::UnicodeString icuText(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

QString qtText(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

// "10:00 – 11:30 AM": the locale's interval of hours (12- or 24-hour as it prefers) and minutes.
QString timeInterval(const QDateTime &from, const QDateTime &to, const QTimeZone &zone, const QLocale &locale)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale icuLocale(locale.name().toLatin1().constData());
    std::unique_ptr<icu::DateIntervalFormat> format(
        icu::DateIntervalFormat::createInstance(icu::UnicodeString("jm"), icuLocale, status));
    // If ICU has no interval format, both times are written in full with a dash between them.
    if (U_FAILURE(status) || !format)
        return Fmt::format(from, zone, locale) + QStringLiteral(" – ") + Fmt::format(to, zone, locale);
    // The formatter takes ownership of the new zone object.
    format->adoptTimeZone(icu::TimeZone::createTimeZone(icuText(QString::fromUtf8(zone.id()))));
    const icu::DateInterval interval(UDate(from.toMSecsSinceEpoch()), UDate(to.toMSecsSinceEpoch()));
    icu::UnicodeString out;
    icu::FieldPosition position;
    format->format(&interval, out, position, status);
    return qtText(out);
}

// "yyyyMMdd'T'HHmmss" as a date and time (in UTC, standing for any zone's wall clock).
std::optional<QDateTime> wallClock(const QString &v)
{
    // The date fills positions 0 to 7, the T stands at 8, and hours, minutes and seconds start at
    // 9, 11 and 13. Anything after them, such as a final Z, is ignored here; the callers look at
    // it.
    const auto day = dayOf(v);
    const auto h = digits(v, 9, 2), m = digits(v, 11, 2), s = digits(v, 13, 2);
    // The length is tested before at(8) is read, so a short value cannot index past its end.
    if (!day || v.size() < 15 || v.at(8) != QLatin1Char('T') || !h || !m || !s)
        return std::nullopt;
    const QTime time(*h, *m, *s);
    // QTime ends at second 59, so a leap second written as 60 does not read.
    if (!time.isValid())
        return std::nullopt;
    return QDateTime(*day, time, QTimeZone::utc());
}

// Used both when a definition is stored and when it is looked up, so a quoted and an unquoted name
// find the same zone.
QString cleanTzid(const QString &tzid)
{
    QString name = tzid;
    name.remove(QLatin1Char('"'));
    return name.trimmed();
}

// No zone is further from UTC than this; a definition that says so is broken.
constexpr int furthestOffset = 18 * 3600;

// A UTC offset "+HHMM" or "-HHMMSS" in seconds; none past furthestOffset.
std::optional<int> offsetSeconds(const QString &text)
{
    const QString v = trimmed(text);
    if (v.size() != 5 && v.size() != 7)
        return std::nullopt;
    // The sign is required: a value without one gives 0 here and is refused below.
    const int sign = v.at(0) == QLatin1Char('-') ? -1 : v.at(0) == QLatin1Char('+') ? 1 : 0;
    const auto h = digits(v, 1, 2), m = digits(v, 3, 2), s = v.size() == 7 ? digits(v, 5, 2) : std::optional(0);
    if (sign == 0 || !h || !m || !s || *h > 23 || *m > 59 || *s > 59)
        return std::nullopt;
    // "-0530" gives 5 * 3600 + 30 * 60 = 19800 and returns -19800. "+1900" gives 68400, past the
    // limit of 64800, and is refused.
    const int seconds = *h * 3600 + *m * 60 + *s;
    if (seconds > furthestOffset)
        return std::nullopt;
    return sign * seconds;
}

// True when every offset a VTIMEZONE block gives reads and lies within furthestOffset:
// ICU takes any offset it can parse, and Qt has no zone for one a day long.
bool saneOffsets(const QString &definition)
{
    // One bad offset rejects the whole definition; a block without any offset passes here and is
    // left for ICU to judge.
    for (const QString &raw : unfold(definition)) {
        const ContentLine l = line(raw);
        if ((l.name == QLatin1String("TZOFFSETTO") || l.name == QLatin1String("TZOFFSETFROM")) && !offsetSeconds(l.value))
            return false;
    }
    return true;
}

// A zone at a fixed offset, none where Qt has none for it.
std::optional<QTimeZone> fixedZone(int seconds)
{
    const QTimeZone zone(seconds);
    return zone.isValid() ? std::optional(zone) : std::nullopt;
}

// The offset a VTIMEZONE's first STANDARD part moves to, else its first offset of any part.
std::optional<int> standardOffset(const QString &definition)
{
    std::optional<int> any;
    // Set again at each BEGIN, so offsets inside a DAYLIGHT part do not count as standard. With
    // DAYLIGHT at +0200 before STANDARD at +0100, `any` holds 7200 but 3600 is returned.
    bool standard = false;
    for (const QString &raw : unfold(definition)) {
        const ContentLine l = line(raw);
        if (l.name == QLatin1String("BEGIN"))
            standard = trimmed(l.value).toUpper() == QLatin1String("STANDARD");
        else if (l.name == QLatin1String("TZOFFSETTO")) {
            const std::optional<int> offset = offsetSeconds(l.value);
            if (standard && offset)
                return offset;
            // An unreadable offset leaves this empty, so the next one is tried.
            if (!any)
                any = offset;
        }
    }
    return any;
}

// The text's VTIMEZONE blocks by TZID, each as the lines from its BEGIN to its END.
QHash<QString, QString> definedZones(const QStringList &lines)
{
    QHash<QString, QString> zones;
    QStringList block;
    QString id;
    bool inside = false;
    for (const QString &raw : lines) {
        const ContentLine l = line(raw);
        const bool zoneMark = trimmed(l.value).toUpper() == QLatin1String("VTIMEZONE");
        if (!inside) {
            if (l.name == QLatin1String("BEGIN") && zoneMark) {
                inside = true;
                block = {raw};
                id.clear();
            }
            continue;
        }
        block.append(raw);
        // Only the first TZID of a block counts.
        if (l.name == QLatin1String("TZID") && id.isEmpty())
            id = cleanTzid(l.value);
        else if (l.name == QLatin1String("END") && zoneMark) {
            inside = false;
            // The first block of a name wins over later ones. A block without a TZID is dropped,
            // and one without its END never gets here.
            if (!id.isEmpty() && !zones.contains(id))
                zones.insert(id, block.join(QLatin1String("\r\n")) + QLatin1String("\r\n"));
        }
    }
    return zones;
}

// The block with each observance's DTSTART added to its RDATE list: RFC 5545 counts
// DTSTART as the first onset, ICU takes an RDATE list as the whole list and drops it.
QString withFirstOnsets(const QString &definition)
{
    QStringList out;
    QStringList observance;
    bool inside = false;
    // Finishes one observance: finds its DTSTART and its RDATE values, adds the first onset where
    // it is needed, and passes the lines on to the output.
    const auto close = [&] {
        QString first;
        QStringList onsets;
        for (const QString &raw : std::as_const(observance)) {
            const ContentLine l = line(raw);
            if (l.name == QLatin1String("DTSTART"))
                first = trimmed(l.value);
            else if (l.name == QLatin1String("RDATE"))
                onsets += trimmed(l.value).split(QLatin1Char(','), Qt::SkipEmptyParts);
        }
        // Position size - 1 is just before the END line, which was appended before this ran.
        // Nothing is added when there is no RDATE list, or when the list already holds the same
        // text.
        if (!first.isEmpty() && !onsets.isEmpty() && !onsets.contains(first))
            observance.insert(observance.size() - 1, QLatin1String("RDATE:") + first);
        out += observance;
        observance.clear();
    };
    for (const QString &raw : unfold(definition)) {
        const ContentLine l = line(raw);
        const QString kind = trimmed(l.value).toUpper();
        const bool part = kind == QLatin1String("STANDARD") || kind == QLatin1String("DAYLIGHT");
        // Only STANDARD and DAYLIGHT parts are collected; the lines around them are copied
        // unchanged and in order.
        if (!inside && l.name == QLatin1String("BEGIN") && part) {
            inside = true;
            observance = {raw};
            continue;
        }
        if (!inside) {
            out.append(raw);
            continue;
        }
        observance.append(raw);
        if (l.name == QLatin1String("END") && part) {
            inside = false;
            close();
        }
    }
    out += observance; // an observance without its END, as it came
    return out.join(QLatin1String("\r\n")) + QLatin1String("\r\n");
}

} // namespace

QString escape(const QString &text)
{
    return escapedText(text);
}

QStringList unfold(const QString &text)
{
    QString joined = text;
    // Comes first, so the two replacements below need to know only one kind of line break.
    joined.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // Takes out the break and exactly one blank after it; further blanks belong to the value.
    // "SUMM", a break and " ARY" become "SUMMARY".
    joined.replace(QLatin1String("\n "), QString());
    joined.replace(QLatin1String("\n\t"), QString());
    // Blank lines are dropped, so an empty text gives an empty list, which parse() tests for.
    QStringList lines = joined.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines;
}

ContentLine line(const QString &text)
{
    QStringList parts;
    QString current;
    QString value;
    bool quoted = false;
    // Splits at semicolons and at the first colon, but not inside quotes, and drops the quotes.
    // ATTENDEE;CN="Room; 4":mailto:x gives the name ATTENDEE, CN as Room; 4 and the value
    // mailto:x.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (quoted) {
            current.append(c);
        } else if (c == QLatin1Char(';')) {
            parts.append(current);
            current.clear();
        } else if (c == QLatin1Char(':')) {
            // The value is the rest of the line untouched, so later colons and quotes stay in it.
            value = text.mid(i + 1);
            break;
        } else {
            current.append(c);
        }
    }
    // The last piece before the colon. A line without a colon ends here too, with an empty value.
    parts.append(current);
    ContentLine out;
    out.name = parts.first().toUpper();
    out.value = value;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        // A parameter without an equals sign is skipped; of two with the same name the later one
        // stays.
        const qsizetype eq = parts[i].indexOf(QLatin1Char('='));
        if (eq >= 0)
            out.params.insert(parts[i].left(eq).toUpper(), parts[i].mid(eq + 1));
    }
    return out;
}

QString text(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != QLatin1Char('\\')) {
            out.append(c);
            continue;
        }
        // Steps onto the escaped character; a lone backslash at the end is dropped.
        if (++i >= value.size())
            break;
        const QChar next = value.at(i);
        // \n and \N are line breaks; any other character stands for itself, which covers \\, \;
        // and \, alike.
        out.append(next == QLatin1Char('n') || next == QLatin1Char('N') ? QChar(QLatin1Char('\n')) : next);
    }
    return out;
}

Invite::Person person(const QString &value, const QHash<QString, QString> &params)
{
    QString email = trimmed(value);
    // The scheme is optional and matched in any case; 7 is the length of "mailto:".
    if (email.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
        email = email.mid(7);
    return Invite::Person{email, params.value(QStringLiteral("CN")), params.value(QStringLiteral("PARTSTAT")).toUpper()};
}

// Tries the names from the most exact to the loosest: the platform's own id, the last two parts of
// a path, the table below, then the platform's table of Windows names. None leaves the choice of a
// fallback to the caller.
std::optional<QTimeZone> knownZone(const QString &tzid)
{
    QString name = cleanTzid(tzid);
    // Exchange writes "tzone://Microsoft/" and a Windows name, "Utc" for UTC.
    static const QString exchange = QStringLiteral("tzone://Microsoft/");
    // Only the prefix is cut, so a Windows name after it goes on through the lookups below.
    if (name.startsWith(exchange, Qt::CaseInsensitive)) {
        name = name.mid(exchange.size());
        if (name.compare(QLatin1String("Utc"), Qt::CaseInsensitive) == 0)
            return QTimeZone::utc();
    }
    const auto known = [](const QString &id) { return QTimeZone::isTimeZoneIdAvailable(id.toUtf8()); };
    if (!name.isEmpty() && known(name))
        return QTimeZone(name.toUtf8());
    // Some programs put a prefix of their own before the id: "/x/y/Europe/Berlin" is tried as
    // "Europe/Berlin".
    const QStringList pieces = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (pieces.size() >= 2) {
        const QString lastTwo = pieces[pieces.size() - 2] + QLatin1Char('/') + pieces.last();
        if (known(lastTwo))
            return QTimeZone(lastTwo.toUtf8());
    }
    static const QHash<QString, QByteArray> windows = {
        {QStringLiteral("Eastern Standard Time"), "America/New_York"},
        {QStringLiteral("Central Standard Time"), "America/Chicago"},
        {QStringLiteral("Mountain Standard Time"), "America/Denver"},
        {QStringLiteral("Pacific Standard Time"), "America/Los_Angeles"},
        {QStringLiteral("GMT Standard Time"), "Europe/London"},
        {QStringLiteral("W. Europe Standard Time"), "Europe/Berlin"},
        {QStringLiteral("Romance Standard Time"), "Europe/Paris"},
        {QStringLiteral("Central Europe Standard Time"), "Europe/Budapest"},
        {QStringLiteral("India Standard Time"), "Asia/Kolkata"},
        {QStringLiteral("China Standard Time"), "Asia/Shanghai"},
        {QStringLiteral("Tokyo Standard Time"), "Asia/Tokyo"},
        {QStringLiteral("AUS Eastern Standard Time"), "Australia/Sydney"},
    };
    const auto region = windows.constFind(name);
    // The id is checked even though it comes from the table, because the platform's zone data may
    // lack it.
    if (region != windows.constEnd() && QTimeZone::isTimeZoneIdAvailable(*region))
        return QTimeZone(*region);
    // Any other Windows name through the platform's own table of them.
    if (const QByteArray iana = QTimeZone::windowsIdToDefaultIanaId(name.toUtf8());
        !iana.isEmpty() && QTimeZone::isTimeZoneIdAvailable(iana))
        return QTimeZone(iana);
    return std::nullopt;
}

QTimeZone zone(const QString &tzid)
{
    // Falls back to the system zone without telling anyone; Zone::named() is the way that leaves a
    // note.
    return knownZone(tzid).value_or(QTimeZone::systemTimeZone());
}

// Held through a shared pointer, so copies of a Zone use one set of ICU rules instead of reading
// them again.
struct Zone::Rules {
    std::unique_ptr<icu::VTimeZone> zone;
};

Definitions definitions(const QString &text)
{
    return definedZones(unfold(text));
}

Zone Zone::named(const QString &tzid, const Definitions &definitions)
{
    // A name the platform knows wins even when the text defines a zone under the same name.
    if (const std::optional<QTimeZone> known = knownZone(tzid))
        return Zone(*known);
    const QString name = cleanTzid(tzid);
    const auto definition = definitions.constFind(name);
    // Nothing describes this zone, so the result carries only the note for the user.
    if (definition == definitions.cend()) {
        Zone local;
        local.note = QStringLiteral("The time zone \u201c%1\u201d is unknown; times are shown in your time zone.").arg(name);
        return local;
    }
    // Every time of a file names its zone, and the files of one calendar mostly share one:
    // each definition is read once for every thread (ICU takes tens of milliseconds over
    // one with a long history).
    static std::mutex lock;
    // Keyed by the text of the definition and not by its name, since two files may define one TZID
    // differently.
    static QHash<QString, Zone> read;
    {
        // The lock covers the lookup alone, so a slow read by ICU does not hold up other threads.
        // Two threads may then read the same definition at once; the second insert merely replaces
        // an equal entry.
        const std::lock_guard held(lock);
        if (const auto known = read.constFind(*definition); known != read.cend())
            return *known;
    }
    const Zone made = fromRules(name, *definition);
    const std::lock_guard held(lock);
    // Keeps the cache from growing without end. Zones handed out earlier are copies and stay
    // usable after it is emptied.
    if (read.size() > 64)
        read.clear();
    read.insert(*definition, made);
    return made;
}

Zone Zone::fromRules(const QString &name, const QString &definition)
{
    Zone out;
    const QString unreadable = QStringLiteral("The time zone \u201c%1\u201d could not be read; times are shown in your time zone.").arg(name);
    // Has to come before ICU reads the definition, because ICU would accept such an offset and
    // at() could then find no Qt zone for it.
    if (!saneOffsets(definition)) {
        out.note = unreadable;
        return out;
    }
    UErrorCode status = U_ZERO_ERROR;
    auto rules = std::make_shared<Rules>();
    rules->zone.reset(icu::VTimeZone::createVTimeZone(icuText(withFirstOnsets(definition)), status));
    // ICU reports success for a definition without one whole observance but keeps no rules
    // then (asking them for an offset crashes); only rules it took get their zone's name.
    icu::UnicodeString id;
    if (rules->zone)
        rules->zone->getID(id);
    if (U_SUCCESS(status) && rules->zone && !id.isEmpty()) {
        int32_t raw = 0, saving = 0;
        // A trial question for the offset at the start of 1970; rules that cannot answer it are
        // not kept.
        rules->zone->getOffset(0.0, false, raw, saving, status);
        if (U_SUCCESS(status)) {
            out.m_rules = std::move(rules);
            return out;
        }
    }
    // Without usable rules, one fixed offset stands in for the zone. It knows no daylight saving,
    // so the note names the offset the times are shown in.
    const std::optional<int> offset = standardOffset(definition);
    if (const std::optional<QTimeZone> fixed = offset ? fixedZone(*offset) : std::nullopt) {
        out.m_platform = *fixed;
        out.note = QStringLiteral("The time zone \u201c%1\u201d could not be read; times are shown as %2.")
                       .arg(name, QString::fromUtf8(out.m_platform.id()));
    } else {
        out.note = unreadable;
    }
    return out;
}

QDateTime Zone::at(const QDate &day, const QTime &time) const
{
    if (m_rules) {
        // The wall clock is turned into milliseconds as if it were UTC, and the zone's offset is
        // then taken off. 10:00 with a raw offset of one hour and one hour of saving becomes 08:00
        // UTC, returned as a time at +02:00.
        const qint64 wall = QDateTime(day, time, QTimeZone::utc()).toMSecsSinceEpoch();
        UErrorCode status = U_ZERO_ERROR;
        int32_t raw = 0, saving = 0;
        // Local time in: a wall-clock time skipped or repeated by a change reads as the
        // zone's own tools read it.
        m_rules->zone->getOffset(UDate(wall), true, raw, saving, status);
        if (U_SUCCESS(status))
            return QDateTime::fromMSecsSinceEpoch(wall - raw - saving, fixedZone((raw + saving) / 1000).value_or(QTimeZone::utc()));
    }
    // Also reached when the rules give no answer.
    return QDateTime(day, time, m_platform);
}

QDateTime Zone::wallClock(const QDateTime &instant) const
{
    // The reverse of at(): the offset is added to the instant, so 08:00 UTC at two hours ahead
    // becomes 10:00. The UTC label on the result only marks a wall clock and names no real
    // instant.
    if (m_rules) {
        UErrorCode status = U_ZERO_ERROR;
        int32_t raw = 0, saving = 0;
        m_rules->zone->getOffset(UDate(instant.toMSecsSinceEpoch()), false, raw, saving, status);
        if (U_SUCCESS(status))
            return QDateTime::fromMSecsSinceEpoch(instant.toMSecsSinceEpoch() + raw + saving, QTimeZone::utc());
    }
    const QDateTime local = instant.toTimeZone(m_platform);
    // Relabels the local date and time as UTC without converting them.
    return QDateTime(local.date(), local.time(), QTimeZone::utc());
}

DateValue date(const QString &value, const QHash<QString, QString> &params)
{
    const QString v = trimmed(value);
    // Eight characters are taken as a plain date even when the VALUE parameter is missing.
    if (params.value(QStringLiteral("VALUE")).toUpper() == QLatin1String("DATE") || v.size() == 8) {
        const auto day = dayOf(v);
        if (!day)
            return {std::nullopt, true};
        // An all-day date is midnight in the system zone and its TZID is not used; stamp() writes
        // it back through the same zone, so the day stays the same.
        return {QDateTime(*day, QTime(0, 0), QTimeZone::systemTimeZone()), true};
    }
    const std::optional<QDateTime> wall = wallClock(v);
    if (!wall)
        return {std::nullopt, false};
    QTimeZone tz;
    // A final Z wins over a TZID. A time with neither is read in the system zone.
    if (v.endsWith(QLatin1Char('Z')))
        tz = QTimeZone::utc();
    else if (params.contains(QStringLiteral("TZID")))
        tz = zone(params.value(QStringLiteral("TZID")));
    else
        tz = QTimeZone::systemTimeZone();
    const QDateTime at(wall->date(), wall->time(), tz);
    return {at.isValid() ? std::optional(at) : std::nullopt, false};
}

DateValue date(const QString &value, const QHash<QString, QString> &params, const Definitions &definitions, QString &note)
{
    // The plain reading settles everything except a named zone. For a timed value with a TZID and
    // no Z, only the wall clock is kept and read again below in the zone the text defines.
    DateValue d = date(value, params);
    const auto tzid = params.constFind(QStringLiteral("TZID"));
    if (!d.date || d.allDay || tzid == params.cend() || trimmed(value).endsWith(QLatin1Char('Z')))
        return d;
    const Zone zone = Zone::named(*tzid, definitions);
    // Cannot be empty here: a timed value that got past the check above has already been read by
    // the same function.
    const QDateTime wall = *wallClock(trimmed(value));
    const QDateTime at = zone.at(wall.date(), wall.time());
    d.date = at.isValid() ? std::optional(at) : std::nullopt;
    // A zone without a note leaves the caller's note alone, so one set by an earlier time of the
    // same event survives.
    if (!zone.note.isEmpty())
        note = zone.note;
    return d;
}

namespace {

// Longer than any real event; beyond it the time arithmetic below would overflow.
constexpr double longestDuration = 100.0 * 366 * 86400;

// The signed seconds of a duration as written, however large.
std::optional<double> writtenDuration(const QString &value)
{
    // The units have to come in this order, and hours, minutes and seconds need the T. "PT1H30M"
    // gives 5400, and a bare "P" matches with 0.
    static const QRegularExpression pattern(
        QStringLiteral("^([+-])?P(?:(\\d+)W)?(?:(\\d+)D)?(?:T(?:(\\d+)H)?(?:(\\d+)M)?(?:(\\d+)S)?)?$"));
    const QRegularExpressionMatch match = pattern.match(trimmed(value));
    if (!match.hasMatch())
        return std::nullopt;
    // Read as floating point, so a very long run of digits becomes a huge number that fails the
    // limit instead of wrapping to a small one.
    const auto part = [&](int i) { return match.captured(i).isEmpty() ? 0.0 : match.captured(i).toDouble(); };
    const double seconds = part(2) * 604800 + part(3) * 86400 + part(4) * 3600 + part(5) * 60 + part(6);
    return match.captured(1) == QLatin1String("-") ? -seconds : seconds;
}

} // namespace

std::optional<double> duration(const QString &value)
{
    const std::optional<double> seconds = writtenDuration(value);
    // Unreadable and too long look the same to callers. parse() has to tell them apart, so it
    // calls writtenDuration() itself.
    if (!seconds || std::abs(*seconds) > longestDuration)
        return std::nullopt;
    return seconds;
}

std::optional<Invite> parse(const QString &source)
{
    const QStringList lines = unfold(source);
    if (lines.isEmpty())
        return std::nullopt;
    Invite invite;
    bool inside = false;
    bool finished = false;
    int depth = 0;
    std::optional<double> lasting;
    // Collected before the main loop, because a VTIMEZONE may stand after the event that uses it.
    const Definitions zones = definedZones(lines);
    // A time with a TZID the platform does not know is read in the text's own definition
    // of that zone; with none, in the local zone, and the invitation says so.
    const auto timeOf = [&](const ContentLine &l) { return date(l.value, l.params, zones, invite.zoneNote); };
    for (const QString &raw : lines) {
        const ContentLine l = line(raw);
        const QString upperValue = trimmed(l.value).toUpper();
        if (!inside) {
            // Read only outside the event. Lines of other components at this level are passed
            // over.
            if (l.name == QLatin1String("METHOD")) {
                invite.method = upperValue;
            } else if (l.name == QLatin1String("BEGIN") && upperValue == QLatin1String("VEVENT")) {
                // Only the first event is read; the start of a second one ends the loop.
                if (finished)
                    break;
                inside = true;
            }
            continue;
        }
        // Counts components nested in the event, such as an alarm, so that the alarm's own
        // DESCRIPTION does not overwrite the event's.
        if (l.name == QLatin1String("BEGIN")) {
            ++depth;
            continue;
        }
        if (l.name == QLatin1String("END")) {
            // An END closes the innermost nested component first; only at depth 0 can it close the
            // event.
            if (depth > 0) {
                --depth;
            } else if (upperValue == QLatin1String("VEVENT")) {
                inside = false;
                finished = true;
            }
            continue;
        }
        if (depth > 0)
            continue;
        // A repeated property overwrites the earlier one, except ATTENDEE, which adds up. UID and
        // RRULE keep their raw value, and RECURRENCE-ID keeps its whole line with parameters,
        // because reply() sends it back as it came.
        if (l.name == QLatin1String("UID"))
            invite.uid = l.value;
        else if (l.name == QLatin1String("SUMMARY"))
            invite.summary = text(l.value);
        else if (l.name == QLatin1String("LOCATION"))
            invite.location = text(l.value);
        else if (l.name == QLatin1String("DESCRIPTION"))
            invite.notes = text(l.value);
        else if (l.name == QLatin1String("RRULE"))
            invite.rrule = l.value;
        else if (l.name == QLatin1String("RECURRENCE-ID"))
            invite.recurrenceID = raw;
        else if (l.name == QLatin1String("STATUS"))
            invite.status = upperValue;
        else if (l.name == QLatin1String("SEQUENCE")) {
            bool ok = false;
            const int n = trimmed(l.value).toInt(&ok);
            // An unreadable number counts as 0, the value the standard gives a missing SEQUENCE.
            invite.sequence = ok ? n : 0;
        } else if (l.name == QLatin1String("ORGANIZER"))
            invite.organizer = person(l.value, l.params);
        else if (l.name == QLatin1String("ATTENDEE"))
            invite.attendees.append(person(l.value, l.params));
        else if (l.name == QLatin1String("DTSTART")) {
            const DateValue d = timeOf(l);
            invite.start = d.date;
            invite.allDay = d.allDay;
        } else if (l.name == QLatin1String("DTEND"))
            invite.end = timeOf(l).date;
        else if (l.name == QLatin1String("DURATION")) {
            // A length no event has is a broken file, not an event of no length.
            lasting = writtenDuration(l.value);
            // An unreadable DURATION is merely ignored, while one past the limit rejects the whole
            // text before it reaches the arithmetic below.
            if (lasting && std::abs(*lasting) > longestDuration)
                return std::nullopt;
        }
    }
    // A start that can be read is the one thing an event must have; a missing UID or END:VEVENT
    // does not reject it.
    if (!invite.start)
        return std::nullopt;
    invite.source = source;
    // A readable DTEND wins over DURATION. With neither, an all-day event lasts one day and a
    // timed one ends when it starts.
    if (!invite.end) {
        if (lasting)
            invite.end = invite.start->addMSecs(qint64(*lasting * 1000));
        else if (invite.allDay)
            invite.end = invite.start->addSecs(86400);
        else
            invite.end = invite.start;
    }
    return invite;
}

QString stamp(const QDateTime &date, bool allDay)
{
    // The system zone is the one date() put the day's midnight in; taking the date in UTC could
    // give the day before.
    if (allDay)
        return date.toTimeZone(QTimeZone::systemTimeZone()).toString(QStringLiteral("yyyyMMdd"));
    return date.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

QString fold(const QString &source)
{
    QString out;
    out.reserve(source.size() + source.size() / 70 * 3);
    // Breaks fall between whole visible characters, so neither a multi-byte character nor a letter
    // with its combining marks is split over two lines.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, source);
    qsizetype from = 0;
    int count = 0;
    while (from < source.size()) {
        qsizetype to = finder.toNextBoundary();
        if (to < 0)
            to = source.size();
        const QString character = source.mid(from, to - from);
        const int octets = int(character.toUtf8().size());
        // The limit is 75 octets of UTF-8, not characters, and leaves out the line break. 100
        // ASCII letters give a line of 75 and a second of a space and 25.
        if (count + octets > 75) {
            out += QLatin1String("\r\n ");
            // The leading space of the new line counts towards its 75.
            count = 1;
        }
        out += character;
        count += octets;
        from = to;
    }
    return out;
}

QString invitation(const Invite &invite, const QString &method, const QDateTime &now)
{
    QStringList lines = head(method);
    // Not escaped, because parse() keeps the UID raw: a comma in it has to come back unchanged for
    // the event to be recognised.
    lines << QLatin1String("UID:") + withoutControls(invite.uid)
          << QLatin1String("SEQUENCE:") + QString::number(invite.sequence)
          << QLatin1String("DTSTAMP:") + stamp(now, false);
    addTimes(lines, invite);
    lines << QLatin1String("SUMMARY:") + escape(invite.summary);
    if (!invite.location.isEmpty())
        lines << QLatin1String("LOCATION:") + escape(invite.location);
    if (!invite.notes.isEmpty())
        lines << QLatin1String("DESCRIPTION:") + escape(invite.notes);
    const bool cancel = method == QLatin1String("CANCEL");
    lines << (cancel ? QStringLiteral("STATUS:CANCELLED") : QStringLiteral("STATUS:CONFIRMED"))
          << QStringLiteral("TRANSP:OPAQUE") << personLine(QStringLiteral("ORGANIZER"), invite.organizer);
    // An invitation marks each attendee as still to answer; a cancellation asks for no answer
    // state. The answer stored in a Person is not written in either case.
    const QString attendee = cancel ? QStringLiteral("ATTENDEE;ROLE=REQ-PARTICIPANT;RSVP=TRUE")
                                    : QStringLiteral("ATTENDEE;ROLE=REQ-PARTICIPANT;RSVP=TRUE;PARTSTAT=NEEDS-ACTION");
    for (const Invite::Person &person : invite.attendees)
        lines << personLine(attendee, person);
    lines << QStringLiteral("END:VEVENT") << QStringLiteral("END:VCALENDAR");
    return assemble(lines);
}

QString reply(const Invite &invite, const Invite::Person &from, const QString &partstat, const QDateTime &now)
{
    QStringList lines = head(QStringLiteral("REPLY"));
    lines << QLatin1String("UID:") + withoutControls(invite.uid)
          << QLatin1String("SEQUENCE:") + QString::number(invite.sequence)
          << QLatin1String("DTSTAMP:") + stamp(now, false);
    addTimes(lines, invite);
    // Names the one occurrence being answered. The line is sent back whole, and removing control
    // characters keeps it a single line.
    const QString occurrence = withoutControls(invite.recurrenceID);
    if (!occurrence.isEmpty())
        lines << occurrence;
    // The only attendee in a reply is the person answering, with the answer as PARTSTAT.
    lines << QLatin1String("SUMMARY:") + escape(invite.summary)
          << personLine(QStringLiteral("ORGANIZER"), invite.organizer)
          << personLine(QStringLiteral("ATTENDEE"), Invite::Person{from.email, from.name, {}}, partstat)
          << QStringLiteral("END:VEVENT") << QStringLiteral("END:VCALENDAR");
    return assemble(lines);
}

QString when(const QDateTime &start, const QDateTime &end, bool allDay, const QTimeZone &zone, const QLocale &locale)
{
    static const QString dot = QStringLiteral(" · ");
    static const QString dash = QStringLiteral(" – ");
    const QString day = Fmt::format(start, zone, locale, "EEEMMMd");
    if (allDay) {
        // An all-day end is exclusive, so one second is taken off to reach the last day: Monday
        // 00:00 to Wednesday 00:00 ends on Tuesday, and a single day falls back onto its start.
        const QDateTime last = end.addSecs(-1);
        if (start.toTimeZone(zone).date() == last.toTimeZone(zone).date())
            return day + dot + QStringLiteral("All day");
        return day + dash + Fmt::format(last, zone, locale, "MMMd");
    }
    // On one day the end is raised to at least the start, so the interval does not run backwards.
    if (start.toTimeZone(zone).date() == end.toTimeZone(zone).date())
        return day + dot + timeInterval(start, std::max(start, end), zone, locale);
    // The end falls on another day, so it carries its weekday; an event that ends at midnight
    // comes here too.
    return day + dot + Fmt::format(start, zone, locale) + dash + Fmt::format(end, zone, locale, "EEEjm");
}

} // namespace ICS
