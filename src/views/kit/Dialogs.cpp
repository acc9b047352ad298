/*
 * Runs the hook set by the program before a dialog opens.
 */
#include "views/kit/Dialogs.h"

#include <QQmlEngine>

Dialogs::Hooks &Dialogs::hooks()
{
    static Hooks instance;
    return instance;
}

Dialogs *Dialogs::create(QQmlEngine *, QJSEngine *)
{
    static Dialogs *instance = new Dialogs;
    QQmlEngine::setObjectOwnership(instance, QQmlEngine::CppOwnership);
    return instance;
}

void Dialogs::opening() const
{
    // Calling an empty std::function would throw, so an unset hook is skipped.
    if (hooks().keepDraft)
        hooks().keepDraft();
}
