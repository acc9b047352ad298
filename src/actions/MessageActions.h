#pragma once

#include "model/Mail.h"

#include <QList>
#include <QString>

#include <optional>

// What the views offer to do with messages: the reader's toolbar, a row's hover pill, the
// bulk bar over the picked rows, the single keys and the menu bar. QML and the menus name
// an action by its id; the table in MessageActions.cpp turns the id into the action and
// holds what the actions library does for it, so a new action is one row there.
enum class MessageAction {
    Reply,
    ReplyAll,
    Forward,
    Archive,
    Trash,
    ToggleRead,
    Read,
    Unread,
    Star,
    Spam,
    NotSpam,
    Mute,
    Snooze,
    Move,
    Label,
    Original,
    Print,
    Meeting,
    Tasks,
    Unsubscribe,
    SelectNone,
};

// Main thread, like the actions they run.
namespace MessageActions {

// Every action, in the table's order.
QList<MessageAction> all();
// The id the views pass: "archive", "toggleRead", "notSpam", "none", ...
QString id(MessageAction action);
// The action an id names; none for any other string (ids match exactly).
std::optional<MessageAction> fromId(const QString &id);

// Whether the table runs the action on one message, and on the picked rows. The others
// need a part of the view that offers them (the composer, a picker, a menu, a hook or
// the view's own mailbox) and stay with it.
bool onOne(MessageAction action);
bool onPicked(MessageAction action);
// Runs the action on the message, or on the picked rows; false, doing nothing, when the
// table has no such call for it.
bool perform(MessageAction action, const Mail &mail);
bool performPicked(MessageAction action);

} // namespace MessageActions
