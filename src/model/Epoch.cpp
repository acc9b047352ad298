/*
 * Converts dates to and from seconds by way of whole milliseconds; the two counts differ by one
 * fixed offset.
 */
#include "model/Epoch.h"

#include <cmath>

namespace Epoch {

double toUnix(const QDateTime &date)
{
    return double(date.toMSecsSinceEpoch()) / 1000.0;
}

QDateTime fromUnix(double seconds)
{
    // Rounded, because cutting off a binary fraction could lose a millisecond.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)), Qt::UTC);
}

double toReference(const QDateTime &date)
{
    return toUnix(date) - referenceOffset;
}

QDateTime fromReference(double seconds)
{
    return fromUnix(seconds + referenceOffset);
}

} // namespace Epoch
