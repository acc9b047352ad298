/*
 * Maps the appearance setting to its stored text, its symbol and its title, and applies it to the
 * application. The three tables list their entries in the order of the enum, so a new theme needs
 * an entry at the same place in each.
 */
#include "model/Theme.h"

#include "model/RawValue.h"
#include "platform/Appearance.h"

namespace Themes {

namespace {
const char *const names[] = {"auto", "light", "dark"};
const char *const symbols[] = {"circle.lefthalf.filled", "sun.max.fill", "moon.fill"};
// "auto" follows the desktop's own appearance.
const char *const titles[] = {"Auto (follows your computer)", "Light", "Dark"};
} // namespace

QString raw(Theme theme) { return RawValue::name(names, theme); }
std::optional<Theme> from(const QString &raw) { return RawValue::from<Theme>(names, raw); }
// Wraps round by the size of `all`: dark is 2, and (2 + 1) % 3 is 0, auto again.
Theme next(Theme theme) { return Theme((std::size_t(theme) + 1) % all.size()); }
QString symbol(Theme theme) { return RawValue::name(symbols, theme); }
QString title(Theme theme) { return RawValue::name(titles, theme); }

void apply(Theme theme)
{
    switch (theme) {
    case Theme::autoTheme:
        Appearance::shared().setForced(std::nullopt);
        return;
    case Theme::light:
        Appearance::shared().setForced(false);
        return;
    case Theme::dark:
        Appearance::shared().setForced(true);
        return;
    }
}

} // namespace Themes
