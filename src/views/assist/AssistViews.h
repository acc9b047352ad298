#pragma once

#include "assist/Assist.h"
#include "calendar/Cal.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>


class QJSEngine;
class QQmlEngine;

// What the assistant's views show and do, decided here where tests reach it: the
// briefing panel's sections and status lines, the unsubscribe card's senders, and the
// task rows' Reminders and Calendar. The root hands in the assistant and the calendar
// store. Main thread.
class AssistViews : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // ---- the briefing panel ----
    Q_PROPERTY(QString today READ today NOTIFY changed)
    Q_PROPERTY(bool briefingBusy READ briefingBusy NOTIFY changed)
    Q_PROPERTY(QString briefingWaiting READ briefingWaiting NOTIFY changed)
    Q_PROPERTY(QString briefingFailure READ briefingFailure NOTIFY changed)
    Q_PROPERTY(QVariantList replies READ replies NOTIFY changed)
    Q_PROPERTY(QVariantList deadlines READ deadlines NOTIFY changed)
    Q_PROPERTY(QVariantList newsletters READ newsletters NOTIFY changed)
    Q_PROPERTY(QString meetingsState READ meetingsState NOTIFY changed)
    Q_PROPERTY(QVariantList meetings READ meetings NOTIFY changed)
    Q_PROPERTY(bool nothingToday READ nothingToday NOTIFY changed)
    // ---- the unsubscribe card ----
    Q_PROPERTY(QVariantList unsubscribeRows READ unsubscribeRows NOTIFY changed)
    Q_PROPERTY(bool unsubscribeShown READ unsubscribeShown NOTIFY changed)

public:
    static AssistViews &shared();
    static AssistViews *create(QQmlEngine *, QJSEngine *);
    void use(Assist *assist, Cal *cal);
    Assist *assist() const { return m_assist; }
    Cal *cal() const { return m_cal; }

    QString today() const;
    bool briefingBusy() const;
    // "ChatGPT is reading your inbox…", or "… is updating it…" over a briefing.
    QString briefingWaiting() const;
    // "Couldn't write the briefing: " and the error; empty without one.
    QString briefingFailure() const;
    // [{id, text, name, email, subtitle, label}] of the briefs of one kind.
    QVariantList replies() const { return rows(QStringLiteral("reply")); }
    QVariantList deadlines() const { return rows(QStringLiteral("deadline")); }
    QVariantList newsletters() const { return rows(QStringLiteral("newsletter")); }
    QVariantList rows(const QString &kind) const;
    // "events" (today's meetings listed, maybe none), "ask" (the note offering access)
    // or "none" (access refused).
    QString meetingsState() const;
    QVariantList meetings() const;
    bool nothingToday() const;

    Q_INVOKABLE void refreshBriefing();
    Q_INVOKABLE void closeBriefing();
    // A brief's row: closes the panel and shows its message.
    Q_INVOKABLE void openBrief(const QString &id);
    Q_INVOKABLE void askCalendar();

    // [{email, name, counts, keepLabel, unsubscribeLabel, question}], at most 4; none
    // while nothing is sorted, hidden this week, or nothing qualifies.
    QVariantList unsubscribeRows() const;
    QList<Dormant> suggestions() const;
    // In the Inbox without a search, while there is a suggestion.
    bool unsubscribeShown() const;
    // "12 emails · 11 unread · never opened".
    static QString counts(const Dormant &dormant, const QDateTime &now);
    Q_INVOKABLE void keep(const QString &email);
    Q_INVOKABLE void hideForWeek();
    Q_INVOKABLE void unsubscribe(const QString &email);

    // The task rows' pills: a reminder, and an event of 30 minutes or a whole day.
    void remind(const TaskItem &task, const Mail &mail);
    void addEvent(const TaskItem &task, const Mail &mail);
    // "From Ann <ann@x>: Subject", the note of both.
    static QString notes(const Mail &mail);
    // "Due Nov 20, 2026" with ", 2:30 PM" when timed; empty without a due date.
    static QString dueLine(const TaskItem &task);

signals:
    void changed();

private:
    AssistViews() = default;
    QPointer<Assist> m_assist;
    QPointer<Cal> m_cal;
};
