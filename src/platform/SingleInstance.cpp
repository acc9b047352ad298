#include "platform/SingleInstance.h"

#include "platform/Paths.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

SingleInstance::SingleInstance(const QString &identifier, const QString &folder, QObject *parent)
    : QObject(parent), m_service(serviceName(identifier, folder)), m_folder(folder)
{
}

QString SingleInstance::serviceName(const QString &identifier, const QString &folder)
{
    // The folder as the file system names it, so two spellings of one folder agree. A bus
    // name element may not begin with a digit, hence the letter.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    const QByteArray hash = QCryptographicHash::hash((canonical.isEmpty() ? QDir::cleanPath(QDir(folder).absolutePath()) : canonical).toUtf8(),
                                                     QCryptographicHash::Sha256)
                                .toHex()
                                .left(12);
    return identifier + QStringLiteral(".d") + QString::fromLatin1(hash);
}

bool SingleInstance::lockFolder()
{
    if (!Paths::makePrivate(m_folder))
        return false;
    m_lock = std::make_unique<QLockFile>(QDir(m_folder).filePath(QStringLiteral("instance.lock")));
    // A lock whose process ended (a crash, kill -9) is taken over by tryLock itself; a
    // living holder is never treated as stale, however long it runs.
    m_lock->setStaleLockTime(0);
    return m_lock->tryLock(0);
}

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
