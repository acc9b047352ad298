#include "platform/LauncherEntry.h"

#include "BuildInfo.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

namespace LauncherEntry {

QString applicationUri()
{
    return QStringLiteral("application://%1.desktop").arg(QLatin1String(BuildInfo::identifier));
}

void setCount(qint64 count)
{
    // The command-line modes run without an application object and show no badge.
    if (!QCoreApplication::instance())
        return;
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Listeners match on the interface and member; the path only has to be ours.
    auto signal = QDBusMessage::createSignal(QStringLiteral("/app/tidewick/LauncherEntry"),
                                             QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                             QStringLiteral("Update"));
    const bool visible = count > 0;
    signal << applicationUri()
           << QVariantMap{{QStringLiteral("count"), qint64(visible ? count : 0)},
                          {QStringLiteral("count-visible"), visible}};
    bus.send(signal);
}

} // namespace LauncherEntry
