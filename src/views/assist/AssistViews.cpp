/*
 * Feeds the briefing panel, the unsubscribe card and the task buttons from one shared object.
 * use() hands it the assistant and the calendar and ties their signals, the mailbox's and some
 * preferences' to the single changed signal, upon which the views read everything again. The
 * getters work out their answers on each read instead of keeping them. Actions that wait run as
 * coroutines nobody awaits; those that add a reminder or an event report through a toast. Either
 * pointer may be null, which the getters and the actions allow for.
 */
#include "views/assist/AssistViews.h"

#include "model/ProviderName.h"
#include "calendar/Cal.h"
#include "calendar/Moments.h"
#include "mailbox/Mailbox.h"
#include "model/Fmt.h"
#include "platform/Clock.h"
#include "platform/Failure.h"
#include "prefs/Prefs.h"
#include "views/calendar/CalendarRows.h"

#include <QJSEngine>
#include <QMetaMethod>
#include <QMetaProperty>

namespace {

void toast(const QString &text)
{
    Toast shown;
    shown.text = text;
    shown.seconds = 6;
    Mailbox::shared().setToast(shown);
}

// Every preference of the AI jobs (and the text size) redraws what reads them.
void watchPrefs(QObject *receiver, const QMetaMethod &slot)
{
    Prefs &prefs = Prefs::shared();
    const QMetaObject *meta = prefs.metaObject();
    // Starting at propertyOffset() leaves out the properties inherited from the base class.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        const QLatin1String name(property.name());
        // Matching by prefix picks up a new preference named "ai…" or "unsub…" without a change
        // here, provided it has a notify signal.
        if (property.hasNotifySignal()
            && (name.startsWith(QLatin1String("ai")) || name.startsWith(QLatin1String("unsub")) || name == QLatin1String("textScale")))
            QObject::connect(&prefs, property.notifySignal(), receiver, slot);
    }
}

// Gives nullopt for a message no longer in the mailbox's list, which a briefing may still name.
std::optional<Mail> mailOf(const QString &id)
{
    for (const Mail &mail : Mailbox::shared().mails())
        if (mail.id() == id)
            return mail;
    return std::nullopt;
}

// Runs on by itself; the toast is the result.
QCoro::Task<> remindTask(QPointer<Cal> cal, TaskItem task, Mail mail)
{
    if (!cal)
        co_return;
    // Nobody awaits this task, so an error not turned into a toast here would reach no one.
    try {
        co_await cal->addReminder(task.title, task.due, task.timed, Moments::link(mail.id()).toString(),
                                  AssistViews::notes(mail));
        toast(QStringLiteral("Added to Reminders"));
    } catch (const Failure &failure) {
        toast(failure.description());
    } catch (const std::exception &error) {
        toast(QString::fromUtf8(error.what()));
    }
}

// Adds the task's due date as an event; a task without one is left alone. The arguments are copies
// because the body goes on after the caller has returned.
QCoro::Task<> addEventTask(QPointer<Cal> cal, TaskItem task, Mail mail)
{
    if (!cal || !task.due)
        co_return;
    const bool allowed = co_await cal->access();
    // The calendar may have been destroyed while the coroutine was suspended, so the pointer is
    // checked again before its next use.
    if (!cal)
        co_return;
    if (!allowed) {
        // The calendar is a folder of ours: no system setting grants it, its folder must be writable.
        toast(QStringLiteral("Tidewick can't reach your calendar. Check that its folder can be written: ") + cal->folder());
        co_return;
    }
    CalEvent event;
    // Without a time of day the task becomes an all-day event. With one it gets half an hour: due
    // at 14:00, it ends at 14:30.
    event.allDay = !task.timed;
    if (task.timed) {
        event.start = *task.due;
        event.end = event.start.addSecs(1800);
    } else {
        // The whole due day where the user is; the store keeps an all-day end inside it.
        event.start = task.due->toTimeZone(QTimeZone::systemTimeZone()).date().startOfDay(QTimeZone::systemTimeZone());
        event.end = event.start.addSecs(86400 - 1);
    }
    event.title = task.title.isEmpty() ? QStringLiteral("(no subject)") : task.title;
    event.url = Moments::link(mail.id()).toString();
    event.notes = AssistViews::notes(mail);
    try {
        // An empty id means there is no calendar to save to. The throw skips both the save and the
        // success toast.
        event.calendar = cal->defaultCalendarID();
        if (event.calendar.isEmpty())
            throw Cal::CalError(Cal::CalError::noCalendar);
        cal->saveEvent(event);
        toast(QStringLiteral("Added to Calendar"));
    } catch (const Failure &failure) {
        toast(QStringLiteral("Couldn't add it: ") + failure.description());
    }
}

QCoro::Task<> unsubscribeTask(QPointer<Assist> assist, Dormant dormant)
{
    if (assist)
        co_await assist->unsubscribe(std::move(dormant));
}

// The answer is dropped here, as meetingsState() reads the calendar's status afresh at each
// change.
QCoro::Task<> askTask(QPointer<Cal> cal)
{
    if (cal)
        co_await cal->access();
}

} // namespace

// Created on first use and not deleted, so no static destructor runs for it at exit while other
// objects may still refer to it.
AssistViews &AssistViews::shared()
{
    static AssistViews *instance = new AssistViews;
    return *instance;
}

// The QML engine calls this to get the singleton. Without C++ ownership the engine could delete an
// object that the C++ side still uses.
AssistViews *AssistViews::create(QQmlEngine *, QJSEngine *)
{
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

// The old objects are disconnected first. Otherwise a replaced assistant would go on redrawing the
// views, and passing the same one twice would connect it twice.
void AssistViews::use(Assist *assist, Cal *cal)
{
    if (m_assist)
        disconnect(m_assist, nullptr, this, nullptr);
    if (m_cal)
        disconnect(m_cal, nullptr, this, nullptr);
    m_assist = assist;
    m_cal = cal;
    if (assist)
        connect(assist, &Assist::changed, this, &AssistViews::changed);
    if (cal) {
        connect(cal, &Cal::revisionChanged, this, &AssistViews::changed);
        connect(cal, &Cal::statusChanged, this, &AssistViews::changed);
    }
    // The preferences and the mailbox are shared objects that the disconnects above leave alone,
    // so they are connected on the first call only; each later call would add another set.
    static bool watching = false;
    if (!watching) {
        watching = true;
        // The signal is found by its text, which the compiler does not check: renaming changed()
        // means changing this string too.
        watchPrefs(this, metaObject()->method(metaObject()->indexOfSignal("changed()")));
        connect(&Mailbox::shared(), &Mailbox::mailsChanged, this, &AssistViews::changed);
        connect(&Mailbox::shared(), &Mailbox::demoChanged, this, &AssistViews::changed);
        connect(&Mailbox::shared(), &Mailbox::folderChanged, this, &AssistViews::changed);
        connect(&Mailbox::shared(), &Mailbox::searchChanged, this, &AssistViews::changed);
    }
    emit changed();
}

// ---- the briefing panel ----

QString AssistViews::today() const
{
    return Fmt::format(Clock::shared().now(), QTimeZone::systemTimeZone(), QLocale(), "EEEEMMMMd");
}

bool AssistViews::briefingBusy() const
{
    return m_assist && m_assist->busy().contains(Assist::briefingKey(Clock::shared().now()));
}

QString AssistViews::briefingWaiting() const
{
    const QString provider = AIProviders::shortName(m_assist ? m_assist->provider(AIFeature::briefing) : AIProvider::off);
    // An earlier briefing stays readable while a new one is written, so the wording tells an
    // update from a first reading.
    const bool held = m_assist && m_assist->briefing();
    return provider + (held ? QStringLiteral(" is updating it…") : QStringLiteral(" is reading your inbox…"));
}

QString AssistViews::briefingFailure() const
{
    if (!m_assist)
        return {};
    const auto failed = m_assist->failed().constFind(Assist::briefingKey(Clock::shared().now()));
    return failed == m_assist->failed().constEnd() ? QString() : QStringLiteral("Couldn't write the briefing: ") + *failed;
}

// One row for each brief of the kind, in the briefing's order. A brief whose message is gone keeps
// its text but gets "?" as its name and an empty email and subtitle.
QVariantList AssistViews::rows(const QString &kind) const
{
    QVariantList list;
    if (!m_assist || !m_assist->briefing())
        return list;
    for (const Brief &brief : *m_assist->briefing()) {
        if (brief.kind != kind)
            continue;
        const std::optional<Mail> mail = mailOf(brief.id);
        const QString name = !mail ? QStringLiteral("?") : mail->senderName();
        const QString subtitle = mail ? name + QStringLiteral(" · ") + mail->subject : QString();
        list.append(QVariantMap{{QStringLiteral("id"), brief.id},
                                {QStringLiteral("text"), brief.text},
                                {QStringLiteral("name"), name},
                                {QStringLiteral("email"), mail ? mail->fromEmail : QString()},
                                {QStringLiteral("subtitle"), subtitle},
                                {QStringLiteral("label"), brief.text + QStringLiteral(". ") + (mail ? name : QString())
                                                              + QStringLiteral(", ") + (mail ? mail->subject : QString())}});
    }
    return list;
}

// Demo mode counts as having access, whatever the calendar's status. "ask" is left for a calendar
// that is neither granted nor denied; "none" also covers having no calendar at all.
QString AssistViews::meetingsState() const
{
    if (!m_cal)
        return QStringLiteral("none");
    if (Mailbox::shared().demo() || m_cal->status() == Cal::fullAccess)
        return QStringLiteral("events");
    return m_cal->isDenied() ? QStringLiteral("none") : QStringLiteral("ask");
}

QVariantList AssistViews::meetings() const
{
    QVariantList list;
    // "events" is returned only when there is a calendar, so m_cal needs no check of its own
    // below.
    if (meetingsState() != QLatin1String("events"))
        return list;
    const QDateTime start = Clock::shared().now().toTimeZone(QTimeZone::systemTimeZone()).date().startOfDay(QTimeZone::systemTimeZone());
    // The colors are gathered once, so each event needs only a lookup. An event whose calendar is
    // not listed gets a row without a color.
    QHash<QString, QColor> colors;
    for (const CalCalendar &calendar : m_cal->calendars())
        colors.insert(calendar.id, calendar.color);
    for (const CalEvent &event : m_cal->ready(start, start.addSecs(86400))) {
        const auto color = colors.constFind(event.calendar);
        QVariantMap row = Agenda::map(Agenda::row(event, color == colors.constEnd() ? std::nullopt : std::optional(*color)));
        row.insert(QStringLiteral("key"), event.key());
        list.append(row);
    }
    return list;
}

// True only when a finished briefing is there and empty. A missing one, one being written or a
// failed one says nothing about the day yet. With a calendar, today must have no events either;
// without one the briefing alone decides.
bool AssistViews::nothingToday() const
{
    if (!m_assist || briefingBusy() || !m_assist->briefing() || !m_assist->briefing()->isEmpty() || !briefingFailure().isEmpty())
        return false;
    if (!m_cal)
        return true;
    const QDateTime start = Clock::shared().now().toTimeZone(QTimeZone::systemTimeZone()).date().startOfDay(QTimeZone::systemTimeZone());
    return m_cal->ready(start, start.addSecs(86400)).isEmpty();
}

void AssistViews::refreshBriefing()
{
    if (m_assist)
        m_assist->openBriefing(true);
}

void AssistViews::closeBriefing()
{
    if (m_assist)
        m_assist->setShowBriefing(false);
}

void AssistViews::openBrief(const QString &id)
{
    // The panel is closed before the mailbox is told to show the message.
    closeBriefing();
    Mailbox::shared().reveal(id);
}

void AssistViews::askCalendar()
{
    askTask(m_cal);
}

// ---- the unsubscribe card ----

QList<Dormant> AssistViews::suggestions() const
{
    Prefs &prefs = Prefs::shared();
    // Newsletters are known only while the sorting job marks them.
    if (!m_assist || m_assist->provider(AIFeature::sort) == AIProvider::off)
        return {};
    const QDateTime now = Clock::shared().now();
    // hideForWeek() stores this same week value, so the suggestions return by themselves once the
    // current week differs from the stored one.
    if (prefs.unsubWeek() == Assist::week(now, QTimeZone::systemTimeZone()))
        return {};
    return Assist::dormant(Mailbox::shared().mails(), prefs.unsubDismissed(), now);
}

// With 12 mails, 9 of them unread and no lastRead, this gives "12 emails · 9 unread · never
// opened".
QString AssistViews::counts(const Dormant &dormant, const QDateTime &now)
{
    return QString::number(dormant.count) + QStringLiteral(" emails · ") + QString::number(dormant.unread)
         + QStringLiteral(" unread · ")
         + (dormant.lastRead ? QStringLiteral("last opened ") + Fmt::date(*dormant.lastRead, now) : QStringLiteral("never opened"));
}

QVariantList AssistViews::unsubscribeRows() const
{
    QVariantList list;
    const QDateTime now = Clock::shared().now();
    // At most four senders are listed. Later ones move up when an earlier one drops out of
    // suggestions().
    for (const Dormant &dormant : suggestions().mid(0, 4))
        list.append(QVariantMap{{QStringLiteral("email"), dormant.email},
                                {QStringLiteral("name"), dormant.name},
                                {QStringLiteral("counts"), counts(dormant, now)},
                                {QStringLiteral("keepLabel"), QStringLiteral("Keep ") + dormant.name},
                                {QStringLiteral("unsubscribeLabel"), QStringLiteral("Unsubscribe from ") + dormant.name},
                                {QStringLiteral("question"), QStringLiteral("Unsubscribe from ") + dormant.name + u'?'}});
    return list;
}

// The card belongs to the plain inbox: another folder or a search hides it, even when there are
// suggestions.
bool AssistViews::unsubscribeShown() const
{
    const Mailbox &box = Mailbox::shared();
    return box.folder() == Folder::inbox && box.search().isEmpty() && !suggestions().isEmpty();
}

// suggestions() passes this set to Assist::dormant. Adding a sender already in it changes nothing.
void AssistViews::keep(const QString &email)
{
    Prefs::shared().changeUnsubDismissed([&](QSet<QString> &set) { set.insert(email); });
}

void AssistViews::hideForWeek()
{
    Prefs::shared().setUnsubWeek(Assist::week(Clock::shared().now(), QTimeZone::systemTimeZone()));
}

// Looks the sender up again instead of trusting the drawn row, so an email that is no longer
// suggested does nothing. The loop holds its own list, which stays as it is while the started task
// changes the mailbox or the preferences.
void AssistViews::unsubscribe(const QString &email)
{
    for (const Dormant &dormant : suggestions())
        if (dormant.email == email)
            unsubscribeTask(m_assist, dormant);
}

// ---- task rows ----

QString AssistViews::notes(const Mail &mail)
{
    // Reminders and events share this one line, which names the message they came from.
    return QStringLiteral("From ") + mail.senderName() + QStringLiteral(" <")
         + mail.fromEmail + QStringLiteral(">: ") + mail.subject;
}

// Empty without a due date. The time is added only for a timed task, so a date alone does not show
// a made-up hour. Both are given in the user's zone, the one addEventTask takes the day from.
QString AssistViews::dueLine(const TaskItem &task)
{
    if (!task.due)
        return {};
    const QTimeZone zone = QTimeZone::systemTimeZone();
    QString line = QStringLiteral("Due ") + Fmt::format(*task.due, zone, QLocale(), "yMMMd");
    if (task.timed)
        line += QStringLiteral(", ") + Fmt::format(*task.due, zone, QLocale());
    return line;
}

// Returns at the first suspension and the toast comes later. A task without a due date can be
// added too, unlike in addEvent().
void AssistViews::remind(const TaskItem &task, const Mail &mail)
{
    remindTask(m_cal, task, mail);
}

// Without a due date nothing happens and no toast shows, because addEventTask returns first.
void AssistViews::addEvent(const TaskItem &task, const Mail &mail)
{
    addEventTask(m_cal, task, mail);
}
