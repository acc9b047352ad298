#include "platform/SingleInstance.h"

#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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
    // A lock the kernel holds for the open file: it goes with the process, a crash or
    // kill -9 included, so none is ever left to be judged stale, and taking it writes
    // nothing that must reach the disk (a lock file that names its owner is flushed
    // first, which the window would wait for).
    const QByteArray path = QFile::encodeName(QDir(m_folder).filePath(QStringLiteral("instance.lock")));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_lock = fd;
    // Who holds it, for whoever looks.
    const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid()) + '\n';
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.constData(), size_t(pid.size()), 0) != pid.size())
        qWarning("could not note the process in %s", path.constData());
    return true;
}

SingleInstance::~SingleInstance()
{
    if (m_lock >= 0)
        ::close(m_lock);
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
