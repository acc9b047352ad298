#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The multi-selection math of the message list: pure functions of message ids.
namespace Selection {

// A Shift-click: the ids from the anchor to the clicked id, both included, in list order
// whichever lies higher. Just the clicked id when the anchor is none or not listed;
// nothing when the clicked id is not listed.
QStringList range(const QStringList &ids, const std::optional<QString> &from, const QString &to);

// A Command-click: the clicked id toggled in the picked set, or, when nothing is picked
// yet, in the set holding the open message (so it becomes the first pick).
QSet<QString> toggle(const QSet<QString> &picked, const std::optional<QString> &current, const QString &clicked);

} // namespace Selection
