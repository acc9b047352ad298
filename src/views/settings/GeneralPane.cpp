/*
 * Tells whether mail links open in this program and asks the desktop to change that, then reads
 * the state again rather than assuming success.
 */
#include "views/settings/GeneralPane.h"

#include "mailto/DefaultMail.h"

#include <QCoroTask>
#include <QPointer>

GeneralPane::GeneralPane(QObject *parent) : QObject(parent)
{
    m_isDefault = DefaultMail::isDefault();
}

QString GeneralPane::detail() const
{
    if (!m_result.isEmpty())
        return m_result;
    return m_isDefault ? QStringLiteral("Email links on this computer open in Tidewick.")
                       : QStringLiteral("Email links on this computer open in another app.");
}

void GeneralPane::reread()
{
    m_isDefault = DefaultMail::isDefault();
    emit changed();
}

void GeneralPane::makeDefault()
{
    // The pane comes in as a parameter, not a capture: parameters live in the coroutine's frame,
    // while captures would go with the temporary lambda.
    [](QPointer<GeneralPane> self) -> QCoro::Task<> {
        const QString result = co_await DefaultMail::make();
        if (!self)
            co_return;
        self->m_result = result;
        self->m_isDefault = DefaultMail::isDefault();
        emit self->changed();
    }(QPointer<GeneralPane>(this));
}
