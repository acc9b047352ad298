#include "mailbox/InboxSort.h"

#include <algorithm>

namespace InboxSorts {

namespace {

// Whether the mail goes first under the sort.
bool first(InboxSort sort, const Mail &mail)
{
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
}

} // namespace

QList<Mail> apply(InboxSort sort, const QList<Mail> &mails)
{
    QList<Mail> result = mails;
    if (sort != InboxSort::newest)
        std::stable_partition(result.begin(), result.end(), [sort](const Mail &mail) { return first(sort, mail); });
    return result;
}

QList<qsizetype> order(InboxSort sort, const QList<Mail> &mails, QList<qsizetype> rows)
{
    if (sort != InboxSort::newest)
        std::stable_partition(rows.begin(), rows.end(), [&](qsizetype i) { return first(sort, mails[i]); });
    return rows;
}

} // namespace InboxSorts
