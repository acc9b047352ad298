/*
 * Edits what each account sends as: name, Reply-To, default sender and colour. Names, Reply-To and
 * the default live in the shared preferences, keyed by address, and colours in the mailbox's
 * accounts. Nothing is cached here: each read goes to those two, and their signals are passed on
 * as changed().
 */
#include "views/settings/IdentityEditor.h"

#include "prefs/Prefs.h"
#include "mailbox/Mailbox.h"
#include "views/settings/AccountSetup.h"
#include "sync/Accounts.h"

IdentityEditor::IdentityEditor(QObject *parent) : QObject(parent)
{
    Prefs &prefs = Prefs::shared();
    connect(&Mailbox::shared(), &Mailbox::accountsChanged, this, &IdentityEditor::changed);
    connect(&prefs, &Prefs::sendAsNameChanged, this, &IdentityEditor::changed);
    connect(&prefs, &Prefs::replyToAddressChanged, this, &IdentityEditor::changed);
    connect(&prefs, &Prefs::defaultFromChanged, this, &IdentityEditor::changed);
}

QVariantList IdentityEditor::rows() const
{
    QVariantList rows;
    for (const Account &account : Mailbox::shared().accounts())
        rows << QVariantMap{{QStringLiteral("email"), account.email},
                            {QStringLiteral("tint"), AccountSetup::tintIndex(account.tint)}};
    return rows;
}

// The stored address counts only while an account has it; otherwise the first account stands in,
// or an empty text when there are none. The stored choice isn't rewritten.
QString IdentityEditor::defaultFrom() const
{
    const QList<Account> &accounts = Mailbox::shared().accounts();
    const QString stored = Prefs::shared().defaultFrom();
    for (const Account &account : accounts)
        if (account.email == stored)
            return stored;
    return accounts.isEmpty() ? QString() : accounts.first().email;
}

void IdentityEditor::setDefaultFrom(const QString &address) { Prefs::shared().setDefaultFrom(address); }

int IdentityEditor::maxLength() const { return AccountSetup::identityLimit; }

QString IdentityEditor::name(const QString &address) const { return Prefs::shared().sendAsName().value(address); }

QString IdentityEditor::replyTo(const QString &address) const
{
    return Prefs::shared().replyToAddress().value(address);
}

void IdentityEditor::setName(const QString &address, const QString &text)
{
    // The change is made inside the preferences' own map, so the entries of other addresses stay
    // as they are.
    Prefs::shared().changeSendAsName([&](StringMap &map) { AccountSetup::writeEntry(map, address, text); });
}

void IdentityEditor::setReplyTo(const QString &address, const QString &text)
{
    Prefs::shared().changeReplyToAddress([&](StringMap &map) { AccountSetup::writeEntry(map, address, text); });
}

void IdentityEditor::setTint(const QString &address, int index)
{
    Mailbox &box = Mailbox::shared();
    const QList<Account> &accounts = box.accounts();
    const auto found = std::find_if(accounts.begin(), accounts.end(), [&](const Account &a) { return a.email == address; });
    if (found == accounts.end())
        return;
    // Kept as a position, because the change below works on the list it is handed, where an
    // iterator into this one may not belong.
    const qsizetype at = found - accounts.begin();
    // Stored as given; rows() brings it into the palette through tintIndex(), so with 8 colours a
    // 9 shows as 1.
    box.changeAccounts([&](QList<Account> &list) { list[at].tint = index; });
    // The demo's accounts must not be written over the user's saved list.
    if (!box.demo())
        Accounts::save(box.accounts());
}
