#include "platform/SingleInstance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

SingleInstance::SingleInstance(const QString &service, QObject *parent) : QObject(parent), m_service(service) {}

SingleInstance::~SingleInstance()
{
    if (m_owned) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterObject(objectPath());
        bus.unregisterService(m_service);
    }
}

QString SingleInstance::objectPath()
{
    return QStringLiteral("/Instance");
}

bool SingleInstance::claim()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // The object goes up before the name, so a caller that sees the name finds it.
    if (!bus.registerObject(objectPath(), this, QDBusConnection::ExportScriptableSlots))
        return false;
    m_owned = bus.registerService(m_service);
    if (!m_owned)
        bus.unregisterObject(objectPath());
    return m_owned;
}

bool SingleInstance::handOff(const QStringList &arguments) const
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(m_service, objectPath(),
                                                       QStringLiteral("app.tidewick.Tidewick.Instance"),
                                                       QStringLiteral("Activate"));
    call << arguments;
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

void SingleInstance::Activate(const QStringList &arguments)
{
    emit activated(arguments);
}
