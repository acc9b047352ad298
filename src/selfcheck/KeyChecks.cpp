/*
 * Sends single key presses to the shared mailbox and compares the picked rows, visible rows and
 * toast text with what each key should do. Both check functions work on that one mailbox and
 * depend on order: the first expects two rows to be picked already, and each takes back its own
 * move through the toast's undo, so the next steps find the old list again.
 */
#include "selfcheck/KeyChecks.h"

#include "assist/Assist.h"
#include "mailbox/Mailbox.h"
#include "selfcheck/SelfCheck.h"
#include "views/main/Keys.h"

namespace SelfCheck {

namespace {

bool key(const char *characters)
{
    return Keys::handle(QLatin1String(characters), Mailbox::shared());
}

QString toastText()
{
    const std::optional<Toast> toast = Mailbox::shared().toast();
    return toast ? toast->text : QString();
}

void undo()
{
    const std::optional<Toast> toast = Mailbox::shared().toast();
    if (toast && toast->undo)
        toast->undo();
}

QStringList visibleIds()
{
    QStringList ids;
    for (const Mail &mail : Mailbox::shared().visible())
        ids.append(mail.id());
    return ids;
}

// Searches mails() and not visible(), because a mail moved to Spam has left the visible list. A
// gid that is not found gives an empty set.
QSet<QString> labels(const QString &gid)
{
    for (const Mail &mail : Mailbox::shared().mails())
        if (mail.gid == gid)
            return mail.labels;
    return {};
}

} // namespace

void keySelectionChecks(const QStringList &ids)
{
    Mailbox &box = Mailbox::shared();
    const bool used = key("b");
    check(QStringLiteral("selection: b does nothing with several picked (no snooze menu to show behind BulkBar)"),
          used && !box.snoozing() && box.picked().size() == 2);

    // A false result from key() means the key was not taken. Both covers are lifted again before
    // the real e below, which would otherwise be ignored too.
    Assist::shared().setShowBriefing(true);
    const bool briefing = !key("e") && box.picked().size() == 2 && box.visible().size() == ids.size();
    Assist::shared().setShowBriefing(false);
    box.setPalette(true);
    const bool palette = !key("#") && box.visible().size() == ids.size();
    box.setPalette(false);
    check(QStringLiteral("keys: single keys do nothing while the briefing or the palette covers the list"),
          briefing && palette);

    const bool archived = key("e");
    check(QStringLiteral("selection: e acts on the selection"),
          archived && box.picked().isEmpty() && box.visible().size() == ids.size() - 2
              && toastText() == QStringLiteral("Archived 2"));
    undo();
}

void keySpamAndShortcutChecks(const QStringList &ids)
{
    Mailbox &box = Mailbox::shared();
    const QString prefix = QStringLiteral("you@gmail.com/");
    QStringList gmail;
    for (const QString &id : ids)
        if (id.startsWith(prefix) && gmail.size() < 2)
            gmail.append(id);
    bool moved = false;
    // With fewer than two Gmail rows, moved stays false and the check fails rather than being
    // skipped.
    if (gmail.size() == 2) {
        box.setPicked({gmail[0], gmail[1]});
        moved = key("!") && box.picked().isEmpty() && box.visible().size() == ids.size() - 2
                && toastText() == QStringLiteral("Moved to Spam")
                && labels(gmail[0].mid(prefix.size())).contains(QStringLiteral("SPAM"));
    }
    undo();
    check(QStringLiteral("spam: ! moves the selection to Spam with Undo"), moved && visibleIds() == ids);

    bool held = key("?") && box.shortcuts() && Keys::off(box);
    if (held)
        held = !key("e") && visibleIds() == ids;
    // Closed whatever the result, since an open shortcut list would hold off the keys of later
    // steps.
    box.setShortcuts(false);
    check(QStringLiteral("keys: ? opens the shortcut list, which holds the other keys off"), held);
}

} // namespace SelfCheck
