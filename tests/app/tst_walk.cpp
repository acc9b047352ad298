// Every view of the real window, walked under a real X display: each place, each settings
// pane, the reader with attachments and the raw source, the shortcut sheet, the composer
// with its menus and the Attach dialog, light and dark, over the demo mailbox and over an
// IMAP account on a private Dovecot, at 100 % and at 140 % text, the text scale changed
// with a message open, and a body too long to show at once shown whole on asking. Any QML
// warning, TypeError, binding loop, missing module or crash fails it, and each is printed
// with its file and line; so does a text cut by what holds it, reaching past its button or
// drawn over another.
//
// The binary is both the test and the walker: the test starts itself with "--walker" for
// each run, so a crash ends that child and not the test.
#include "app/Root.h"
#include "app/TidewickApp.h"
#include "mailbox/Mailbox.h"
#include "platform/FileChooser.h"
#include "platform/Keychain.h"
#include "sync/Accounts.h"
#include "prefs/Prefs.h"
#include "model/SavedDraft.h"
#include "model/Theme.h"
#include "views/main/Preview.h"
#include "views/reader/BodyCoordinator.h"
#include "views/reader/BodyProfile.h"
#include "views/reader/Reader.h"
#include "views/settings/SettingsRouter.h"
#include "QmlModules.h"

#include "imap/DovecotFixture.h"
#include "support/DrawnText.h"
#include "support/Programs.h"
#include "support/QuickWindow.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

// The account's long report: plain text longer than the reader shows before it is asked
// for the rest, its last line told apart from the others.
namespace LongReport {
QString lastLine()
{
    return QStringLiteral("The end of the long report, after every region.");
}
QByteArray text()
{
    QByteArray text;
    for (int line = 1; text.size() <= Reader::shownBound * 5 / 4; ++line)
        text += "Line " + QByteArray::number(line) + " of the report: the figures for the quarter, region by region.\r\n";
    return text + lastLine().toLatin1() + "\r\n";
}
} // namespace LongReport

// ---------------------------------------------------------------------------------------
// The walker: the program's own window with a message handler that counts view faults.
// ---------------------------------------------------------------------------------------

int faults = 0;

// A message that names a fault of a view or of its wiring: any warning raised from a QML
// file or a QML category, and the texts Qt gives such faults wherever they come from.
bool isFault(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtDebugMsg || type == QtInfoMsg)
        return false;
    const QString file = QString::fromUtf8(context.file ? context.file : "");
    const QString category = QString::fromUtf8(context.category ? context.category : "");
    if (file.endsWith(QLatin1String(".qml")) || file.endsWith(QLatin1String(".js")))
        return true;
    if (category == QLatin1String("qml") || category == QLatin1String("js") || category.startsWith(QLatin1String("qt.qml")))
        return true;
    static const QStringList marks{QStringLiteral("TypeError"),      QStringLiteral("ReferenceError"),
                                   QStringLiteral("Binding loop"),   QStringLiteral("binding loop"),
                                   QStringLiteral("is not installed"), QStringLiteral(".qml:"),
                                   QStringLiteral("QObject::connect"), QStringLiteral("QObject::startTimer"),
                                   QStringLiteral("Cannot assign"),  QStringLiteral("Unable to assign"),
                                   // A stub speaks only when the user asks, and the walk asks nothing of one.
                                   QStringLiteral("not built yet")};
    for (const QString &mark : marks)
        if (text.contains(mark))
            return true;
    return false;
}

void collect(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    const QByteArray where = context.file ? QByteArray(context.file) + ':' + QByteArray::number(context.line) : QByteArray("-");
    if (isFault(type, context, text)) {
        ++faults;
        std::fprintf(stderr, "VIEW FAULT %s: %s\n", where.constData(), qPrintable(text));
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(text));
    }
    if (type == QtFatalMsg)
        std::abort();
}

Mailbox &box()
{
    return Mailbox::shared();
}

void pause(int ms)
{
    QTest::qWait(ms);
}

QQuickWindow *mainWindow()
{
    return TidewickApp::running() ? TidewickApp::running()->mainWindow() : nullptr;
}

// The item named `name` in any of the program's windows, visible; null when there is none.
QQuickItem *item(const QString &name)
{
    for (QWindow *window : QGuiApplication::topLevelWindows())
        if (auto *quick = qobject_cast<QQuickWindow *>(window); quick && quick->isVisible())
            if (QQuickItem *found = drawnItem(quick->contentItem(), name))
                return found;
    return nullptr;
}

// Clicks the item named `name`; says so when there is none to click.
bool click(const QString &name)
{
    QQuickItem *target = item(name);
    if (!target) {
        std::fprintf(stderr, "walk: no visible %s\n", qPrintable(name));
        return false;
    }
    QQuickWindow *window = target->window();
    window->requestActivate();
    const QPoint at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    QTest::mouseClick(window, Qt::LeftButton, {}, at);
    pause(500);
    return true;
}

void key(Qt::Key which)
{
    if (QWindow *window = QGuiApplication::focusWindow() ? QGuiApplication::focusWindow() : mainWindow())
        QTest::keyClick(window, which);
    pause(300);
}

QString theme = QStringLiteral("light");

// A text cut by its container, reaching past the control it labels or drawn over another,
// in any of the program's windows, as it is now.
void expectNothingCut(const QString &where)
{
    for (QWindow *window : QGuiApplication::topLevelWindows())
        if (auto *quick = qobject_cast<QQuickWindow *>(window); quick && quick->isVisible()) {
            QStringList cut;
            DrawnText::cutTexts(quick->contentItem(), cut);
            cut += DrawnText::spilling(quick->contentItem());
            cut += DrawnText::overlapping(quick->contentItem());
            for (const QString &line : cut) {
                ++faults;
                std::fprintf(stderr, "walk: %s: %s\n", qPrintable(where), qPrintable(line));
            }
        }
}

// The window as it is now, into the folder the test names (kept as artefacts), after
// checking that no text of it is cut.
void shoot(const QString &name)
{
    expectNothingCut(name);
    const QString folder = qEnvironmentVariable("TIDEWICK_WALK_SHOTS");
    if (folder.isEmpty() || !mainWindow())
        return;
    QDir().mkpath(folder);
    mainWindow()->grabWindow().save(QDir(folder).filePath(name + QLatin1Char('-') + theme + QStringLiteral(".png")));
}

void step(const QString &text, int ms = 600)
{
    Preview::step(text, box());
    pause(ms);
}

// Waits until the list shows rows (the demo at once, an account after its first pass).
bool waitForMail()
{
    return QTest::qWaitFor([] { return !box().visible().isEmpty(); }, 60000);
}

// A check of what the walk sees, beside the messages: a failure counts as a fault.
void expect(bool holds, const char *what)
{
    if (!holds) {
        ++faults;
        std::fprintf(stderr, "walk: %s\n", what);
    }
}

void walkPlaces()
{
    for (Folder place : Folders::all) {
        box().setSearch(QString());
        box().setFolder(place);
        pause(400);
        if (place == Folder::calendar) {
            expect(item(QStringLiteral("calendarPane")) && !item(QStringLiteral("mailAreaLayout")),
                   "the calendar's place shows the mail list");
            // Each view mode, the filter popover and back, as the toolbar changes them.
            for (const char *mode : {"week", "day", "month"}) {
                step(QString::fromLatin1(mode));
                shoot(QStringLiteral("calendar-") + QLatin1String(mode));
                expect(item(QLatin1String(qstrcmp(mode, "month") == 0 ? "monthGrid" : "timeGrid")),
                       "a calendar mode shows no grid");
            }
            click(QStringLiteral("calendarsToShow"));
            pause(400);
            shoot(QStringLiteral("calendar-filters"));
            expect(item(QStringLiteral("calendarFilters")), "the calendar filter does not open");
            click(QStringLiteral("calendarsToShow"));
            step(QStringLiteral("week"));
        }
    }
    step(QStringLiteral("inbox"));
    step(QStringLiteral("older"), 1500);
}

// A search typed a letter at a time in the inbox, down to a text nothing matches and
// back: the list's rows come and go under the suggestions.
void walkSearch()
{
    box().setFolder(Folder::inbox);
    const QString typed = QStringLiteral("re zqx");
    for (qsizetype n = 1; n <= typed.size(); ++n) {
        box().setSearch(typed.left(n));
        pause(200);
    }
    shoot(QStringLiteral("search-nothing"));
    for (qsizetype n = typed.size() - 1; n >= 0; --n) {
        box().setSearch(typed.left(n));
        pause(200);
    }
    expect(!box().visible().isEmpty(), "the list stayed empty after the search was cleared");
}

// Every message of the inbox in the reader, the earlier-message rows and attachments with
// them, then the raw source and the shortcut sheet over the first one.
void walkReader()
{
    const qsizetype shown = box().visible().size();
    for (qsizetype row = 0; row < std::min<qsizetype>(shown, 10); ++row)
        step(QStringLiteral("select:") + QString::number(row), 900);
    // The message with attachments and the conversation of three, when the mailbox has them.
    const QList<Mail> rows = box().visible();
    for (qsizetype row = 0; row < rows.size(); ++row) {
        if (rows[row].subject == QLatin1String("Re: Boat trip")) {
            step(QStringLiteral("select:") + QString::number(row), 2500);
            expect(Reader::shared().earlier().size() == 2, "the reader shows no earlier messages of a conversation of three");
            shoot(QStringLiteral("reader-conversation"));
        }
        if (rows[row].subject == QLatin1String("Plans attached")) {
            step(QStringLiteral("select:") + QString::number(row), 2500);
            expect(item(QStringLiteral("attachment-1")) != nullptr, "the reader shows no second attachment tile");
            shoot(QStringLiteral("reader-attachments"));
        }
    }
    step(QStringLiteral("select:0"));
    // A reply written in the reader, down to its Send row.
    step(QStringLiteral("reply"), 1500);
    expect(Reader::shared().inlineReply(), "the reply did not open in the reader");
    shoot(QStringLiteral("reader-reply"));
    step(QStringLiteral("discard"), 800);
    if (const auto current = box().current()) {
        box().setOriginal(*current);
        pause(1200);
        key(Qt::Key_Escape);
        expect(!box().original().has_value(), "Escape left the raw source open");
        box().setOriginal(std::nullopt);
        pause(300);
    }
    box().setShortcuts(true);
    pause(600);
    box().setShortcuts(false);
    pause(300);
}

// The list rows in sight whose subject and snippet lines are drawn over each other, one
// line each. Each line owns a band of its line height and keeps its ink in it: two lines
// drawn at one place leave a band empty, a line drawn off its place reaches into the next.
// The texts' boxes cannot show this: the lines are one text's.
QStringList snippetLinesDrawnOver()
{
    QQuickWindow *window = mainWindow();
    QQuickItem *list = item(QStringLiteral("rows"));
    if (!window || !list)
        return {QStringLiteral("no message list in sight")};
    const QImage shot = window->grabWindow();
    const qreal ratio = window->devicePixelRatio();
    const QRectF shown = list->mapRectToScene(list->boundingRect());
    QStringList faults;
    for (QQuickItem *summary : drawnItems(list, QStringLiteral("summary"))) {
        const QRectF box = summary->mapRectToScene(summary->boundingRect());
        if (!shown.contains(box))
            continue;
        const int count = summary->property("lineCount").toInt();
        const qreal band = summary->property("lineHeight").toReal() * ratio;
        // Runs of inked rows, each inside one band, a pixel of rounding either way.
        QList<bool> inked(count, false);
        QStringList runs;
        bool apart = true;
        const QList<int> rows = DrawnText::inkedRows(shot, QRectF(box.topLeft() * ratio, box.size() * ratio).toAlignedRect());
        for (qsizetype first = 0; first < rows.size();) {
            qsizetype last = first;
            while (last + 1 < rows.size() && rows[last + 1] == rows[last] + 1)
                ++last;
            const int line = int((rows[first] + 1) / band);
            const bool inBand = line < count && rows[last] <= (line + 1) * band + 1;
            if (inBand)
                inked[line] = true;
            apart = apart && inBand;
            runs.append(QStringLiteral("%1-%2").arg(rows[first]).arg(rows[last]));
            first = last + 1;
        }
        if (!apart || inked.contains(false))
            faults.append(QStringLiteral("%1: %2 lines of %3 px, ink in rows %4")
                              .arg(DrawnText::describe(summary))
                              .arg(count)
                              .arg(band)
                              .arg(runs.join(QLatin1Char(' '))));
    }
    return faults;
}

// The open message's body view and what decides for it; null when none is shown.
QQuickItem *shownBody()
{
    const QQuickItem *loader = item(QStringLiteral("messageBody"));
    return loader ? loader->property("item").value<QQuickItem *>() : nullptr;
}
QObject *bodyCoordinator()
{
    const QQuickItem *body = shownBody();
    return body ? body->property("coordinator").value<QObject *>() : nullptr;
}

// The settings window when it is open.
QQuickWindow *settingsWindow()
{
    for (QWindow *window : QGuiApplication::topLevelWindows())
        if (window != mainWindow() && window->isVisible() && window->title().startsWith(QLatin1String("Settings")))
            return qobject_cast<QQuickWindow *>(window);
    return nullptr;
}

void walkSettings()
{
    for (const SettingsRouter::Row &row : SettingsRouter::table())
        if (SettingsRouter::built(QString::fromLatin1(row.id))) {
            step(QStringLiteral("settings:") + QString::fromLatin1(row.id), 700);
            expectNothingCut(QStringLiteral("settings ") + QString::fromLatin1(row.id));
        }
    if (QQuickWindow *window = settingsWindow())
        window->close();
    pause(300);
}

// The text scale changed with the first message open, as Settings changes it: the header,
// the reader's header and the settings window take the new size at once, nothing is cut,
// no list row draws its lines over each other beside the Draft mark of a reply left
// unsent, and the scale goes back. The demo's bodies are HTML, the account's newest is
// plain text.
void walkScaleChange()
{
    step(QStringLiteral("inbox"));
    step(QStringLiteral("select:0"), 2500);
    step(QStringLiteral("reply"), 1500);
    step(QStringLiteral("body:A few words, kept for later."));
    step(QStringLiteral("close"), 1000);
    expect(item(QStringLiteral("draftMark")) != nullptr, "a reply left unsent shows no Draft mark in the list");
    step(QStringLiteral("settings:reading"), 1000);
    struct Part {
        QString name;
        QList<DrawnText::Sized> sizes;
    };
    QList<Part> parts{{QStringLiteral("header"), {}}, {QStringLiteral("messageHeader"), {}}, {QStringLiteral("settings"), {}}};
    for (Part &part : parts)
        if (QQuickItem *shown = part.name == QLatin1String("settings")
                                    ? (settingsWindow() ? settingsWindow()->contentItem() : nullptr)
                                    : item(part.name))
            part.sizes = DrawnText::sizes(shown);
    const double from = Prefs::shared().textScale();
    const double to = from > 1.2 ? 1.0 : 1.4;
    Prefs::shared().setTextScale(to);
    pause(1000);
    for (const Part &part : parts) {
        const QStringList lines = DrawnText::notFollowing(part.sizes, to / from);
        for (const QString &line : lines)
            std::fprintf(stderr, "walk: after the scale changed: %s\n", qPrintable(line));
        expect(!part.sizes.isEmpty() && lines.isEmpty(), "a text did not follow the scale");
    }
    // No hover buttons over a row: they lie over its texts by design.
    QTest::mouseMove(mainWindow(), QPoint(2, 2));
    pause(300);
    const QStringList drawnOver = snippetLinesDrawnOver();
    for (const QString &line : drawnOver)
        std::fprintf(stderr, "walk: after the scale changed, lines drawn over each other: %s\n", qPrintable(line));
    expect(item(QStringLiteral("draftMark")) && drawnOver.isEmpty(), "a list row beside a Draft mark draws its lines over each other");
    shoot(QStringLiteral("scale-changed"));
    if (QQuickWindow *window = settingsWindow())
        window->close();
    // The newsletter laid out 600 px wide, when the mailbox has it, shown whole in the card.
    const QList<Mail> rows = box().visible();
    for (qsizetype row = 0; row < rows.size(); ++row)
        if (rows[row].subject == QLatin1String("Weekly digest")) {
            step(QStringLiteral("select:") + QString::number(row), 3000);
            const QQuickItem *body = shownBody();
            const QObject *coordinator = bodyCoordinator();
            const double zoom = coordinator ? coordinator->property("zoom").toDouble() : 0;
            expect(body && zoom > 0, "the newsletter's body is not shown");
            if (body && zoom * (600 + 16) > body->width() + 1)
                std::fprintf(stderr, "walk: the newsletter needs %.0f px at zoom %.2f in a body %.0f px wide\n",
                             zoom * 616, zoom, body->width());
            expect(body && zoom * (600 + 16) <= body->width() + 1, "the newsletter is wider than the card");
            shoot(QStringLiteral("newsletter-") + QString::number(to));
        }
    Prefs::shared().setTextScale(from);
    pause(600);
    // The reply reopened and thrown away: the walks after this one see no draft.
    step(QStringLiteral("inbox"));
    step(QStringLiteral("select:0"), 1000);
    step(QStringLiteral("reply"), 1000);
    step(QStringLiteral("discard"), 800);
    expect(!item(QStringLiteral("draftMark")), "the reply's draft stayed after it was discarded");
}

// Scrolls the views that hold `target` until it is in sight, as the user would.
void bringIntoView(QQuickItem *target)
{
    for (QQuickItem *holder = target->parentItem(); holder; holder = holder->parentItem())
        if (holder->inherits("QQuickFlickable")) {
            const auto *content = holder->property("contentItem").value<QQuickItem *>();
            const qreal middle = target->mapRectToItem(content, target->boundingRect()).center().y();
            const qreal most = std::max<qreal>(0, holder->property("contentHeight").toReal() - holder->height());
            holder->setProperty("contentY", std::clamp<qreal>(middle - holder->height() / 2, 0, most));
        }
    pause(500);
}

// The height the open message's body page reports for its whole content; 0 before it has
// laid any out.
double bodyContentHeight()
{
    const QObject *coordinator = bodyCoordinator();
    return coordinator ? coordinator->property("contentHeight").toDouble() : 0;
}

// Whether the part of the open message's body in sight is drawn: a row of it holds ink.
bool bodyDrawnInSight()
{
    QQuickItem *body = item(QStringLiteral("messageBody"));
    QQuickWindow *window = mainWindow();
    if (!body || !window)
        return false;
    QRectF inSight = body->mapRectToScene(body->boundingRect());
    for (const QQuickItem *holder = body->parentItem(); holder; holder = holder->parentItem())
        if (holder->clip())
            inSight = inSight.intersected(holder->mapRectToScene(holder->clipRect()));
    const qreal ratio = window->devicePixelRatio();
    return inSight.height() >= 8 &&
           !DrawnText::inkedRows(window->grabWindow(), QRectF(inSight.topLeft() * ratio, inSight.size() * ratio).toAlignedRect()).isEmpty();
}

// The account's long report, longer than the reader shows at once: its first part with
// the button for the rest; clicked, the whole body down to its last line, laid out taller.
void walkLongBody()
{
    step(QStringLiteral("inbox"));
    const QList<Mail> rows = box().visible();
    qsizetype at = -1;
    for (qsizetype row = 0; row < rows.size(); ++row)
        if (rows[row].subject == QLatin1String("A long report"))
            at = row;
    if (at < 0)
        return; // the demo has none
    step(QStringLiteral("select:") + QString::number(at), 0);
    const QString last = LongReport::lastLine();
    const bool cut = QTest::qWaitFor([] { return Reader::shared().cut() && item(QStringLiteral("showWholeButton")); }, 60000);
    expect(cut, "a body longer than the reader shows at once is not cut, or has no button for the rest");
    expect(!Reader::shared().html().contains(last), "the cut body holds its last line");
    // The first part laid out past the view's tallest, so it scrolls inside the view.
    expect(QTest::qWaitFor([] { return bodyContentHeight() > BodyCoordinator::maxHeight; }, 60000), "the long body's first part is not laid out");
    const double firstPart = bodyContentHeight();
    // The reader may still grow above the body (the assistant's card shows once it knows the
    // message is worth a summary): the button is brought into view until it stays there.
    QPointF was(-1, -1);
    const bool settled = QTest::qWaitFor(
        [&] {
            QQuickItem *button = item(QStringLiteral("showWholeButton"));
            if (!button)
                return false;
            bringIntoView(button);
            const QPointF now = button->mapToScene(QPointF());
            const bool still = now == was && mainWindow() && mainWindow()->contentItem()->contains(now);
            was = now;
            return still;
        },
        30000);
    expect(settled, "the button for the rest does not stay in view");
    expect(QTest::qWaitFor(bodyDrawnInSight, 30000), "the long body's first part is not drawn above its button");
    pause(1500);
    expect(bodyDrawnInSight(), "the long body's first part, once drawn, goes blank");
    shoot(QStringLiteral("long-body-cut"));
    click(QStringLiteral("showWholeButton"));
    const bool whole = QTest::qWaitFor([&] { return !Reader::shared().cut() && Reader::shared().html().contains(last); }, 60000);
    expect(whole, "Show the whole message did not give the view the rest of the body");
    expect(!item(QStringLiteral("showWholeButton")), "the button for the rest stays once the whole body shows");
    // The rest is a fifth of the report: the page grows by more than a tenth.
    const bool taller = QTest::qWaitFor([&] { return bodyContentHeight() > firstPart * 1.1; }, 60000);
    if (!taller)
        std::fprintf(stderr, "walk: the whole body is %.0f px tall, its first part %.0f\n", bodyContentHeight(), firstPart);
    expect(taller, "the whole body is laid out no taller than its first part");
    expect(QTest::qWaitFor(bodyDrawnInSight, 30000), "the whole long body is not drawn");
    shoot(QStringLiteral("long-body-whole"));
}

// How far the body's own background, just inside its top right corner, is from the card's
// just beside the body; -1 when no body is shown. A body that kept the old theme's
// background stands out from the card that follows the new one.
int bodyAgainstTheCard()
{
    QQuickItem *body = item(QStringLiteral("messageBody"));
    QQuickWindow *window = mainWindow();
    if (!body || !window || body->width() < 40 || body->height() < 8)
        return -1;
    const QImage shot = window->grabWindow();
    const qreal ratio = window->devicePixelRatio();
    const auto at = [&](qreal x) { return shot.pixelColor((body->mapToScene(QPointF(x, 3)) * ratio).toPoint()); };
    const QColor inside = at(body->width() - 4), beside = at(body->width() + 9);
    return std::abs(inside.red() - beside.red()) + std::abs(inside.green() - beside.green()) +
           std::abs(inside.blue() - beside.blue());
}

// The theme switched as Settings switches it, with the first message open (the demo's
// bodies are HTML, the account's newest is plain text): the body's background follows the
// card's at once.
void walkThemeSwitch()
{
    step(QStringLiteral("inbox"));
    step(QStringLiteral("select:0"), 2500);
    const Theme before = box().theme();
    for (const Theme look : {Theme::light, Theme::dark, Theme::light}) {
        box().setTheme(look);
        pause(1500);
        const int apart = bodyAgainstTheCard();
        if (apart > 48)
            std::fprintf(stderr, "walk: the body's background is %d apart from its card's after switching to %s\n",
                         apart, qPrintable(Themes::raw(look)));
        expect(apart >= 0, "no message body shown for the theme switch");
        expect(apart <= 48, "the message body's background did not follow the theme");
    }
    box().setTheme(before);
    pause(800);
}

// The composer, its menus opened and closed, and the Attach dialog opened and cancelled.
void walkComposer()
{
    step(QStringLiteral("compose"), 1200);
    step(QStringLiteral("to:someone@example.org"));
    step(QStringLiteral("subject:Walk"));
    step(QStringLiteral("body:Typed before any dialog opens."));
    shoot(QStringLiteral("composer"));
    for (const char *menu : {"fromMenu", "sendLaterButton", "remindMenu"})
        if (click(QString::fromLatin1(menu))) {
            shoot(QString::fromLatin1(menu));
            key(Qt::Key_Escape);
            expect(box().draft().has_value(), "Escape in a menu of the composer closed the composer");
        }
    if (click(QStringLiteral("attachButton"))) {
        pause(1500);
        // The draft was saved before the dialog opened.
        expect(SavedDraft::load().contains(box().draft().value_or(Draft()).key()), "the draft was not saved before the file dialog");
        if (QQuickItem *composer = item(QStringLiteral("composeView")))
            if (QObject *picker = composer->findChild<QObject *>(QStringLiteral("attachPicker")))
                QMetaObject::invokeMethod(picker, "reject");
        pause(500);
    }
    step(QStringLiteral("discard"), 800);
}

// A scratch view given by the test, made in the window's engine.
void loadScratch(const QString &file)
{
    QQmlComponent component(qmlEngine(mainWindow()->contentItem()), QUrl::fromLocalFile(file));
    if (QObject *made = component.create()) {
        made->setParent(mainWindow());
        if (auto *view = qobject_cast<QQuickItem *>(made))
            view->setParentItem(mainWindow()->contentItem());
    }
    else
        qWarning().noquote() << component.errorString();
    pause(500);
}

// The toolbar buttons of the reader that stick out of its card, by name.
QStringList toolsOutsideTheCard()
{
    QStringList out;
    QQuickItem *card = item(QStringLiteral("readerSlot"));
    if (!card)
        return {QStringLiteral("(no reader)")};
    const std::function<void(QQuickItem *)> visit = [&](QQuickItem *under) {
        for (QQuickItem *child : under->childItems()) {
            if (!child->isVisible())
                continue;
            if (child->objectName().startsWith(QLatin1String("tool-")) && child->width() > 0) {
                const QRectF in = child->mapRectToItem(card, QRectF(0, 0, child->width(), child->height()));
                if (in.left() < -0.5 || in.right() > card->width() + 0.5)
                    out.append(child->objectName());
            }
            visit(child);
        }
    };
    visit(card);
    return out;
}

// The window at its minimum width, light and dark: messages in the reader, then with the
// sender card open beside them; every toolbar button lies inside the reader's card.
void walkNarrow()
{
    QQuickWindow *window = mainWindow();
    window->resize(window->minimumWidth(), window->minimumHeight());
    pause(800);
    expect(window->width() == window->minimumWidth(), "the window did not take its minimum width");
    for (const char *look : {"light", "dark"}) {
        theme = QString::fromLatin1(look);
        step(theme, 800);
        box().setFolder(Folder::inbox);
        for (bool card : {false, true}) {
            for (qsizetype row = 0; row < std::min<qsizetype>(box().visible().size(), 4); ++row) {
                step(QStringLiteral("select:") + QString::number(row), 900);
                box().setProfile(card ? std::optional<QString>(box().current().value_or(Mail()).fromEmail) : std::nullopt);
                pause(700);
                (void)QTest::qWaitFor([] { return toolsOutsideTheCard().isEmpty(); }, 3000);
                const QStringList out = toolsOutsideTheCard();
                if (!out.isEmpty())
                    expect(false, qPrintable(QStringLiteral("at the minimum width these toolbar buttons leave the card: ") +
                                             out.join(QStringLiteral(", "))));
            }
            shoot(card ? QStringLiteral("narrow-sender") : QStringLiteral("narrow-reader"));
        }
        // The search field gives way before the account chips have to scroll.
        const QQuickItem *chips = item(QStringLiteral("chips"));
        expect(chips && chips->width() + 0.5 >= chips->property("contentWidth").toReal(),
               "at the minimum width the account chips are cut");
        box().setProfile(std::nullopt);
    }
}

void walk()
{
    if (!QTest::qWaitFor([] { return mainWindow() && mainWindow()->isExposed(); }, 30000)) {
        std::fprintf(stderr, "walk: the window never showed\n");
        QCoreApplication::exit(2);
        return;
    }
    if (qEnvironmentVariableIsSet("TIDEWICK_WALK_SCRATCH")) {
        loadScratch(qEnvironmentVariable("TIDEWICK_WALK_SCRATCH"));
        expectNothingCut(QStringLiteral("scratch"));
        QCoreApplication::exit(0);
        return;
    }
    if (!waitForMail())
        std::fprintf(stderr, "walk: no mail arrived\n");
    if (qEnvironmentVariableIsSet("TIDEWICK_WALK_NARROW")) {
        walkNarrow();
        QCoreApplication::exit(0);
        return;
    }
    for (const char *look : {"light", "dark"}) {
        theme = QString::fromLatin1(look);
        step(theme, 800);
        walkPlaces();
        walkSearch();
        walkReader();
        walkComposer();
        walkSettings();
    }
    walkLongBody();
    walkScaleChange();
    walkThemeSwitch();
    QCoreApplication::exit(0);
}

bool walking = false;

// Runs once the application object exists, before the window.
void startWalk()
{
    if (!walking)
        return;
    // The text scale the window starts with: 100 % unless the test asks for another.
    Prefs::shared().setTextScale(qEnvironmentVariable("TIDEWICK_WALK_SCALE", QStringLiteral("1")).toDouble());
    QTimer::singleShot(0, [] { walk(); });
}
Q_COREAPP_STARTUP_FUNCTION(startWalk)

int runWalker(int argc, char **argv)
{
    walking = true;
    qInstallMessageHandler(collect);
    BodyProfile::prepareProcess();
    FileChooser::preferPortal();
    const int status = Root::window(argc, argv);
    std::fprintf(stderr, "walk: %d view faults\n", faults);
    return faults > 0 ? 1 : status;
}

// ---------------------------------------------------------------------------------------
// The test: one walker per mailbox, its faults shown.
// ---------------------------------------------------------------------------------------

struct Walked {
    int code = -1;
    bool crashed = false;
    QString output;
};

// One walker and the X display of its own it runs on: walkers run side by side, and on one
// display each new window would take the keyboard from the others.
struct Walker {
    QString name;
    QProcess display;
    QProcess walker;
    QTemporaryDir folders;
    QString failedToStart;
};

// Starts one walker; its screenshots go to the artefacts folder under `name`. With
// `ownFolders` it gets home, settings, data and cache folders of its own (its settings and
// its single-instance lock apart from the other walkers'); without, it uses the test's,
// where the account under test is saved.
void startWalk(Walker &walk, const QString &name, const QStringList &arguments, bool ownFolders,
               QProcessEnvironment environment = QProcessEnvironment::systemEnvironment())
{
    walk.name = name;
    // Xvfb takes a free display number itself and writes it once it accepts clients.
    walk.display.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                                QStringLiteral("0"), QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"),
                                                QStringLiteral("tcp")});
    QByteArray number;
    while (walk.display.waitForReadyRead(120000) || walk.display.bytesAvailable()) {
        number += walk.display.readAllStandardOutput();
        if (number.contains('\n'))
            break;
    }
    if (!number.contains('\n')) {
        walk.failedToStart = QStringLiteral("Xvfb gave no display: ") + QString::fromLocal8Bit(walk.display.readAllStandardError());
        return;
    }
    environment.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + QString::fromLatin1(number.trimmed()));
    if (ownFolders) {
        for (const char *folder : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
            const QString path = walk.folders.filePath(QString::fromLatin1(folder));
            QDir().mkpath(path);
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            environment.insert(QString::fromLatin1(folder), path);
        }
    }
    environment.insert(QStringLiteral("TIDEWICK_WALK_SHOTS"), QStringLiteral(TIDEWICK_ARTEFACTS "/") + name);
    walk.walker.setProcessEnvironment(environment);
    walk.walker.setProcessChannelMode(QProcess::MergedChannels);
    walk.walker.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--walker")} + arguments);
}

Walked finishWalk(Walker &walk)
{
    Walked walked;
    if (!walk.failedToStart.isEmpty()) {
        walked.output = walk.failedToStart;
        return walked;
    }
    if (walk.walker.state() != QProcess::NotRunning || walk.walker.waitForStarted()) {
        // A walk takes a minute or two on a quiet machine; a loaded one, beside the other
        // walkers, may take several.
        walk.walker.waitForFinished(600000);
        walked.output = QString::fromUtf8(walk.walker.readAll());
        walked.crashed = walk.walker.exitStatus() == QProcess::CrashExit;
        walked.code = walk.walker.exitCode();
    }
    walk.display.terminate();
    walk.display.waitForFinished(10000);
    return walked;
}

QStringList faultLines(const QString &output)
{
    QStringList lines;
    for (const QString &line : output.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("VIEW FAULT")) || line.startsWith(QLatin1String("walk:")))
            lines.append(line);
    return lines;
}

// A view file with a fault of its own, for the walks that show the check failing.
QString scratchView(QTemporaryDir &folder, const QByteArray &text)
{
    const QString scratch = folder.filePath(QStringLiteral("Scratch.qml"));
    QFile file(scratch);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return {};
    return scratch;
}

} // namespace

class TestWalk : public QObject {
    Q_OBJECT

    void expectClean(const Walked &walked)
    {
        const QStringList lines = faultLines(walked.output);
        for (const QString &line : lines)
            qInfo().noquote() << line;
        // A walk that never ended or crashed says what it printed last.
        if (walked.code == -1 || walked.crashed)
            qInfo().noquote() << walked.output.right(6000);
        QVERIFY2(!walked.crashed, "the window crashed");
        QCOMPARE(walked.code, 0);
    }

    Walker &walkOf(const QString &name)
    {
        for (const auto &walk : m_walks)
            if (walk->name == name)
                return *walk;
        qFatal("no walk %s", qPrintable(name));
    }

    // Every walker starts at once, each on its own display; each test function then waits
    // for its own and judges it.
    void start(const QString &name, const QStringList &arguments, bool ownFolders,
               QProcessEnvironment environment = QProcessEnvironment::systemEnvironment())
    {
        m_walks.push_back(std::make_unique<Walker>());
        startWalk(*m_walks.back(), name, arguments, ownFolders, environment);
    }

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X display");
        // An account on a private Dovecot: a thread of three, a message with two
        // attachments, a plain-text reply with a quote, a report too long to show at once.
        QVERIFY(m_server.start());
        m_server.trust(QStringLiteral("ca.pem"));
        {
            const auto connection = m_server.signedIn();
            DovecotFixture::makeFolders(*connection);
            for (const QByteArray &message : walkMail())
                Async::wait(connection->run(QStringLiteral("APPEND INBOX ()"), message));
        }
        const Account account = m_server.account();
        Accounts::save({account});
        Async::wait(Keychain::set(m_server.password, QStringLiteral("imap:") + account.email, Keychain::gmailService));

        const auto with = [](const QString &name, const QString &value) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(name, value);
            return environment;
        };
        const QString typeError = scratchView(m_scratchTypeError, "import QtQuick\nItem {\n    property var nothing: null\n    width: nothing.width\n}\n");
        const QString cutText = scratchView(m_scratchCut, "import QtQuick\nItem {\n    width: 400; height: 60\n"
                                                          "    Item {\n        objectName: \"tightBox\"\n        width: 40; height: 20; clip: true\n"
                                                          "        Text { text: \"A sentence far longer than its box\" }\n    }\n"
                                                          "    Text { y: 30; text: \"Inbox\" }\n"
                                                          "    Text { x: 12; y: 30; text: \"1 unread\" }\n}\n");
        QVERIFY(!typeError.isEmpty() && !cutText.isEmpty());
        const QStringList demo{QStringLiteral("--demo")};
        start(QStringLiteral("imap"), {}, false);
        start(QStringLiteral("demo"), demo, true);
        start(QStringLiteral("scratch"), demo, true, with(QStringLiteral("TIDEWICK_WALK_SCRATCH"), typeError));
        start(QStringLiteral("narrow"), demo, true, with(QStringLiteral("TIDEWICK_WALK_NARROW"), QStringLiteral("1")));
        start(QStringLiteral("demo-1.4"), demo, true, with(QStringLiteral("TIDEWICK_WALK_SCALE"), QStringLiteral("1.4")));
        start(QStringLiteral("scratch-cut"), demo, true, with(QStringLiteral("TIDEWICK_WALK_SCRATCH"), cutText));
    }

    void cleanupTestCase()
    {
        for (const auto &walk : m_walks) {
            walk->walker.kill();
            walk->walker.waitForFinished(10000);
            walk->display.terminate();
            walk->display.waitForFinished(10000);
        }
        Accounts::save({});
        m_server.stop();
    }

    void demoMailbox()
    {
        expectClean(finishWalk(walkOf(QStringLiteral("demo"))));
    }

    // The account on the private Dovecot.
    void imapAccount()
    {
        expectClean(finishWalk(walkOf(QStringLiteral("imap"))));
    }

    // The check itself: a view with a TypeError fails the walk, named by file and line.
    void typeErrorFailsTheWalk()
    {
        const Walked walked = finishWalk(walkOf(QStringLiteral("scratch")));
        QVERIFY(!walked.crashed);
        QCOMPARE(walked.code, 1);
        QVERIFY2(walked.output.contains(QRegularExpression(QStringLiteral("VIEW FAULT .*Scratch\\.qml:4.*TypeError"))),
                 qPrintable(faultLines(walked.output).join(QLatin1Char('\n'))));
    }

    // The window at its minimum width, light and dark: the reader beside the list and
    // beside the sender card keeps every toolbar button inside its card.
    void narrowestWindow()
    {
        expectClean(finishWalk(walkOf(QStringLiteral("narrow"))));
    }

    // The demo mailbox walked with the largest text from the start.
    void demoMailboxAtLargestText()
    {
        expectClean(finishWalk(walkOf(QStringLiteral("demo-1.4"))));
    }

    // The check itself: a text its box cuts, or one drawn over another, fails the walk,
    // named with what cuts it or what it is drawn over.
    void cutTextFailsTheWalk()
    {
        const Walked walked = finishWalk(walkOf(QStringLiteral("scratch-cut")));
        QVERIFY(!walked.crashed);
        QCOMPARE(walked.code, 1);
        QVERIFY2(walked.output.contains(QStringLiteral("text cut by tightBox")), qPrintable(faultLines(walked.output).join(QLatin1Char('\n'))));
        QVERIFY2(walked.output.contains(QRegularExpression(QStringLiteral("\"Inbox\" .* drawn over .*\"1 unread\""))),
                 qPrintable(faultLines(walked.output).join(QLatin1Char('\n'))));
    }

private:
    static QList<QByteArray> walkMail();
    DovecotFixture m_server;
    QTemporaryDir m_scratchTypeError;
    QTemporaryDir m_scratchCut;
    std::vector<std::unique_ptr<Walker>> m_walks;
};

// The account's inbox: a conversation of three, two attachments, a quoted plain reply, a
// newsletter of a fixed width and a report too long to show at once.
QList<QByteArray> TestWalk::walkMail()
{
    // `earlier`: the conversation's ids before this one, oldest first.
    const auto message = [](const QByteArray &id, const QList<QByteArray> &earlier, const QByteArray &subject,
                            const QByteArray &date, const QByteArray &body) {
        QByteArray text = "From: Ann Lee <ann@example.test>\r\nTo: tester@example.test\r\nSubject: " + subject +
                          "\r\nDate: " + date + "\r\nMessage-ID: <" + id + "@example.test>\r\n";
        if (!earlier.isEmpty()) {
            QByteArrayList references;
            for (const QByteArray &before : earlier)
                references.append("<" + before + "@example.test>");
            text += "In-Reply-To: " + references.last() + "\r\nReferences: " + references.join(' ') + "\r\n";
        }
        return text + body;
    };
    const QByteArray plain = "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n";
    const QByteArray attached =
        "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b1\r\n\r\n"
        "--b1\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nTwo files.\r\n"
        "--b1\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"plan.pdf\"\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjQKJSVFT0YK\r\n"
        "--b1\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; filename=\"notes.txt\"\r\n\r\nSome notes.\r\n"
        "--b1--\r\n";
    // Laid out for a column of 600 px, as newsletters are.
    const QByteArray newsletter =
        "MIME-Version: 1.0\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
        "<table width=\"600\" style=\"min-width:600px\" cellpadding=\"0\"><tr><td style=\"background:#e8f0fe\">"
        "<h1>This week</h1><p>Three stories, each in a column of its own, laid out for a page 600 px wide.</p>"
        "</td></tr></table>\r\n";
    // In the order they arrive: the newest, which the walk opens most, last.
    return {
        message("r1", {}, "A long report", "Sat, 5 Dec 2026 08:00:00 +0000", plain + LongReport::text()),
        message("n1", {}, "Weekly digest", "Sun, 6 Dec 2026 08:00:00 +0000", newsletter),
        message("t1", {}, "Boat trip", "Mon, 7 Dec 2026 09:00:00 +0000", plain + "Shall we sail on Saturday?\r\n"),
        message("t2", {"t1"}, "Re: Boat trip", "Mon, 7 Dec 2026 10:00:00 +0000",
                plain + "Yes, if the wind holds.\r\n\r\n> Shall we sail on Saturday?\r\n"),
        message("t3", {"t1", "t2"}, "Re: Boat trip", "Mon, 7 Dec 2026 11:00:00 +0000",
                plain + "Then Saturday <at> nine.\r\n\r\n> Yes, if the wind holds.\r\n>> Shall we sail on Saturday?\r\n"),
        message("a1", {}, "Plans attached", "Tue, 8 Dec 2026 09:00:00 +0000", attached),
    };
}

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--walker") == 0) {
            // The walker takes the program's own arguments, without its marker.
            std::vector<char *> rest{argv[0]};
            for (int j = 1; j < argc; ++j)
                if (j != i)
                    rest.push_back(argv[j]);
            int count = int(rest.size());
            rest.push_back(nullptr);
            return runWalker(count, rest.data());
        }
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TestWalk test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_walk.moc"
