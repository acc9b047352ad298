#pragma once

#include <QObject>
#include <QSet>
#include <QStringList>
#include <QThread>

#include <chrono>

class QFileSystemWatcher;

// One window process per data folder. The first start owns a name on the session bus
// (one per data folder, so another profile runs its own window); a later start hands
// its arguments to the owner over D-Bus and leaves. A lock file in the data folder
// holds even without a session bus: two processes never share one folder. Arguments
// that cannot be handed over (no bus, or a window that does not answer in time) are
// kept in the data folder, where the window picks them up as soon as it can.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // `identifier` is the application identifier; `folder` the data folder.
    SingleInstance(const QString &identifier, const QString &folder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // The bus name of the window of `folder`: the identifier and a short hash of the folder.
    static QString serviceName(const QString &identifier, const QString &folder);
    QString service() const { return m_service; }

    // Takes the name. False when another process holds it (or there is no bus). Calls
    // are answered on a thread of their own, so a window busy on its own thread still
    // takes a hand-off at once and opens it when it is free.
    bool claim();
    // Takes the data folder's lock, which ends with the process however it ends. False
    // when a running process holds it.
    bool lockFolder();

    enum class HandOff {
        Taken,      // the window has the arguments
        NoWindow,   // no bus, or no process holds the name
        Unanswered, // the window did not answer within the bound
    };
    // Hands `arguments` to the process that holds the name, asking again until `bound`
    // has passed: each hand-off carries an id, so a repeat opens nothing twice.
    HandOff handOff(const QStringList &arguments, std::chrono::milliseconds bound = std::chrono::seconds(10)) const;
    // Whether `arguments` carry anything for the window beyond flags (a link).
    static bool carriesLinks(const QStringList &arguments);
    // Keeps `arguments` in the data folder for the window; false when they could not be
    // written.
    bool keep(const QStringList &arguments) const;
    // The folder kept arguments wait in.
    QString keptFolder() const;

    // The window is ready: what was handed over meanwhile and what is kept in the folder
    // comes out of activated now, and what is kept later as it is written.
    void ready();

    static QString objectPath();

signals:
    // On this object's thread, once per hand-off, and only after ready().
    void activated(const QStringList &arguments);

private:
    void deliver(const QString &id, const QStringList &arguments);
    void pickUpKept();

    QString m_service;
    QString m_folder;
    QString m_id; // this start's hand-off id
    bool m_owned = false;
    bool m_ready = false;
    int m_lock = -1; // the lock file, held while open
    QThread m_answering;
    QObject *m_receiver = nullptr;
    QFileSystemWatcher *m_watcher = nullptr;
    QSet<QString> m_delivered;
    QList<std::pair<QString, QStringList>> m_waiting;
};
