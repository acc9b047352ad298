/*
 * Finds dates and times written in English text, and makes and reads links that carry a message
 * id. detect runs six regular expressions over the text, turns their hits into a day and perhaps a
 * time, then sorts them and drops overlapping readings. find calls it on the head of a text and
 * keeps at most three different starts, all in the future and less than a year away. Dates are
 * reckoned from the `now` passed in and in its time zone, never from the system clock. id reads
 * back what link wrote.
 */
#include "calendar/Moments.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QTimeZone>
#include <QUrlQuery>

#include <algorithm>

namespace Moments {

namespace {

const QString scheme = QStringLiteral("vidizarirodo");

// A date said without a time means its middle of the day.
const QTime noon(12, 0);

// Holds exactly one capture group, as weekdayNames does: detect reads these groups by number, so
// another one would shift them. timeOfDay has named groups because its place in the count differs
// between the patterns.
const QString monthNames = QStringLiteral(
    "(January|February|March|April|May|June|July|August|September|October|November|December|"
    "Jan|Feb|Mar|Apr|Jun|Jul|Aug|Sept|Sep|Oct|Nov|Dec)\\.?");
const QString weekdayNames = QStringLiteral(
    "(Monday|Tuesday|Wednesday|Thursday|Friday|Saturday|Sunday|Mon|Tues|Tue|Wed|Thurs|Thu|Fri|Sat|Sun)");
// A time of day: "3pm", "3:00 PM", "15:30", "noon"; group names tell the parts.
const QString timeOfDay = QStringLiteral(
    "(?:(?<h%1>\\d{1,2})(?::(?<m%1>\\d{2}))?(?:\\s*(?<ap%1>[ap]\\.?m\\.?))?|(?<noon%1>noon))");

int monthOf(const QString &name)
{
    static const QStringList names = {QStringLiteral("jan"), QStringLiteral("feb"), QStringLiteral("mar"),
                                      QStringLiteral("apr"), QStringLiteral("may"), QStringLiteral("jun"),
                                      QStringLiteral("jul"), QStringLiteral("aug"), QStringLiteral("sep"),
                                      QStringLiteral("oct"), QStringLiteral("nov"), QStringLiteral("dec")};
    // Three letters are enough for every spelling the pattern allows: "Sept" and "September" both
    // give "sep", index 8, so month 9. An unknown name gives -1 + 1 = 0.
    return int(names.indexOf(name.left(3).toLower())) + 1;
}

int weekdayOf(const QString &name)
{
    static const QStringList names = {QStringLiteral("mon"), QStringLiteral("tue"), QStringLiteral("wed"),
                                      QStringLiteral("thu"), QStringLiteral("fri"), QStringLiteral("sat"),
                                      QStringLiteral("sun")};
    // Monday is 1 and Sunday 7, as QDate::dayOfWeek counts them, which nextWeekday relies on.
    return int(names.indexOf(name.left(3).toLower())) + 1;
}

// The time of one `timeOfDay` group set: 12-hour with a meridiem (its own or the range
// end's), else 24-hour when minutes are given; a bare number is no time.
std::optional<QTime> timeFrom(const QRegularExpressionMatch &m, const QString &suffix, const QString &fallbackMeridiem = {})
{
    if (!m.captured(QStringLiteral("noon") + suffix).isEmpty())
        return noon;
    const QString hour = m.captured(QStringLiteral("h") + suffix);
    if (hour.isEmpty())
        return std::nullopt;
    int h = hour.toInt();
    const QString minutes = m.captured(QStringLiteral("m") + suffix);
    QString meridiem = m.captured(QStringLiteral("ap") + suffix).toLower();
    // The 24-hour reading, for "15:30" or for "9:15" with no meridiem in reach. In "2:00 to 3:30
    // PM" the start has a fallback and goes on to the 12-hour part; an hour above 12 can't take
    // one and stays here.
    if (meridiem.isEmpty() && !minutes.isEmpty() && (h > 12 || fallbackMeridiem.isEmpty())) {
        const QTime t(h, minutes.toInt());
        return t.isValid() ? std::optional(t) : std::nullopt;
    }
    if (meridiem.isEmpty())
        meridiem = fallbackMeridiem;
    // A bare number without any meridiem stops here, and so does "13pm".
    if (meridiem.isEmpty() || h < 1 || h > 12)
        return std::nullopt;
    // 12 counts as 0 before the half day is added: 12am gives 0:00 and 12pm gives 12:00.
    if (h == 12)
        h = 0;
    if (meridiem.startsWith(QLatin1Char('p')))
        h += 12;
    const QTime t(h, minutes.toInt());
    return t.isValid() ? std::optional(t) : std::nullopt;
}

// The meridiem of a range's end, for a start written without one ("2-4pm").
QString meridiemOf(const QRegularExpressionMatch &m, const QString &suffix)
{
    return m.captured(QStringLiteral("ap") + suffix).toLower();
}

// The next day on or after `from` that falls on `weekday` (1 = Monday).
QDate nextWeekday(const QDate &from, int weekday, bool strictlyAfter)
{
    // Adding 7 keeps the remainder from going negative: from a Friday (5) to a Wednesday (3) it is
    // (3 - 5 + 7) % 7 = 5 days.
    int ahead = (weekday - from.dayOfWeek() + 7) % 7;
    if (ahead == 0 && strictlyAfter)
        ahead = 7;
    return from.addDays(ahead);
}

// The month and day in the year given, else the next time that day comes round.
std::optional<QDate> dayFor(int month, int day, const QString &year, const QDate &today)
{
    // A stated year is taken as it is, even in the past; an impossible day such as 31 June gives
    // none.
    if (!year.isEmpty()) {
        const QDate date(year.toInt(), month, day);
        return date.isValid() ? std::optional(date) : std::nullopt;
    }
    QDate date(today.year(), month, day);
    // Today still counts as this year: on 10 December, "Dec 10" is today and "Dec 3" is next
    // year's. 29 February gives none when the year tried has no such day.
    if (date.isValid() && date < today)
        date = QDate(today.year() + 1, month, day);
    return date.isValid() ? std::optional(date) : std::nullopt;
}

// The optional "at 3pm", "3-4pm" or "from 2:00 to 3:30 PM" after a date.
QString timeTail()
{
    // Everything here is optional, so a date with no time after it still matches. Suffix "a" marks
    // the start's groups and "b" the end's, since a group name may occur only once in a pattern.
    return QStringLiteral("(?:\\s*(?:,|at|@|from|,\\s*at)?\\s*") + timeOfDay.arg(QStringLiteral("a")) +
           QStringLiteral("(?:\\s*(?:-|–|to|until)\\s*") + timeOfDay.arg(QStringLiteral("b")) + QStringLiteral(")?)?");
}

void addTimed(QList<Match> &out, const QRegularExpressionMatch &m, const QDate &day, const QTimeZone &zone)
{
    Match match{m.capturedStart(), m.capturedLength(), {}, 0};
    // The end is read first because the start may borrow its meridiem: in "2-4pm" the end is
    // 16:00, the bare 2 becomes 14:00 and the duration 7200 seconds. Without a readable start the
    // date stands at noon, and an end that isn't later than the start leaves the duration at 0.
    const std::optional<QTime> end = timeFrom(m, QStringLiteral("b"));
    const std::optional<QTime> start = timeFrom(m, QStringLiteral("a"), end ? meridiemOf(m, QStringLiteral("b")) : QString());
    match.date = QDateTime(day, start.value_or(noon), zone);
    if (start && end && *end > *start)
        match.duration = start->secsTo(*end);
    out.append(match);
}

} // namespace

QList<Match> detect(const QString &text, const QDateTime &now)
{
    const QTimeZone zone = now.timeZone();
    const QDate today = now.date();
    QList<Match> found;
    const auto options = QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;

    // "December 3, 2026 at 3:00 PM", "Tue, Dec 3", "Dec 3rd"
    static const QRegularExpression monthFirst(
        QStringLiteral("\\b(?:") + weekdayNames + QStringLiteral(",?\\s+)?") + monthNames +
            QStringLiteral("\\s+(\\d{1,2})(?:st|nd|rd|th)?\\b(?:,?\\s+(\\d{4})\\b)?") + timeTail(),
        options);
    // "3 December 2026", "3rd of Dec"
    static const QRegularExpression dayFirst(
        QStringLiteral("\\b(\\d{1,2})(?:st|nd|rd|th)?\\s+(?:of\\s+)?") + monthNames +
            QStringLiteral("\\b(?:,?\\s+(\\d{4})\\b)?") + timeTail(),
        options);
    // "2026-12-03"
    static const QRegularExpression iso(QStringLiteral("\\b(\\d{4})-(\\d{2})-(\\d{2})\\b") + timeTail(), options);
    // "before Friday", "by Fri", "on Friday at 3pm", "next Tuesday", "Friday's review"
    static const QRegularExpression weekday(
        QStringLiteral("\\b(?:(before|by|until)\\s+|(next)\\s+|(?:on|this)\\s+)?") + weekdayNames +
            QStringLiteral("(?:'s|’s)?\\b") + timeTail(),
        options);
    // "today", "tomorrow", "tonight"
    static const QRegularExpression relative(QStringLiteral("\\b(today|tomorrow|tonight)\\b") + timeTail(), options);
    // A lone time of day: "at 3pm"
    static const QRegularExpression lone(QStringLiteral("\\bat\\s+") + timeOfDay.arg(QStringLiteral("a")), options);

    for (auto it = monthFirst.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        // "May" and "March" are words too: as month names they are capitalised.
        if (m.captured(2).at(0).isLower())
            continue;
        // Group 1, the weekday, is left unused: month and day settle the date.
        if (const auto day = dayFor(monthOf(m.captured(2)), m.captured(3).toInt(), m.captured(4), today))
            addTimed(found, m, *day, zone);
    }
    for (auto it = dayFirst.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(2).at(0).isLower())
            continue;
        if (const auto day = dayFor(monthOf(m.captured(2)), m.captured(1).toInt(), m.captured(3), today))
            addTimed(found, m, *day, zone);
    }
    for (auto it = iso.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const QDate day(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        // The pattern takes any digits, so month 13 or day 32 has to be dropped here.
        if (day.isValid())
            addTimed(found, m, day, zone);
    }
    for (auto it = weekday.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        // In lower case "sat", "sun" and "wed" are ordinary words.
        if (m.captured(3).at(0).isLower())
            continue;
        const int wd = weekdayOf(m.captured(3));
        if (!m.captured(1).isEmpty()) {
            // A span from now until that day.
            const QDateTime until(nextWeekday(today, wd, true), noon, zone);
            found.append(Match{m.capturedStart(), m.capturedLength(), now, double(now.secsTo(until))});
            continue;
        }
        // On a Friday, "Friday" is today and "next Friday" is seven days on.
        addTimed(found, m, nextWeekday(today, wd, !m.captured(2).isEmpty()), zone);
    }
    for (auto it = relative.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const QString word = m.captured(1).toLower();
        const QDate day = word == QLatin1String("tomorrow") ? today.addDays(1) : today;
        addTimed(found, m, day, zone);
        // Without a time of its own "tonight" means 20:00, which replaces the noon that addTimed
        // filled in; "tonight at 9pm" keeps 21:00.
        if (word == QLatin1String("tonight") && timeFrom(m, QStringLiteral("a")) == std::nullopt)
            found.last().date = QDateTime(day, QTime(20, 0), zone);
    }
    for (auto it = lone.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        // timeFrom refuses a bare number, so "at 10 places" gives no match.
        if (const auto t = timeFrom(m, QStringLiteral("a")))
            found.append(Match{m.capturedStart(), m.capturedLength(), QDateTime(today, *t, zone), 0});
    }

    // Text order; where two readings overlap the one that starts first (then the longer) wins.
    std::stable_sort(found.begin(), found.end(), [](const Match &a, const Match &b) {
        return a.at != b.at ? a.at < b.at : a.length > b.length;
    });
    QList<Match> out;
    // The end of the last match kept. In "Tue, Dec 3 at 3pm" the month pattern and the weekday
    // pattern both start at 0; the longer sorts first and covers 17 characters, so "Tue" at 0 and
    // "at 3pm" at 11 are skipped.
    qsizetype covered = 0;
    for (const Match &match : found) {
        if (match.at < covered)
            continue;
        out.append(match);
        covered = match.at + match.length;
    }
    return out;
}

QList<Moment> find(const QString &text, const QDateTime &now)
{
    // Only the first 20,000 user-perceived characters are read.
    QString head = text;
    // Cutting at a grapheme boundary never splits a character. If the text ends first,
    // toNextBoundary gives -1 and `head` stays the whole text.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (int count = 0; count < 20000; ++count)
        if (finder.toNextBoundary() < 0)
            break;
    if (finder.position() > 0 && finder.position() < text.size())
        head = text.left(finder.position());

    QList<Moment> moments;
    // 31,536,000 seconds are 365 days.
    const QDateTime yearAhead = now.addSecs(31536000);
    for (const Match &match : detect(head, now)) {
        if (!match.date.isValid())
            continue;
        // A span of a day or more stands for its end: on a Monday at 10:00, "by Friday" lasts
        // 352,800 seconds, so the start becomes Friday noon.
        const QDateTime start = match.duration >= 86400 ? match.date.addMSecs(qint64(match.duration * 1000)) : match.date;
        // This also drops times already past today, such as "at 3pm" read at 16:00.
        if (!(start > now && start < yearAhead))
            continue;
        // The first mention in the text wins, and its length is the one kept.
        if (std::any_of(moments.cbegin(), moments.cend(), [&](const Moment &m) { return m.start == start; }))
            continue;
        // A match with no length, or with one of a day or more, gets one hour.
        moments.append({start, match.duration > 0 && match.duration < 86400 ? match.duration : 3600});
        if (moments.size() == 3)
            break;
    }
    return moments;
}

QUrl link(const QString &messageID)
{
    QUrl url;
    url.setScheme(scheme);
    url.setHost(QStringLiteral("message"));
    // Encoded by hand: "&", "=" and "+" in an id must not split or change the item.
    url.setQuery(QStringLiteral("id=") + QString::fromLatin1(QUrl::toPercentEncoding(messageID)), QUrl::StrictMode);
    return url;
}

std::optional<QString> id(const QUrl &url)
{
    // QUrl holds scheme and host in lower case, so capitals in the incoming link make no
    // difference.
    if (url.scheme() != scheme || url.host() != QLatin1String("message"))
        return std::nullopt;
    const QUrlQuery query(url);
    // The first "id" item decides, and an empty one gives none even if another follows.
    // FullyDecoded undoes the percent-encoding done in link.
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded))
        if (key == QLatin1String("id"))
            return value.isEmpty() ? std::nullopt : std::optional(value);
    return std::nullopt;
}

} // namespace Moments
