/*
 * Turns a category into its stored text and back, through one table in the enum's order.
 */
#include "model/Category.h"

#include "model/RawValue.h"

namespace Categories {

namespace {
const char *const names[] = {"important", "newsletters", "receipts", "other"};
}

QString raw(Category category) { return RawValue::name(names, category); }
std::optional<Category> from(const QString &raw) { return RawValue::from<Category>(names, raw); }

} // namespace Categories
