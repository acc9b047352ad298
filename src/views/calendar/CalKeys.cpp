/*
 * Turns single characters and Delete into calls on a CalState, after one shared gate that turns
 * them all down while another panel or a text field has the keyboard. The overloads that take a
 * snapshot decide; the ones without it pass in the live state and forward. A false result means
 * nothing was changed here.
 */
#include "views/calendar/CalKeys.h"

#include "calendar/Cal.h"
#include "calendar/CalState.h"
#include "mailbox/Mailbox.h"
#include "platform/Clock.h"

namespace CalKeys {

bool off(const Keys::State &state)
{
    return state.palette || state.briefing || state.eventEditing || state.ask || state.textFocus;
}

bool handle(const QString &characters, const Keys::State &state, CalState &calendar)
{
    if (CalKeys::off(state))
        return false;
    // Matching is exact, so "D" or "dd" falls through to false.
    if (characters == QLatin1String("d"))
        calendar.setMode(CalMode::day);
    else if (characters == QLatin1String("w"))
        calendar.setMode(CalMode::week);
    else if (characters == QLatin1String("m"))
        calendar.setMode(CalMode::month);
    else if (characters == QLatin1String("t"))
        calendar.setAnchor(Clock::shared().now());
    else if (characters == QLatin1String("n"))
        calendar.newEvent();
    else
        return false;
    return true;
}

bool remove(const Keys::State &state, CalState &calendar, const QList<CalCalendar> &calendars)
{
    if (CalKeys::off(state) || !calendar.selected())
        return false;
    const QString id = calendar.selected()->calendar;
    // A read-only calendar, or one no longer listed, ends in false. On a match only the question
    // is raised; nothing is deleted here.
    for (const CalCalendar &c : calendars)
        if (c.id == id && c.writable) {
            calendar.setConfirmDelete(true);
            return true;
        }
    return false;
}

bool off()
{
    return CalKeys::off(Keys::state(Mailbox::shared()));
}

bool handle(const QString &characters)
{
    return handle(characters, Keys::state(Mailbox::shared()), CalState::shared());
}

bool remove()
{
    return remove(Keys::state(Mailbox::shared()), CalState::shared(), Cal::shared().calendars());
}

} // namespace CalKeys
