#pragma once

#include "model/Account.h"
#include "model/Mail.h"
#include "mailbox/MailLabel.h"

#include <QList>
#include <QMap>
#include <QString>

// The demo mailbox: three accounts and nine made-up messages, shown with `--demo`
// without any server. Every member is pure except that `mails()` reads the clock once.
namespace Demo {

// The personal, school and work accounts, in this order.
QList<Account> accounts();
// The inbox total shown for each demo account, by address.
QMap<QString, qint64> totals();
// The nine rows, dated from now; in table order, which is not date order.
QList<Mail> mails();
// The HTML body shown for a demo message.
QString body(const Mail &mail);
// A canned suggested reply to a demo message.
QString suggestion(const Mail &mail);
// The fixed label list of a demo account: two coloured labels, then Spam and Trash.
QList<MailLabel> labels(const QString &account);

} // namespace Demo
