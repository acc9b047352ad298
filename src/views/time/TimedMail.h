#pragma once

#include <QDateTime>
#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <QVariantList>

class Mailbox;

// What the time menus, the date and time fields and the scheduled list show and do:
// the quick picks with their labels, the month grid's cells, typed times, and the calls
// into timed mail (snooze, schedule the open draft, edit or cancel a waiting message).
// Dates are in the user's time zone.
class TimedMail : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The waiting messages the scheduled list shows (account filter applied), earliest first.
    Q_PROPERTY(QVariantList scheduledRows READ scheduledRows NOTIFY changed)
    // The open draft's follow-up interval in seconds.
    Q_PROPERTY(double draftRemind READ draftRemind WRITE setDraftRemind NOTIFY changed)
    Q_PROPERTY(bool draftHasRecipient READ draftHasRecipient NOTIFY changed)

public:
    static TimedMail &shared();
    static TimedMail *create(QQmlEngine *, QJSEngine *);
    explicit TimedMail(Mailbox &box, QObject *parent = nullptr);

    // {title, symbol, date, detail} of each quick pick.
    Q_INVOKABLE QVariantList snoozeChoices() const;
    Q_INVOKABLE QVariantList sendLaterChoices() const;
    Q_INVOKABLE QString label(const QDateTime &date) const;
    // The custom time a menu starts from: tomorrow at 08:00.
    Q_INVOKABLE QDateTime tomorrowMorning() const;
    Q_INVOKABLE bool isFuture(const QDateTime &date) const;
    // `minutes` later (earlier when negative) in calendar time.
    Q_INVOKABLE QDateTime stepped(const QDateTime &date, int minutes) const;
    Q_INVOKABLE QDateTime addDays(const QDateTime &date, int days) const;
    // The time of day in the user's short style.
    Q_INVOKABLE QString timeText(const QDateTime &date) const;
    // The typed time set on the day of `date`; `date` unchanged when it does not read.
    Q_INVOKABLE QDateTime applyTime(const QDateTime &date, const QString &text) const;

    // The month grid of the month of `shown`: {day, number, past, selected, today,
    // inMonth, name} per cell; `date` is the selected day.
    Q_INVOKABLE QVariantList monthCells(const QDateTime &date, const QDateTime &shown) const;
    Q_INVOKABLE QStringList weekdaySymbols() const;
    Q_INVOKABLE QString monthTitle(const QDateTime &shown) const;
    Q_INVOKABLE QDateTime addMonths(const QDateTime &date, int months) const;
    // `day` at the hour and minute of `date` (a picked day keeps the time).
    Q_INVOKABLE QDateTime pick(const QDateTime &date, const QDateTime &day) const;
    Q_INVOKABLE QString dayText(const QDateTime &date) const;

    // The send-later menu's note for the open draft's sending account.
    Q_INVOKABLE QString sendLaterNote() const;
    // Schedules the open draft; nothing when no draft is open.
    Q_INVOKABLE void scheduleDraft(const QDateTime &at);
    // Snoozes the conversation of the message `id` ("address/gid").
    Q_INVOKABLE void snooze(const QString &id, const QDateTime &until);
    Q_INVOKABLE void edit(const QString &id);
    Q_INVOKABLE void cancel(const QString &id);

    QVariantList scheduledRows() const;
    double draftRemind() const;
    void setDraftRemind(double seconds);
    bool draftHasRecipient() const;

signals:
    void changed();

private:
    Mailbox &m_box;
};
