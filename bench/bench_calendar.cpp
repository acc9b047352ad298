// The calendar tab's event queries over a store of 5,000 event files, 200 of them weekly
// series: a week and a 42-day month through CalState::events, the first call after a
// change of the store (which reads the changed file again) and repeated calls (which read
// the index only). Best of a few rounds, in milliseconds. The grids ask on every redraw.
//
// Then a start with ten files as Exchange and Outlook write them (each zone defined in a
// VTIMEZONE of many historical observances, under a name of its own): the time until the
// month grid has every event, and the longest the window's thread was kept from its
// events meanwhile (it asks as the grid does, and again whenever the store says more came).
//
//   bench_calendar            both
//   bench_calendar zones      the ten files only

#include "ExchangeCalendars.h"

#include "calendar/Cal.h"
#include "calendar/CalFile.h"
#include "calendar/CalState.h"
#include "mailbox/Mailbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int fileCount = 5000;
constexpr int seriesCount = 200;
constexpr int rounds = 10;

double best(const std::function<void()> &prepare, const std::function<void()> &work)
{
    double fastest = 1e30;
    for (int i = 0; i < rounds; ++i) {
        prepare();
        QElapsedTimer timer;
        timer.start();
        work();
        fastest = std::min(fastest, double(timer.nsecsElapsed()) / 1e6);
    }
    return fastest;
}

// One file per event over two years around now, in three calendars; every 25th a weekly
// series with an alarm.
void fill(const QString &root)
{
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-365);
    for (const char *calendar : {"work", "home", "school"})
        QDir().mkpath(root + QLatin1Char('/') + QLatin1String(calendar));
    for (int i = 0; i < fileCount; ++i) {
        const char *calendar = i % 3 == 0 ? "work" : i % 3 == 1 ? "home" : "school";
        const QDateTime at = start.addSecs(qint64(i) * 730 * 86400 / fileCount);
        const bool series = i % (fileCount / seriesCount) == 0;
        QString text = QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\nBEGIN:VEVENT\r\n"
                                      "UID:e%1@bench\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:%2\r\nDTEND:%3\r\n"
                                      "SUMMARY:Event %1\r\nLOCATION:Room %4\r\n")
                           .arg(i)
                           .arg(at.toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")),
                                at.addSecs(3600).toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")))
                           .arg(i % 40);
        if (series)
            text += QStringLiteral("RRULE:FREQ=WEEKLY\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:x\r\n"
                                   "TRIGGER:-PT15M\r\nEND:VALARM\r\n");
        text += QStringLiteral("END:VEVENT\r\nEND:VCALENDAR\r\n");
        QFile file(root + QLatin1Char('/') + QLatin1String(calendar) + QStringLiteral("/e%1.ics").arg(i));
        file.open(QIODevice::WriteOnly);
        file.write(text.toUtf8());
    }
}

// A start with the ten files: the window asks for the month grid as the tab does, and again
// on each new revision, until every file is in. A timer on the window's thread every
// millisecond measures the longest time it waited.
void exchangeStart()
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("calendars"));
    ExchangeCalendars::fill(root);
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longest = 0;
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    beat.setInterval(1);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    beat.start();
    Cal cal(root);
    CalState state(cal, Mailbox::shared(), [] { return QDateTime::currentDateTime(); });
    const QDateTime now = QDateTime::currentDateTime();
    const QList<QDateTime> month = CalMath::days(CalMode::month, now, CalMath::Calendar::current());
    qsizetype shown = -1;
    qint64 complete = 0; // when the grid last changed
    QEventLoop loop;
    // Done once the store has been quiet for a while: no new revision, so nothing more comes.
    QTimer quiet;
    quiet.setSingleShot(true);
    quiet.setInterval(3000);
    QObject::connect(&quiet, &QTimer::timeout, &loop, &QEventLoop::quit);
    const auto ask = [&] {
        const qsizetype now = state.events(month.first(), month.last().addDays(1)).size();
        if (now != shown)
            complete = clock.nsecsElapsed();
        shown = now;
        quiet.start();
    };
    QObject::connect(&cal, &Cal::revisionChanged, &loop, ask, Qt::QueuedConnection);
    last = clock.nsecsElapsed();
    const qint64 began = last;
    QTimer::singleShot(0, &loop, ask);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
    beat.stop();
    // Every file's events over the grid, as a store that waits for its workers has them.
    const qsizetype all = Cal(root).events(month.first(), month.last().addDays(1)).size();
    const double took = double(complete - began) / 1e6;
    std::printf("ten Exchange files with historical zones, start to a whole month grid: %8.2f ms (%lld of %lld events); "
                "longest slice of the window's thread: %6.2f ms\n",
                took, qlonglong(shown), qlonglong(all), double(longest) / 1e6);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && QByteArrayLiteral("zones") == argv[1]) {
        exchangeStart();
        std::_Exit(0);
    }
    exchangeStart();
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("calendars"));
    fill(root);
    Cal cal(root);
    CalState state(cal, Mailbox::shared(), [] { return QDateTime::currentDateTime(); });
    const QDateTime now = QDateTime::currentDateTime();
    const QList<QDateTime> week = CalMath::days(CalMode::week, now, CalMath::Calendar::current());
    const QList<QDateTime> month = CalMath::days(CalMode::month, now, CalMath::Calendar::current());
    const auto query = [&](const QList<QDateTime> &days) {
        return [&state, &days] { state.events(days.first(), days.last().addDays(1)); };
    };
    // A change of the store: the index is read again on the next query.
    const auto change = [&] {
        CalEvent touched;
        touched.identifier = QStringLiteral("bench-touch");
        touched.title = QStringLiteral("t");
        touched.start = now;
        touched.end = now.addSecs(60);
        touched.calendar = QStringLiteral("work");
        cal.saveEvent(touched);
    };
    const auto nothing = [] {};
    // Read whole first (the window's first question leaves so many files to a reader thread).
    std::printf("events in the shown week: %lld, in the month grid: %lld\n",
                qlonglong(cal.events(week.first(), week.last().addDays(1)).size()),
                qlonglong(cal.events(month.first(), month.last().addDays(1)).size()));
    std::printf("week, first call after a change:   %8.2f ms\n", best(change, query(week)));
    std::printf("week, repeated:                    %8.2f ms\n", best(nothing, query(week)));
    std::printf("42 days, first call after a change:%8.2f ms\n", best(change, query(month)));
    std::printf("42 days, repeated:                 %8.2f ms\n", best(nothing, query(month)));

    // A rule within the day that never matches, without a count, started ten years back:
    // the time its worker spends on the week (searched from shortly before it).
    const QString tenYearsBack = QDateTime::currentDateTimeUtc().addYears(-10).toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QList<CalFile::Series> within = CalFile::read(
        QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:within@bench\r\nDTSTART:%1\r\nDURATION:PT1H\r\n"
                       "RRULE:FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30\r\nSUMMARY:Never\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")
            .arg(tenYearsBack),
        QStringLiteral("work"));
    QElapsedTimer expanding;
    expanding.start();
    const qsizetype found = within.isEmpty() ? -1 : CalFile::occurrences(within.first(), week.first(), week.last().addDays(1))->size();
    std::printf("week of a never-matching rule within the day, started ten years back, on its worker: %8.2f ms (%lld events)\n",
                double(expanding.nsecsElapsed()) / 1e6, qlonglong(found));

    // A file whose rule one step of libical's iterator searches for hours: the first query
    // waits for its budget and leaves it out, later ones skip it.
    QFile never(root + QStringLiteral("/work/never.ics"));
    never.open(QIODevice::WriteOnly);
    never.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\nBEGIN:VEVENT\r\nUID:never@bench\r\n"
                "DTSTAMP:20260101T000000Z\r\nDTSTART:20260101T090000Z\r\nDTEND:20260101T100000Z\r\n"
                "RRULE:FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30;COUNT=3\r\nSUMMARY:Never\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
    never.close();
    change();
    QElapsedTimer first;
    first.start();
    const qsizetype shown = state.events(week.first(), week.last().addDays(1)).size();
    std::printf("week with a never-ending rule, first call: %8.2f ms (%lld events, %lld files left out)\n",
                double(first.nsecsElapsed()) / 1e6, qlonglong(shown), qlonglong(cal.unreadable().size()));
    std::printf("week with a never-ending rule, repeated:   %8.2f ms\n", best(nothing, query(week)));
    std::fflush(stdout);
    // The worker still inside libical's step is not waited for.
    dir.remove();
    std::_Exit(0);
}
