/*
 * Converts rail places to and from their stored text through one name table, listed in the enum's
 * order.
 */
#include "model/Folder.h"

#include "model/RawValue.h"

namespace Folders {

namespace {
const char *const names[] = {"inbox", "calendar", "starred", "waiting", "snoozed", "scheduled", "sent", "all", "labels"};
}

QString raw(Folder folder) { return RawValue::name(names, folder); }
std::optional<Folder> from(const QString &raw) { return RawValue::from<Folder>(names, raw); }

} // namespace Folders
