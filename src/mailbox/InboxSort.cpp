#include "mailbox/InboxSort.h"

#include <algorithm>

namespace InboxSorts {

QList<Mail> apply(InboxSort sort, const QList<Mail> &mails)
{
    if (sort == InboxSort::newest)
        return mails;
    const auto first = [sort](const Mail &mail) {
        switch (sort) {
        case InboxSort::unread:
            return mail.labels.contains(QStringLiteral("UNREAD"));
        case InboxSort::starred:
            return mail.labels.contains(QStringLiteral("STARRED"));
        case InboxSort::important:
            return mail.category == QStringLiteral("important") || mail.labels.contains(QStringLiteral("IMPORTANT"));
        case InboxSort::newest:
            break;
        }
        return false;
    };
    QList<Mail> result = mails;
    std::stable_partition(result.begin(), result.end(), first);
    return result;
}

} // namespace InboxSorts
