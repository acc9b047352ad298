#pragma once

#include <QString>

#include <array>
#include <optional>

// The appearance setting. Stored by raw value.
enum class Theme { autoTheme, light, dark };

namespace Themes {
inline constexpr std::array all{Theme::autoTheme, Theme::light, Theme::dark};
QString raw(Theme theme); // "auto", "light", "dark"
std::optional<Theme> from(const QString &raw);
// What the appearance toggle moves to: auto, light, dark, auto, ...
Theme next(Theme theme);
QString symbol(Theme theme);
QString title(Theme theme);
// Sets the application's appearance: follow the desktop for auto, else light or dark.
// Main thread.
void apply(Theme theme);
} // namespace Themes
