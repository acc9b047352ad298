#pragma once

// The series Python's icalendar and dateutil read in a calendar store's files (the script
// tests/calendar/expand-ics): a reader of recurrences and time zones we did not write.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QProcess>
#include <QStringList>

namespace ExpandedIcs {

// Per UID: "uid", "organizer", "attendees" ("mailto:…|PARTSTAT"), "summary", "starts" (the
// occurrences' starts in UTC, "yyyy-MM-ddTHH:mm:ssZ") and "stray" (RECURRENCE-IDs and
// EXDATEs that name no occurrence). Empty when the script fails.
inline QJsonArray read(const QString &folder)
{
    QProcess python;
    // Debian's own interpreter, the one python3-icalendar installs into.
    python.start(QStringLiteral("/usr/bin/python3"),
                 {qEnvironmentVariable("TIDEWICK_SOURCE_DIR") + QStringLiteral("/tests/calendar/expand-ics"), folder});
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        qWarning("%s", python.readAllStandardError().constData());
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

inline QStringList strings(const QJsonValue &list)
{
    QStringList out;
    for (const QJsonValue &v : list.toArray())
        out.append(v.toString());
    return out;
}

} // namespace ExpandedIcs
