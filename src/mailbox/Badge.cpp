#include "mailbox/Badge.h"

#include "platform/LauncherEntry.h"

namespace Badge {

qint64 count(const QList<Mail> &rows, DockBadge mode)
{
    if (mode == DockBadge::off)
        return 0;
    const QString unread = QStringLiteral("UNREAD"), inbox = Mail::inboxLabel,
                  important = QStringLiteral("IMPORTANT");
    return std::count_if(rows.cbegin(), rows.cend(), [&](const Mail &mail) {
        if (!mail.labels.contains(unread) || !mail.labels.contains(inbox))
            return false;
        return mode == DockBadge::inbox || mail.category == QLatin1String("important") ||
               mail.labels.contains(important);
    });
}

void show(const QList<Mail> &rows, DockBadge mode)
{
    LauncherEntry::setCount(count(rows, mode));
}

} // namespace Badge
