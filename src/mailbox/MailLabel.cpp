#include "mailbox/MailLabel.h"

#include "mailbox/Labels.h"
#include "model/Mail.h"

MenuIcon MailLabel::icon() const
{
    if (label == Mail::inboxLabel)
        return MenuIcon::named(QStringLiteral("tray"));
    if (label == QLatin1String("SPAM"))
        return MenuIcon::named(QStringLiteral("xmark.octagon"));
    if (label == QLatin1String("TRASH"))
        return MenuIcon::named(QStringLiteral("trash"));
    if (const auto colour = Labels::color(color))
        return MenuIcon::dot(*colour);
    if (folder)
        return MenuIcon::named(QStringLiteral("folder"));
    return MenuIcon::named(QStringLiteral("tag"));
}

size_t qHash(const MailLabel &label, size_t seed)
{
    // An absent optional hashes apart from an empty text, as equality tells them apart.
    return qHashMulti(seed, label.account, label.label, label.name, label.color.has_value(),
                      label.color.value_or(QString()), label.folder.has_value(), label.folder.value_or(QString()));
}
