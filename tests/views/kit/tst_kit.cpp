/*
 * Checks the small building blocks that views share: text and layout helpers, a keyed list model,
 * keyed background tasks, the palette and spring easing. Pure functions are run over tables of
 * inputs and expected results. Objects with state are driven through their setters while signal
 * spies count what they announce. The task tests need a running event loop, so they wait with
 * polling macros or fixed delays longer than the work they started.
 */
#include "mailbox/Mailbox.h"
#include "platform/Appearance.h"
#include "views/kit/ContrastText.h"
#include "views/kit/FirstFit.h"
#include "views/kit/KeyedList.h"
#include "views/kit/KeyedTask.h"
#include "views/kit/Look.h"
#include "views/kit/Overflow.h"
#include "views/kit/SegmentFill.h"
#include "views/kit/ShortcutText.h"
#include "views/kit/Spring.h"
#include "views/kit/UsageMeter.h"

#include <QAbstractItemModelTester>
#include <QCoroTimer>
#include <QEasingCurve>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <chrono>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {
// A result that arrives after `wait`: the slow work of a view (a body, a logo).
QCoro::Task<QString> later(QString value, std::chrono::milliseconds wait)
{
    // Both the value, taken by copy, and this timer live in the coroutine's frame, so they survive
    // the suspension even after the caller's temporaries are gone.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(wait);
    co_await timer;
    co_return value;
}

// Levels and opacity run from 0 to 1; the casts are explicit because fromRgbF takes floats in Qt
// 6.
QColor grey(double level, double opacity = 1.0)
{
    return QColor::fromRgbF(float(level), float(level), float(level), float(opacity));
}
} // namespace

// Makes the type known to the meta-type system, which carries the values of test data columns.
Q_DECLARE_METATYPE(Overflow::Fit)

class TestKit : public QObject {
    Q_OBJECT

private slots:
    void segmentsFill_data()
    {
        // A started segment counts as filled, so the count rounds up: 0.51 × 28 = 14.28 gives 15,
        // and 0.001 still lights one. Inputs outside 0 to 1 are clamped to 0 or 28.
        QTest::addColumn<double>("left");
        QTest::addColumn<int>("filled");
        QTest::newRow("nothing") << 0.0 << 0;
        QTest::newRow("below nothing") << -0.3 << 0;
        QTest::newRow("half") << 0.5 << 14;
        QTest::newRow("just over half") << 0.51 << 15;
        QTest::newRow("what 0.437 used leaves") << 0.563 << 16;
        QTest::newRow("a sliver") << 0.001 << 1;
        QTest::newRow("all") << 1.0 << 28;
        QTest::newRow("more than all") << 1.7 << 28;
    }
    void segmentsFill()
    {
        QFETCH(double, left);
        QFETCH(int, filled);
        QCOMPARE(SegmentFill::filledCount(left), filled);
        // The filled ones are the leftmost.
        for (int i = 0; i < SegmentFill::count; ++i)
            QCOMPARE(SegmentFill::filled(i, left), i < filled);
    }

    void usageTexts_data()
    {
        // When figure is false the test passes no usage at all, and the used and label columns of
        // that row are ignored.
        QTest::addColumn<bool>("figure");
        QTest::addColumn<double>("used");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("percent");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("no figure") << false << 0.0 << QString() << 0 << "ChatGPT" << "Reading your plan…" << "Loading";
        // 1 - 0.437 leaves 0.563, shown as 56 here, although the segment bar rounds the same share
        // up to 16 of 28.
        QTest::newRow("some used") << true << 0.437 << "Plus · 5-hour window" << 56 << "Plus"
                                   << "Plus · 5-hour window: 56% of this window left"
                                   << "56 percent of this window left";
        QTest::newRow("cut toward zero") << true << 0.0099 << "Pro · weekly" << 99 << "Pro"
                                         << "Pro · weekly: 99% of this window left" << "99 percent of this window left";
        // This row tells truncation from rounding: 1 - 1.257 is -25.7 percent, cut to -25, where
        // rounding or flooring would give -26. Unlike the segment count, the percentage may go
        // below zero.
        QTest::newRow("over the limit") << true << 1.257 << "Plus · weekly" << -25 << "Plus"
                                        << "Plus · weekly: -25% of this window left"
                                        << "-25 percent of this window left";
        QTest::newRow("label without separator") << true << 0.0 << "Team" << 100 << "Team"
                                                  << "Team: 100% of this window left" << "100 percent of this window left";
        // The plan name is the text before the first separator, while the tooltip keeps the whole
        // label.
        QTest::newRow("only the first separator splits") << true << 0.5 << "A · B · C" << 50 << "A"
                                                         << "A · B · C: 50% of this window left"
                                                         << "50 percent of this window left";
    }
    void usageTexts()
    {
        QFETCH(bool, figure);
        QFETCH(double, used);
        QFETCH(QString, label);
        QFETCH(int, percent);
        QFETCH(QString, name);
        QFETCH(QString, tooltip);
        QFETCH(QString, spoken);
        const std::optional<AIUsage> usage = figure ? std::optional(AIUsage{used, label}) : std::nullopt;
        QCOMPARE(UsageTexts::percent(UsageTexts::left(usage)), percent);
        QCOMPARE(UsageTexts::planName(usage), name);
        QCOMPARE(UsageTexts::tooltip(usage), tooltip);
        QCOMPARE(UsageTexts::accessibleValue(usage), spoken);
    }

    void usageMeterFollowsTheMailbox()
    {
        // The mailbox is declared first so that it outlives the meter that refers to it.
        Mailbox box;
        UsageMeter meter(box, nullptr);
        QSignalSpy changed(&meter, &UsageMeter::changed);
        QVERIFY(!meter.hasFigure());
        QCOMPARE(SegmentFill::filledCount(meter.left()), 0);
        box.setUsage(AIUsage{0.437, QStringLiteral("Plus · 5-hour window")});
        // No event loop runs between the setter and this check, so the meter has to emit within
        // setUsage(), and just once.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(meter.planName(), QStringLiteral("Plus"));
        QCOMPARE(SegmentFill::filledCount(meter.left()), 16);
        // Taking the figure away must bring back the name used before any figure arrived.
        box.setUsage(std::nullopt);
        QCOMPARE(meter.planName(), QStringLiteral("ChatGPT"));
    }

    void shortcutTexts_data()
    {
        // Ctrl is expected first, however the symbols were ordered: ⇧⌘F becomes Ctrl+Shift+F. A
        // modifier joins with a plus only when a key follows; before a space or a hyphen it is
        // just spelled out, and text without symbols passes unchanged.
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("shown");
        QTest::newRow("one modifier") << "⌘F" << "Ctrl+F";
        QTest::newRow("punctuation key") << "⌘," << "Ctrl+,";
        QTest::newRow("desktop order") << "⇧⌘F" << "Ctrl+Shift+F";
        QTest::newRow("alt") << "⌥⌘R" << "Ctrl+Alt+R";
        QTest::newRow("return") << "⌘↩" << "Ctrl+Return";
        QTest::newRow("backspace") << "⇧⌘⌫" << "Ctrl+Shift+Backspace";
        QTest::newRow("in a help text") << "Print or save as PDF (⌘P)" << "Print or save as PDF (Ctrl+P)";
        QTest::newRow("a range") << "⌘1 – ⌘9" << "Ctrl+1 – Ctrl+9";
        QTest::newRow("a bare modifier") << "selection: ⌘ toggles" << "selection: Ctrl toggles";
        QTest::newRow("modifier-click") << "⌘-click  ⇧-click" << "Ctrl-click  Shift-click";
        QTest::newRow("a single key stays") << "Archive (e)" << "Archive (e)";
        QTest::newRow("several") << "⌘B  ⌘I  ⌘U" << "Ctrl+B  Ctrl+I  Ctrl+U";
        QTest::newRow("nothing") << "" << "";
    }
    void shortcutTexts()
    {
        QFETCH(QString, written);
        QFETCH(QString, shown);
        QCOMPARE(ShortcutText::inText(written), shown);
    }

    void firstFit_data()
    {
        // Widths are listed widest first and the result is an index. An exact fit counts, the last
        // form is the fallback when none fits, and -1 means there was nothing to choose from.
        QTest::addColumn<QList<double>>("widths");
        QTest::addColumn<double>("available");
        QTest::addColumn<int>("chosen");
        QTest::newRow("widest fits") << QList<double>{300, 200, 100} << 300.0 << 0;
        QTest::newRow("second fits") << QList<double>{300, 200, 100} << 250.0 << 1;
        QTest::newRow("none fits: the narrowest") << QList<double>{300, 200, 100} << 50.0 << 2;
        QTest::newRow("no forms") << QList<double>{} << 100.0 << -1;
    }
    void firstFit()
    {
        QFETCH(QList<double>, widths);
        QFETCH(double, available);
        QFETCH(int, chosen);
        QCOMPARE(FirstFit::pick(widths, available), chosen);
    }

    // Items 30 wide, 4 apart, an end item 100 wide, a more button 30 wide: all shown
    // needs 3 × 34 + 104 = 206.
    void overflow_data()
    {
        // The fields of Fit are the number of items shown, whether the more button appears, and
        // the width given to the end item.
        QTest::addColumn<QList<double>>("widths");
        QTest::addColumn<double>("trailing");
        QTest::addColumn<double>("available");
        QTest::addColumn<Overflow::Fit>("fit");
        const QList<double> three{30, 30, 30};
        QTest::newRow("all fit") << three << 100.0 << 206.0 << Overflow::Fit{3, false, 100};
        // Without an end item its gap goes too, which leaves 3 × 34 = 102.
        QTest::newRow("all fit, no end item") << three << 0.0 << 102.0 << Overflow::Fit{3, false, 0};
        // The more button and its gap take 34, as much as an item: one point short of all
        // three, one item stays (34 + 34 + 104 = 172).
        QTest::newRow("one point short: one stays") << three << 100.0 << 205.0 << Overflow::Fit{1, true, 100};
        QTest::newRow("exactly one") << three << 100.0 << 172.0 << Overflow::Fit{1, true, 100};
        // The button and the end item need 34 + 104 = 138, so at 171 the end item is still whole,
        // but one more item would need 172.
        QTest::newRow("none stays, the end item whole") << three << 100.0 << 171.0 << Overflow::Fit{0, true, 100};
        // From 100 the button with its gap takes 34 and the end item's own gap 4, which leaves 62.
        QTest::newRow("then the end item is cut") << three << 100.0 << 100.0 << Overflow::Fit{0, true, 62};
        // Here 20 - 38 is negative, and the width stops at 0.
        QTest::newRow("nothing left for it") << three << 100.0 << 20.0 << Overflow::Fit{0, true, 0};
        // The items shown are always a run from the start. The third would fit beside the first,
        // as 34 + 34 + 34 = 102 is under 150, but it may not jump over the second.
        QTest::newRow("a wide item keeps the narrow ones after it out")
            << QList<double>{30, 200, 30} << 0.0 << 150.0 << Overflow::Fit{1, true, 0};
        QTest::newRow("no items") << QList<double>{} << 100.0 << 104.0 << Overflow::Fit{0, false, 100};
    }
    void overflow()
    {
        QFETCH(QList<double>, widths);
        QFETCH(double, trailing);
        QFETCH(double, available);
        QFETCH(Overflow::Fit, fit);
        // The last two arguments are the width of the more button and the gap.
        const Overflow::Fit got = Overflow::fit(widths, trailing, available, 30, 4);
        // The message lists the three fields so that a failing row shows what was computed.
        QVERIFY2(got == fit, qPrintable(QStringLiteral("%1 %2 %3").arg(got.shown).arg(got.more).arg(got.trailing)));
    }

    // "a1 b1" is a row keyed a with the value 1. The view of a kept row must see a change,
    // never a removal and a new row; the model's signals must agree with its rows after.
    void keyedListChangesOnlyWhatChanged_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        // The counts are numbers of signals, not rows. Neighbouring rows that go together make one
        // removal, while new rows are announced one at a time, so replacing two rows by two others
        // gives 1 and 2.
        QTest::addColumn<QList<int>>("counts"); // removed, inserted, moved, changed, reset
        QTest::newRow("the same") << u"a1 b1 c1"_s << u"a1 b1 c1"_s << QList<int>{0, 0, 0, 0, 0};
        QTest::newRow("one added") << u"a1 c1"_s << u"a1 b1 c1"_s << QList<int>{0, 1, 0, 0, 0};
        QTest::newRow("one gone") << u"a1 b1 c1"_s << u"a1 c1"_s << QList<int>{1, 0, 0, 0, 0};
        QTest::newRow("a run gone") << u"a1 b1 c1 d1"_s << u"d1"_s << QList<int>{1, 0, 0, 0, 0};
        QTest::newRow("one changed") << u"a1 b1 c1"_s << u"a1 b2 c1"_s << QList<int>{0, 0, 0, 1, 0};
        // The row keyed c is first in the new list and also has a new value, which takes one move
        // and one data change.
        QTest::newRow("moved and changed") << u"a1 b1 c1"_s << u"c2 a1 b1"_s << QList<int>{0, 0, 1, 1, 0};
        QTest::newRow("all new") << u"a1 b1"_s << u"c1 d1"_s << QList<int>{1, 2, 0, 0, 0};
        QTest::newRow("from none") << u""_s << u"a1 b1"_s << QList<int>{0, 2, 0, 0, 0};
        QTest::newRow("to none") << u"a1 b1"_s << u""_s << QList<int>{1, 0, 0, 0, 0};
        // With a repeated key, rows cannot be matched between the old and new lists, so a full
        // reset is expected.
        QTest::newRow("a key twice") << u"a1 b1"_s << u"a1 a2"_s << QList<int>{0, 0, 0, 0, 1};
    }
    void keyedListChangesOnlyWhatChanged()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QList<int>, counts);
        // Turns "b2" into a map with key "b" and value 2. Skipping empty parts makes the empty
        // string an empty list and not a single item with an empty key.
        const auto items = [](const QString &text) {
            QVariantList out;
            for (const QString &word : text.split(u' ', Qt::SkipEmptyParts))
                out.append(QVariantMap{{u"key"_s, word.left(1)}, {u"value"_s, word.mid(1).toInt()}});
            return out;
        };
        KeyedList list;
        // The tester watches the model through every change and reports broken signal order or
        // inconsistent rows as test failures.
        QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The starting rows are set before the spies exist, so only the signals of the second call
        // are counted.
        list.setItems(items(from));
        QSignalSpy removed(&list, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
        QSignalSpy moved(&list, &QAbstractItemModel::rowsMoved);
        QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&list, &QAbstractItemModel::modelReset);
        list.setItems(items(to));
        // The extra parentheses keep the macro from splitting the braced list at its commas.
        QCOMPARE((QList<int>{int(removed.size()), int(inserted.size()), int(moved.size()), int(changed.size()), int(reset.size())}),
                 counts);
        QVariantList rows;
        // Reads the rows back through the model's public interface, so correct signal counts with
        // wrong contents still fail.
        for (int row = 0; row < list.rowCount(); ++row)
            rows.append(list.data(list.index(row), KeyedList::ItemRole));
        QCOMPARE(rows, items(to));
    }

    void keyedTaskDropsAStaleResult()
    {
        KeyedTask task;
        QStringList delivered;
        auto deliver = [&](QString value) { delivered.append(value); };
        // The slow work for message a is overtaken by the quick work for message b.
        task.start<QString>(QStringLiteral("a"), [](Async::CancelToken) { return later(QStringLiteral("body a"), 150ms); },
                            deliver);
        // The second start comes while the first is still waiting, so from here on only the result
        // for b may be delivered.
        task.start<QString>(QStringLiteral("b"), [](Async::CancelToken) { return later(QStringLiteral("body b"), 10ms); },
                            deliver);
        QTRY_COMPARE(delivered, QStringList{QStringLiteral("body b")});
        QVERIFY(!task.running());
        // 250 ms is longer than the 150 ms of the slow work, so a stale result would have shown up
        // by the check below.
        QTest::qWait(250);
        QCOMPARE(delivered, QStringList{QStringLiteral("body b")});
        // The key stays set after the work has finished.
        QCOMPARE(task.key(), QVariant(QStringLiteral("b")));
    }

    void keyedTaskCancelsAndDropsOnClear()
    {
        // The list and the token are declared outside the block because the lambdas refer to them
        // and they are inspected after the task is gone.
        QStringList delivered;
        Async::CancelToken seen;
        {
            KeyedTask task;
            task.start<QString>(
                QStringLiteral("a"),
                [&seen](Async::CancelToken token) {
                    // The copy kept here shares its state with the task, which is how cancellation
                    // can still be seen once the task is destroyed.
                    seen = token;
                    return later(QStringLiteral("late"), 50ms);
                },
                [&](QString value) { delivered.append(value); });
            QVERIFY(task.running());
        } // the view goes, and its task with it
        QVERIFY(seen.isCancelled());
        // Waits well past the 50 ms of the work, so a delivery that ignored the cancellation would
        // be noticed.
        QTest::qWait(150);
        QVERIFY(delivered.isEmpty());
    }

    void keyedTaskReportsTheCurrentFailure()
    {
        KeyedTask task;
        bool failed = false;
        // The work fails only after a suspension, so the exception reaches the task from a resumed
        // coroutine and not from the start call. The lambda has no captures; those would live in
        // the lambda object, not in the coroutine's frame, and could be gone on resuming.
        task.start<QString>(
            1, [](Async::CancelToken) -> QCoro::Task<QString> {
                co_await later(QString(), 5ms);
                throw std::runtime_error("no body");
            },
            [](QString) { QFAIL("a failure delivers nothing"); }, [&](std::exception_ptr) { failed = true; });
        QTRY_VERIFY(failed);
    }

    // Without a handler the failure is logged, not lost.
    void keyedTaskLogsAFailureNobodyTakes()
    {
        KeyedTask task;
        task.start<QString>(
            1, [](Async::CancelToken) -> QCoro::Task<QString> {
                co_await later(QString(), 5ms);
                throw std::runtime_error("no body");
            },
            [](QString) { QFAIL("a failure delivers nothing"); });
        // Must be registered before the warning is issued. That holds because the work is still
        // suspended when start returns. The test also fails if this exact message never comes.
        QTest::ignoreMessage(QtWarningMsg, "a view's task failed: no body");
        QTRY_VERIFY(!task.running());
    }

    void palette_data()
    {
        // The line colour is black or white at low opacity, so it is compared with its alpha.
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QColor>("canvas");
        QTest::addColumn<QColor>("card");
        QTest::addColumn<QColor>("ink");
        QTest::addColumn<QColor>("line");
        QTest::newRow("light") << false << grey(0.962) << grey(1.0) << grey(0.1) << grey(0.0, 0.075);
        QTest::newRow("dark") << true << grey(0.085) << grey(0.145) << grey(0.95) << grey(1.0, 0.08);
    }
    void palette()
    {
        QFETCH(bool, dark);
        Appearance appearance;
        // Forcing the choice makes the expected colours independent of the desktop the test runs
        // on.
        appearance.setForced(dark);
        Look look(appearance);
        QFETCH(QColor, canvas);
        QFETCH(QColor, card);
        QFETCH(QColor, ink);
        QFETCH(QColor, line);
        QCOMPARE(look.canvas(), canvas);
        QCOMPARE(look.card(), card);
        QCOMPARE(look.ink(), ink);
        QCOMPARE(look.line(), line);
        // This colour is the same in both rows, so it has no column.
        QCOMPARE(look.chatgpt(), QColor::fromRgbF(0.06f, 0.64f, 0.5f));
    }

    void paletteFollowsTheAppsChoice()
    {
        Appearance appearance;
        Look look(appearance);
        ContrastText text(look);
        // The second spy checks that a change passes on from the appearance through the palette to
        // the text colours that depend on it.
        QSignalSpy changed(&look, &Look::changed);
        QSignalSpy textChanged(&text, &ContrastText::changed);
        QVERIFY(!look.dark()); // no portal, light palette: light
        appearance.setForced(true);
        QVERIFY(look.dark());
        QCOMPARE(look.panel(), grey(0.12));
        // An empty value lifts the override and the desktop's own setting applies again, which is
        // a second change.
        appearance.setForced(std::nullopt);
        QVERIFY(!look.dark());
        QCOMPARE(look.panel(), grey(0.995));
        QCOMPARE(changed.size(), 2);
        QCOMPARE(textChanged.size(), 2);
    }

    void tintsWrapAround_data()
    {
        // Numbers wrap over the 8 tints: 9 becomes 1. For negatives a plain remainder is not
        // enough, since -1 % 8 is -1 in C++, while index 7 is expected.
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("index");
        QTest::newRow("first") << 0 << 0;
        QTest::newRow("last") << 7 << 7;
        QTest::newRow("nine is orange") << 9 << 1;
        QTest::newRow("negative") << -1 << 7;
    }
    void tintsWrapAround()
    {
        QFETCH(int, number);
        QFETCH(int, index);
        Appearance appearance;
        Look look(appearance);
        // Checked first, as the expected index must lie inside the list.
        QCOMPARE(look.tints().size(), 8);
        QCOMPARE(look.tint(number), look.tints().at(index));
    }

    // A spring from rest: it starts still, overshoots only when damped below critical,
    // and the easing Qt runs from its spline follows the spring's own path to the end.
    void springEasingFollowsTheSpring_data()
    {
        QTest::addColumn<double>("response");
        QTest::addColumn<double>("damping");
        QTest::addColumn<bool>("overshoots");
        QTest::newRow("reading pane") << 0.25 << 0.85 << true;
        QTest::newRow("critical") << 0.3 << 1.0 << false;
        QTest::newRow("bouncy") << 0.5 << 0.5 << true;
    }
    void springEasingFollowsTheSpring()
    {
        QFETCH(double, response);
        QFETCH(double, damping);
        QFETCH(bool, overshoots);
        QCOMPARE(Spring::at(0, response, damping), 0.0);
        const double settle = Spring::settle(response, damping);
        // A plausible range, not an exact value: for a response of 0.25 s the spring must settle
        // between 0.125 s and 1 s.
        QVERIFY(settle > response / 2 && settle < response * 4);
        double highest = 0;
        // Samples the path in about 400 steps to find its peak.
        for (double t = 0; t <= settle; t += settle / 400)
            highest = std::max(highest, Spring::at(t, response, damping));
        // The small margin above 1 keeps rounding from counting as an overshoot in the critically
        // damped case.
        QCOMPARE(highest > 1.0001, overshoots);

        Spring spring;
        const QVariantMap easing = spring.easing(response, damping);
        // settle is in seconds, while the easing's duration is in whole milliseconds.
        QCOMPARE(easing.value(u"duration"_s).toInt(), qRound(settle * 1000));
        const QVariantList points = easing.value(u"curve"_s).toList();
        // The curve is a flat list with six numbers for each cubic segment: two control points and
        // an end point, as x and y.
        QVERIFY(!points.isEmpty() && points.size() % 6 == 0);
        // A spline easing has to end at exactly 1, or the animated value would stop short of its
        // target.
        QCOMPARE(points.last().toDouble(), 1.0);
        // Rebuilds the curve from the list, so that Qt's own evaluation is what gets compared.
        QEasingCurve curve(QEasingCurve::BezierSpline);
        for (qsizetype i = 0; i < points.size(); i += 6)
            curve.addCubicBezierSegment(QPointF(points[i].toDouble(), points[i + 1].toDouble()),
                                        QPointF(points[i + 2].toDouble(), points[i + 3].toDouble()),
                                        QPointF(points[i + 4].toDouble(), points[i + 5].toDouble()));
        for (int step = 0; step <= 20; ++step) {
            // Progress u runs from 0 to 1 and maps to the time u × settle on the spring's path.
            const double u = step / 20.0;
            // At the settle time the spring is close to 1 but need not be on it, while the curve
            // ends there, so the last step expects 1 itself.
            const double want = step == 20 ? 1.0 : Spring::at(u * settle, response, damping);
            QVERIFY2(std::abs(curve.valueForProgress(u) - want) < 0.01,
                     qPrintable(u"at %1: %2 against %3"_s.arg(u).arg(curve.valueForProgress(u)).arg(want)));
        }
    }
};

// No GUI application is created; the core application still provides the event loop that the
// timers and tasks need.
QTEST_GUILESS_MAIN(TestKit)
#include "tst_kit.moc"
