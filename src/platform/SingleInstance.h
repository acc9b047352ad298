#pragma once

#include <QObject>
#include <QStringList>

// One window process per data folder. The first start owns a name on the session bus
// (one per data folder, so another profile runs its own window); a later start hands
// its arguments to the owner over D-Bus and leaves. A lock file in the data folder
// holds even without a session bus: two processes never share one folder.
class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.tidewick.Tidewick.Instance")

public:
    // `identifier` is the application identifier; `folder` the data folder.
    SingleInstance(const QString &identifier, const QString &folder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // The bus name of the window of `folder`: the identifier and a short hash of the folder.
    static QString serviceName(const QString &identifier, const QString &folder);
    QString service() const { return m_service; }

    // Takes the name. False when another process holds it (or there is no bus).
    bool claim();
    // Takes the data folder's lock, which ends with the process however it ends. False
    // when a running process holds it.
    bool lockFolder();
    // Hands `arguments` to the process that holds the name; true when it took them.
    bool handOff(const QStringList &arguments) const;

    static QString objectPath();

public slots:
    // Called over D-Bus by a later start.
    Q_SCRIPTABLE void Activate(const QStringList &arguments);

signals:
    void activated(const QStringList &arguments);

private:
    QString m_service;
    QString m_folder;
    bool m_owned = false;
    int m_lock = -1; // the lock file, held while open
};
