#pragma once

#include <QString>

#include <array>
#include <optional>

// The four sorting categories AI sorting gives a message. Stored by raw value.
enum class Category { important, newsletters, receipts, other };

namespace Categories {
inline constexpr std::array all{Category::important, Category::newsletters, Category::receipts, Category::other};
QString raw(Category category);
// None for a text that is not one of the raw values (the caller keeps its default).
std::optional<Category> from(const QString &raw);
} // namespace Categories
