#include "actions/MessageActions.h"

#include "actions/Actions.h"

#include <iterator>

namespace {

using enum MessageAction;

struct Row {
    MessageAction action;
    const char *id;
    void (*one)(const Mail &mail); // on one message; null: the view's own
    void (*picked)();              // on the picked rows; null: the view's own, or one message only
};

// In the enum's order, which the check below holds it to: an action is found by its place.
constexpr Row table[] = {
    // The composer opens with the message: the view that offers it builds the draft.
    {Reply, "reply", nullptr, nullptr},
    {ReplyAll, "replyAll", nullptr, nullptr},
    {Forward, "forward", nullptr, nullptr},
    {Archive, "archive", [](const Mail &mail) { Actions::archive(mail); },
     [] { Actions::archive(Actions::pickedRows()); }},
    {Trash, "trash", [](const Mail &mail) { Actions::trash(mail); }, [] { Actions::trashPicked(); }},
    // The menu bar's and the u key's: the picked rows become read when any is unread.
    {ToggleRead, "toggleRead", [](const Mail &mail) { Actions::toggleRead(mail); }, [] { Actions::toggleReadPicked(); }},
    // The read-state button: one message flips (its label says which way); on the bulk
    // bar, beside Mark unread, the picked rows all become read.
    {Read, "read", [](const Mail &mail) { Actions::toggleRead(mail); }, [] { Actions::readPicked(true); }},
    {Unread, "unread", nullptr, [] { Actions::readPicked(false); }},
    {Star, "star", [](const Mail &mail) { Actions::star(mail); }, [] { Actions::star(Actions::pickedRows(), std::nullopt); }},
    {Spam, "spam", [](const Mail &mail) { Actions::reportSpam({mail}); }, [] { Actions::reportSpam(Actions::pickedRows()); }},
    // The bulk bar takes back the rows it was drawn with, which it keeps itself.
    {NotSpam, "notSpam", [](const Mail &mail) { Actions::notSpam({mail}); }, nullptr},
    {Mute, "mute", [](const Mail &mail) { Actions::toggleMute(mail); }, nullptr},
    // Menus, pickers, sheets and parts plugged into the view.
    {Snooze, "snooze", nullptr, nullptr},
    {Move, "move", nullptr, nullptr},
    {Label, "label", nullptr, nullptr},
    {Original, "original", nullptr, nullptr},
    {Print, "print", nullptr, nullptr},
    {Meeting, "meeting", nullptr, nullptr},
    {Tasks, "tasks", nullptr, nullptr},
    {Unsubscribe, "unsubscribe", nullptr, nullptr},
    // The bulk bar's Select none, on the mailbox the bar shows.
    {SelectNone, "none", nullptr, nullptr},
};

constexpr bool inEnumOrder()
{
    for (std::size_t i = 0; i < std::size(table); ++i)
        if (table[i].action != MessageAction(i))
            return false;
    return std::size(table) == std::size_t(SelectNone) + 1;
}
static_assert(inEnumOrder(), "one row per action, in the enum's order");

const Row &row(MessageAction action)
{
    return table[std::size_t(action)];
}

} // namespace

namespace MessageActions {

QList<MessageAction> all()
{
    QList<MessageAction> actions;
    for (const Row &each : table)
        actions.append(each.action);
    return actions;
}

QString id(MessageAction action)
{
    return QLatin1String(row(action).id);
}

std::optional<MessageAction> fromId(const QString &id)
{
    for (const Row &each : table)
        if (id == QLatin1String(each.id))
            return each.action;
    return std::nullopt;
}

bool onOne(MessageAction action)
{
    return row(action).one != nullptr;
}

bool onPicked(MessageAction action)
{
    return row(action).picked != nullptr;
}

bool perform(MessageAction action, const Mail &mail)
{
    if (!onOne(action))
        return false;
    row(action).one(mail);
    return true;
}

bool performPicked(MessageAction action)
{
    if (!onPicked(action))
        return false;
    row(action).picked();
    return true;
}

} // namespace MessageActions
