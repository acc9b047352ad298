// The invitation card, the date row and the agenda row drawn from the real module in a
// window: outside texts stay text (no picture is fetched), the conflict line follows the
// store's access, one answer at a time with the pills disabled, a cancelled invitation,
// the card's words read back by OCR at two text scales, and the rows' clicks.
#include "views/calendar/CalendarRows.h"
#include "views/calendar/Invitation.h"

#include "calendar/Cal.h"
#include "mailbox/Mailbox.h"
#include "prefs/Prefs.h"
#include "support/Ocr.h"
#include "support/QuickWindow.h"

#include <QCoroSignal>
#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

// Drives the card and the rows with mouse clicks and reads the result from the item tree. Each
// invitation test builds an Invitation on m_cal with the fake calls, lets card() put it into an
// InviteCard in the one shared window, and looks up parts by object name through shown(). An
// answer stays pending until m_gate opens, which holds the busy state still for inspection. The
// store, Prefs and the window outlive a test, so cleanup() resets them. The static QML plugins
// named here must be linked in for the module imports to resolve.
Q_IMPORT_QML_PLUGIN(Tidewick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_MainPlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_CalendarPlugin)

using namespace Qt::StringLiterals;

namespace {

// Passed once to m_window.open, so the snippets given to make() name their types without imports.
const QByteArray imports = "import QtQuick\nimport Tidewick.Kit\nimport Tidewick.Calendar\n";

// Fills the fields whose words wordsReadBack looks for: the rule gives Repeats, the organizer From
// Boss, the location Room 4. The uid is the key under which oneAnswerAtATime stores the remembered
// answer.
Invite invite()
{
    Invite i;
    i.method = u"REQUEST"_s;
    i.uid = u"card-uid@example.com"_s;
    i.summary = u"Planning"_s;
    i.organizer = {u"boss@example.com"_s, u"Boss"_s, QString()};
    i.start = QDateTime(QDate(2030, 3, 6), QTime(14, 0), QTimeZone::utc());
    i.end = i.start->addSecs(3600);
    i.rrule = u"FREQ=WEEKLY"_s;
    i.location = u"Room 4"_s;
    return i;
}

// Every card here is for this one message, and a pending answer is kept per message, so a test
// that starts one has to open the gate before it ends.
Mail mail()
{
    Mail m;
    m.gid = u"9|INBOX"_s;
    m.account = u"me@example.com"_s;
    return m;
}

struct Gate : QObject {
    Q_OBJECT
public:
    int calls = 0;
signals:
    void open();
};

} // namespace

class TestInviteCard : public QObject {
    Q_OBJECT
    QuickWindow m_window;
    QTemporaryDir m_dir;
    std::unique_ptr<Cal> m_cal;
    Gate m_gate;
    QDateTime m_shown;

    Invitation::Calls calls()
    {
        Invitation::Calls c;
        c.answer = [this](Invite, QString, Mail) -> QCoro::Task<> {
            ++m_gate.calls;
            co_await qCoro(&m_gate, &Gate::open);
        };
        c.show = [this](QDateTime day) { m_shown = day; };
        return c;
    }

    QQuickItem *card(Invitation *invitation, int width = 640)
    {
        QQuickItem *item = m_window.make("InviteCard { width: " + QByteArray::number(width) + " }",
                                         {{u"invitation"_s, QVariant::fromValue(invitation)}});
        // The item becomes the owner, so the invitation is deleted with it when the window is
        // cleared.
        if (item)
            invitation->setParent(item);
        return item;
    }
    QQuickItem *shown(const char *name, QQuickItem *under) { return m_window.shown(QString::fromLatin1(name), under); }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(u"en_US"_s));
        QTest::failOnWarning(QRegularExpression(u"qrc:/|TypeError|[Bb]inding loop|ReferenceError"_s));
        m_cal = std::make_unique<Cal>(m_dir.filePath(u"calendars"_s));
        QVERIFY(m_window.open(imports, {760, 520}));
    }
    // Members are destroyed in reverse order, so m_cal would go before m_window; deleting the view
    // here ends everything drawn from the store first.
    void cleanupTestCase() { delete m_window.view; }
    // Runs after each test and data row, also a failed one. The items go first, so no old card
    // reacts to the resets. The events in m_cal are not touched, so a test removes those it saved.
    void cleanup()
    {
        clearItems(m_window.view);
        Prefs::shared().setTextScale(1.0);
        Prefs::shared().setRsvps({});
        m_cal->setStatus(Cal::fullAccess);
    }

    // A summary with a line break and markup and a location with a picture tag are drawn
    // as their characters; the picture's loopback server is never asked.
    void outsideTextsStayText()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        Invite i = invite();
        i.summary = u"Board\r\nmeeting <b>bold</b>"_s;
        i.location = u"<img src=http://127.0.0.1:%1/x.png>"_s.arg(server.serverPort());
        QQuickItem *item = card(new Invitation(mail(), i, *m_cal, calls()));
        QVERIFY(item);
        QQuickItem *title = shown("inviteTitle", item);
        QVERIFY(title);
        // The text property still holds the raw string, line break and tags included; the format
        // check is what proves that they are not interpreted.
        QCOMPARE(title->property("text").toString(), i.summary);
        QCOMPARE(title->property("textFormat").toInt(), int(Qt::PlainText));
        QQuickItem *place = shown("inviteLocation", item);
        QVERIFY(place);
        QQuickItem *text = shown("detailText", place);
        QCOMPARE(text->property("text").toString(), i.location);
        QCOMPARE(text->property("textFormat").toInt(), int(Qt::PlainText));
        QVERIFY(text->property("readOnly").toBool());
        QVERIFY(!m_window.view->grabWindow().isNull()); // drawn at least once
        QCoreApplication::processEvents();
        QVERIFY(!server.hasPendingConnections());
        // A fetch could start late, so the test allows 200 ms more for a connection that must not
        // come.
        QVERIFY(!server.waitForNewConnection(200));
    }

    // Not asked yet: the button asks, and the line turns into the conflicts; refused
    // access shows the note.
    void conflictLineFollowsAccess()
    {
        m_cal->setStatus(Cal::notDetermined);
        QQuickItem *item = card(new Invitation(mail(), invite(), *m_cal, calls()));
        QVERIFY(item);
        QQuickItem *ask = nullptr;
        // The assignment is repeated on each try, so ask ends up with the item that was found.
        QTRY_VERIFY((ask = shown("checkConflicts", item)));
        m_window.click(ask);
        QTRY_VERIFY(shown("conflictText", item));
        // The store holds no events here, so granted access leads to the clear line.
        QCOMPARE(shown("conflictText", item)->property("text").toString(), u"No conflicts on your calendar"_s);
        m_cal->setStatus(Cal::writeOnly);
        QTRY_VERIFY(shown("accessNoteText", item));
        QCOMPARE(shown("accessNoteText", item)->property("text").toString(), u"Tidewick can't see your calendar."_s);
        QVERIFY(shown("openSettings", item));
        QVERIFY(!shown("conflictText", item));
    }

    // While the answer is sent every pill is disabled and the dot shows; a second click
    // sends nothing; the remembered answer's pill is on.
    void oneAnswerAtATime()
    {
        QQuickItem *item = card(new Invitation(mail(), invite(), *m_cal, calls()));
        QVERIFY(item);
        QQuickItem *accept = nullptr;
        QTRY_VERIFY((accept = shown("answer-ACCEPTED", item)));
        QVERIFY(!shown("answerBusy", item));
        m_window.click(accept);
        QTRY_VERIFY(shown("answerBusy", item));
        for (const char *name : {"answer-ACCEPTED", "answer-TENTATIVE", "answer-DECLINED"})
            QVERIFY(!shown(name, item)->isEnabled());
        // The pill is found but disabled, so the click sends nothing and the count stays at 1.
        m_window.click(shown("answer-DECLINED", item));
        QCOMPARE(m_gate.calls, 1);
        // The fake answer stores nothing, so the test records ACCEPTED itself, before the gate
        // ends the busy state.
        Prefs::shared().setRsvps({{u"card-uid@example.com"_s, u"ACCEPTED"_s}});
        emit m_gate.open();
        QTRY_VERIFY(!shown("answerBusy", item));
        QVERIFY(shown("answer-ACCEPTED", item)->isEnabled());
        QVERIFY(shown("answer-ACCEPTED", item)->property("on").toBool());
        QVERIFY(!shown("answer-DECLINED", item)->property("on").toBool());
        // The gate belongs to the whole class and cleanup() leaves its counter alone.
        m_gate.calls = 0;
    }

    // Cancelled: the badge, no conflict line, no answers, but Show in Calendar.
    void cancelledInvitation()
    {
        Invite i = invite();
        i.method = u"CANCEL"_s;
        QQuickItem *item = card(new Invitation(mail(), i, *m_cal, calls()));
        QVERIFY(item);
        // Waiting for the badge first gives the absences below a meaning: the card is built by
        // then.
        QTRY_VERIFY(shown("cancelledBadge", item));
        QVERIFY(!shown("conflictLine", item));
        QVERIFY(!shown("answer-ACCEPTED", item));
        QQuickItem *show = shown("showInCalendar", item);
        QVERIFY(show);
        m_window.click(show);
        QCOMPARE(m_shown, *i.start);
    }

    // Every word of the card reads back, none cut, at text scale 1 and 1.4.
    void wordsReadBack_data()
    {
        QTest::addColumn<double>("scale");
        QTest::newRow("1.0") << 1.0;
        QTest::newRow("1.4") << 1.4;
    }
    void wordsReadBack()
    {
        QFETCH(double, scale);
        Prefs::shared().setTextScale(scale);
        CalEvent standup;
        standup.title = u"Standup"_s;
        standup.start = QDateTime(QDate(2030, 3, 6), QTime(14, 30), QTimeZone::utc());
        // 14:30 to 14:45 lies inside the invitation's hour, which gives the Overlaps Standup line.
        standup.end = standup.start.addSecs(900);
        m_cal->saveEvent(standup);
        QQuickItem *item = card(new Invitation(mail(), invite(), *m_cal, calls()), 740);
        QVERIFY(item);
        QTRY_VERIFY(shown("conflictText", item));
        QTRY_VERIFY(item->height() > 0);
        const QImage picture = m_window.view->grabWindow().copy(QRect(0, 0, 740, int(item->height())));
        QDir().mkpath(QStringLiteral(TIDEWICK_ARTEFACTS));
        // The scale is part of the name, so the rows do not overwrite each other: invitecard-1.png
        // and invitecard-1.4.png.
        const QString path = QDir(QStringLiteral(TIDEWICK_ARTEFACTS)).filePath(u"invitecard-%1.png"_s.arg(scale));
        const std::optional<QString> read = ocrText(picture, path);
        // Removed before the checks, since a failed QVERIFY2 returns at once and the event would
        // stay in the store for later tests.
        m_cal->removeEvent(standup.identifier);
        QVERIFY2(read, "tesseract did not read the picture");
        for (const QString &word : {u"Planning"_s, u"Room 4"_s, u"From Boss"_s, u"Repeats"_s, u"Overlaps Standup"_s,
                                    u"Accept"_s, u"Maybe"_s, u"Decline"_s, u"Show in Calendar"_s, u"MAR"_s})
            QVERIFY2(read->contains(word, Qt::CaseInsensitive), qPrintable(word + u" not in: "_s + *read));
    }

    // A date pill reports its place; the agenda row shows its join button only with a link.
    void rows()
    {
        const QDateTime start(QDate(2030, 3, 8), QTime(20, 0), QTimeZone::utc());
        QQuickItem *dates = m_window.make("MomentsRow { width: 700 }",
                                          {{u"pills"_s, DateRow::pills({{start, 3600}, {start.addDays(2), 3600}})}});
        QVERIFY(dates);
        // The signal is declared in QML and QQuickItem has no C++ member for it, hence the string
        // form.
        QSignalSpy picked(dates, SIGNAL(picked(int)));
        QList<QQuickItem *> pills;
        QTRY_VERIFY(dates->height() > 0);
        // The pills sit one level down, in the row's first child, and may have other items beside
        // them, so they are picked by name.
        for (QQuickItem *child : dates->childItems().first()->childItems())
            if (child->objectName() == u"datePill"_s)
                pills << child;
        QCOMPARE(pills.size(), 2);
        m_window.click(pills.at(1));
        QCOMPARE(picked.size(), 1);
        // The index counts from 0, so the second pill reports 1.
        QCOMPARE(picked.first().first().toInt(), 1);
        QQuickItem *none = m_window.make("MomentsRow { width: 700 }");
        QVERIFY(none && !none->isVisible() && none->height() == 0);

        CalEvent call;
        call.title = u"Sync"_s;
        call.start = start;
        call.location = u"https://zoom.us/j/42"_s;
        // The same event apart from its location, so the join button depends on the link and not
        // on the title or the time.
        CalEvent plain = call;
        plain.location = u"Room 4"_s;
        QQuickItem *withLink = m_window.make("AgendaRow { width: 400 }",
                                             {{u"row"_s, Agenda::map(Agenda::row(call, QColor(Qt::blue)))}});
        QQuickItem *without = m_window.make("AgendaRow { width: 400; y: 40 }",
                                            {{u"row"_s, Agenda::map(Agenda::row(plain, std::nullopt))}});
        QVERIFY(withLink && without);
        QTRY_VERIFY(shown("joinCall", withLink));
        QVERIFY(!shown("joinCall", without));
    }
};

QTEST_MAIN(TestInviteCard)
#include "tst_invitecard.moc"
