/*
 * Backs the invitation card: it formats the invite's fields, works out the line about conflicts
 * and sends the user's answer. The conflict line is cached by recompute(), which runs at
 * construction and again when the calendar's revision or status changes. Answers on their way are
 * kept in a table shared by all cards, since a card may be destroyed and made again before its
 * answer is sent. answer() enters the table and starts send(), which ends in landed(); that clears
 * the entry and tells the living cards that show the same invitation.
 */
#include "views/calendar/Invitation.h"

#include "calendar/Cal.h"
#include "calendar/CalMath.h"
#include "calendar/ICS.h"
#include "mailbox/Mailbox.h"
#include "prefs/Prefs.h"

#include <QHash>
#include <QSet>

namespace {

// The answers being sent, by message and invitation: a card opened again while its
// answer is on its way stays busy, so a second press cannot send a second mail.
QHash<QString, QString> &flights()
{
    // Maps a flightKey() to the answer's value, which busy() returns so the card can tell which
    // answer is on its way.
    static QHash<QString, QString> sending;
    return sending;
}

// The cards alive now; an answer that ends tells only these.
QSet<Invitation *> &cards()
{
    static QSet<Invitation *> alive;
    return alive;
}

QString flightKey(const Mail &mail, const Invite &invite)
{
    // The message id is part of the key, so the same invitation arriving in two messages has two
    // separate entries.
    return mail.id() + QLatin1Char('\n') + invite.uid;
}

void landed(const QString &key)
{
    // Removed before the signal, because the slots read busy() again and must find it empty.
    flights().remove(key);
    // A copy is walked, so a card created by a slot changes the shared set without disturbing this
    // loop.
    const QSet<Invitation *> now = cards();
    for (Invitation *card : now)
        if (flightKey(card->mail(), card->invite()) == key)
            emit card->busyChanged();
}

// Runs apart from the card, which may be gone when the answer has been sent.
QCoro::Task<> send(std::function<QCoro::Task<>(Invite, QString, Mail)> answer, Invite invite, QString value,
                   Mail mail, QString key)
{
    // The arguments are taken by value, so they live in the coroutine's frame and don't depend on
    // the card. Both outcomes must reach landed(): an entry left behind would make answer() refuse
    // this invitation until the program ends.
    try {
        co_await answer(std::move(invite), std::move(value), std::move(mail));
    } catch (...) {
        // The answer reports its own failures; the card only stops waiting.
    }
    landed(key);
}

} // namespace

Invitation::Invitation(Mail mail, Invite invite, Cal &cal, Calls calls, QObject *parent)
    : QObject(parent), m_mail(std::move(mail)), m_invite(std::move(invite)), m_cal(cal), m_calls(std::move(calls))
{
    cards().insert(this);
    connect(&m_cal, &Cal::revisionChanged, this, &Invitation::recompute);
    connect(&m_cal, &Cal::statusChanged, this, &Invitation::recompute);
    connect(&Prefs::shared(), &Prefs::rsvpsChanged, this, &Invitation::chosenChanged);
    // Fills the conflict line before anyone reads it; the connections above cover later changes.
    recompute();
}

Invitation::~Invitation()
{
    cards().remove(this);
}

QString Invitation::month() const
{
    // An invite without a start shows today's month, and day() falls back the same way, so the two
    // agree.
    const QDateTime at = m_invite.start.value_or(QDateTime::currentDateTime());
    return QLocale().toUpper(CalMath::format(at, "MMM"));
}

QString Invitation::day() const
{
    return CalMath::format(m_invite.start.value_or(QDateTime::currentDateTime()), "d");
}

QString Invitation::title() const
{
    return m_invite.summary.isEmpty() ? QStringLiteral("(no title)") : m_invite.summary;
}

QString Invitation::time() const
{
    if (!m_invite.start || !m_invite.end)
        return {};
    return ICS::when(*m_invite.start, *m_invite.end, m_invite.allDay);
}

QString Invitation::organizer() const
{
    if (m_invite.organizer.email.isEmpty())
        return {};
    const QString &name = m_invite.organizer.name;
    return QStringLiteral("From ") + (name.isEmpty() ? m_invite.organizer.email : name);
}

bool Invitation::answerable() const
{
    // The card needs a call to send with as well as an invite that the static rule accepts.
    return m_calls.answer && answerable(m_invite, Mailbox::shared().accounts());
}

QString Invitation::busy() const
{
    return flights().value(flightKey(m_mail, m_invite));
}

QString Invitation::chosen() const
{
    return Prefs::shared().rsvps().value(m_invite.uid);
}

void Invitation::answer(const QString &value)
{
    const QString key = flightKey(m_mail, m_invite);
    // The table is asked rather than this card, so an answer begun from an earlier card for the
    // same message also blocks a second one.
    if (!answerable() || flights().contains(key))
        return;
    // Entered before send() starts: a QCoro task runs at once up to its first suspension, so an
    // answer that finishes immediately would otherwise remove the key before it was added, and the
    // card would stay busy.
    flights().insert(key, value);
    emit busyChanged();
    send(m_calls.answer, m_invite, value, m_mail, key);
}

void Invitation::showInCalendar()
{
    // The check covers both the missing start and the empty function, either of which would fail
    // in the call.
    if (showsCalendar())
        m_calls.show(*m_invite.start);
}

void Invitation::ask()
{
    // The answer lands in the store's status, which recomputes the line.
    [](Cal *cal) -> QCoro::Task<> { co_await cal->access(); }(&m_cal);
}

void Invitation::recompute()
{
    const bool demo = Mailbox::shared().demo();
    // Demo mode reads conflicts whatever the access status. A cancelled invite skips the read,
    // since its line is empty anyway.
    const bool looks = !m_invite.cancelled() && (demo || m_cal.status() == Cal::fullAccess);
    // The store is read here, once per change, never from a binding.
    const QList<CalEvent> conflicts = looks ? m_cal.conflicts(m_invite) : QList<CalEvent>();
    const QString kind = conflictKind(m_invite, demo, m_cal.status(), m_cal.isDenied(), conflicts);
    const QString text = kind == QLatin1String("overlap") ? overlaps(conflicts) : QString();
    // Store changes that leave the line as it was send no signal, so the bindings aren't evaluated
    // again for nothing.
    if (kind == m_conflictKind && text == m_conflictText)
        return;
    m_conflictKind = kind;
    m_conflictText = text;
    emit conflictChanged();
}

bool Invitation::answerable(const Invite &invite, const QList<Account> &accounts)
{
    if (invite.cancelled() || invite.method == QLatin1String("PUBLISH") || invite.organizer.email.isEmpty())
        return false;
    for (const Account &account : accounts)
        if (account.email.compare(invite.organizer.email, Qt::CaseInsensitive) == 0)
            return false;
    return true;
}

QString Invitation::conflictKind(const Invite &invite, bool demo, int status, bool denied,
                                 const QList<CalEvent> &conflicts)
{
    if (invite.cancelled())
        return {};
    // The order of the cases matters: access is settled before the all-day case, so an all-day
    // invite without access still gives "ask" or "note", and with access it gives an empty line.
    if (!demo && status != Cal::fullAccess)
        return denied ? QStringLiteral("note") : QStringLiteral("ask");
    if (invite.allDay)
        return {};
    return conflicts.isEmpty() ? QStringLiteral("clear") : QStringLiteral("overlap");
}

QString Invitation::overlaps(const QList<CalEvent> &conflicts, const QTimeZone &zone, const QLocale &locale)
{
    if (conflicts.isEmpty())
        return {};
    CalMath::Calendar cal;
    cal.zone = zone;
    cal.locale = locale;
    QStringList named;
    // Two events at most are named and the rest counted: five conflicts name two and end in "and 3
    // more", while two conflicts get no such ending.
    for (const CalEvent &event : conflicts.mid(0, 2))
        named << (event.title.isEmpty() ? QStringLiteral("an event") : event.title) + QStringLiteral(" (")
                     + CalMath::time(event.start, cal) + QLatin1Char(')');
    QString text = QStringLiteral("Overlaps ") + named.join(QStringLiteral(", "));
    if (conflicts.size() >= 3)
        text += QStringLiteral(" and ") + QString::number(conflicts.size() - 2) + QStringLiteral(" more");
    return text;
}
