#include "mailbox/Blocked.h"

#include "model/Address.h"

namespace Blocked {

QString normalize(const QString &text)
{
    const QString address = Address::parse(text).email.trimmed().toLower();
    if (address.isEmpty() || address.contains(u'@'))
        return address;
    if (address.contains(u'.'))
        return u'@' + address;
    return address;
}

bool matches(const QStringList &list, const QString &email)
{
    const QString address = normalize(email);
    if (!address.contains(u'@') || address.startsWith(u'@'))
        return false;
    const QStringList pieces = address.split(u'@', Qt::SkipEmptyParts);
    const QString domain = pieces.isEmpty() ? QString() : pieces.last();
    for (const QString &raw : list) {
        const QString entry = normalize(raw);
        if (entry == address)
            return true;
        if (entry.startsWith(u'@') && entry.size() > 1) {
            const QString rest = entry.mid(1);
            if (domain == rest || domain.endsWith(u'.' + rest))
                return true;
        }
    }
    return false;
}

Toast toggle(const QString &email, const QString &name, const Store &store)
{
    const QString entry = normalize(email);
    QStringList list = store.read();
    Toast toast;
    if (matches(list, entry)) {
        const QStringList before = list;
        list.removeIf([&](const QString &one) { return matches({one}, entry); });
        store.write(list);
        toast.text = QStringLiteral("Unblocked ") + name;
        toast.undo = [store, before] { store.write(before); };
    } else {
        list.append(entry);
        store.write(list);
        toast.text = QStringLiteral("Blocked %1: new mail from them goes to Trash").arg(name);
        toast.undo = [store, entry] {
            QStringList now = store.read();
            now.removeAll(entry);
            store.write(now);
        };
    }
    toast.seconds = 6;
    return toast;
}

} // namespace Blocked
