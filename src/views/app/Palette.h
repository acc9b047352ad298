#pragma once

#include "model/Mail.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

class Mailbox;

// One row of the command palette: its title (what a query is matched against), the key
// that does the same elsewhere in the window ("" for none; display only) and what it
// does. Main thread.
struct Command {
    QString title;
    QString shortcut;
    std::function<void()> run;
};

// Everything the command palette can run, built from the state of the moment.
namespace Palette {

// Calls into parts the window's views do not reach (the engine, the calendar, the Ask
// chat), installed by the composition root.
struct Hooks {
    std::function<void(const QString &address)> begin;     // Sync::begin: check one account now
    std::function<void(const Mail &mail)> print;            // prints the message
    std::function<void(const Mail &mail)> schedule;         // a meeting about the message
    std::function<void(const Mail &mail)> findTasks;        // the assistant's tasks in the message
    std::function<void()> calendar;                         // shows the calendar
    std::function<void()> newEvent;                         // the event editor on a new event
    std::function<void()> today;                            // the calendar on today
    std::function<void(const QString &mode)> calendarMode;  // "day", "week" or "month"
    std::function<void()> ask;                              // shows the Ask chat
    std::function<void()> briefing;                         // opens the day's briefing
    std::function<void(const QString &question)> askInbox;  // hands a question to the Ask chat
    std::function<bool()> askShowing;                       // the Ask chat is shown
    std::function<bool()> asking;                           // Ask can be used (Chat::asking)
};
Hooks &hooks();

// The table for the mailbox's state now; `settings` opens the settings window. Each
// command holds what it acts on as it was now (the current message is copied).
QList<Command> commands(Mailbox &box, std::function<void()> settings);
// The palette's list: the table, then the row that asks the Ask chat a question of two
// words or more, while the ask job has a provider.
QList<Command> withAsk(Mailbox &box, std::function<void()> settings, const QString &query);
// The indices of the titles that match the query, best first: the title begins with it,
// a word does, the title holds it, its letters come in order; ties keep table order.
QList<int> rank(const QStringList &titles, const QString &query);

} // namespace Palette

// The palette's list for its view: the commands ranked for the typed query, the
// highlighted row, and running one after the palette has closed.
class PaletteList : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(int pick READ pick WRITE setPick NOTIFY pickChanged)

public:
    explicit PaletteList(QObject *parent = nullptr);
    PaletteList(Mailbox &box, QObject *parent = nullptr);

    QString query() const { return m_query; }
    void setQuery(const QString &query);
    // {title, shortcut} of each command shown, in order.
    QVariantList rows() const;
    int pick() const { return m_pick; }
    void setPick(int pick);
    const QList<Command> &shown() const { return m_shown; }

    // Down (+1) or Up (-1), held to the list.
    Q_INVOKABLE void move(int step);
    // Return: runs the highlighted command, if any.
    Q_INVOKABLE void runPicked();
    // A click on a row.
    Q_INVOKABLE void runAt(int index);
    // Builds the list again (the state it depends on changed).
    Q_INVOKABLE void refresh();

signals:
    void queryChanged();
    void rowsChanged();
    void pickChanged();
    // The Settings command: the view opens the settings window.
    void settingsRequested();

private:
    Mailbox &m_box;
    QString m_query;
    int m_pick = 0;
    bool m_draftOpen = false;
    QList<Command> m_shown;
};
