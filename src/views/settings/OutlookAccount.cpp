/*
 * Drives the Microsoft sign-in for a typed address, with the application id living in the shared
 * preferences instead of the form. An edit of the id goes to Prefs, whose change signal comes back
 * as changed() and refreshes readiness, title and button. signIn() hands over to a coroutine that
 * may outlive the form and reports success as an empty error.
 */
#include "views/settings/OutlookAccount.h"

#include "prefs/Prefs.h"
#include "imap/MSAuth.h"
#include "mailbox/Mailbox.h"
#include "platform/Failure.h"
#include "views/settings/AccountFlows.h"
#include "views/settings/AccountSetup.h"

#include <QPointer>

namespace {

QCoro::Task<> signInRun(QPointer<OutlookAccount> form, QString address, std::function<void(QString)> done)
{
    Mailbox &box = Mailbox::shared();
    const bool wasDemo = AccountFlows::leaveDemo(box);
    QString error;
    try {
        co_await AccountFlows::engine().addOutlook(address);
    } catch (...) {
        error = describe(std::current_exception());
    }
    if (!error.isEmpty())
        AccountFlows::restoreDemo(box, wasDemo);
    if (form)
        done(error);
}

} // namespace

// The setup section starts open only when no id is stored; storing one later does not fold it.
OutlookAccount::OutlookAccount(QObject *parent)
    : QObject(parent), m_showSetup(Prefs::shared().msClientID().isEmpty())
{
    connect(&Prefs::shared(), &Prefs::msClientIDChanged, this, &OutlookAccount::changed);
}

void OutlookAccount::start(const QString &email)
{
    m_email = email;
    emit changed();
}

void OutlookAccount::setEmail(const QString &email)
{
    if (email == m_email)
        return;
    m_email = email;
    emit changed();
}

QString OutlookAccount::clientID() const { return Prefs::shared().msClientID(); }

void OutlookAccount::setClientID(const QString &id)
{
    // No changed() is emitted here: the preference's own signal, connected in the constructor,
    // does that.
    if (id != Prefs::shared().msClientID())
        Prefs::shared().setMsClientID(id);
}

void OutlookAccount::setShowSetup(bool show)
{
    if (show == m_showSetup)
        return;
    m_showSetup = show;
    emit changed();
}

bool OutlookAccount::ready() const
{
    // Tests the id after the same AccountSetup::address step that signIn() applies to the email,
    // not the raw text.
    return !AccountSetup::address(Prefs::shared().msClientID()).isEmpty();
}

QString OutlookAccount::action() const
{
    return m_busy ? QStringLiteral("Waiting for Microsoft…") : QStringLiteral("Sign in with Microsoft");
}

QString OutlookAccount::setupTitle() const
{
    return ready() ? QStringLiteral("Azure setup (done)") : QStringLiteral("One-time Azure setup");
}

QString OutlookAccount::redirect() const { return QStringLiteral("http://") + MSAuth::redirectHost; }

void OutlookAccount::signIn()
{
    if (!canSignIn())
        return;
    m_busy = true;
    m_error.clear();
    emit changed();
    signInRun(this, AccountSetup::address(m_email), [this](QString error) {
        // One callback serves both outcomes: an empty error closes the form, and the assignment
        // below then stores that empty text.
        if (error.isEmpty())
            emit closed();
        m_error = error;
        m_busy = false;
        emit changed();
    });
}
