/*
 * Tells whether an invitation is called off, by method or by status, and finds an attendee by
 * address.
 */
#include "calendar/Invite.h"

bool Invite::cancelled() const
{
    return method == QLatin1String("CANCEL") || status == QLatin1String("CANCELLED");
}

Invite::Person Invite::me(const QString &address) const
{
    const QString wanted = address.toLower();
    for (const Person &person : attendees)
        if (person.email.toLower() == wanted)
            return person;
    return Person{address, {}, {}};
}
