#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

// The extra parameters of every feed request: the running system's version.
namespace FeedParameters {

// The major and minor numbers of `version`, joined by "." (a missing minor reads 0);
// the patch number never takes part. The default is the running system's version.
QString osVersion(const QString &version);
QString osVersion();

// The answer to the updater's request for extra feed parameters: exactly one entry,
// {"key": "osVersion", "value": osVersion()}.
QList<QVariantMap> parameters();

} // namespace FeedParameters
