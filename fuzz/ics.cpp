// Calendar text from mail: the iCalendar reader; a reply written for a parsed invitation
// reads back as that reply, for the same event at the same times.
#include "Bytes.h"

#include "calendar/ICS.h"

#include <cstdlib>

TIDEWICK_FUZZ_ENTRY
{
    const std::optional<Invite> invite = ICS::parse(QString::fromUtf8(bytesOf(data, size)));
    if (!invite)
        return 0;
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'773'000'000'000, Qt::UTC);
    const Invite::Person me{QStringLiteral("me@example.org"), QStringLiteral("Me"), {}};
    const std::optional<Invite> back = ICS::parse(ICS::reply(*invite, me, QStringLiteral("ACCEPTED"), now));
    const auto second = [](const std::optional<QDateTime> &t) { return t ? t->toSecsSinceEpoch() : -1; };
    if (!back || back->method != QLatin1String("REPLY") || second(back->start) != second(invite->start)
        || back->allDay != invite->allDay || back->me(me.email).partstat != QLatin1String("ACCEPTED"))
        std::abort();
    return 0;
}
