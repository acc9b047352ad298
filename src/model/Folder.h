#pragma once

#include <QString>

#include <array>
#include <optional>

// The places of the rail. Stored by raw value.
enum class Folder { inbox, calendar, starred, waiting, snoozed, scheduled, sent, all, labels };

namespace Folders {
inline constexpr std::array all{Folder::inbox, Folder::calendar, Folder::starred, Folder::waiting, Folder::snoozed,
                                Folder::scheduled, Folder::sent, Folder::all, Folder::labels};
QString raw(Folder folder);
std::optional<Folder> from(const QString &raw);
} // namespace Folders
