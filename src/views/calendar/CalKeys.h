#pragma once

#include "calendar/CalEvent.h"
#include "views/main/Keys.h"

#include <QList>

#include <QString>

class CalState;

// The calendar tab's single keys: d, w and m switch the view, t goes to today, n starts
// a new event, Delete asks to delete the selected event. The main window hands them
// over while the calendar is shown. Each decision takes the key snapshot so that it can
// be tested row by row; the overloads without one read the shared objects.
namespace CalKeys {

// The keys must not act: the palette, the briefing, the editor, the Ask chat with a
// provider, or a text field has the keyboard.
bool off(const Keys::State &state);
// True when the key was used.
bool handle(const QString &characters, const Keys::State &state, CalState &calendar);
// Delete: asks to confirm when the selected event's calendar can be changed.
bool remove(const Keys::State &state, CalState &calendar, const QList<CalCalendar> &calendars);

bool off();
bool handle(const QString &characters);
bool remove();

} // namespace CalKeys
