// Recomputing the visible list over 5,000 published rows: after one row changed (goal
// under 5 ms) and after the sync engine republished every row (goal under 20 ms), with
// conversation view on and an inbox sort, plus the list model's in-place update.
// Best of a few rounds; exit status 1 when a goal is missed.
//
//   bench_visible

#include "Rounds.h"
#include "mailbox/Mailbox.h"
#include "mailbox/VisibleModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int rowCount = 5000; // what the sync engine publishes at most

// Rows of three accounts, newest first, about three messages per conversation, most in
// the inbox, some unread, starred, sorted into categories.
QList<Mail> rows()
{
    const QStringList accounts{"a@gmail.com", "b@school.edu", "c@work.com"};
    const QStringList categories{"important", "newsletters", "receipts", "other", ""};
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<Mail> list;
    for (int i = 0; i < rowCount; ++i) {
        Mail mail;
        mail.account = accounts[i % 3];
        mail.gid = QString::number(100000 + i, 16);
        mail.thread = QString::number(i / 9, 16);
        mail.fromName = QStringLiteral("Sender %1").arg(i % 300);
        mail.fromEmail = QStringLiteral("sender%1@example.org").arg(i % 300);
        mail.subject = QStringLiteral("Subject of conversation %1").arg(i / 9);
        mail.snippet = QStringLiteral("A line or two of the message body, as the list shows it.");
        mail.date = now.addSecs(-600 * i);
        mail.labels = {i % 10 == 9 ? QStringLiteral("SENT") : QStringLiteral("INBOX")};
        if (i % 7 == 0)
            mail.labels.insert(QStringLiteral("UNREAD"));
        if (i % 31 == 0)
            mail.labels.insert(QStringLiteral("STARRED"));
        mail.category = categories[i % 5];
        list.append(mail);
    }
    return list;
}

} // namespace

using Rounds::best;
using Rounds::report;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Mailbox box;
    Mailbox::Settings settings;
    settings.inboxSort = InboxSort::unread;
    box.setSettings(settings);
    const QList<Mail> published = rows();
    box.setMails(published);
    (void)box.visible();

    const double oneRow = best(
        [&](int round) {
            box.changeMails([&](QList<Mail> &mails) {
                QSet<QString> &labels = mails[(round * 37) % rowCount].labels;
                if (!labels.remove(QStringLiteral("UNREAD")))
                    labels.insert(QStringLiteral("UNREAD"));
            });
        },
        [&] { (void)box.visible(); });

    QList<Mail> republished = published;
    const double republish = best(
        [&](int round) {
            republished[round].labels.insert(QStringLiteral("STARRED"));
            box.setMails(republished);
        },
        [&] { (void)box.visible(); });

    VisibleModel *model = box.visibleModel();
    const double modelUpdate = best(
        [&](int round) {
            box.changeMails([&](QList<Mail> &mails) { mails[(round * 53) % rowCount].labels.remove(QStringLiteral("INBOX")); });
        },
        [&] { model->refresh(); });

    std::printf("%d rows, %lld visible\n", rowCount, qlonglong(box.visible().size()));
    const bool ok = report("visible after one row changed", oneRow, 5)
                    & report("visible after a full republish", republish, 20)
                    & report("list model update after one row left", modelUpdate, 10);
    return ok ? 0 : 1;
}
