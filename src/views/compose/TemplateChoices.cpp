/*
 * Builds the popover's rows from the saved templates and puts a chosen one into an editor. Nothing
 * is cached: listing and choosing each read the preferences afresh and are linked only by the id
 * string.
 */
#include "views/compose/TemplateChoices.h"

#include "prefs/Prefs.h"
#include "mailbox/Mailbox.h"
#include "rich/Rich.h"
#include "views/compose/RichController.h"

TemplateChoices::TemplateChoices(QObject *parent) : QObject(parent)
{
    // Rows are built on each read, so passing this signal on is enough to refresh the list.
    connect(&Prefs::shared(), &Prefs::templatesChanged, this, &TemplateChoices::rowsChanged);
}

QVariantList TemplateChoices::rows() const
{
    QVariantList out;
    for (const Template &t : Prefs::shared().templates())
        out.append(QVariantMap{{QStringLiteral("id"), t.id.toString()},
                               {QStringLiteral("title"), t.name.isEmpty() ? QStringLiteral("Untitled") : t.name}});
    return out;
}

void TemplateChoices::choose(const QString &id, RichController *controller) const
{
    if (!controller)
        return;
    // An id that matches no template leaves the editor untouched.
    for (const Template &t : Prefs::shared().templates())
        if (t.id.toString() == id) {
            controller->insert(QVariant::fromValue(Rich::from(t.html)));
            return;
        }
}

void TemplateChoices::editTemplates() const
{
    Prefs::shared().setSettingsTab(QStringLiteral("reading"));
    Mailbox::shared().setShowAccounts(true);
}
