// The event editor's form over the calendar state: edits land in the open draft, a save
// runs once however often it is pressed and keeps the form read-only while it runs, a
// successful save closes only the draft it saved, a closed or replaced draft stays shown
// as it was, and the invite field asks the server after a pause, for two characters or
// more, never in demo mode, keeping only the answer to the latest word. A throwaway
// calendar folder and a test clock.
#include "calendar/Cal.h"
#include "calendar/CalState.h"
#include "mailbox/Mailbox.h"
#include "platform/Clock.h"
#include "views/calendar/CalendarView.h"
#include "views/calendar/EditorForm.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

class TestEditorForm : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<Cal> m_cal;
    std::unique_ptr<CalState> m_state;
    TestClock m_clock{QDateTime(QDate(2026, 3, 10), QTime(10, 20), QTimeZone::systemTimeZone())};
    int m_saves = 0;
    bool m_saved = true;
    QStringList m_asked;

    static QCoro::Task<bool> saving(TestClock *clock, bool ok)
    {
        co_await clock->sleep(1000ms);
        co_return ok;
    }
    static QCoro::Task<QList<Contact>> asking(TestClock *clock, QString token)
    {
        co_await clock->sleep(100ms);
        co_return QList<Contact>{Contact{u"Server "_s + token, token + u"@server.example"_s}};
    }
    QStringList shown(const EditorForm &form)
    {
        QStringList out;
        for (const Contact &c : form.suggestions())
            out.append(c.email);
        return out;
    }

private slots:
    void initTestCase()
    {
        Clock::setShared(&m_clock);
        Mailbox::shared().setDemo(false);
        Mailbox::shared().setMails({});
        m_cal = std::make_unique<Cal>(m_dir.path());
        m_state = std::make_unique<CalState>(*m_cal, Mailbox::shared(), [this] { return m_clock.now(); });
        CalendarView::shared().use(m_state.get(), m_cal.get());
        CalendarView::shared().hooks().save = [this](EventDraft) {
            ++m_saves;
            return saving(&m_clock, m_saved);
        };
        CalendarView::shared().hooks().people = [this](QString token) {
            m_asked.append(token);
            return asking(&m_clock, token);
        };
    }
    void init()
    {
        m_saves = 0;
        m_saved = true;
        m_asked.clear();
        Mailbox::shared().setDemo(false);
        m_state->newEvent();
    }
    void cleanupTestCase()
    {
        Clock::setShared(nullptr);
    }

    // The Calendar menu shows where a save puts the event: the chosen calendar, or with
    // none chosen the default one, offered first also before its folder is made.
    void calendarMenuShowsWhereASaveGoes_data()
    {
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<bool>("demo");
        QTest::addColumn<QString>("chosen"); // "-": the draft's own
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("firstTitle");
        QTest::newRow("empty store") << QStringList{} << false << u"-"_s << u"personal"_s << u"Personal · On this computer"_s;
        QTest::newRow("none chosen") << QStringList{u"personal"_s, u"work"_s} << false << QString() << u"personal"_s
                                     << u"personal · On this computer"_s;
        QTest::newRow("another chosen") << QStringList{u"personal"_s, u"work"_s} << false << u"work"_s << u"work"_s
                                        << u"personal · On this computer"_s;
        QTest::newRow("not offered") << QStringList{u"work"_s} << false << u"gone"_s << QString() << u"work · On this computer"_s;
        // A calendar without a source is named alone, not followed by a dot and nothing.
        QTest::newRow("demo") << QStringList{} << true << u"-"_s << u"Personal"_s << u"Personal"_s;
    }
    void calendarMenuShowsWhereASaveGoes()
    {
        QFETCH(QStringList, folders);
        QFETCH(bool, demo);
        QFETCH(QString, chosen);
        QFETCH(QString, shown);
        QFETCH(QString, firstTitle);
        QTemporaryDir dir;
        for (const QString &folder : folders)
            QVERIFY(QDir(dir.path()).mkpath(folder));
        Cal cal(dir.path());
        CalState state(cal, Mailbox::shared(), [this] { return m_clock.now(); });
        CalendarView::shared().use(&state, &cal);
        Mailbox::shared().setDemo(demo);
        state.newEvent();
        {
            EditorForm form;
            if (chosen != u"-"_s)
                form.setCalendarID(chosen);
            QCOMPARE(form.calendarSection(), u"menu"_s);
            QCOMPARE(form.calendarShown(), shown);
            const QVariantList options = form.calendarOptions();
            QVERIFY(!options.isEmpty());
            QCOMPARE(options.first().toMap().value(u"title"_s).toString(), firstTitle);
        }
        Mailbox::shared().setDemo(false);
        CalendarView::shared().use(m_state.get(), m_cal.get());
    }

    void editsLandInTheDraft()
    {
        EditorForm form;
        form.setTitle(u"Planning"_s);
        const QDateTime start = form.start();
        form.setStart(start.addSecs(3600));
        QCOMPARE(m_state->editing()->title, u"Planning"_s);
        QCOMPARE(m_state->editing()->end, start.addSecs(2 * 3600));
        QCOMPARE(form.heading(), u"New event"_s);
    }

    void saveRunsOnceAndClosesItsDraft_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("saved: the editor closes") << true;
        QTest::newRow("refused: the draft stays for a retry") << false;
    }
    void saveRunsOnceAndClosesItsDraft()
    {
        QFETCH(bool, ok);
        m_saved = ok;
        EditorForm form;
        form.setTitle(u"Review"_s);
        form.save();
        form.save();
        QCOMPARE(m_saves, 1);
        QVERIFY(form.saving());
        QCOMPARE(form.saveTitle(), u"Save"_s);
        // What is typed while the save runs would be lost when it closes the editor.
        form.setTitle(u"Review, moved"_s);
        form.setInvitees(u"ann@x.org"_s);
        QCOMPARE(m_state->editing()->title, u"Review"_s);
        QCOMPARE(m_state->editing()->invitees, QString());
        m_clock.advance(1000ms);
        QTRY_VERIFY(!form.saving());
        QCOMPARE(m_state->editingOpen(), !ok);
        if (!ok) {
            form.save();
            QCOMPARE(m_saves, 2);
            m_clock.advance(1000ms);
            QTRY_VERIFY(!form.saving());
        }
    }

    void aSaveClosesOnlyItsOwnDraft()
    {
        EditorForm form;
        form.save();
        // Cancelled while it ran, and another draft opened.
        m_state->setEditing(std::nullopt);
        m_state->newEvent();
        const QUuid next = m_state->editing()->opened;
        m_clock.advance(1000ms);
        QTRY_COMPARE(m_saves, 1);
        QVERIFY(m_state->editing());
        QCOMPARE(m_state->editing()->opened, next);
    }

    // A form keeps showing its draft once it is closed or another one replaces it (its
    // panel is on its way out), and takes no edits and closes nothing after.
    void aClosedDraftStaysShown_data()
    {
        QTest::addColumn<bool>("another");
        QTest::newRow("closed") << false;
        QTest::newRow("another draft opened") << true;
    }
    void aClosedDraftStaysShown()
    {
        QFETCH(bool, another);
        EditorForm form;
        form.setTitle(u"Standup"_s);
        form.setLocation(u"Room 4"_s);
        const QDateTime start = form.start();
        QSignalSpy changed(&form, &EditorForm::draftChanged);
        m_state->setEditing(std::nullopt);
        if (another)
            m_state->newEvent();
        QVERIFY(changed.size() > 0);
        QVERIFY(!form.open());
        QCOMPARE(form.title(), u"Standup"_s);
        QCOMPARE(form.location(), u"Room 4"_s);
        QCOMPARE(form.start(), start);
        QCOMPARE(form.heading(), u"New event"_s);
        form.setTitle(u"Standup, moved"_s);
        form.cancel();
        QCOMPARE(form.title(), u"Standup"_s);
        QCOMPARE(m_state->editingOpen(), another);
        if (another)
            QCOMPARE(m_state->editing()->title, QString());
    }

    void timesOutOfOrderAreNotSaved()
    {
        EditorForm form;
        form.setEnd(form.start());
        QVERIFY(form.invalid());
        form.save();
        QCOMPARE(m_saves, 0);
        QVERIFY(!form.saving());
    }

    void theServerIsAskedAfterAPause_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("demo");
        QTest::addColumn<QStringList>("asked");
        QTest::newRow("two characters") << u"ma"_s << false << QStringList{u"ma"_s};
        QTest::newRow("one character") << u"m"_s << false << QStringList{};
        QTest::newRow("the word after the last comma") << u"bob@x.org, ma"_s << false << QStringList{u"ma"_s};
        QTest::newRow("demo mode") << u"ma"_s << true << QStringList{};
    }
    void theServerIsAskedAfterAPause()
    {
        QFETCH(QString, typed);
        QFETCH(bool, demo);
        QFETCH(QStringList, asked);
        Mailbox::shared().setDemo(demo);
        m_state->newEvent();
        EditorForm form;
        form.setFocus(u"invite"_s);
        form.setInvitees(typed);
        m_clock.advance(349ms);
        QCOMPARE(m_asked, QStringList());
        m_clock.advance(1ms);
        QCOMPARE(m_asked, asked);
        m_clock.advance(100ms);
        if (!asked.isEmpty()) {
            QTRY_COMPARE(shown(form), QStringList{asked.first() + u"@server.example"_s});
            // Taking it replaces the word typed and keeps the field for the next person.
            form.hover(0);
            QVERIFY(form.enter());
            QVERIFY(m_state->editing()->invitees.endsWith(u"Server ma <ma@server.example>, "_s));
            QCOMPARE(form.focus(), u"invite"_s);
        } else {
            QCOMPARE(shown(form), QStringList());
        }
        Mailbox::shared().setDemo(false);
    }

    // The cached people are counted once per change of the mail, yet a change of the mail
    // while the field is open shows at once.
    void cachedPeopleFollowTheMail()
    {
        const auto from = [](const QString &name, const QString &email) {
            Mail mail;
            mail.gid = email;
            mail.fromName = name;
            mail.fromEmail = email;
            mail.labels = {u"INBOX"_s};
            return mail;
        };
        Mailbox::shared().setMails({from(u"Ann Lee"_s, u"ann@x.example"_s)});
        EditorForm form;
        form.setFocus(u"invite"_s);
        form.setInvitees(u"an"_s);
        QCOMPARE(shown(form), QStringList{u"ann@x.example"_s});
        form.setInvitees(u"ann"_s);
        QCOMPARE(shown(form), QStringList{u"ann@x.example"_s});
        Mailbox::shared().setMails({from(u"Annika Roe"_s, u"annika@x.example"_s)});
        QCOMPARE(shown(form), QStringList{u"annika@x.example"_s});
        Mailbox::shared().setMails({});
    }

    void aStaleAnswerIsDropped()
    {
        EditorForm form;
        form.setFocus(u"invite"_s);
        form.setInvitees(u"ma"_s);
        m_clock.advance(350ms);
        QCOMPARE(m_asked, QStringList{u"ma"_s});
        // A keystroke before the answer: the answer for "ma" never shows.
        form.setInvitees(u"mar"_s);
        m_clock.advance(100ms);
        QCOMPARE(shown(form), QStringList());
        m_clock.advance(350ms);
        QCOMPARE(m_asked, (QStringList{u"ma"_s, u"mar"_s}));
        m_clock.advance(100ms);
        QTRY_COMPARE(shown(form), QStringList{u"mar@server.example"_s});
        // Without the keyboard the list is empty; the arrows then pass on.
        form.setFocus(QString());
        QCOMPARE(shown(form), QStringList());
        QVERIFY(!form.down());
        QVERIFY(!form.enter());
    }
};

QTEST_GUILESS_MAIN(TestEditorForm)
#include "tst_editorform.moc"
