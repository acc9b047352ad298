#pragma once

#include <QDateTime>

// The two ways dates are counted on disk, kept in one place so that no reader mixes them.
// The JSON records (mail rows inside timed mail, accounts, saved drafts) count seconds
// from 1 January 2001 00:00:00 UTC; the cache's columns count seconds from 1970.
namespace Epoch {

// Seconds (with fraction) since 2001-01-01 00:00:00 UTC: the JSON records' dates.
double toReference(const QDateTime &date);
QDateTime fromReference(double seconds);

// Seconds (with fraction) since 1970-01-01 00:00:00 UTC: the cache's dates.
double toUnix(const QDateTime &date);
QDateTime fromUnix(double seconds);

// 2001-01-01 00:00:00 UTC in seconds since 1970.
inline constexpr double referenceOffset = 978307200.0;

} // namespace Epoch
