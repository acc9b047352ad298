/*
 * Computes what a Shift-click or Command-click selects, by list position in range() and by set
 * membership in toggle().
 */
#include "mailbox/Selection.h"

#include <algorithm>

namespace Selection {

QStringList range(const QStringList &ids, const std::optional<QString> &from, const QString &to)
{
    const qsizetype end = ids.indexOf(to);
    if (end < 0)
        return {};
    const qsizetype start = from ? ids.indexOf(*from) : -1;
    if (start < 0)
        return {to};
    const auto [low, high] = std::minmax(start, end);
    // Both ends count: positions 5 and 2 give mid(2, 4).
    return ids.mid(low, high - low + 1);
}

QSet<QString> toggle(const QSet<QString> &picked, const std::optional<QString> &current, const QString &clicked)
{
    QSet<QString> result = picked;
    // Seeded before the toggle, so clicking the open message with nothing picked leaves an empty
    // set.
    if (result.isEmpty() && current)
        result.insert(*current);
    if (!result.remove(clicked))
        result.insert(clicked);
    return result;
}

} // namespace Selection
