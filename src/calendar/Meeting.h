#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// The video-meeting link in an event's texts.
namespace Meeting {

// The first https link, in text order across the texts (missing ones skipped), whose host
// is a known meeting host or one of its sub-domains; trailing sentence punctuation is not
// part of a link.
std::optional<QUrl> link(const QList<std::optional<QString>> &texts);

} // namespace Meeting
