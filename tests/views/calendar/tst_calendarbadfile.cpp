// The calendar place of the real window over a calendar folder with a file whose rule
// libical searches for years: the window keeps turning while the file is worked on, the
// week shows its other events, and a line names the file left out.
#include "support/QuickWindow.h"
#include "support/RootWindow.h"
#include "calendar/Cal.h"
#include "calendar/CalState.h"
#include "mailbox/Mailbox.h"
#include "prefs/Prefs.h"
#include "views/calendar/CalendarView.h"
#include "views/main/Preview.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSaveFile>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

class TestCalendarBadFile : public QObject {
    Q_OBJECT
    QQmlApplicationEngine *qml = nullptr;
    QQuickWindow *window = nullptr;
    const QString shots = QStringLiteral(TIDEWICK_ARTEFACTS);

    // The titles of the events drawn, blocks and chips alike.
    QStringList drawn()
    {
        QStringList titles;
        for (const QString &name : {u"eventBlock"_s, u"eventChip"_s})
            for (QQuickItem *item : drawnItems(window->contentItem(), name))
                titles << item->property("event").toMap().value(u"title"_s).toString();
        return titles;
    }
    QString note()
    {
        QQuickItem *line = drawnItem(window->contentItem(), u"unreadNote"_s);
        return line ? line->property("text").toString() : QString();
    }
    static void put(const QString &name, const QByteArray &event)
    {
        const QString folder = Cal::shared().folder() + u"/personal"_s;
        QVERIFY(QDir().mkpath(folder));
        QSaveFile file(folder + u'/' + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other Program//EN\r\nBEGIN:VEVENT\r\n" + event +
                   "DTSTAMP:20261001T120000Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
        QVERIFY(file.commit());
    }
    // Today at this local hour, as an iCalendar UTC time.
    static QByteArray today(int hour, int daysBack = 0)
    {
        const QDateTime at(QDate::currentDate().addDays(-daysBack), QTime(hour, 0));
        return at.toUTC().toString(u"yyyyMMdd'T'HHmmss'Z'"_s).toLatin1();
    }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(u"en_US"_s));
        QTest::failOnWarning(QRegularExpression(u"qrc:/Tidewick/|TypeError|[Bb]inding loop|ReferenceError"_s));
        Mailbox::registerQml();
        Mailbox::shared().setDemo(false);
        Prefs::shared().setHiddenCalendars({});
        // A single lunch to begin with; the folder is watched from the store's start.
        put(u"lunch.ics"_s, "UID:lunch\r\nDTSTART:" + today(12) + "\r\nDTEND:" + today(13) + "\r\nSUMMARY:Lunch\r\n");
        CalendarView::shared().use(&CalState::shared(), &Cal::shared());
        Preview::hooks().calendarMode = [](const QString &mode) { CalState::shared().setModeName(mode); };

        qml = new QQmlApplicationEngine(this);
        window = openRootWindow(*qml, this);
        QVERIFY(window);
    }
    void cleanupTestCase()
    {
        delete qml;
        qml = nullptr;
    }

    // Another program adds a weekly standup and, before it by name, a rule that never
    // matches, searched for from a start ten years back. While the bad file's worker is
    // stuck the window keeps turning and shows the lunch; the standup, on the worker after
    // it, comes with the line naming the bad file.
    void theWeekComesWhileABadFileIsWorkedOn()
    {
        Preview::step(u"calendar"_s, Mailbox::shared());
        Preview::step(u"week"_s, Mailbox::shared());
        QTRY_VERIFY_WITH_TIMEOUT(drawn().contains(u"Lunch"_s), 60000);
        int turns = 0;
        int turnsWithLunchAlone = 0;
        QTimer ticker;
        ticker.setInterval(10);
        connect(&ticker, &QTimer::timeout, this, [&] {
            ++turns;
            const QStringList titles = drawn();
            if (titles.contains(u"Lunch"_s) && !titles.contains(u"Standup"_s) && note().isEmpty())
                ++turnsWithLunchAlone;
        });
        ticker.start();
        put(u"never.ics"_s, "UID:never\r\nDTSTART:" + today(9, 3653) + "\r\nDTEND:" + today(10, 3653) +
                                "\r\nRRULE:FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30;COUNT=3\r\nSUMMARY:Never\r\n");
        put(u"standup.ics"_s, "UID:standup\r\nDTSTART:" + today(9, 14) + "\r\nDTEND:" + today(10, 14) +
                                  "\r\nRRULE:FREQ=WEEKLY\r\nSUMMARY:Standup\r\n");
        QTRY_VERIFY_WITH_TIMEOUT(drawn().contains(u"Standup"_s), 60000);
        ticker.stop();
        // The window answered from what was ready, and turned while the worker was stuck.
        QVERIFY2(turnsWithLunchAlone >= 3,
                 qPrintable(u"turns with the lunch alone: %1 of %2"_s.arg(turnsWithLunchAlone).arg(turns)));
        QCOMPARE(drawn().count(u"Lunch"_s), 1);
        QCOMPARE(Cal::shared().unreadable(), QStringList{u"personal/never.ics"_s});
        QTRY_COMPARE(note(), u"Not shown: the repeating events of personal/never.ics take too long to work out."_s);
        QDir().mkpath(shots);
        QTest::qWait(200);
        window->grabWindow().save(shots + u"/bad-file-week.png"_s);
    }
};

QTEST_MAIN(TestCalendarBadFile)
#include "tst_calendarbadfile.moc"
