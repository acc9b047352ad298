#pragma once

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// A notification server as desktops run one: it records what it is asked to show and
// answers with the signals a user's click or typed reply makes. It lives on a bus
// connection of its own ("stub"), so the program talks to it through the bus like to a
// real one.
class StubNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    static inline const QString service = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString path = QStringLiteral("/org/freedesktop/Notifications");

    struct Shown {
        QString summary, body;
        QStringList actions;
        QVariantMap hints;
    };
    QStringList caps;
    QList<Shown> shown;

    static QDBusConnection bus() { return QDBusConnection::connectToBus(QDBusConnection::SessionBus, "stub"); }

    bool serve()
    {
        return bus().registerObject(path, this, QDBusConnection::ExportAllSlots) && bus().registerService(service);
    }

    // The id the n-th notification (from 0) was given.
    static uint idOf(int n) { return uint(101 + n); }

    void emitSignal(const QString &name, const QVariantList &arguments)
    {
        auto signal = QDBusMessage::createSignal(path, service, name);
        signal.setArguments(arguments);
        bus().send(signal);
    }

public slots:
    QStringList GetCapabilities() { return caps; }
    // Only this process's requests are kept: the tests running beside it share the bus,
    // and what their engines post reaches this server too.
    uint Notify(const QString &, uint, const QString &, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &hints, int, const QDBusMessage &message)
    {
        if (bus().interface()->servicePid(message.service()).value() != uint(QCoreApplication::applicationPid()))
            return 0;
        shown.append({summary, body, actions, hints});
        return idOf(int(shown.size()) - 1);
    }
    void CloseNotification(uint) {}
};
