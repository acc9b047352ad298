#pragma once

// Ten calendar files as Exchange and Outlook write them: each zone defined in a VTIMEZONE of
// many historical observances, under a name of its own. A start with them shows whether
// the window waits while they are read.

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

namespace ExchangeCalendars {

// A zone as Exchange writes one with its history: an observance for each year's two
// changes from 1916 to 2006, then the rules since.
inline QString exchangeZone(const QString &tzid)
{
    QString out = QStringLiteral("BEGIN:VTIMEZONE\r\nTZID:%1\r\n").arg(tzid);
    const auto part = [&](const char *kind, const QString &start, const char *from, const char *to, const QString &rule) {
        out += QStringLiteral("BEGIN:%1\r\nDTSTART:%2\r\nTZOFFSETFROM:%3\r\nTZOFFSETTO:%4\r\n%5END:%1\r\n")
                   .arg(QLatin1String(kind), start, QLatin1String(from), QLatin1String(to), rule);
    };
    for (int year = 1916; year <= 2006; ++year) {
        const int spring = QDate(year, 3, 31).addDays(-(QDate(year, 3, 31).dayOfWeek() % 7)).day();
        const int autumn = QDate(year, 10, 31).addDays(-(QDate(year, 10, 31).dayOfWeek() % 7)).day();
        part("DAYLIGHT", QStringLiteral("%1%2T020000").arg(year).arg(QStringLiteral("03%1").arg(spring, 2, 10, QLatin1Char('0'))),
             "-0500", "-0400", {});
        part("STANDARD", QStringLiteral("%1%2T020000").arg(year).arg(QStringLiteral("10%1").arg(autumn, 2, 10, QLatin1Char('0'))),
             "-0400", "-0500", {});
    }
    part("DAYLIGHT", QStringLiteral("20070311T020000"), "-0500", "-0400", QStringLiteral("RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=2SU\r\n"));
    part("STANDARD", QStringLiteral("20071104T020000"), "-0400", "-0500", QStringLiteral("RRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=1SU\r\n"));
    return out + QStringLiteral("END:VTIMEZONE\r\n");
}

// Ten calendar files as Exchange exports them, each in a zone of its own name: 100 meetings
// and 10 weekly series with moved and cancelled occurrences, over the months around now.
inline void fill(const QString &root)
{
    const QString folder = root + QStringLiteral("/exchange");
    QDir().mkpath(folder);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto wall = [](const QDateTime &at) { return at.toString(QStringLiteral("yyyyMMdd'T'HHmmss")); };
    for (int f = 0; f < 10; ++f) {
        const QString tzid = QStringLiteral("Customized Time Zone %1").arg(f);
        QString text = QStringLiteral("BEGIN:VCALENDAR\r\nMETHOD:PUBLISH\r\nPRODID:Microsoft Exchange Server 2010\r\nVERSION:2.0\r\n") +
                       exchangeZone(tzid);
        const QString at = QStringLiteral(";TZID=\"") + tzid + QStringLiteral("\":");
        for (int i = 0; i < 110; ++i) {
            const bool series = i >= 100;
            const QDateTime start = series ? now.addDays(-60 - i) : now.addSecs(qint64(i - 50) * 86400 + 3600 * (i % 8));
            const QString uid = QStringLiteral("040000008200E00074C5B7101A82E008%1-%2").arg(f).arg(i);
            text += QStringLiteral("BEGIN:VEVENT\r\nUID:%1\r\nSUMMARY:Meeting %2\r\nDTSTART%3%4\r\nDTEND%3%5\r\n"
                                   "DTSTAMP:20260101T000000Z\r\nLOCATION:Room %2\r\n")
                        .arg(uid)
                        .arg(i)
                        .arg(at, wall(start), wall(start.addSecs(1800)));
            if (series) {
                text += QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=%1\r\n").arg(QStringList{"MO", "TU", "WE", "TH", "FR"}.at(i % 5));
                for (int x = 1; x <= 4; ++x)
                    text += QStringLiteral("EXDATE%1%2\r\n").arg(at, wall(start.addDays(7 * (3 * x + 9))));
            }
            text += QStringLiteral("END:VEVENT\r\n");
            if (series)
                for (int m = 1; m <= 5; ++m) {
                    const QDateTime moved = start.addDays(7 * (3 * m + 8));
                    text += QStringLiteral("BEGIN:VEVENT\r\nUID:%1\r\nRECURRENCE-ID%2%3\r\nDTSTART%2%4\r\nDTEND%2%5\r\n"
                                           "SUMMARY:Meeting %6 (moved)\r\nDTSTAMP:20260101T000000Z\r\nEND:VEVENT\r\n")
                                .arg(uid, at, wall(moved), wall(moved.addSecs(7200)), wall(moved.addSecs(9000)))
                                .arg(i);
                }
        }
        text += QStringLiteral("END:VCALENDAR\r\n");
        QFile file(folder + QStringLiteral("/exchange-%1.ics").arg(f));
        file.open(QIODevice::WriteOnly);
        file.write(text.toUtf8());
    }
}

} // namespace ExchangeCalendars
