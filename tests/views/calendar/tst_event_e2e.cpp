// The event editor as a new user meets it in the whole window, over a private Dovecot
// account whose mail is cached, with invitations going out by SMTP to a loopback sink and
// keys typed through the X server: n opens the editor in its title, "ma" in the invite
// field offers people of the cached mail and Down, Return takes one; Ctrl+Return pressed
// twice sends one invitation; the event's detail lists the person as invited; Delete asks
// first and the cancellation goes out before the file goes. Pasted bad input invites only
// the one good address and keeps the title's markup and line breaks out of the mail; a
// meeting about a message, made all day over the inbox, keeps the message's link; with the
// mail server gone a delete is refused and the event stays. Python's icalendar reads the
// saved files and the mailed invitations.
#include "imap/DovecotFixture.h"
#include "support/QuickWindow.h"
#include "support/RootWindow.h"

#include "app/Root.h"
#include "calendar/Cal.h"
#include "calendar/CalState.h"
#include "calendar/Meetings.h"
#include "imap/IMAPSync.h"
#include "mailbox/Mailbox.h"
#include "model/MIMEParse.h"
#include "model/Store.h"
#include "platform/Async.h"
#include "prefs/Prefs.h"
#include "sync/Sync.h"
#include "views/calendar/CalendarView.h"
#include "views/reader/Reader.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QtQuickTest/quicktest.h>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

// Wednesday: the week shown, and the day a new event starts on (09:00, as on any day
// that is not today).
const QDate day(2030, 11, 20);

QByteArray message(const QByteArray &from, const QByteArray &subject, const QByteArray &id)
{
    return "From: " + from + "\r\nTo: Tess Ter <tester@example.test>\r\nSubject: " + subject +
           "\r\nDate: Mon, 11 Nov 2030 10:00:00 +0000\r\nMessage-ID: <" + id +
           ">\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nShall we meet?\r\n";
}

// One mail the sink took.
struct Sent {
    QStringList rcpts;
    QByteArray data;
    QString subject;  // decoded
    QString calendar; // the text/calendar part
};

// Debian's own interpreter, the one python3-icalendar installs into.
const QString python = u"/usr/bin/python3"_s;

// What Python's icalendar reads of each VEVENT: of every .ics file under a folder
// (`files <folder>`), or of the calendar text on its input (`text`).
QJsonArray icalendar(const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    process.start(python, QStringList{qEnvironmentVariable("TIDEWICK_SOURCE_DIR") + u"/tests/views/calendar/read-ics"_s} + arguments);
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        qWarning("%s", process.readAllStandardError().constData());
        return {};
    }
    return QJsonDocument::fromJson(process.readAllStandardOutput()).array();
}

QJsonObject withSummary(const QJsonArray &events, const QString &summary)
{
    for (const QJsonValue &v : events)
        if (v.toObject().value(u"summary"_s).toString() == summary)
            return v.toObject();
    return {};
}

bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(30000) && process.exitCode() == 0;
}

} // namespace

class TestEventE2E : public QObject {
    Q_OBJECT
    DovecotFixture m_dovecot;
    QProcess m_sink;
    QTemporaryDir m_dir;
    QTemporaryDir m_received;
    std::unique_ptr<Sync> m_sync;
    std::unique_ptr<IMAPSync> m_engine;
    Account m_account;
    QQmlApplicationEngine *m_qml = nullptr;
    QQuickWindow *m_window = nullptr;
    QString m_taken; // the address Down, Return took
    const QString m_shots = QStringLiteral(TIDEWICK_ARTEFACTS);

    // ---- the sink ----
    // Every mail the sink holds whose subject begins with `prefix`. The sink numbers its
    // files from 1 again after a restart, so they are told apart by what they hold.
    QList<Sent> mails(const QString &prefix) const
    {
        QList<Sent> out;
        const QDir dir(m_received.path());
        for (const QString &name : dir.entryList({u"*.json"_s}, QDir::Files)) {
            QFile file(dir.filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QJsonObject got = QJsonDocument::fromJson(file.readAll()).object();
            Sent sent;
            sent.data = got.value(u"data"_s).toString().toUtf8();
            sent.rcpts = got.value(u"rcpts"_s).toVariant().toStringList();
            const ParsedMail parsed = MIMEParse::parse(sent.data);
            sent.subject = parsed.headers.value(u"subject"_s);
            sent.calendar = parsed.calendar.value_or(QString());
            if (sent.subject.startsWith(prefix))
                out.append(sent);
        }
        return out;
    }
    // The mail's header block, each header on one line (folds undone).
    static QString head(const Sent &sent)
    {
        QString text = QString::fromUtf8(sent.data.left(sent.data.indexOf("\r\n\r\n") + 2));
        static const QRegularExpression fold(u"\r\n[ \t]"_s);
        return text.replace(fold, u" "_s);
    }

    // ---- the window ----
    QQuickItem *find(const QString &name) const { return drawnItem(m_window->contentItem(), name); }
    QQuickItem *focused() const { return m_window->activeFocusItem(); }
    static bool inside(QQuickItem *item, const QString &name)
    {
        for (; item; item = item->parentItem())
            if (item->objectName() == name)
                return true;
        return false;
    }
    void click(QQuickItem *item)
    {
        QVERIFY(item);
        QTRY_VERIFY(arrived(item)); // a side panel may still be coming in
        QTest::mouseClick(m_window, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }
    QObject *form() const
    {
        QQuickItem *editor = find(u"eventEditor"_s);
        return editor ? editor->property("form").value<QObject *>() : nullptr;
    }
    // The people the open editor's invite field offers, as "Name <address>", sorted.
    QStringList offered() const
    {
        QStringList out;
        for (const QVariant &person : form()->property("suggestions").toList())
            out << person.toMap().value(u"name"_s).toString() + u" <"_s + person.toMap().value(u"email"_s).toString() + u'>';
        out.sort();
        return out;
    }
    // The texts drawn under `under`.
    static void texts(QQuickItem *under, QStringList &out)
    {
        if (!under->isVisible())
            return;
        if (under->metaObject()->indexOfProperty("text") >= 0 && under->metaObject()->indexOfProperty("textFormat") >= 0)
            out.append(under->property("text").toString());
        for (QQuickItem *child : under->childItems())
            texts(child, out);
    }
    // The drawn block of the event titled `title` under `under` (the week grid at first).
    QQuickItem *block(const QString &title, QQuickItem *under = nullptr) const
    {
        for (QQuickItem *item : (under ? under : m_window->contentItem())->childItems()) {
            if (!item->isVisible())
                continue;
            if (item->objectName() == u"eventBlock"_s && item->property("event").toMap().value(u"title"_s).toString() == title)
                return item;
            if (QQuickItem *found = block(title, item))
                return found;
        }
        return nullptr;
    }
    // Clicks the event's block once the window has laid it out: a grid shown again, or
    // given an all-day row, places its blocks anew when it is next polished.
    void clickBlock(const QString &title)
    {
        QTRY_VERIFY(block(title));
        QVERIFY(QQuickTest::qWaitForPolish(m_window));
        click(block(title));
    }
    void shot(const QString &name)
    {
        QTest::qWait(50);
        m_window->requestUpdate();
        QTest::qWait(300);
        m_window->grabWindow().save(m_shots + u'/' + name);
    }

    // ---- keys through the X server, as a keyboard types them ----
    static void key(const QStringList &keys) { QVERIFY(run(u"xdotool"_s, QStringList{u"key"_s} + keys)); }
    static void type(const QString &text)
    {
        QVERIFY(run(u"xdotool"_s, {u"type"_s, u"--delay"_s, u"40"_s, text}));
    }
    static void paste(const QString &text)
    {
        QGuiApplication::clipboard()->setText(text);
        key({u"ctrl+v"_s});
    }

    // The stored event whose title holds `part`.
    std::optional<CalEvent> event(const QString &part) const
    {
        const QDateTime from(day.addDays(-7), QTime(0, 0));
        for (const CalEvent &e : Cal::shared().events(from, from.addDays(21)))
            if (e.title.contains(part))
                return e;
        return std::nullopt;
    }
    QString toast() const { return Mailbox::shared().toast() ? Mailbox::shared().toast()->text : QString(); }

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X display");
        TIDEWICK_NEEDS("xdotool", "xdotool");
        TIDEWICK_NEEDS("/usr/bin/python3", "python3");
        if (QProcess::execute(python, {u"-c"_s, u"import icalendar"_s}) != 0)
            QFAIL("needs Python's icalendar module (Debian package python3-icalendar; scripts/deps installs it)");
        QDir().mkpath(m_shots);
        QLocale::setDefault(QLocale(u"en_US"_s));
        QTest::failOnWarning(QRegularExpression(u"qrc:/Tidewick/|TypeError|[Bb]inding loop|ReferenceError"_s));

        QVERIFY(m_dovecot.start());
        m_dovecot.trust(u"ca.pem"_s);
        {
            const auto admin = m_dovecot.signedIn();
            DovecotFixture::makeFolders(*admin);
            Async::wait(admin->run(u"APPEND INBOX ()"_s, message("Mara Lind <mara@example.test>", "Quarterly plan", "plan-1@example.test")));
            Async::wait(admin->run(u"APPEND INBOX ()"_s, message("Matt Cole <matt@example.test>", "Re: Quarterly plan", "plan-2@example.test")));
        }
        m_account = m_dovecot.account();
        m_account.smtpHost = u"127.0.0.1"_s;
        m_account.smtpPort = m_dovecot.startSink(m_sink, m_received.path(), m_account.email);
        QVERIFY(m_account.smtpPort > 0);
        m_account.smtpTLS = true;

        Mailbox::registerQml();
        Mailbox &box = Mailbox::shared();
        box.setDemo(false);
        box.setAccounts({m_account});
        Prefs::shared().setMarkReadDelay(3600);
        Prefs::shared().setHiddenCalendars({});
        std::tie(m_sync, m_engine) = m_dovecot.engine(box, m_dir.filePath(u"mail.sqlite"_s));
        Async::wait(m_engine->once(m_account));
        box.setMails(m_sync->store().all(50));
        QCOMPARE(box.mails().size(), 2);
        // As the program wires the calendar: meetings on this engine, the people search,
        // the keys and the reader's meeting button.
        Root::wireCalendar(*m_sync);
        QVERIFY(Async::wait(Cal::shared().access()));

        CalState::shared().setModeName(u"week"_s);
        CalState::shared().setAnchor(QDateTime(day, QTime(9, 0)));
        box.setFolder(Folder::calendar);

        m_qml = new QQmlApplicationEngine(this);
        m_window = openRootWindow(*m_qml, this);
        QVERIFY(m_window);
        QTRY_VERIFY(find(u"calendarPane"_s));
        // There is no window manager: give the window the keyboard, and wait until X says
        // it has it, or the first keys could go nowhere.
        QVERIFY(run(u"xdotool"_s, {u"search"_s, u"--sync"_s, u"--onlyvisible"_s, u"--name"_s, u"^Tidewick$"_s,
                                   u"windowfocus"_s, u"--sync"_s}));
        QVERIFY(QTest::qWaitForWindowActive(m_window));
    }
    void cleanupTestCase()
    {
        delete m_qml;
        m_qml = nullptr;
        Meetings::setServices(nullptr);
        CalendarView::shared().hooks().people = nullptr;
        m_sync.reset();
        m_engine.reset();
        m_sink.kill();
        m_sink.waitForFinished();
        m_dovecot.stop();
    }

    void nOpensTheEditorAndTakesACachedPerson()
    {
        QTRY_VERIFY(focused());
        key({u"n"_s});
        QTRY_VERIFY(find(u"eventEditor"_s));
        QTRY_VERIFY(inside(focused(), u"titleField"_s));
        type(u"Budget review"_s);
        QTRY_COMPARE(CalState::shared().editing()->title, u"Budget review"_s);
        QCOMPARE(CalState::shared().editing()->start, QDateTime(day, QTime(9, 0)));

        // The rest of the form: the alert menu's 15 minutes, a place and notes.
        QQuickItem *alert = find(u"alertMenu"_s);
        QVERIFY(alert);
        const QVariantList options = alert->property("options").toList();
        const auto fifteen = std::find_if(options.cbegin(), options.cend(),
                                          [](const QVariant &o) { return o.toMap().value(u"value"_s).toInt() == 15; });
        QVERIFY(fifteen != options.cend());
        QMetaObject::invokeMethod(alert, "choose", Q_ARG(QVariant, int(fifteen - options.cbegin())));
        QTRY_COMPARE(CalState::shared().editing()->alert, 15);
        // Typed keys come through the X server after xdotool is done: each field's text is
        // waited for before the next field takes the keys.
        click(find(u"locationField"_s));
        type(u"Room 4"_s);
        QTRY_COMPARE(CalState::shared().editing()->location, u"Room 4"_s);
        // The notes are below the fold of the form: the keys go there as a Tab would take them.
        find(u"notesField"_s)->forceActiveFocus();
        type(u"Bring the figures"_s);
        QTRY_COMPARE(CalState::shared().editing()->notes, u"Bring the figures"_s);

        // "ma" offers both people who wrote; Down, Return takes the second.
        click(find(u"inviteField"_s));
        QTRY_VERIFY(inside(focused(), u"inviteField"_s));
        type(u"ma"_s);
        const QStringList both{u"Mara Lind <mara@example.test>"_s, u"Matt Cole <matt@example.test>"_s};
        QTRY_COMPARE_WITH_TIMEOUT(offered(), both, 10000);
        QVERIFY(find(u"suggestionList"_s));
        shot(u"e2e-suggestions.png"_s);
        key({u"Down"_s, u"Return"_s});
        static const QRegularExpression taken(u"^(Mara Lind <mara@example\\.test>|Matt Cole <matt@example\\.test>), $"_s);
        QTRY_VERIFY2(taken.match(CalState::shared().editing()->invitees).hasMatch(), qPrintable(CalState::shared().editing()->invitees));
        const QString person = taken.match(CalState::shared().editing()->invitees).captured(1);
        m_taken = person.mid(person.indexOf(u'<') + 1).chopped(1);
        QVERIFY(inside(focused(), u"inviteField"_s));
        QTRY_VERIFY(!find(u"suggestionList"_s));
        QCOMPARE(find(u"saveButton"_s)->property("title").toString(), u"Send invitations"_s);
    }

    void ctrlReturnTwiceSendsOneInvitation()
    {
        QVERIFY(!m_taken.isEmpty());
        key({u"ctrl+Return"_s, u"ctrl+Return"_s});
        QTRY_VERIFY_WITH_TIMEOUT(!CalState::shared().editingOpen(), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(toast(), u"Added to Personal · invitations sent to 1"_s, 30000);
        QTest::qWait(1000); // a second save would be on its way by now
        const QList<Sent> sent = mails(u"Invitation: Budget review @ "_s);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().rcpts, QStringList{m_taken});
        QVERIFY(sent.first().data.contains("Content-Type: text/calendar; method=REQUEST"));
        const std::optional<CalEvent> saved = event(u"Budget review"_s);
        QVERIFY(saved);

        // Another program reads the mailed invitation and the saved file alike.
        const QJsonArray mailed = icalendar({u"text"_s}, sent.first().calendar.toUtf8());
        QCOMPARE(mailed.size(), 1);
        const QJsonObject invitation = mailed.first().toObject();
        QCOMPARE(invitation.value(u"method"_s).toString(), u"REQUEST"_s);
        QCOMPARE(invitation.value(u"summary"_s).toString(), u"Budget review"_s);
        QCOMPARE(invitation.value(u"location"_s).toString(), u"Room 4"_s);
        QCOMPARE(invitation.value(u"organizer"_s).toString().toLower(), u"mailto:tester@example.test"_s);
        QCOMPARE(invitation.value(u"attendees"_s).toArray().size(), 1);
        QCOMPARE(invitation.value(u"attendees"_s).toArray().first().toString().toLower(), u"mailto:"_s + m_taken);
        QCOMPARE(QDateTime::fromString(invitation.value(u"start"_s).toString(), Qt::ISODate), QDateTime(day, QTime(9, 0)));
        QCOMPARE(QDateTime::fromString(invitation.value(u"end"_s).toString(), Qt::ISODate), QDateTime(day, QTime(10, 0)));

        const QJsonObject file = withSummary(icalendar({u"files"_s, Cal::shared().folder()}), u"Budget review"_s);
        QVERIFY(!file.isEmpty());
        QCOMPARE(file.value(u"location"_s).toString(), u"Room 4"_s);
        QCOMPARE(file.value(u"description"_s).toString(), u"Bring the figures"_s);
        QCOMPARE(file.value(u"alarms"_s).toArray(), QJsonArray{u"-PT15M"_s});
        QCOMPARE(QDateTime::fromString(file.value(u"start"_s).toString(), Qt::ISODate), QDateTime(day, QTime(9, 0)));
        QCOMPARE(file.value(u"uid"_s).toString(), invitation.value(u"uid"_s).toString());
    }

    void theDetailListsThePersonAsInvited()
    {
        clickBlock(u"Budget review"_s);
        QTRY_VERIFY(find(u"eventDetail"_s));
        QStringList shown;
        texts(find(u"eventDetail"_s), shown);
        for (const QString &text : {u"PEOPLE · 1"_s, u"Invited"_s, u"You"_s, u"Organizer"_s, u"Room 4"_s})
            QVERIFY2(shown.contains(text), qPrintable(text + u" in: "_s + shown.join(u" | "_s)));
        // The calendar's name fills its row, beside the dot in the row's middle.
        QQuickItem *calendar = find(u"calendarName"_s);
        QVERIFY(calendar);
        QCOMPARE(calendar->height(), calendar->parentItem()->height());
        shot(u"e2e-detail.png"_s);
    }

    void deleteAsksThenTellsThePerson()
    {
        const std::optional<CalEvent> saved = event(u"Budget review"_s);
        QVERIFY(saved);
        key({u"Delete"_s});
        QTRY_VERIFY(find(u"deleteQuestion"_s));
        QCOMPARE(find(u"deleteQuestion"_s)->property("text").toString(), u"Delete and tell 1 person?"_s);
        shot(u"e2e-delete-question.png"_s);
        click(find(u"confirmDelete"_s));
        QTRY_COMPARE_WITH_TIMEOUT(mails(u"Cancelled: Budget review @ "_s).size(), 1, 30000);
        const Sent cancel = mails(u"Cancelled: Budget review @ "_s).first();
        QCOMPARE(cancel.rcpts, QStringList{m_taken});
        const QJsonArray read = icalendar({u"text"_s}, cancel.calendar.toUtf8());
        QCOMPARE(read.size(), 1);
        QCOMPARE(read.first().toObject().value(u"method"_s).toString(), u"CANCEL"_s);
        QTRY_COMPARE_WITH_TIMEOUT(toast(), u"Deleted · 1 told"_s, 30000);
        QTRY_VERIFY(!find(u"eventDetail"_s));
        QVERIFY(!event(u"Budget review"_s));
        QVERIFY(withSummary(icalendar({u"files"_s, Cal::shared().folder()}), u"Budget review"_s).isEmpty());
        QVERIFY(!m_sync->store().meeting(saved->identifier));
    }

    // Pasted text: a title with a line break and markup, and an invitee list with one good
    // address, a word, an unfinished address and a header on a line of its own.
    void badInputInvitesAnnAlone()
    {
        const QString title = u"Plan\r\n<b>now</b>"_s;
        const QString invitees = u"Ann <ann@x.org>, bob, \"Eve\" <e@x.org\r\nBcc: z@y.org>"_s;
        key({u"n"_s});
        QTRY_VERIFY(inside(focused(), u"titleField"_s));
        paste(title);
        QTRY_VERIFY(CalState::shared().editing()->title.contains(u"<b>now</b>"_s));
        click(find(u"inviteField"_s));
        QTRY_VERIFY(inside(focused(), u"inviteField"_s));
        paste(invitees);
        QTRY_VERIFY(CalState::shared().editing()->invitees.contains(u"z@y.org"_s));
        key({u"ctrl+Return"_s});
        QTRY_VERIFY_WITH_TIMEOUT(!CalState::shared().editingOpen(), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(toast(), u"Added to Personal · invitations sent to 1"_s, 30000);

        const QList<Sent> sent = mails(u"Invitation: Plan"_s);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().rcpts, QStringList{u"ann@x.org"_s});
        for (const char *other : {"e@x.org", "z@y.org", "bob"})
            QVERIFY2(!sent.first().data.contains(other), other);
        // The subject is one line; nothing of the title starts a header of its own.
        const QString headers = head(sent.first());
        static const QRegularExpression subjectLine(u"\r\nSubject: ([^\r\n]*)\r\n"_s);
        QVERIFY2(subjectLine.match(u"\r\n"_s + headers).hasMatch(), qPrintable(headers));
        QVERIFY(!sent.first().subject.contains(u'\n') && !sent.first().subject.contains(u'\r'));
        QVERIFY2(sent.first().subject.contains(u"<b>now</b>"_s), qPrintable(sent.first().subject));
        QVERIFY(!headers.contains(u"\r\n<b>"_s));
        const QJsonArray mailed = icalendar({u"text"_s}, sent.first().calendar.toUtf8());
        QCOMPARE(mailed.size(), 1);
        const QJsonArray attendees = mailed.first().toObject().value(u"attendees"_s).toArray();
        QCOMPARE(attendees.size(), 1);
        QCOMPARE(attendees.first().toString().toLower(), u"mailto:ann@x.org"_s);

        const std::optional<CalEvent> saved = event(u"<b>now</b>"_s);
        QVERIFY(saved);
        const std::optional<QByteArray> row = m_sync->store().meeting(saved->identifier);
        QVERIFY(row);
        QCOMPARE(MeetingRecord::fromJson(*row)->attendees, QStringList{u"Ann <ann@x.org>"_s});

        // The detail draws the title as it was typed, markup and all.
        clickBlock(saved->title);
        QTRY_VERIFY(find(u"detailTitle"_s));
        QCOMPARE(find(u"detailTitle"_s)->property("text").toString(), saved->title);
        QCOMPARE(find(u"detailTitle"_s)->property("textFormat").toInt(), int(Qt::PlainText));
        QStringList shown;
        texts(find(u"eventDetail"_s), shown);
        QVERIFY2(shown.contains(u"PEOPLE · 1"_s), qPrintable(shown.join(u" | "_s)));
        shot(u"e2e-bad-input.png"_s);
        CalState::shared().close();
        QTRY_VERIFY(!find(u"eventDetail"_s));
    }

    // A meeting about a message of the inbox, made all day in the floating editor: its
    // file and its invitation carry the message's link and an end on the day after.
    void aMeetingAboutAMailKeepsItsLink()
    {
        Mailbox::shared().setFolder(Folder::inbox);
        QTRY_VERIFY(!find(u"calendarPane"_s));
        const QList<Mail> cached = Mailbox::shared().mails();
        const auto mara = std::find_if(cached.cbegin(), cached.cend(), [](const Mail &m) { return m.fromEmail == u"mara@example.test"_s; });
        QVERIFY(mara != cached.cend());
        Reader::hooks().schedule(*mara); // the reader's toolbar button
        QTRY_VERIFY(find(u"floatingEditor"_s) && find(u"eventEditor"_s));
        QCOMPARE(CalState::shared().editing()->invitees, u"mara@example.test"_s);
        const QString link = CalState::shared().editing()->url;
        QVERIFY(link.contains(u"message?id="_s));
        click(find(u"allDaySwitch"_s));
        QTRY_VERIFY(CalState::shared().editing()->allDay);
        shot(u"e2e-floating.png"_s);
        key({u"ctrl+Return"_s});
        QTRY_VERIFY_WITH_TIMEOUT(!CalState::shared().editingOpen(), 30000);
        // The window is the user's again at once, while the panel still fades out: the
        // rail takes the click back to the calendar.
        click(find(u"place-calendar"_s));
        QTRY_COMPARE(Mailbox::shared().folder(), Folder::calendar);
        QTRY_COMPARE_WITH_TIMEOUT(mails(u"Invitation: Quarterly plan @ "_s).size(), 1, 30000);
        const Sent sent = mails(u"Invitation: Quarterly plan @ "_s).first();
        QCOMPARE(sent.rcpts, QStringList{u"mara@example.test"_s});
        const QJsonObject mailed = withSummary(icalendar({u"text"_s}, sent.calendar.toUtf8()), u"Quarterly plan"_s);
        QCOMPARE(mailed.value(u"start"_s).toString(), day.toString(Qt::ISODate));
        QCOMPARE(mailed.value(u"end"_s).toString(), day.addDays(1).toString(Qt::ISODate));

        const QJsonObject file = withSummary(icalendar({u"files"_s, Cal::shared().folder()}), u"Quarterly plan"_s);
        QCOMPARE(file.value(u"url"_s).toString(), link);
        QCOMPARE(file.value(u"start"_s).toString(), day.toString(Qt::ISODate));
        QCOMPARE(file.value(u"end"_s).toString(), day.addDays(1).toString(Qt::ISODate));
        QVERIFY(file.value(u"alarms"_s).toArray().isEmpty());
        QTRY_VERIFY(find(u"calendarPane"_s));
    }

    // Last: the sink does not come back.
    void withMailDownTheEventStays()
    {
        m_sink.kill();
        m_sink.waitForFinished();
        const std::optional<CalEvent> saved = event(u"<b>now</b>"_s);
        QVERIFY(saved);
        clickBlock(saved->title);
        QTRY_VERIFY(find(u"eventDetail"_s));
        key({u"Delete"_s});
        QTRY_VERIFY(find(u"deleteQuestion"_s));
        QCOMPARE(find(u"deleteQuestion"_s)->property("text").toString(), u"Delete and tell 1 person?"_s);
        click(find(u"confirmDelete"_s));
        QTRY_VERIFY2_WITH_TIMEOUT(toast().startsWith(u"Not deleted: the cancellation didn't go out ("_s), qPrintable(toast()), 60000);
        QVERIFY(find(u"eventDetail"_s));
        QCOMPARE(CalState::shared().selectedKey(), saved->key());
        QVERIFY(!CalState::shared().confirmDelete());
        QVERIFY(find(u"editEvent"_s));
        QVERIFY(event(saved->title));
        QVERIFY(m_sync->store().meeting(saved->identifier));
        shot(u"e2e-mail-down.png"_s);
    }
};

QTEST_MAIN(TestEventE2E)
#include "tst_event_e2e.moc"
