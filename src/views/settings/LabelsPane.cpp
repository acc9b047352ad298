/*
 * Builds the groups afresh from the shared Mailbox on each read and keeps no copy, so a mailbox
 * signal only has to be passed on as changed(). load() brackets the hook's asynchronous fetch with
 * the loading flag, and groups() shows whatever lists the mailbox holds when it is read.
 */
#include "views/settings/LabelsPane.h"

#include "mailbox/LabelEntry.h"
#include "mailbox/Mailbox.h"
#include "views/settings/PaneWork.h"

#include <QPointer>

LabelsPane::LabelsPane(QObject *parent) : QObject(parent)
{
    Mailbox &box = Mailbox::shared();
    connect(&box, &Mailbox::accountsChanged, this, &LabelsPane::changed);
    connect(&box, &Mailbox::labelListsChanged, this, &LabelsPane::changed);
}

QVariantList LabelsPane::groups() const
{
    const Mailbox &box = Mailbox::shared();
    QVariantList groups;
    for (const Account &account : box.accounts()) {
        QVariantList labels;
        // An account with no lists yet gets an empty one, so its group still appears with its
        // footer.
        for (const MailLabel &label : box.labelLists().value(account.email))
            labels << labelEntry(label);
        groups << QVariantMap{{QStringLiteral("email"), account.email},
                              {QStringLiteral("footer"), account.isImap()
                                                             ? QStringLiteral("Folders on this account's server.")
                                                             : QStringLiteral("Gmail labels; Gmail itself is not changed.")},
                              {QStringLiteral("labels"), labels}};
    }
    return groups;
}

void LabelsPane::load()
{
    m_loading = true;
    emit changed();
    QStringList accounts;
    for (const Account &account : Mailbox::shared().accounts())
        accounts << account.email;
    const auto loadLabels = PaneWork::hooks().loadLabels;
    // With no hook installed there is nothing to wait for, so loading ends at once.
    if (!loadLabels) {
        m_loading = false;
        emit changed();
        return;
    }
    // The state goes in as parameters, which the coroutine's frame keeps; captures would die with
    // the lambda at the end of this statement.
    [](QPointer<LabelsPane> self, QStringList accounts, auto loadLabels) -> QCoro::Task<> {
        co_await loadLabels(accounts);
        if (!self)
            co_return;
        self->m_loading = false;
        emit self->changed();
    }(QPointer<LabelsPane>(this), accounts, loadLabels);
}
