#pragma once

class QQuickItem;
class QWindow;

// What the keyboard focus of the windows says to the key model: whether the user is
// typing, in what kind of field, and whether that field is still on screen.
namespace Focus {

// The window is the main window (its object name begins with "main").
bool isMain(const QWindow *window);
// The first main window of the application, or none.
QWindow *mainWindow();
// A text field or text area.
bool isText(const QQuickItem *item);
// The focused window's focus item is a text item that is inside a window and shown.
bool textFocused();
// The window's focus item is a single-line text field.
bool fieldEditor(const QWindow *window);
// A popup of the window (a menu, a sheet; not a tooltip) is open.
bool popupOpen(const QWindow *window);
// The window's focus item is composing input-method text.
bool markedText(const QWindow *window);
// The main window's focus item is a text item no longer on screen: it gives the focus up.
void releaseHidden();

} // namespace Focus
