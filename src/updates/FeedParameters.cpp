/*
 * Builds the single key and value describing the system, its version cut to major and minor:
 * "14.5.1" becomes "14.5", and "12" becomes "12.0".
 */
#include "updates/FeedParameters.h"

#include <QSysInfo>
#include <QVersionNumber>

namespace FeedParameters {

QString osVersion(const QString &version)
{
    const QVersionNumber number = QVersionNumber::fromString(version);
    return QStringLiteral("%1.%2").arg(number.majorVersion()).arg(number.minorVersion());
}

QString osVersion()
{
    return osVersion(QSysInfo::productVersion());
}

QList<QVariantMap> parameters()
{
    return {QVariantMap{{QStringLiteral("key"), QStringLiteral("osVersion")}, {QStringLiteral("value"), osVersion()}}};
}

} // namespace FeedParameters
