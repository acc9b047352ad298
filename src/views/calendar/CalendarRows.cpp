/*
 * Builds the display values for date pills and agenda lines and opens the meeting links those
 * lines carry. For an agenda line, row() takes the decisions into a plain struct, map() flattens
 * it to named values for QML, and join() receives the link when QML calls back. Pills skip the
 * struct and go straight to maps.
 */
#include "views/calendar/CalendarRows.h"

#include "calendar/CalMath.h"
#include "calendar/Meeting.h"
#include "model/Fmt.h"

#include <QDesktopServices>

namespace DateRow {

QString title(const QDateTime &start, const QTimeZone &zone, const QLocale &locale)
{
    // The pattern lists fields, not an order; "j" takes the hour in the locale's own 12- or
    // 24-hour cycle.
    return Fmt::format(start, zone, locale, "EEEMMMdjmm");
}

QString label(const QDateTime &start, const QTimeZone &zone, const QLocale &locale)
{
    return QStringLiteral("Add ") + Fmt::fullDateAndTime(start, zone, locale) + QStringLiteral(" to calendar");
}

QVariantList pills(const QList<Moments::Moment> &moments, const QTimeZone &zone, const QLocale &locale)
{
    QVariantList out;
    // Start and duration travel as raw values beside the two texts, so whatever uses a pill need
    // not parse its title.
    for (const Moments::Moment &moment : moments)
        out.append(QVariantMap{{QStringLiteral("title"), title(moment.start, zone, locale)},
                               {QStringLiteral("label"), label(moment.start, zone, locale)},
                               {QStringLiteral("start"), moment.start},
                               {QStringLiteral("duration"), moment.duration}});
    return out;
}

} // namespace DateRow

namespace Agenda {

Row row(const CalEvent &event, std::optional<QColor> color, const QTimeZone &zone, const QLocale &locale)
{
    CalMath::Calendar cal;
    cal.zone = zone;
    cal.locale = locale;
    Row out;
    out.time = event.allDay ? QStringLiteral("All day") : CalMath::time(event.start, cal);
    // A missing colour and an invalid one both end in grey.
    out.bar = color && color->isValid() ? *color : QColor(128, 128, 128);
    out.title = event.title.isEmpty() ? QStringLiteral("(no title)") : event.title;
    const std::optional<QString> url = event.url.isEmpty() ? std::nullopt : std::optional<QString>(event.url);
    out.link = Meeting::link({url, event.location, event.notes});
    out.joinLabel = QStringLiteral("Join video call for ") + (event.title.isEmpty() ? QStringLiteral("event") : event.title);
    return out;
}

QVariantMap map(const Row &row)
{
    return {{QStringLiteral("time"), row.time},
            {QStringLiteral("bar"), row.bar},
            {QStringLiteral("title"), row.title},
            {QStringLiteral("link"), row.link ? row.link->toString() : QString()},
            {QStringLiteral("joinLabel"), row.joinLabel}};
}

} // namespace Agenda

void CalendarRows::join(const QUrl &link)
{
    // Only the meeting links the row found reach here; anything else is not opened.
    if (link.scheme() == QLatin1String("https"))
        QDesktopServices::openUrl(link);
}
