/*
 * Maps each list setting to its stored text and back, with one name table per enum serving both
 * directions. The tables follow the order of the enum cases in the header, so a case added or
 * moved there needs the same change here.
 */
#include "model/ListSettings.h"

#include "model/RawValue.h"

namespace ListSettings {

namespace {
const char *const readingPanes[] = {"right", "below", "none"};
const char *const densities[] = {"comfortable", "compact"};
const char *const inboxSorts[] = {"newest", "unread", "starred", "important"};
const char *const autoAdvances[] = {"older", "newer", "list"};
const char *const dockBadges[] = {"inbox", "priority", "off"};
} // namespace

QString raw(ReadingPane value) { return RawValue::name(readingPanes, value); }
QString raw(Density value) { return RawValue::name(densities, value); }
QString raw(InboxSort value) { return RawValue::name(inboxSorts, value); }
QString raw(AutoAdvance value) { return RawValue::name(autoAdvances, value); }
QString raw(DockBadge value) { return RawValue::name(dockBadges, value); }

// The enum cannot be deduced from a text argument, so callers name it, as in
// from<Density>("compact"). The template has no general body: a new enum needs its own
// specialization.
template <> std::optional<ReadingPane> from(const QString &raw) { return RawValue::from<ReadingPane>(readingPanes, raw); }
template <> std::optional<Density> from(const QString &raw) { return RawValue::from<Density>(densities, raw); }
template <> std::optional<InboxSort> from(const QString &raw) { return RawValue::from<InboxSort>(inboxSorts, raw); }
template <> std::optional<AutoAdvance> from(const QString &raw) { return RawValue::from<AutoAdvance>(autoAdvances, raw); }
template <> std::optional<DockBadge> from(const QString &raw) { return RawValue::from<DockBadge>(dockBadges, raw); }

} // namespace ListSettings
