// The invitation card's conflicts over a store of 5,000 one-event files: a store read
// afresh for each card (every file read and parsed, as without an index) beside the
// store's index kept between cards (read again only after a change). Median of 7 calls,
// in milliseconds.
//
//   bench_invite

#include "calendar/Cal.h"
#include "views/calendar/Invitation.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int calls = 7;

double median(const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < calls; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void fill(const QString &root, int count, const QDateTime &around)
{
    QDir().mkpath(root + QStringLiteral("/work"));
    for (int i = 0; i < count; ++i) {
        const QDateTime at = around.addSecs(qint64(i - count / 2) * 3 * 3600);
        const QString text = QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\nBEGIN:VEVENT\r\n"
                                            "UID:e%1@bench\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:%2\r\nDTEND:%3\r\n"
                                            "SUMMARY:Event %1\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
                                 .arg(i)
                                 .arg(at.toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")),
                                      at.addSecs(3600).toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")));
        QFile file(root + QStringLiteral("/work/e%1.ics").arg(i));
        file.open(QIODevice::WriteOnly);
        file.write(text.toUtf8());
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QDateTime around(QDate(2030, 3, 6), QTime(12, 0), QTimeZone::utc());
    Invite invite;
    invite.method = QStringLiteral("REQUEST");
    invite.uid = QStringLiteral("bench-invite");
    invite.summary = QStringLiteral("Planning");
    invite.organizer.email = QStringLiteral("boss@example.com");
    invite.start = around.addSecs(-1800);
    invite.end = around.addSecs(1800);
    Mail mail;
    mail.gid = QStringLiteral("1|INBOX");
    mail.account = QStringLiteral("me@example.com");

    std::printf("%8s %22s %22s\n", "files", "store read afresh (ms)", "index kept (ms)");
    for (const int count : {500, 5000}) {
        QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("calendars"));
        fill(root, count, around);
        const double fresh = median([&] {
            Cal cal(root);
            Invitation card(mail, invite, cal, {});
        });
        Cal kept(root);
        kept.conflicts(invite); // the index is read once, as the first card after a change does
        const double indexed = median([&] { Invitation card(mail, invite, kept, {}); });
        std::printf("%8d %22.2f %22.2f\n", count, fresh, indexed);
    }
    return 0;
}
