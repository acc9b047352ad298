// The event detail, the editor in the calendar's side panel and the floating editor over
// the inbox, in the real window over the demo mailbox and calendar, as a user meets them:
// n opens the editor in the title, times out of order say so (read back by OCR) and
// cannot be saved, Escape drops the draft; a meeting about a message floats over the
// dimmed inbox at the width the text scale gives, where clicks on the dimmed window and
// the list's keys do nothing to the message behind, and "Show in Calendar" hands the
// draft to the tab; an event's detail asks before deleting. The side panel comes in from
// the trailing edge on a spring and goes out to it, another event's detail replacing the
// old one so, only fading when the desktop asks for less motion; an editor going out
// still shows its draft. No QML warning may be printed.
#include "support/Ocr.h"
#include "support/Programs.h"
#include "support/RootWindow.h"
#include "calendar/Cal.h"
#include "calendar/CalState.h"
#include "calendar/Meetings.h"
#include "mailbox/Mailbox.h"
#include "platform/Appearance.h"
#include "prefs/Prefs.h"
#include "views/calendar/CalKeys.h"
#include "views/calendar/CalendarView.h"
#include "views/kit/Look.h"
#include "views/kit/Spring.h"
#include "views/main/Keys.h"
#include "views/main/Preview.h"

#include <QDir>
#include <QEasingCurve>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;

class TestEventPanels : public QObject {
    Q_OBJECT
    QQmlApplicationEngine *qml = nullptr;
    QQuickWindow *window = nullptr;
    const QString shots = QStringLiteral(TIDEWICK_ARTEFACTS);
    QProcess bus;
    QProcess portal;

    static void collect(QQuickItem *item, const QString &name, QList<QQuickItem *> &found)
    {
        if (item->objectName() == name && item->isVisible())
            found.append(item);
        for (QQuickItem *child : item->childItems())
            collect(child, name, found);
    }
    QQuickItem *find(const QString &name)
    {
        QList<QQuickItem *> found;
        collect(window->contentItem(), name, found);
        return found.isEmpty() ? nullptr : found.first();
    }
    QPoint centre(QQuickItem *item)
    {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    void click(const QString &name)
    {
        QQuickItem *item = find(name);
        QVERIFY2(item, qPrintable(name));
        QTRY_VERIFY(arrived(item)); // a side panel may still be coming in
        QTest::mouseClick(window, Qt::LeftButton, {}, centre(item));
    }
    void settle()
    {
        QTest::qWait(50);
        window->requestUpdate();
        QTest::qWait(300);
    }
    QQuickItem *focused() { return window->activeFocusItem(); }
    bool inside(QQuickItem *item, const QString &name)
    {
        for (; item; item = item->parentItem())
            if (item->objectName() == name)
                return true;
        return false;
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(u"tesseract"_s).isEmpty())
            QFAIL("needs tesseract (Debian package tesseract-ocr; scripts/deps installs it)");
        QDir().mkpath(shots);
        QLocale::setDefault(QLocale(u"en_US"_s));
        QTest::failOnWarning(QRegularExpression(u"qrc:/Tidewick/|TypeError|[Bb]inding loop|ReferenceError"_s));
        Mailbox::registerQml();
        Mailbox::shared().loadDemo();
        Prefs::shared().setHiddenCalendars({});
        Prefs::shared().setTextScale(1.0);
        CalendarView::shared().use(&CalState::shared(), &Cal::shared());
        // As the program wires them: saving and deleting through the meetings, the
        // calendar's keys and the editor's Escape.
        CalendarView::shared().hooks().save = [](EventDraft draft) { return Meetings::save(std::move(draft)); };
        CalendarView::shared().hooks().remove = [](CalEvent event) { return Meetings::deleteEvent(std::move(event)); };
        Keys::hooks().calendarHandle = [](const QString &characters) { return CalKeys::handle(characters); };
        Keys::hooks().calendarDelete = [] { return CalKeys::remove(); };
        Keys::hooks().calendarOff = [] { return CalKeys::off(); };
        Keys::hooks().calendarClose = [] { CalState::shared().close(); };
        Keys::hooks().cancelDelete = [] { CalState::shared().setConfirmDelete(false); };
        Keys::hooks().closeEvent = [] { CalState::shared().setEditing(std::nullopt); };
        Keys::hooks().calendarState = [](Keys::State &s) {
            s.confirmDelete = CalState::shared().confirmDelete();
            s.eventSelected = CalState::shared().selected().has_value();
            s.eventEditing = CalState::shared().editingOpen();
        };

        qml = new QQmlApplicationEngine(this);
        window = openRootWindow(*qml, this);
        QVERIFY(window);
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
    }
    void cleanupTestCase()
    {
        delete qml;
        qml = nullptr;
        portal.kill();
        portal.waitForFinished();
        bus.kill();
        bus.waitForFinished();
    }

    void nOpensTheEditorInItsTitle()
    {
        Preview::step(u"calendar"_s, Mailbox::shared());
        QTRY_VERIFY(find(u"calendarPane"_s));
        CalState::shared().close();
        QTRY_VERIFY(focused());
        QTest::keyClick(window, Qt::Key_N);
        QTRY_VERIFY(find(u"eventEditor"_s));
        QVERIFY(CalState::shared().editingOpen());
        QVERIFY(!find(u"floatingEditor"_s));
        QTRY_VERIFY(inside(focused(), u"titleField"_s));
        // The keys are off while the editor is open: typing goes into the title.
        QTest::keyClick(window, 'd');
        QTest::keyClick(window, 'm');
        QTRY_COMPARE(CalState::shared().editing()->title, u"dm"_s);
        QCOMPARE(CalState::shared().modeName(), CalendarView::shared().mode());
    }

    // People of the cached mail come up under the invite field; Down and Return take one.
    void theInviteFieldSuggestsKnownPeople()
    {
        QVERIFY(CalState::shared().editingOpen());
        click(u"inviteField"_s);
        QTRY_VERIFY(inside(focused(), u"inviteField"_s));
        QTest::keyClick(window, 'm');
        QTest::keyClick(window, 'a');
        QTRY_VERIFY(find(u"suggestionList"_s));
        settle();
        window->grabWindow().save(shots + u"/editor-suggestions.png"_s);
        QTest::keyClick(window, Qt::Key_Down);
        QTest::keyClick(window, Qt::Key_Return);
        static const QRegularExpression taken(u"^[^,<>]+ <[^<>@]+@[^<>]+>, $"_s);
        QTRY_VERIFY2(taken.match(CalState::shared().editing()->invitees).hasMatch(),
                     qPrintable(CalState::shared().editing()->invitees));
        QVERIFY(inside(focused(), u"inviteField"_s));
        QTRY_VERIFY(find(u"fromMenu"_s));
        QCOMPARE(find(u"saveButton"_s)->property("title").toString(), u"Send invitations"_s);
    }

    void timesOutOfOrderCannotBeSaved()
    {
        QVERIFY(CalState::shared().editingOpen());
        EventDraft draft = *CalState::shared().editing();
        draft.end = draft.start.addSecs(-3600);
        CalState::shared().setEditing(draft);
        QTRY_VERIFY(find(u"invalidLine"_s));
        QQuickItem *save = find(u"saveButton"_s);
        QVERIFY(save);
        QVERIFY(!save->isEnabled());
        settle();
        const QString read = ocrText(window->grabWindow(), shots + u"/editor-invalid.png"_s).value_or(QString());
        QVERIFY2(read.contains(u"It ends before it starts."_s), qPrintable(read));
        // Ctrl+Return does nothing either.
        QTest::keyClick(window, Qt::Key_Return, Qt::ControlModifier);
        QTest::qWait(100);
        QVERIFY(CalState::shared().editingOpen());
    }

    // The editor going out still shows what was typed until it is gone.
    void escapeDropsTheDraft()
    {
        QVERIFY(CalState::shared().editingOpen());
        const QString title = CalState::shared().editing()->title;
        QVERIFY(!title.isEmpty());
        QTest::keyClick(window, Qt::Key_Escape);
        QVERIFY(!CalState::shared().editingOpen());
        QQuickItem *leaving = find(u"leavingPanel"_s);
        QVERIFY(leaving);
        QQuickItem *field = leaving->findChild<QQuickItem *>(u"titleField"_s);
        QVERIFY(field);
        QCOMPARE(field->property("text").toString(), title);
        QVERIFY(!find(u"eventEditor"_s));
        window->grabWindow().save(shots + u"/editor-leaving.png"_s);
        QTRY_VERIFY(!find(u"leavingPanel"_s));
    }

    void aMeetingFloatsOverTheInbox_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("width");
        QTest::newRow("0.85") << 0.85 << 374.0;
        QTest::newRow("1.0") << 1.0 << 440.0;
        QTest::newRow("1.4") << 1.4 << 528.0;
    }
    void aMeetingFloatsOverTheInbox()
    {
        QFETCH(double, scale);
        QFETCH(double, width);
        Preview::step(u"inbox"_s, Mailbox::shared());
        QTRY_VERIFY(!find(u"calendarPane"_s));
        const std::optional<Mail> mail = Mailbox::shared().visible().isEmpty()
                                             ? std::nullopt
                                             : std::optional<Mail>(Mailbox::shared().visible().first());
        QVERIFY(mail);
        Mailbox::shared().setSelected(mail->id());
        Prefs::shared().setTextScale(scale);
        CalState::shared().schedule(*mail);
        QTRY_VERIFY(find(u"floatingEditor"_s));
        QTRY_VERIFY(find(u"eventEditor"_s));
        QCOMPARE(find(u"eventEditor"_s)->width(), width);
        settle();
        window->grabWindow().save(shots + u"/floating-%1.png"_s.arg(scale));
        Prefs::shared().setTextScale(1.0);
        CalState::shared().setEditing(std::nullopt);
        QTRY_VERIFY(!find(u"eventEditor"_s));
    }

    void theDimmedInboxAndItsKeysAreOff()
    {
        const Mail mail = Mailbox::shared().visible().first();
        Mailbox::shared().setSelected(mail.id());
        const auto labels = mail.labels;
        CalState::shared().schedule(mail);
        QTRY_VERIFY(find(u"eventEditor"_s));
        // A click on the dimmed window dismisses nothing.
        QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(20, window->height() - 20));
        QTest::qWait(100);
        QVERIFY(CalState::shared().editingOpen());
        // With the All day switch focused, # and Delete leave the message alone.
        click(u"allDaySwitch"_s);
        QTRY_VERIFY(CalState::shared().editing()->allDay);
        QTest::keyClick(window, '#');
        QTest::keyClick(window, Qt::Key_Delete);
        QTest::keyClick(window, Qt::Key_Backspace);
        QTest::keyClick(window, 'e');
        QTest::qWait(200);
        const auto now = std::find_if(Mailbox::shared().mails().cbegin(), Mailbox::shared().mails().cend(),
                                      [&](const Mail &m) { return m.id() == mail.id(); });
        QVERIFY(now != Mailbox::shared().mails().cend());
        QCOMPARE(now->labels, labels);
        QVERIFY(CalState::shared().editingOpen());
    }

    void showInCalendarHandsTheDraftOver()
    {
        QVERIFY(CalState::shared().editingOpen());
        const QUuid opened = CalState::shared().editing()->opened;
        const QDateTime start = CalState::shared().editing()->start;
        click(u"showInCalendar"_s);
        QTRY_COMPARE(Mailbox::shared().folder(), Folder::calendar);
        QTRY_VERIFY(!find(u"floatingEditor"_s));
        QTRY_VERIFY(find(u"sidePanel"_s) && find(u"eventEditor"_s));
        QCOMPARE(CalState::shared().editing()->opened, opened);
        QCOMPARE(CalState::shared().anchor(), start);
        QVERIFY(!find(u"showInCalendar"_s));
        click(u"cancelButton"_s);
        QTRY_VERIFY(!CalState::shared().editingOpen());
    }

    void theDetailAsksBeforeDeleting()
    {
        Preview::step(u"week"_s, Mailbox::shared());
        const QDateTime from = CalMath::days(CalMode::week, CalState::shared().anchor(), CalMath::Calendar::current()).first();
        const QList<CalEvent> events = CalState::shared().events(from, from.addDays(7));
        QVERIFY(!events.isEmpty());
        CalState::shared().open(events.first());
        QTRY_VERIFY(find(u"eventDetail"_s));
        QTRY_VERIFY(find(u"editEvent"_s));
        QVERIFY(find(u"trashEvent"_s));
        window->contentItem()->forceActiveFocus();
        QTRY_VERIFY(focused());
        QTest::keyClick(window, Qt::Key_Backspace);
        QTRY_VERIFY(CalState::shared().confirmDelete());
        QTRY_VERIFY(find(u"deleteQuestion"_s));
        QCOMPARE(find(u"deleteQuestion"_s)->property("text").toString(), u"Delete this event?"_s);
        settle();
        window->grabWindow().save(shots + u"/detail-confirm.png"_s);
        // Escape withdraws the question, then closes the detail.
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!CalState::shared().confirmDelete());
        QVERIFY(find(u"eventDetail"_s));
        click(u"editEvent"_s);
        QTRY_VERIFY(find(u"eventEditor"_s));
        QCOMPARE(find(u"editorHeading"_s)->property("text").toString(), u"Edit event"_s);
        click(u"editorClose"_s);
        QTRY_VERIFY(find(u"eventDetail"_s));
        click(u"detailClose"_s);
        QTRY_VERIFY(!find(u"eventDetail"_s));
    }

    // Another program's event with a Zoom link and three attendees: the video row and
    // every answer, read back from the screen.
    void theDetailShowsTheCallAndTheAnswers()
    {
        CalEvent event;
        event.identifier = u"outside-1"_s;
        event.calendar = u"Work"_s;
        event.title = u"Roadmap <b>sync</b>"_s;
        event.start = CalState::shared().anchor();
        event.end = event.start.addSecs(3600);
        event.notes = u"Join at https://acme.zoom.us/j/123456"_s;
        event.organizer = Invite::Person{u"lead@acme.example"_s, u"Lena Lead"_s, {}};
        event.attendees = {Invite::Person{u"ann@acme.example"_s, u"Ann Accepts"_s, u"ACCEPTED"_s},
                           Invite::Person{u"tom@acme.example"_s, u"Tom Tentative"_s, u"TENTATIVE"_s},
                           Invite::Person{u"pat@acme.example"_s, u"Pat Pending"_s, u"NEEDS-ACTION"_s}};
        CalState::shared().open(event);
        QTRY_VERIFY(!find(u"leavingPanel"_s)); // the detail it replaced has gone out
        QTRY_VERIFY(find(u"joinButton"_s));
        QCOMPARE(find(u"detailTitle"_s)->property("text").toString(), event.title);
        settle();
        const QImage shot = window->grabWindow();
        const double scale = double(shot.width()) / window->width();
        QQuickItem *panel = find(u"eventDetail"_s);
        const QRectF area(panel->mapToScene(QPointF(0, 0)) * scale, panel->size() * scale);
        const QImage detail = shot.copy(area.toRect());
        // The panel is read enlarged, as scattered words: read as a page, OCR takes the row with
        // the black button for a picture on some days' layouts and drops the whole row.
        const QString read =
            ocrText(detail.scaled(detail.size() * 2), shots + u"/detail-zoom-panel.png"_s, {u"--psm"_s, u"11"_s})
                .value_or(QString());
        for (const QString &text : {u"Zoom"_s, u"Accepted"_s, u"Maybe"_s, u"No answer yet"_s, u"PEOPLE"_s,
                                    u"Organizer"_s, u"<b>sync</b>"_s})
            QVERIFY2(read.contains(text), qPrintable(text + u" in: "_s + read));
        // White on black, the button's label reads once its colours are turned round.
        QQuickItem *join = find(u"joinButton"_s);
        QImage button = shot.copy(QRectF(join->mapToScene(QPointF(0, 0)) * scale, join->size() * scale).toRect());
        button.invertPixels();
        const QString label = ocrText(button, shots + u"/detail-join.png"_s, {u"--psm"_s, u"7"_s}).value_or(QString());
        QVERIFY2(label.contains(u"Join"_s), qPrintable(label));
        CalState::shared().close();
    }

    // The detail comes in from the trailing edge as it fades in, and goes out the way it
    // came when replaced or closed; once the desktop asks for less motion (its portal, on a
    // bus of the test's own) it only fades. Last: motion stays reduced.
    void theSidePanelComesAndGoes_data()
    {
        QTest::addColumn<bool>("reduced");
        QTest::newRow("moving") << false;
        QTest::newRow("reduced motion") << true;
    }
    void theSidePanelComesAndGoes()
    {
        QFETCH(bool, reduced);
        if (reduced) {
            TIDEWICK_NEEDS("dbus-daemon", "dbus-daemon");
            bus.start(u"dbus-daemon"_s, {u"--session"_s, u"--nofork"_s, u"--print-address=1"_s});
            const QString address = QString::fromUtf8(Programs::line(bus));
            QVERIFY(!address.isEmpty());
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, address);
            portal.setProcessEnvironment(environment);
            portal.start(QStringLiteral(PORTAL_STANDIN), {u"enable-animations=false"_s});
            QCOMPARE(Programs::line(portal), QByteArray("ready"));
            QSignalSpy settled(&Appearance::shared(), &Appearance::settled);
            Appearance::shared().start(QDBusConnection::connectToBus(address, u"portal"_s), false);
            QVERIFY(settled.size() > 0 || settled.wait(20000));
            QVERIFY(Look::shared().reduceMotion());
        }
        Preview::step(u"week"_s, Mailbox::shared());
        CalState::shared().close();
        QTRY_VERIFY(!find(u"eventDetail"_s));
        const QDateTime from = CalMath::days(CalMode::week, CalState::shared().anchor(), CalMath::Calendar::current()).first();
        const QList<CalEvent> events = CalState::shared().events(from, from.addDays(7));
        QVERIFY(!events.isEmpty());
        CalState::shared().open(events.first());
        // The panel is made at once, transparent and, when it moves, a panel's width out.
        QQuickItem *side = find(u"sidePanel"_s);
        QQuickItem *detail = find(u"eventDetail"_s);
        QVERIFY(side && detail);
        // Its place and its fade follow a spring that settles without swinging past, or
        // ease in and out over 0.15 s.
        QObject *motion = detail->findChild<QObject *>(u"panelMotion"_s);
        QVERIFY(motion);
        const QList<QObject *> moves = motion->findChildren<QObject *>();
        int animations = 0;
        const double settle = Spring::settle(0.3, 1.0);
        for (QObject *move : moves) {
            const QVariant easing = move->property("easing");
            if (!move->inherits("QQuickPropertyAnimation") || !easing.isValid())
                continue;
            ++animations;
            const QEasingCurve curve = easing.value<QEasingCurve>();
            if (reduced) {
                QCOMPARE(curve.type(), QEasingCurve::InOutQuad);
                QCOMPARE(move->property("duration").toInt(), 150);
                continue;
            }
            QCOMPARE(move->property("duration").toInt(), qRound(settle * 1000));
            for (double p = 0.05; p < 1; p += 0.05)
                QVERIFY2(std::abs(curve.valueForProgress(p) - Spring::at(p * settle, 0.3, 1.0)) < 0.02,
                         qPrintable(QString::number(p)));
        }
        QCOMPARE(animations, 4); // in and out, place and fade
        const qreal rest = side->mapToScene(QPointF(0, 0)).x();
        QCOMPARE(detail->opacity(), 0.0);
        QCOMPARE(detail->mapToScene(QPointF(0, 0)).x(), reduced ? rest : rest + side->width());
        if (!reduced) {
            QTRY_VERIFY(detail->mapToScene(QPointF(0, 0)).x() < rest + side->width() && detail->opacity() > 0);
            window->grabWindow().save(shots + u"/detail-coming-in.png"_s);
        } else
            QTRY_VERIFY(detail->opacity() > 0 && detail->mapToScene(QPointF(0, 0)).x() == rest);
        QTRY_COMPARE(detail->opacity(), 1.0);
        QCOMPARE(detail->mapToScene(QPointF(0, 0)).x(), rest);

        // Another event replaces it: the old panel stays in view while it goes out (to the
        // trailing edge as it fades, or fading alone), the new one comes in, and the old one
        // is gone after. Closing takes the panel out the same way.
        QVERIFY(events.size() >= 2);
        QPointer<QQuickItem> old = detail;
        QList<QPointF> leaving; // x and opacity as the old panel goes
        connect(old, &QQuickItem::opacityChanged, this, [&] {
            if (old)
                leaving.append({old->mapToScene(QPointF(0, 0)).x(), old->opacity()});
        });
        CalState::shared().open(events.at(1));
        QQuickItem *fresh = find(u"eventDetail"_s);
        QVERIFY(fresh && fresh != old);
        QVERIFY(old->isVisible());
        QCOMPARE(old->objectName(), u"leavingPanel"_s);
        QCOMPARE(old->opacity(), 1.0);
        QCOMPARE(fresh->opacity(), 0.0);
        QTRY_VERIFY(!old);
        QTRY_COMPARE(fresh->opacity(), 1.0);
        QCOMPARE(fresh->mapToScene(QPointF(0, 0)).x(), rest);
        QVERIFY(leaving.size() >= 1);
        QCOMPARE(leaving.last().y(), 0.0);
        for (qsizetype i = 1; i < leaving.size(); ++i)
            QVERIFY(leaving[i].y() <= leaving[i - 1].y());
        if (reduced) {
            for (const QPointF &step : std::as_const(leaving))
                QCOMPARE(step.x(), rest);
        } else
            QVERIFY(leaving.last().x() > rest);

        old = fresh;
        CalState::shared().close();
        QVERIFY(old->isVisible());
        QVERIFY(!find(u"eventDetail"_s));
        QTRY_VERIFY(!old);
        QTRY_VERIFY(!find(u"sidePanel"_s));
    }

    // The editor's footer shows its keys whole or not at all, and its Calendar menu starts
    // on the calendar a save would use, in the side panel and floating, at any text size.
    void theEditorFooterAndCalendarMenuShowWhatHolds_data()
    {
        QTest::addColumn<bool>("floating");
        QTest::addColumn<double>("scale");
        QTest::newRow("side panel 1.0") << false << 1.0;
        QTest::newRow("side panel 1.4") << false << 1.4;
        QTest::newRow("floating 1.4") << true << 1.4;
    }
    void theEditorFooterAndCalendarMenuShowWhatHolds()
    {
        QFETCH(bool, floating);
        QFETCH(double, scale);
        Prefs::shared().setTextScale(scale);
        if (floating) {
            Preview::step(u"inbox"_s, Mailbox::shared());
            QTRY_VERIFY(!find(u"calendarPane"_s));
            const Mail mail = Mailbox::shared().visible().first();
            Mailbox::shared().setSelected(mail.id());
            CalState::shared().schedule(mail);
            QTRY_VERIFY(find(u"floatingEditor"_s));
        } else {
            Preview::step(u"calendar"_s, Mailbox::shared());
            QTRY_VERIFY(find(u"calendarPane"_s));
            CalState::shared().newEvent();
        }
        QQuickItem *editor = nullptr;
        QTRY_VERIFY((editor = find(u"eventEditor"_s)) && arrived(editor));
        settle();
        QQuickItem *keys = editor->findChild<QQuickItem *>(u"saveKeys"_s);
        QVERIFY(keys);
        if (keys->isVisible()) {
            QVERIFY2(keys->width() >= keys->implicitWidth(), "the hint is cut");
            const QRectF shown = keys->mapRectToItem(editor, QRectF(0, 0, keys->width(), keys->height()));
            QVERIFY(QRectF(0, 0, editor->width(), editor->height()).contains(shown));
        }
        if (!floating && scale == 1.0)
            QVERIFY2(keys->isVisible(), "the hint gives way only where there is no room");
        QQuickItem *menu = editor->findChild<QQuickItem *>(u"calendarMenu"_s);
        QVERIFY(menu && menu->isVisible());
        QCOMPARE(menu->property("faceTitle").toString(), u"Personal"_s);
        window->grabWindow().save(shots + u"/editor-%1-%2.png"_s.arg(floating ? u"floating"_s : u"side"_s).arg(scale));
        Prefs::shared().setTextScale(1.0);
        CalState::shared().setEditing(std::nullopt);
        QTRY_VERIFY(!find(u"eventEditor"_s));
        CalState::shared().close();
    }
};

QTEST_MAIN(TestEventPanels)
#include "tst_eventpanels.moc"
