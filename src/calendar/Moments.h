#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// Dates mentioned in mail, and the program's own link back to one message.
namespace Moments {

struct Moment {
    QDateTime start;
    double duration = 3600; // seconds
    bool operator==(const Moment &) const = default;
};

// One date or time found in text, as the date detector reads it: a point (duration 0),
// a range on one day, or a span ("before Friday": from now until Friday).
struct Match {
    qsizetype at = 0; // where it starts in the text
    qsizetype length = 0;
    QDateTime date;
    double duration = 0;
};

// The English date detector behind find(): month-name and numeric dates with optional
// times and ranges, weekdays, "today"/"tomorrow", times of day. Matches in text order.
QList<Match> detect(const QString &text, const QDateTime &now);

// Up to three moments ahead of `now` (and within a year), each start once, from the first
// 20,000 characters of the text.
QList<Moment> find(const QString &text, const QDateTime &now);

// vidizarirodo://message?id=<message id>
QUrl link(const QString &messageID);
// The message id of such a link; none for any other link.
std::optional<QString> id(const QUrl &url);

} // namespace Moments
