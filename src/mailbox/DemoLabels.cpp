#include "mailbox/Demo.h"

QList<MailLabel> Demo::labels(const QString &account)
{
    return {
        {account, QStringLiteral("Label_1"), QStringLiteral("Clients"), QStringLiteral("#4a86e8"), std::nullopt},
        {account, QStringLiteral("Label_2"), QStringLiteral("Travel"), QStringLiteral("#16a765"), std::nullopt},
        {account, QStringLiteral("SPAM"), QStringLiteral("Spam"), std::nullopt, std::nullopt},
        {account, QStringLiteral("TRASH"), QStringLiteral("Trash"), std::nullopt, std::nullopt},
    };
}
