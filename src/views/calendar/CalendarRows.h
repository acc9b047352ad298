#pragma once

#include "calendar/CalEvent.h"
#include "calendar/Moments.h"

#include <QColor>
#include <QLocale>
#include <QObject>
#include <QTimeZone>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The date row's pills: one per date found in a message.
namespace DateRow {

// "Fri, Mar 6, 3:00 PM": weekday, month, day, hour and minute by the locale's rules.
QString title(const QDateTime &start, const QTimeZone &zone = QTimeZone::systemTimeZone(),
              const QLocale &locale = QLocale());
// "Add Friday, March 6, 2026 at 3:00 PM to calendar", what a screen reader says.
QString label(const QDateTime &start, const QTimeZone &zone = QTimeZone::systemTimeZone(),
              const QLocale &locale = QLocale());
// [{title, label, start, duration}] in the order found.
QVariantList pills(const QList<Moments::Moment> &moments, const QTimeZone &zone = QTimeZone::systemTimeZone(),
                   const QLocale &locale = QLocale());

} // namespace DateRow

// One line of a day's agenda.
namespace Agenda {

struct Row {
    QString time;  // "All day", else the start's short time
    QColor bar;    // the calendar's colour, else 50 % grey
    QString title; // "(no title)" for none
    std::optional<QUrl> link; // the video-meeting link: URL, then location, then notes
    QString joinLabel;        // "Join video call for " and the title, or "event"
};

// `color` is the event's calendar's; none when the event has no calendar.
Row row(const CalEvent &event, std::optional<QColor> color, const QTimeZone &zone = QTimeZone::systemTimeZone(),
        const QLocale &locale = QLocale());
// {time, bar, title, link ("" for none), joinLabel} for AgendaRow.qml.
QVariantMap map(const Row &row);

} // namespace Agenda

// What the shared calendar rows call from QML.
class CalendarRows : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // Opens a meeting link in the program the desktop has for it.
    Q_INVOKABLE void join(const QUrl &link);
};
