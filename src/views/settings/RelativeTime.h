#pragma once

#include <QDateTime>
#include <QString>

// How long ago something happened, in words: "now", "5 minutes ago", "yesterday",
// "last week". The largest unit that fits is named in full, as English sentences around
// it expect ("Synced 5 minutes ago").
namespace RelativeTime {

QString phrase(const QDateTime &when, const QDateTime &now);

} // namespace RelativeTime
