// The calendar place of the real window over the demo calendar, as a user meets it: the
// preview steps into the week and the month, screenshots read back by OCR (the title, demo
// events, 07:00 as the first hour seen), a drag down a day column making a draft of the
// quarter hours it covers, and the filter hiding a calendar's events at once. No QML
// warning may be printed on the way.
#include "support/Ocr.h"
#include "support/RootWindow.h"
#include "calendar/Cal.h"
#include "calendar/CalState.h"
#include "mailbox/Mailbox.h"
#include "prefs/Prefs.h"
#include "views/calendar/CalendarView.h"
#include "views/main/Preview.h"

#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The words OCR reads in a picture, kept beside it; nothing (a failure) when OCR is missing.
QString ocr(const QImage &image, const QString &path)
{
    return ocrText(image, path).value_or(QString());
}

} // namespace

class TestCalendarPane : public QObject {
    Q_OBJECT
    QQmlApplicationEngine *qml = nullptr;
    QQuickWindow *window = nullptr;
    const QString shots = QStringLiteral(TIDEWICK_ARTEFACTS);

    static void collect(QQuickItem *item, const QString &name, QList<QQuickItem *> &found)
    {
        if (item->objectName() == name && item->isVisible())
            found.append(item);
        for (QQuickItem *child : item->childItems())
            collect(child, name, found);
    }
    QList<QQuickItem *> all(const QString &name)
    {
        QList<QQuickItem *> found;
        collect(window->contentItem(), name, found);
        return found;
    }
    QQuickItem *find(const QString &name)
    {
        const QList<QQuickItem *> found = all(name);
        return found.isEmpty() ? nullptr : found.first();
    }
    // The titles of the events drawn, blocks and chips alike.
    QStringList drawn()
    {
        QStringList titles;
        for (const QString &name : {u"eventBlock"_s, u"eventChip"_s})
            for (QQuickItem *item : all(name))
                titles << item->property("event").toMap().value(u"title"_s).toString();
        return titles;
    }
    void settle()
    {
        QTest::qWait(50);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->requestUpdate();
        QTest::qWait(300);
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(u"tesseract"_s).isEmpty())
            QFAIL("needs tesseract (Debian package tesseract-ocr; scripts/deps installs it)");
        QDir().mkpath(shots);
        // The texts asserted are US English; the week starts on Sunday there.
        QLocale::setDefault(QLocale(u"en_US"_s));
        QTest::failOnWarning(QRegularExpression(u"qrc:/Tidewick/|TypeError|[Bb]inding loop|ReferenceError"_s));
        Mailbox::registerQml();
        Mailbox::shared().loadDemo();
        Prefs::shared().setHiddenCalendars({});
        CalendarView::shared().use(&CalState::shared(), &Cal::shared());
        // As the program wires the preview driver's mode step.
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

    void weekShowsTheDemoWeekFromSeven()
    {
        Preview::step(u"calendar"_s, Mailbox::shared());
        Preview::step(u"week"_s, Mailbox::shared());
        QTRY_VERIFY(find(u"timeGrid"_s));
        settle();
        QQuickItem *hours = find(u"hours"_s);
        QVERIFY(hours);
        QTRY_COMPARE(hours->property("contentY").toDouble(), 7.0 * 48);

        const QImage shot = window->grabWindow();
        const QString read = ocr(shot, shots + u"/calendar-week.png"_s);
        const QString title = CalendarView::shared().title();
        QVERIFY2(read.contains(title.left(3)) && read.contains(QString::number(QDate::currentDate().year())), qPrintable(read));
        QVERIFY2(read.contains(u"Design review"_s), qPrintable(read));
        QVERIFY2(read.contains(u"Lunch with Tamsin"_s), qPrintable(read));
        // 07:00 is the first hour seen: the hour labels at the top of the hours read 7 AM,
        // with nothing before it (read on their own, where OCR reads small grey text best).
        const double scale = double(shot.width()) / window->width();
        const QPointF corner = hours->mapToScene(QPointF(0, 0));
        const QImage labels = shot.copy(QRectF(corner.x() * scale, corner.y() * scale, 58 * scale, 110 * scale).toRect());
        const QString hoursRead = ocr(labels.scaled(labels.size() * 2), shots + u"/calendar-hours.png"_s).simplified();
        static const QRegularExpression firstHours(u"^7\\s*AM\\b"_s);
        QVERIFY2(firstHours.match(hoursRead).hasMatch(), qPrintable(hoursRead));
    }

    void aDragMakesADraftOfQuarterHours()
    {
        QQuickItem *grid = find(u"timeGrid"_s);
        QQuickItem *hours = find(u"hours"_s);
        QVERIFY(grid && hours);
        CalState::shared().close();
        // The third column has nothing between 09:00 and 11:00 in the demo week.
        const int day = 2;
        const double columnWidth = grid->property("columnWidth").toDouble();
        const double x = 58 + (day + 0.5) * columnWidth;
        const auto at = [&](double hour) {
            const double y = 8 + hour * 48 - hours->property("contentY").toDouble();
            return hours->mapToScene(QPointF(x, y)).toPoint();
        };
        QTest::mousePress(window, Qt::LeftButton, {}, at(9 + 10 / 60.0));
        for (double h = 9.25; h < 10.66; h += 0.25)
            QTest::mouseMove(window, at(h));
        QTest::mouseMove(window, at(10 + 40 / 60.0));
        QTRY_VERIFY(find(u"dragPreview"_s));
        const QImage shot = window->grabWindow();
        shot.save(shots + u"/calendar-drag.png"_s);
        QTest::mouseRelease(window, Qt::LeftButton, {}, at(10 + 40 / 60.0));

        const std::optional<EventDraft> &draft = CalState::shared().editing();
        QVERIFY(draft);
        const QDate shown = CalMath::days(CalMode::week, CalState::shared().anchor(), CalMath::Calendar::current()).at(day).date();
        QCOMPARE(draft->start, QDateTime(shown, QTime(9, 0)));
        QCOMPARE(draft->end, QDateTime(shown, QTime(10, 45)));
        QVERIFY(!find(u"dragPreview"_s));
        CalState::shared().close();
    }

    // A new event leaves the blocks drawn in place: the one it overlaps gives up half its
    // width and keeps its item, and no other block of the week is made again. Ten calendar
    // files coming in one after another would otherwise make every block of the week anew
    // each time, and the window stops answering meanwhile.
    void aNewEventChangesTheWeekInPlace()
    {
        QTRY_VERIFY(find(u"timeGrid"_s));
        QList<QPointer<QQuickItem>> before;
        QQuickItem *review = nullptr;
        for (QQuickItem *block : all(u"eventBlock"_s)) {
            before.append(block);
            if (block->property("event").toMap().value(u"title"_s) == u"Design review"_s)
                review = block;
        }
        QVERIFY(review);
        const double width = review->width();
        const QString key = review->property("event").toMap().value(u"key"_s).toString();
        CalEvent overlap;
        for (const CalEvent &e : Cal::shared().ready(QDateTime::currentDateTime().addDays(-8), QDateTime::currentDateTime().addDays(8)))
            if (e.key() == key)
                overlap = e;
        QVERIFY(overlap.start.isValid());
        overlap.identifier.clear();
        overlap.occurrence.reset();
        overlap.title = u"Overlapping review"_s;
        Cal::shared().saveEvent(overlap);
        QTRY_VERIFY(drawn().contains(u"Overlapping review"_s));
        QTest::qWait(50);
        for (const QPointer<QQuickItem> &block : before)
            QVERIFY(block);
        QVERIFY(review->width() < width * 0.6);

        QVERIFY(Cal::shared().removeEvent(overlap.identifier));
        QTRY_VERIFY(!drawn().contains(u"Overlapping review"_s));
        QTRY_COMPARE(review->width(), width);
        for (const QPointer<QQuickItem> &block : before)
            QVERIFY(block);
    }

    void monthShowsTheMonth()
    {
        Preview::step(u"month"_s, Mailbox::shared());
        QTRY_VERIFY(find(u"monthGrid"_s));
        settle();
        const QString read = ocr(window->grabWindow(), shots + u"/calendar-month.png"_s);
        QVERIFY2(read.contains(CalendarView::shared().title()), qPrintable(read));
        QVERIFY2(read.contains(u"SUN"_s) && read.contains(u"SAT"_s), qPrintable(read));
        QVERIFY2(read.contains(u"Design review"_s), qPrintable(read));
    }

    void hidingACalendarRemovesItsEventsAtOnce()
    {
        QVERIFY(drawn().contains(u"Design review"_s));
        QQuickItem *button = find(u"calendarsToShow"_s);
        QVERIFY(button);
        QTest::mouseClick(window, Qt::LeftButton, {}, button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        QTRY_VERIFY(CalendarView::shared().filters());
        QTRY_VERIFY(find(u"calendar-Work"_s));
        settle();
        window->grabWindow().save(shots + u"/calendar-filters.png"_s);
        QQuickItem *work = find(u"calendar-Work"_s);
        QTest::mouseClick(window, Qt::LeftButton, {}, work->mapToScene(QPointF(work->width() / 2, work->height() / 2)).toPoint());
        QTRY_VERIFY(Prefs::shared().hiddenCalendars().contains(u"Work"_s));
        QTRY_VERIFY(!drawn().contains(u"Design review"_s));
        QVERIFY(drawn().contains(u"Lunch with Tamsin"_s) || drawn().contains(u"Gym"_s));
        QVERIFY(CalendarView::shared().filters()); // the popover stays open
        // The rows are drawn anew with their check boxes: the row is found again.
        QTRY_VERIFY((work = find(u"calendar-Work"_s)));
        QTest::mouseClick(window, Qt::LeftButton, {}, work->mapToScene(QPointF(work->width() / 2, work->height() / 2)).toPoint());
        QTRY_VERIFY(drawn().contains(u"Design review"_s));
        // The button closes the popover it opened.
        button = find(u"calendarsToShow"_s);
        QTest::mouseClick(window, Qt::LeftButton, {}, button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        QTRY_VERIFY(!CalendarView::shared().filters());
        QTRY_VERIFY(!find(u"calendarFilters"_s));
    }
};

QTEST_MAIN(TestCalendarPane)
#include "tst_calendarpane.moc"
