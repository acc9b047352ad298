#pragma once

#include <QDateTime>
#include <QList>
#include <QTimeZone>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>

// The commands of the menu bar: their titles, shortcuts and places, when each is
// enabled, and what it acts on. The QML menus are built from table(); the decisions
// live here, where tests reach them.
class MenuCommands : public QObject {
    Q_OBJECT
    // Bumped whenever the state the enable rules read may have changed; menus rebind.
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
    Q_PROPERTY(QVariantList menus READ menus CONSTANT)

public:
    struct Item {
        QString id;       // empty for a divider
        QString title;
        QString shortcut; // a QKeySequence in portable text ("Ctrl+Shift+R"), or empty
    };
    struct Menu {
        QString title;
        QList<Item> items;
    };

    // What the commands read of the app-wide state.
    struct State {
        int picked = 0;            // keys in the multi-selection
        bool hasCurrent = false;   // a message is selected
        bool draftOpen = false;    // the composer holds a draft
        bool calendarPlace = false; // the calendar is the current place
        int accounts = 0;
        bool canCheckForUpdates = false;
    };

    // Whom a command acts on when it runs.
    enum class Target {
        Nothing, // guarded off: the command does nothing this time
        Current, // the current message
        Picked,  // the rows of the multi-selection
        App,     // no message: places, accounts, the palette, the updater
    };

    explicit MenuCommands(QObject *parent = nullptr);

    static const QList<Menu> &table();
    static bool several(const State &state) { return state.picked >= 2; }
    static bool isEnabled(const QString &id, const State &state);
    static Target target(const QString &id, const State &state);

    // The state source and the performer; both stay empty until the mailbox and the
    // actions exist (then every command finds no message and acts on nothing).
    std::function<State()> stateSource;
    std::function<void(const QString &id, Target target)> perform;

    int revision() const { return m_revision; }
    QVariantList menus() const;
    State state() const;

    // The start of the event that "New Event" opens: the next full hour from now when the
    // calendar shows today (in the month view: this month), else from 09:00 on the shown
    // day. The end is an hour later.
    static QDateTime newEventStart(const QDateTime &now, const QDateTime &anchor, bool monthView,
                                   const QTimeZone &zone = QTimeZone::systemTimeZone());

    Q_INVOKABLE bool enabled(const QString &id) const;
    // Runs a command: re-reads the state, applies the guards and hands the target on.
    Q_INVOKABLE void trigger(const QString &id);

public slots:
    void stateChanged();

signals:
    void revisionChanged();

private:
    int m_revision = 0;
};
