/*
 * Works out a mail row's new labels and category on a copy, leaving the original untouched.
 */
#include "system/Rules.h"

Mail Rules::patched(const Mail &mail, const QSet<QString> &add, const QSet<QString> &remove,
                    const std::optional<QString> &category)
{
    Mail copy = mail;
    copy.labels.unite(add);
    copy.labels.subtract(remove);
    if (category)
        copy.category = *category;
    return copy;
}
