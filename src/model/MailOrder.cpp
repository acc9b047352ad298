#include "model/MailOrder.h"

namespace MailOrder {

qint64 imapUid(const Mail &mail)
{
    const qsizetype bar = mail.gid.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return -1;
    bool ok = false;
    const qint64 uid = QStringView(mail.gid).first(bar).toLongLong(&ok);
    return ok ? uid : 0; // as SQLite's CAST reads a text that is no number
}

bool newer(const Mail &a, const Mail &b)
{
    if (a.date != b.date)
        return a.date > b.date;
    return imapUid(a) > imapUid(b);
}

} // namespace MailOrder
