#include "platform/SingleInstance.h"

#include "platform/Paths.h"
#include "platform/SafeFile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <algorithm>
#include <functional>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const QString interfaceName = QStringLiteral("app.tidewick.Tidewick.Instance");
const QString keptSuffix = QStringLiteral(".links");

// The object on the bus. It lives on a thread of its own and only passes each call on to
// the window's thread, so the caller has its answer even while that thread is busy.
class Receiver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.tidewick.Tidewick.Instance")

public:
    std::function<void(const QString &, const QStringList &)> pass;

public slots:
    // Called over D-Bus by a later start; `id` names the hand-off.
    Q_SCRIPTABLE void Activate(const QStringList &arguments, const QString &id) { pass(id, arguments); }
};

} // namespace

SingleInstance::SingleInstance(const QString &identifier, const QString &folder, QObject *parent)
    : QObject(parent), m_service(serviceName(identifier, folder)), m_folder(folder),
      m_id(QUuid::createUuid().toString(QUuid::WithoutBraces))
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
    if (m_owned) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterService(m_service);
        bus.unregisterObject(objectPath());
    }
    m_answering.quit();
    m_answering.wait();
    delete m_receiver;
    if (m_lock >= 0)
        ::close(m_lock);
}

QString SingleInstance::objectPath()
{
    return QStringLiteral("/Instance");
}

bool SingleInstance::claim()
{
    if (m_owned)
        return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    if (!m_receiver) {
        auto *receiver = new Receiver;
        // Queued to this object's thread: nothing here runs on the answering thread. (This
        // object outlives the answering thread: its destructor ends that first.)
        receiver->pass = [this](const QString &id, const QStringList &arguments) {
            QMetaObject::invokeMethod(
                this, [this, id, arguments] { deliver(id, arguments); }, Qt::QueuedConnection);
        };
        m_receiver = receiver;
        m_answering.setObjectName(QStringLiteral("hand-offs"));
        m_receiver->moveToThread(&m_answering);
        m_answering.start();
    }
    // The object goes up before the name, so a caller that sees the name finds it.
    if (!bus.registerObject(objectPath(), m_receiver, QDBusConnection::ExportScriptableSlots))
        return false;
    m_owned = bus.registerService(m_service);
    if (!m_owned)
        bus.unregisterObject(objectPath());
    return m_owned;
}

SingleInstance::HandOff SingleInstance::handOff(const QStringList &arguments, std::chrono::milliseconds bound) const
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return HandOff::NoWindow;
    const QDeadlineTimer deadline(bound);
    do {
        QDBusMessage call = QDBusMessage::createMethodCall(m_service, objectPath(), interfaceName, QStringLiteral("Activate"));
        call << arguments << m_id;
        // Short tries: a call lost on the way is asked again, and a repeat is harmless.
        const int wait = int(std::clamp<qint64>(deadline.remainingTime(), 100, 3000));
        const QDBusMessage reply = bus.call(call, QDBus::Block, wait);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return HandOff::Taken;
        const QString error = reply.errorName();
        if (error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
            || error == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner")
            || error == QLatin1String("org.freedesktop.DBus.Error.UnknownObject")
            || error == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod"))
            return HandOff::NoWindow;
        if (error != QLatin1String("org.freedesktop.DBus.Error.NoReply")
            && error != QLatin1String("org.freedesktop.DBus.Error.Timeout"))
            QThread::msleep(100); // a failure that came at once is not asked again in a tight loop
    } while (!deadline.hasExpired());
    return HandOff::Unanswered;
}

bool SingleInstance::carriesLinks(const QStringList &arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (!arguments.at(i).startsWith(u'-'))
            return true;
    return false;
}

QString SingleInstance::keptFolder() const
{
    return QDir(m_folder).filePath(QStringLiteral("handed-over"));
}

bool SingleInstance::keep(const QStringList &arguments) const
{
    if (!Paths::makePrivate(m_folder) || !QDir().mkpath(keptFolder()))
        return false;
    // Written whole under a temporary name, then renamed: the window never reads half.
    const QByteArray data = QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
    return !SafeFile::replace(QDir(keptFolder()).filePath(m_id + keptSuffix), data);
}

void SingleInstance::ready()
{
    if (std::exchange(m_ready, true))
        return;
    // In the order they were taken: those that came meanwhile, those still on their way
    // to this thread, then those kept in the folder.
    for (const auto &[id, arguments] : std::exchange(m_waiting, {}))
        deliver(id, arguments);
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    if (!QDir().mkpath(keptFolder()))
        qWarning("could not make the folder %s", qPrintable(keptFolder()));
    m_watcher = new QFileSystemWatcher({keptFolder()}, this);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &SingleInstance::pickUpKept);
    pickUpKept();
}

void SingleInstance::pickUpKept()
{
    QDir folder(keptFolder());
    const QFileInfoList files = folder.entryInfoList({QStringLiteral("*") + keptSuffix}, QDir::Files, QDir::Time | QDir::Reversed);
    for (const QFileInfo &info : files) {
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        file.close();
        // Removed before it opens, so a link that cannot be removed is not opened again
        // at every start; within this run its id keeps it from opening twice.
        if (!QFile::remove(info.filePath()))
            qWarning("could not remove %s", qPrintable(info.filePath()));
        QStringList arguments;
        for (const QJsonValue &value : document.array())
            arguments.append(value.toString());
        if (!arguments.isEmpty())
            deliver(info.completeBaseName(), arguments);
    }
}

void SingleInstance::deliver(const QString &id, const QStringList &arguments)
{
    if (!m_ready) {
        m_waiting.append({id, arguments});
        return;
    }
    // A start that asked again, or kept what the window took late, opens once.
    if (!id.isEmpty() && m_delivered.contains(id))
        return;
    m_delivered.insert(id);
    emit activated(arguments);
}

#include "SingleInstance.moc"
