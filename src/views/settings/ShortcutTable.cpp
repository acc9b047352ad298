/*
 * Keeps the shortcut list as plain data and hands it to QML. The groups are written once with Mac
 * key symbols, converted to this desktop's wording on first use, and then shared by reference for
 * the rest of the run. QML gets the same content reshaped into nested maps. Nothing here binds a
 * key, so a shortcut changed where it is handled must be changed here too.
 */
#include "views/settings/ShortcutTable.h"

#include "views/kit/ShortcutText.h"

#include <QQmlEngine>

namespace {

// Each key of a row as this desktop writes it ("⇧⌘R" reads "Ctrl+Shift+R").
QString rendered(const QString &keys)
{
    // Two spaces separate keys, one space belongs to a key: "j  k" is converted as "j" and "k",
    // while "⌘1 – ⌘9" goes through whole. Joining with the same two spaces keeps the rule that Row
    // states for its keys.
    QStringList parts = keys.split(QStringLiteral("  "));
    for (QString &part : parts)
        part = ShortcutText::inText(part);
    return parts.join(QStringLiteral("  "));
}

} // namespace

const QList<ShortcutTable::Group> &ShortcutTable::groups()
{
    // The lambda runs once, when the static is first initialised, so callers only see converted
    // keys.
    static const QList<Group> table = [] {
        // Neither column is unique: "Reply" stands under both Menus and Single keys, and "⌘K"
        // opens the palette or makes a link. Don't look rows up by action or keys alone.
        QList<Group> written{
            {QStringLiteral("Menus"),
             {{QStringLiteral("New message"), QStringLiteral("⌘N")},
              {QStringLiteral("Reply"), QStringLiteral("⌘R")},
              {QStringLiteral("Reply all"), QStringLiteral("⇧⌘R")},
              {QStringLiteral("Forward"), QStringLiteral("⇧⌘F")},
              {QStringLiteral("Archive"), QStringLiteral("⌘E")},
              {QStringLiteral("Mark as unread"), QStringLiteral("⇧⌘U")},
              {QStringLiteral("Star"), QStringLiteral("⇧⌘L")},
              {QStringLiteral("Move to trash"), QStringLiteral("⌘⌫")},
              {QStringLiteral("Report spam"), QStringLiteral("⇧⌘J")},
              {QStringLiteral("Mute conversation"), QStringLiteral("⇧⌘M")},
              {QStringLiteral("Print or save as PDF"), QStringLiteral("⌘P")},
              {QStringLiteral("Check for new mail"), QStringLiteral("⌥⌘R")},
              {QStringLiteral("All accounts"), QStringLiteral("⌘0")},
              {QStringLiteral("One account"), QStringLiteral("⌘1 – ⌘9")},
              {QStringLiteral("Search"), QStringLiteral("⌘F")},
              {QStringLiteral("Command palette"), QStringLiteral("⌘K")},
              {QStringLiteral("Settings"), QStringLiteral("⌘,")}}},
            {QStringLiteral("Single keys"),
             {{QStringLiteral("Next / previous"), QStringLiteral("j  k")},
              {QStringLiteral("Compose"), QStringLiteral("c")},
              {QStringLiteral("Reply"), QStringLiteral("r")},
              {QStringLiteral("Reply all"), QStringLiteral("a")},
              {QStringLiteral("Archive"), QStringLiteral("e")},
              {QStringLiteral("Star"), QStringLiteral("s")},
              {QStringLiteral("Read / unread"), QStringLiteral("u")},
              {QStringLiteral("Trash"), QStringLiteral("#  ⌫")},
              {QStringLiteral("Report spam"), QStringLiteral("!")},
              {QStringLiteral("Snooze"), QStringLiteral("b")},
              {QStringLiteral("Pick several rows"), QStringLiteral("⌘-click  ⇧-click")},
              {QStringLiteral("Select all"), QStringLiteral("⌘A")},
              {QStringLiteral("Clear selection"), QStringLiteral("esc")},
              {QStringLiteral("Open a message (no reading pane)"), QStringLiteral("↩")},
              {QStringLiteral("Back to the list (no reading pane)"), QStringLiteral("esc")},
              {QStringLiteral("This list of shortcuts"), QStringLiteral("?")}}},
            {QStringLiteral("Writing"),
             {{QStringLiteral("Send"), QStringLiteral("⌘↩")},
              {QStringLiteral("Close and keep the draft"), QStringLiteral("esc")},
              {QStringLiteral("Undo archive or trash"), QStringLiteral("⌘Z")},
              {QStringLiteral("Bold, italic, underline"), QStringLiteral("⌘B  ⌘I  ⌘U")},
              {QStringLiteral("Link (while writing)"), QStringLiteral("⌘K")},
              {QStringLiteral("Insert a template"), QStringLiteral("⌘;")}}},
        };
        // Both loops go by reference; with copies the converted text would be thrown away.
        for (Group &group : written)
            for (Row &row : group.rows)
                row.keys = rendered(row.keys);
        return written;
    }();
    return table;
}

ShortcutTable *ShortcutTable::create(QQmlEngine *, QJSEngine *)
{
    static ShortcutTable *instance = new ShortcutTable;
    // C++ ownership stops a QML engine from deleting the object, which would leave the static
    // pointer dangling for the next caller.
    QQmlEngine::setObjectOwnership(instance, QQmlEngine::CppOwnership);
    return instance;
}

QVariantList ShortcutTable::groupList() const
{
    // Built anew on each call, yet equal each time because groups() never changes after its first
    // use; that is what lets the property be CONSTANT.
    QVariantList list;
    for (const Group &group : groups()) {
        QVariantList rows;
        for (const Row &row : group.rows)
            rows.append(QVariantMap{{QStringLiteral("action"), row.action}, {QStringLiteral("keys"), row.keys}});
        list.append(QVariantMap{{QStringLiteral("title"), group.title}, {QStringLiteral("rows"), rows}});
    }
    return list;
}
