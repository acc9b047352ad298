// The tray's count and five newest unread inbox rows over 5,000 cached rows, worked out
// again after each change of the list (goal under 2 ms), and the model's whole update
// when a row is marked read (goal under 5 ms). Best of a few rounds; exit status 1 when
// a goal is missed.
//
//   bench_menubar

#include "Rounds.h"
#include "mailbox/Mailbox.h"
#include "views/app/MenuBarModel.h"

#include <QGuiApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int rowCount = 5000; // what the sync engine publishes at most

// Rows of three accounts, newest first, most in the inbox, one in five unread.
QList<Mail> rows()
{
    const QStringList accounts{"a@gmail.com", "b@school.edu", "c@work.com"};
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<Mail> list;
    for (int i = 0; i < rowCount; ++i) {
        Mail mail;
        mail.account = accounts[i % 3];
        mail.gid = QString::number(100000 + i, 16);
        mail.fromName = QStringLiteral("Sender %1").arg(i % 300);
        mail.fromEmail = QStringLiteral("sender%1@example.org").arg(i % 300);
        mail.subject = QStringLiteral("Subject %1").arg(i);
        mail.date = now.addSecs(-600 * i);
        mail.labels = {i % 10 == 9 ? QStringLiteral("SENT") : QStringLiteral("INBOX")};
        if (i % 5 == 0)
            mail.labels.insert(QStringLiteral("UNREAD"));
        list.append(mail);
    }
    return list;
}

} // namespace

using Rounds::best;
using Rounds::report;

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    Mailbox box;
    QList<Account> accounts(3);
    for (int i = 0; i < 3; ++i) {
        accounts[i].email = QStringList{"a@gmail.com", "b@school.edu", "c@work.com"}[i];
        accounts[i].tint = i;
    }
    box.setAccounts(accounts);
    box.setMails(rows());
    MenuBarModel model(box);

    const double summary = best(
        [&](int round) {
            box.changeMails([&](QList<Mail> &mails) { mails[(round * 37) % rowCount].labels.remove(QStringLiteral("INBOX")); });
        },
        [&] { (void)MenuBarModel::summarize(box.mails(), box.accounts()); });

    // The newest unread row read: the count and the rows both change.
    const double update = best([&](int) {},
                               [&] {
                                   box.changeMails([&](QList<Mail> &mails) {
                                       for (Mail &mail : mails)
                                           if (mail.labels.remove(QStringLiteral("UNREAD")))
                                               break;
                                   });
                               });

    std::printf("%d rows, %d unread in the inbox\n", rowCount, model.count());
    const bool ok = report("count and five rows after a change", summary, 2)
                    & report("list change with the model following", update, 5);
    return ok ? 0 : 1;
}
