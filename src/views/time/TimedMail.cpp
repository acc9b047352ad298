/*
 * Gives QML the times, calendar cells and waiting messages it shows, and passes its choices on.
 * Apart from a reference to the mailbox it holds no state: each call reads the clock, the system
 * time zone and the mailbox again. Date arithmetic first converts to the local zone, because the
 * day and the time of day depend on it. Actions look a message up by id and hand it to Timers,
 * while several mailbox signals are merged into one change signal that makes QML read the
 * properties again.
 */
#include "views/time/TimedMail.h"

#include "time/Timers.h"
#include "model/Address.h"
#include "mailbox/Mailbox.h"
#include "platform/Clock.h"
#include "time/When.h"

#include <QLocale>

namespace {

// Asked for on each call rather than stored, so no copy here can go stale.
QTimeZone zone()
{
    return QTimeZone::systemTimeZone();
}

QDateTime now()
{
    return Clock::shared().now();
}

QVariantList choices(const QList<When::Choice> &list)
{
    QVariantList result;
    for (const When::Choice &choice : list)
        result.append(QVariantMap{{"title", choice.title},
                                  {"symbol", choice.symbol},
                                  {"date", choice.date},
                                  {"detail", When::label(choice.date, now())}});
    return result;
}

} // namespace

TimedMail &TimedMail::shared()
{
    // Never deleted, so the reference stays good until the process ends.
    static TimedMail *instance = new TimedMail(Mailbox::shared());
    return *instance;
}

TimedMail *TimedMail::create(QQmlEngine *, QJSEngine *)
{
    // Without C++ ownership the engine could delete the object that shared() still hands out.
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

TimedMail::TimedMail(Mailbox &box, QObject *parent) : QObject(parent), m_box(box)
{
    // One signal serves the three properties: the waiting messages, filter and accounts shape the
    // rows, and the draft feeds the other two. The mailbox must outlive this object, which keeps
    // only a reference to it.
    connect(&box, &Mailbox::scheduledChanged, this, &TimedMail::changed);
    connect(&box, &Mailbox::accountFilterChanged, this, &TimedMail::changed);
    connect(&box, &Mailbox::accountsChanged, this, &TimedMail::changed);
    connect(&box, &Mailbox::draftChanged, this, &TimedMail::changed);
}

QVariantList TimedMail::snoozeChoices() const
{
    return choices(When::snooze(now(), zone()));
}

QVariantList TimedMail::sendLaterChoices() const
{
    return choices(When::sendLater(now(), zone()));
}

QString TimedMail::label(const QDateTime &date) const
{
    return When::label(date, now(), zone());
}

QDateTime TimedMail::tomorrowMorning() const
{
    return When::dayAt(now(), 1, 8, 0, zone());
}

bool TimedMail::isFuture(const QDateTime &date) const
{
    // Strictly later: the present moment itself does not count as future.
    return date > now();
}

QDateTime TimedMail::stepped(const QDateTime &date, int minutes) const
{
    // Adds elapsed time, so 90 minutes is 5400 seconds. The widening comes before the
    // multiplication, which could otherwise overflow an int.
    return date.addSecs(qint64(minutes) * 60);
}

QDateTime TimedMail::addDays(const QDateTime &date, int days) const
{
    // Moves the local date and keeps the clock time, so 08:00 stays 08:00 across a clock change,
    // where adding 24 hours would shift it. If no valid moment results, the date comes back
    // unchanged.
    const QDateTime local = date.toTimeZone(zone());
    const QDateTime moved(local.date().addDays(days), local.time(), zone());
    return moved.isValid() ? moved : date;
}

QString TimedMail::timeText(const QDateTime &date) const
{
    return When::timeText(date, zone());
}

QDateTime TimedMail::applyTime(const QDateTime &date, const QString &text) const
{
    const auto time = When::parseTime(text);
    if (!time)
        return date;
    // The day is taken in the local zone: 23:30 UTC on the 3rd is already the 4th at UTC+2, so the
    // typed time lands on the 4th.
    return When::onDay(date.toTimeZone(zone()).date(), time->first, time->second, zone());
}

QVariantList TimedMail::monthCells(const QDateTime &date, const QDateTime &shown) const
{
    // All three are reduced to local days before comparing, so today is never marked past,
    // whatever the hour.
    const QDate today = now().toTimeZone(zone()).date();
    const QDate selected = date.toTimeZone(zone()).date();
    const QDate month = shown.toTimeZone(zone()).date();
    const QLocale locale;
    QVariantList cells;
    // startOfDay gives the first moment that exists, even where a clock change skips midnight. The
    // month test includes the year, so the same month of another year does not match.
    for (const QDate &day : MiniMonth::days(month, MiniMonth::firstWeekday(locale)))
        cells.append(QVariantMap{{"day", day.startOfDay(zone())},
                                 {"number", day.day()},
                                 {"past", day < today},
                                 {"selected", day == selected},
                                 {"today", day == today},
                                 {"inMonth", day.month() == month.month() && day.year() == month.year()},
                                 {"name", locale.toString(day, QStringLiteral("dddd, MMMM d"))}});
    return cells;
}

QStringList TimedMail::weekdaySymbols() const
{
    // Must begin on the same weekday as the grid in monthCells, or the headings would stand over
    // the wrong columns.
    return MiniMonth::weekdaySymbols(MiniMonth::firstWeekday());
}

QString TimedMail::monthTitle(const QDateTime &shown) const
{
    return QLocale().toString(shown.toTimeZone(zone()).date(), QStringLiteral("MMMM yyyy"));
}

QDateTime TimedMail::addMonths(const QDateTime &date, int months) const
{
    const QDateTime local = date.toTimeZone(zone());
    // QDate shortens to the last day of the month: January 31 plus one month is February 28 or 29,
    // and going back one month then gives January 28 or 29, not 31.
    return QDateTime(local.date().addMonths(months), local.time(), zone());
}

QDateTime TimedMail::pick(const QDateTime &date, const QDateTime &day) const
{
    // With no valid date yet, the picked day gets 08:00.
    const QTime time = date.isValid() ? date.toTimeZone(zone()).time() : QTime(8, 0);
    return When::onDay(day.toTimeZone(zone()).date(), time.hour(), time.minute(), zone());
}

QString TimedMail::dayText(const QDateTime &date) const
{
    return QLocale().toString(date.toTimeZone(zone()).date(), QStringLiteral("dddd, MMM d, yyyy"));
}

QString TimedMail::sendLaterNote() const
{
    QString note = QStringLiteral("Tidewick needs to be open at that time; if it isn't, it sends when you next open it.");
    // The extra sentence needs an open draft whose account is found and is not IMAP; otherwise the
    // general note stands alone.
    if (const auto &draft = m_box.draft()) {
        const std::optional<Account> account = m_box.account(draft->from);
        if (account && !account->isImap())
            note += QStringLiteral(" A copy also waits in Gmail's Drafts.");
    }
    return note;
}

void TimedMail::scheduleDraft(const QDateTime &at)
{
    // A copy is held, so the draft being scheduled stays intact even if the mailbox's own draft
    // changes during the call.
    if (const std::optional<Draft> draft = m_box.draft())
        Timers::schedule(*draft, at);
}

void TimedMail::snooze(const QString &id, const QDateTime &until)
{
    // An id no longer in the list does nothing. Returning right after the call also means the list
    // is not walked further should the call change it.
    for (const Mail &mail : m_box.mails()) {
        if (mail.id() == id) {
            Timers::snooze(mail, until);
            return;
        }
    }
}

void TimedMail::edit(const QString &id)
{
    for (const ScheduledMail &one : m_box.scheduled()) {
        if (one.id == id) {
            Timers::edit(one);
            return;
        }
    }
}

void TimedMail::cancel(const QString &id)
{
    for (const ScheduledMail &one : m_box.scheduled()) {
        if (one.id == id) {
            Timers::cancel(one);
            return;
        }
    }
}

QVariantList TimedMail::scheduledRows() const
{
    QList<ScheduledMail> shown;
    const std::optional<QString> filter = m_box.accountFilter();
    // One moment is used for the whole pass, so each message's undo window is judged against the
    // same time.
    const QDateTime at = now();
    for (const ScheduledMail &one : m_box.scheduled())
        if ((!filter || one.draft.from == *filter) && !one.inUndoWindow(at))
            shown.append(one);
    // Stable, so messages due at the same moment keep the mailbox's order.
    std::stable_sort(shown.begin(), shown.end(), [](const auto &a, const auto &b) { return a.at < b.at; });
    QVariantList rows;
    // With a single account there is nothing to tell apart, so the tint stays -1, as it does for
    // an account that is not found.
    const bool tinted = m_box.accounts().size() >= 2;
    for (const ScheduledMail &one : shown) {
        const QList<Address::Pair> to = Address::list(one.draft.to);
        // When no address can be read from the recipient text, the raw text stands in for both
        // name and email.
        const Address::Pair first = to.isEmpty() ? Address::Pair{one.draft.to, one.draft.to} : to.first();
        const QString when = When::label(one.at, now(), zone());
        const QString title = QStringLiteral("To: ") + Address::friendly(first);
        QString preview = one.draft.body;
        preview.replace(u'\n', u' ');
        int tint = -1;
        if (tinted)
            if (const std::optional<Account> account = m_box.account(one.draft.from))
                tint = account->tint;
        rows.append(QVariantMap{
            {"id", one.id},
            {"title", title},
            {"name", first.name.isEmpty() ? first.email : first.name},
            {"email", first.email},
            {"tint", tint},
            {"outbox", one.isOutbox()},
            {"status", one.isOutbox() ? QStringLiteral("Outbox: waiting for a connection") : when},
            {"statusSymbol", one.isOutbox() ? QStringLiteral("wifi.slash") : QStringLiteral("clock")},
            {"subject", one.draft.subject},
            {"preview", preview},
            {"accessible", title + QStringLiteral(". ") + one.draft.subject + QStringLiteral(". Sends ") + when + u'.'}});
    }
    return rows;
}

double TimedMail::draftRemind() const
{
    const auto &draft = m_box.draft();
    // No open draft reads the same as a draft whose interval is 0.
    return draft ? draft->remind : 0;
}

void TimedMail::setDraftRemind(double seconds)
{
    // This edits a copy, so the whole draft has to be set back for the change to reach the
    // mailbox. With no draft open the value is dropped.
    if (auto draft = m_box.draft()) {
        draft->remind = seconds;
        m_box.setDraft(draft);
    }
}

bool TimedMail::draftHasRecipient() const
{
    const auto &draft = m_box.draft();
    return draft && draft->hasRecipient();
}
