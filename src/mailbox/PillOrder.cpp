/*
 * Turns the stored category names into a full pill order; moved() builds on ordered() with nothing
 * hidden, so hidden pills keep their places in the names it returns.
 */
#include "mailbox/PillOrder.h"

namespace PillOrder {

QList<Category> ordered(const QStringList &saved, const QSet<QString> &hidden)
{
    QList<Category> order;
    for (const QString &name : saved)
        if (const auto category = Categories::from(name); category && !order.contains(*category))
            order.append(*category);
    for (const Category category : Categories::all)
        if (!order.contains(category))
            order.append(category);
    // Hidden pills are taken out last: dropped any earlier, they would be appended again as
    // missing ones.
    order.removeIf([&](Category category) { return hidden.contains(Categories::raw(category)); });
    return order;
}

QStringList moved(const QStringList &saved, Category category, int step)
{
    QStringList names;
    for (const Category one : ordered(saved, {}))
        names.append(Categories::raw(one));
    const qsizetype at = names.indexOf(Categories::raw(category));
    if (at < 0)
        return saved;
    // At index 3 of four names, step 1 is held at 3 and the swap changes nothing.
    const qsizetype target = std::max<qsizetype>(0, std::min<qsizetype>(at + step, names.size() - 1));
    names.swapItemsAt(at, target);
    return names;
}

} // namespace PillOrder
