#pragma once

#include <QObject>
#include <QStringList>

// One window process per user session. The first start owns a name on the session bus;
// a later start hands its arguments to the owner over D-Bus and leaves. Without a
// session bus every start runs on its own.
class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.tidewick.Tidewick.Instance")

public:
    // `service` is the bus name to own (the application identifier).
    explicit SingleInstance(const QString &service, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the name. False when another process holds it (or there is no bus).
    bool claim();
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
    bool m_owned = false;
};
