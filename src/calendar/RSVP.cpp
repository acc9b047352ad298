/*
 * Answers an invitation in a fixed order: mail to the organizer, then the remembered answer, then
 * the calendar, then a toast. Nothing is stored or changed until send() has returned without
 * throwing, so each early return leaves the answer and the calendar as they were. Demo mode skips
 * the checks, the mail and the calendar, but still remembers the answer and shows the toast.
 */
#include "calendar/RSVP.h"

#include "prefs/Prefs.h"
#include "calendar/Cal.h"
#include "calendar/ICS.h"
#include "model/Draft.h"
#include "mailbox/Mailbox.h"
#include "model/Toast.h"
#include "sync/Sync.h"

#include <QRegularExpression>
#include <QUuid>

namespace RSVP {

namespace {

void toast(const QString &text)
{
    Toast t;
    t.text = text;
    t.seconds = 6;
    Mailbox::shared().setToast(t);
}

// The organizer's address goes into a To header: it must be one plain address.
bool isOneAddress(const QString &address)
{
    // Commas, semicolons, angle brackets and quotes are refused, so the value can't name a second
    // recipient. The domain must begin and end with a letter or digit: "a@b" passes, "a@b-"
    // doesn't.
    static const QRegularExpression pattern(QStringLiteral("^[^\\s@<>(),;:\"\\\\\\[\\]]+@[A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?$"));
    return pattern.match(address).hasMatch();
}

// Outside text in a subject: line breaks and other control characters become spaces.
QString oneLine(QString text)
{
    // Each such character becomes one space and none is dropped, so a CR LF pair leaves two
    // spaces.
    for (QChar &c : text)
        if (c.category() == QChar::Other_Control || c == QChar(0x2028) || c == QChar(0x2029))
            c = QLatin1Char(' ');
    return text;
}

} // namespace

QString word(const QString &answer)
{
    if (answer == QLatin1String("ACCEPTED"))
        return QStringLiteral("Accepted");
    if (answer == QLatin1String("TENTATIVE"))
        return QStringLiteral("Maybe");
    if (answer == QLatin1String("DECLINED"))
        return QStringLiteral("Declined");
    return answer;
}

// The arguments taken by value live in the coroutine while it is suspended; `sync` and `cal` are
// references and must outlive the task.
QCoro::Task<> answer(Invite invite, QString answer, Mail mail, Sync &sync, Cal &cal)
{
    const QString w = word(answer);
    const Invite::Person me = invite.me(mail.account);
    const QString myName = me.name.isEmpty() ? me.email : me.name;
    const QString organizerName = invite.organizer.name.isEmpty() ? invite.organizer.email : invite.organizer.name;
    const bool demo = Mailbox::shared().demo();

    if (!demo) {
        const QString organizer = invite.organizer.email.trimmed();
        if (!isOneAddress(organizer)) {
            toast(QStringLiteral("Couldn't send your answer: the invitation names no valid organizer address."));
            co_return;
        }
        // An answer names the meeting's time; one that doesn't read is never sent.
        if (!invite.start || !invite.start->isValid() || (invite.end && !invite.end->isValid())) {
            toast(QStringLiteral("Couldn't send your answer: the invitation's time doesn't read."));
            co_return;
        }
        Draft draft;
        draft.from = mail.account;
        draft.to = organizer;
        draft.subject = oneLine(w + QStringLiteral(": ") + invite.summary);
        // For "TENTATIVE" and the name Ann the body is "Ann might attend."; for "ACCEPTED" it is
        // "Ann has accepted this invitation."
        draft.body = answer == QLatin1String("TENTATIVE") ? myName + QStringLiteral(" might attend.")
                                                          : myName + QStringLiteral(" has ") + w.toLower() + QStringLiteral(" this invitation.");
        draft.calendar = ICS::reply(invite, me, answer, QDateTime::currentDateTimeUtc());
        draft.calendarMethod = QStringLiteral("REPLY");
        try {
            co_await sync.send(draft);
        } catch (...) {
            toast(QStringLiteral("Couldn't send your answer: ") + describe(std::current_exception()));
            co_return;
        }
    }

    // Reached in demo mode or after a finished send, so a failed send never overwrites an earlier
    // answer.
    Prefs::shared().changeRsvps([&](StringMap &map) { map.insert(invite.uid, answer); });

    QString suffix;
    if (answer == QLatin1String("DECLINED")) {
        if (!demo)
            cal.removeOwn(invite); // demo mode never removes anything from a calendar
    } else if (!demo && co_await cal.access()) {
        try {
            co_await cal.save(invite, answer == QLatin1String("TENTATIVE"), mail.account);
        } catch (...) {
            // The answer is already sent and remembered, so a calendar failure only lengthens the
            // toast.
            suffix = QStringLiteral(" · ") + describe(std::current_exception());
        }
    }
    toast(w + QStringLiteral(" · ") + organizerName + QStringLiteral(" was told") + suffix);
}

} // namespace RSVP
