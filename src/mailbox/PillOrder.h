#pragma once

#include "model/Category.h"

#include <QList>
#include <QSet>
#include <QStringList>

// The order of the category pills above the Inbox.
namespace PillOrder {

// The saved names as categories (unknown names and repeats dropped), the unnamed ones
// appended in the default order, the hidden ones taken out.
QList<Category> ordered(const QStringList &saved, const QSet<QString> &hidden);

// The full order (hidden pills included) with `category` moved by `step` places, held
// within the ends: always all four names, ready to store.
QStringList moved(const QStringList &saved, Category category, int step);

} // namespace PillOrder
