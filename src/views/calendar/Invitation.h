#pragma once

#include "calendar/CalEvent.h"
#include "calendar/Invite.h"
#include "model/Account.h"
#include "model/Mail.h"

#include <QCoroTask>
#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QTimeZone>
#include <QtQml/qqmlregistration.h>

#include <functional>

class Cal;

// The invitation card of one opened message: what it shows, worked out here once per
// invitation and per change of the calendar store, and its answer in flight. Made by
// the reader for each message whose calendar part is an invitation; InviteCard.qml draws
// it. Main thread.
class Invitation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the reader")
    Q_PROPERTY(QString month READ month CONSTANT)
    Q_PROPERTY(QString day READ day CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool cancelled READ cancelled CONSTANT)
    Q_PROPERTY(QString time READ time CONSTANT)
    Q_PROPERTY(QString location READ location CONSTANT)
    Q_PROPERTY(QString organizer READ organizer CONSTANT)
    Q_PROPERTY(bool repeats READ repeats CONSTANT)
    Q_PROPERTY(bool answerable READ answerable CONSTANT)
    Q_PROPERTY(bool showsCalendar READ showsCalendar CONSTANT)
    Q_PROPERTY(QString busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString chosen READ chosen NOTIFY chosenChanged)
    Q_PROPERTY(QString conflictKind READ conflictKind NOTIFY conflictChanged)
    Q_PROPERTY(QString conflictText READ conflictText NOTIFY conflictChanged)

public:
    // The calls the card makes; one left empty hides what would call it.
    struct Calls {
        // Sends the answer and records it; never throws.
        std::function<QCoro::Task<>(Invite, QString answer, Mail)> answer;
        // The calendar tab on the invitation's day.
        std::function<void(QDateTime)> show;
    };

    Invitation(Mail mail, Invite invite, Cal &cal, Calls calls, QObject *parent = nullptr);
    ~Invitation() override;

    QString month() const;
    QString day() const;
    QString title() const;
    bool cancelled() const { return m_invite.cancelled(); }
    QString time() const;
    QString location() const { return m_invite.location; }
    QString organizer() const;
    bool repeats() const { return !m_invite.rrule.isEmpty(); }
    bool answerable() const;
    bool showsCalendar() const { return m_invite.start && bool(m_calls.show); }
    QString busy() const;
    QString chosen() const;
    QString conflictKind() const { return m_conflictKind; }
    QString conflictText() const { return m_conflictText; }
    const Invite &invite() const { return m_invite; }
    const Mail &mail() const { return m_mail; }

    // Sends this answer ("ACCEPTED", "TENTATIVE", "DECLINED") unless one is being sent for
    // this invitation of this message, from this card or an earlier one.
    Q_INVOKABLE void answer(const QString &value);
    Q_INVOKABLE void showInCalendar();
    // Asks for calendar access; the conflict line follows the store's status.
    Q_INVOKABLE void ask();

    // ---- the decisions ----
    // Whether the user may answer: not cancelled or published, an organizer address that
    // is none of the user's accounts (letter case ignored).
    static bool answerable(const Invite &invite, const QList<Account> &accounts);
    // What the conflict line shows: "" (nothing), "ask", "note", "clear" or "overlap".
    static QString conflictKind(const Invite &invite, bool demo, int status, bool denied,
                                const QList<CalEvent> &conflicts);
    // "Overlaps Standup (9:30 AM), Review (10:00 AM) and 3 more".
    static QString overlaps(const QList<CalEvent> &conflicts, const QTimeZone &zone = QTimeZone::systemTimeZone(),
                            const QLocale &locale = QLocale());

signals:
    void busyChanged();
    void chosenChanged();
    void conflictChanged();

private:
    void recompute();

    Mail m_mail;
    Invite m_invite;
    Cal &m_cal;
    Calls m_calls;
    QString m_conflictKind;
    QString m_conflictText;
};
