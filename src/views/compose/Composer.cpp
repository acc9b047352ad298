/*
 * Forwards each call to the Keys builders on the shared mailbox, reading the current message at
 * call time so that no message is stored here.
 */
#include "views/compose/Composer.h"

#include "mailbox/Mailbox.h"
#include "views/compose/DraftBuilders.h"

void Composer::compose()
{
    Keys::composeNew(Mailbox::shared());
}

void Composer::reply(bool all)
{
    Mailbox &box = Mailbox::shared();
    if (const std::optional<Mail> current = box.current())
        Keys::reply(box, *current, all);
}

void Composer::forward()
{
    Mailbox &box = Mailbox::shared();
    if (const std::optional<Mail> current = box.current())
        Keys::forward(box, *current);
}
