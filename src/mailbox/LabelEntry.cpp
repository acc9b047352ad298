#include "mailbox/LabelEntry.h"

namespace {

QString kindName(MenuIcon::Kind kind)
{
    switch (kind) {
    case MenuIcon::Kind::symbol:
        return QStringLiteral("symbol");
    case MenuIcon::Kind::logo:
        return QStringLiteral("logo");
    case MenuIcon::Kind::dot:
        return QStringLiteral("dot");
    case MenuIcon::Kind::none:
        break;
    }
    return QStringLiteral("none");
}

} // namespace

QVariantMap labelEntry(const MailLabel &label)
{
    const MenuIcon icon = label.icon();
    return {{QStringLiteral("id"), label.id()},
            {QStringLiteral("name"), label.name},
            {QStringLiteral("icon"), QVariantMap{{QStringLiteral("kind"), kindName(icon.kind)},
                                                 {QStringLiteral("name"), icon.symbol},
                                                 {QStringLiteral("color"), icon.color}}}};
}
