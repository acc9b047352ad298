#pragma once

#include <QString>

#include <optional>

// The list settings stored by raw value (the case name).
enum class ReadingPane { right, below, none };      // where the reader sits, or no reading pane
enum class Density { comfortable, compact };        // list row height
enum class InboxSort { newest, unread, starred, important };
enum class AutoAdvance { older, newer, list };      // what opens after archive or delete
enum class DockBadge { inbox, priority, off };      // what the unread badge counts

// Raw values of the list settings; `from` gives none for an unknown text.
namespace ListSettings {
QString raw(ReadingPane value);
QString raw(Density value);
QString raw(InboxSort value);
QString raw(AutoAdvance value);
QString raw(DockBadge value);

template <typename E>
std::optional<E> from(const QString &raw);
template <> std::optional<ReadingPane> from(const QString &raw);
template <> std::optional<Density> from(const QString &raw);
template <> std::optional<InboxSort> from(const QString &raw);
template <> std::optional<AutoAdvance> from(const QString &raw);
template <> std::optional<DockBadge> from(const QString &raw);
} // namespace ListSettings
