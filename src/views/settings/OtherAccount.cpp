/*
 * Turns a typed address into mail servers and then into an account. An edit of the address passes
 * through domainMaybeChanged(), which starts the timer; its timeout calls lookUp(), whose answer
 * reaches the editable fields through fill(). m_generation ties an answer to the look-up that
 * asked for it, and the QPointer held by each coroutine covers a form destroyed while it waits.
 * signIn() uses the servers that current() derives from the fields and the last fill.
 */
#include "views/settings/OtherAccount.h"

#include "mailbox/Mailbox.h"
#include "model/Address.h"
#include "platform/Failure.h"
#include "views/settings/AccountFlows.h"

#include <QPointer>

namespace {

QCoro::Task<> lookUpRun(QPointer<OtherAccount> form, QString domain, int generation, int *current,
                        std::function<void(MailServers)> done)
{
    // The look-up gets a fixed local part, so what the user typed before the @ is not passed on.
    // Afterwards the form must be tested before the counter is read, because current points into
    // the form.
    const MailServers servers = co_await Autodiscover::servers(QStringLiteral("x@") + domain, AccountFlows::lookup());
    // A newer look-up (or a change of domain) replaced this one: its answer is dropped.
    if (!form || *current != generation)
        co_return;
    done(servers);
}

QCoro::Task<> signInRun(QPointer<OtherAccount> form, QString address, QString password, MailServers servers,
                        std::function<void()> success, std::function<void(QString)> failure)
{
    Mailbox &box = Mailbox::shared();
    const bool wasDemo = AccountFlows::leaveDemo(box);
    QString error;
    try {
        co_await AccountFlows::engine().addIMAP(address, password, servers);
    } catch (...) {
        error = describe(std::current_exception());
    }
    // This comes before the form check: the demo was left on the shared mailbox, so a failed
    // sign-in must restore it even when the form is gone.
    if (!error.isEmpty())
        AccountFlows::restoreDemo(box, wasDemo);
    if (!form)
        co_return;
    if (error.isEmpty())
        success();
    else
        failure(error);
}

} // namespace

OtherAccount::OtherAccount(QObject *parent) : QObject(parent)
{
    m_wait.setSingleShot(true);
    m_wait.setInterval(pause);
    connect(&m_wait, &QTimer::timeout, this, &OtherAccount::lookUp);
}

void OtherAccount::start(const QString &email, const QVariantMap &saved)
{
    m_email = email;
    if (!saved.isEmpty()) {
        MailServers servers;
        servers.imapHost = saved.value(QStringLiteral("imapHost")).toString();
        servers.imapPort = saved.value(QStringLiteral("imapPort")).toInt();
        servers.smtpHost = saved.value(QStringLiteral("smtpHost")).toString();
        servers.smtpPort = saved.value(QStringLiteral("smtpPort")).toInt();
        servers.smtpTLS = saved.value(QStringLiteral("smtpTLS")).toBool();
        servers.source = QStringLiteral("saved");
        fill(servers);
        // Marks the domain as already answered, so domainMaybeChanged() below starts no look-up
        // that would overwrite the saved servers.
        m_lookedUp = domain();
    }
    emit changed();
    domainMaybeChanged();
}

void OtherAccount::setEmail(const QString &email)
{
    if (email == m_email)
        return;
    m_email = email;
    emit changed();
    domainMaybeChanged();
}

void OtherAccount::domainMaybeChanged()
{
    const QString d = domain();
    if (d == m_pending && (m_wait.isActive() || m_finding))
        return; // the same domain is already on its way
    // A new domain: whatever was waiting or running for the old one is dropped.
    m_wait.stop();
    // Outdates a look-up in flight: if it was sent as generation 4, the counter is now 5 and its
    // answer is dropped.
    ++m_generation;
    m_pending = d;
    if (m_finding) {
        m_finding = false;
        emit changed();
    }
    // Only the last answered domain is remembered. Leaving it and coming back before another
    // answer arrives needs no new look-up, as the fields still hold its servers.
    if (d.isEmpty() || d == m_lookedUp)
        return;
    m_wait.start();
}

void OtherAccount::lookUp()
{
    const QString d = domain();
    if (d.isEmpty() || d == m_lookedUp)
        return;
    // Set before the call, since a QCoro task runs at once up to its first suspension and could
    // finish before lookUpRun returns; setting it afterwards would leave the form finding forever.
    m_finding = true;
    ++m_lookups;
    const int generation = ++m_generation;
    emit changed();
    lookUpRun(this, d, generation, &m_generation, [this, d](MailServers servers) {
        m_finding = false;
        m_lookedUp = d;
        fill(servers);
        emit changed();
    });
}

void OtherAccount::fill(const MailServers &servers)
{
    m_found = servers;
    m_fields.imapHost = servers.imapHost;
    m_fields.imapPort = QString::number(servers.imapPort);
    m_fields.smtpHost = servers.smtpHost;
    m_fields.smtpPort = QString::number(servers.smtpPort);
    // The former setting is kept so that the comparison below can tell whether this fill changed
    // the security.
    const bool tls = m_fields.smtpTLS;
    m_fields.smtpTLS = servers.smtpTLS;
    // The port follows a change of security only; a fill that changes it is one.
    if (tls != servers.smtpTLS)
        m_fields.smtpPort = AccountSetup::followPort(servers.smtpTLS, m_fields.smtpPort);
    // The snapshot is taken after the port is adjusted; otherwise byHand() would count that
    // adjustment as the user's typing.
    m_filled = m_fields;
    emit changed();
}

void OtherAccount::setPassword(const QString &password)
{
    if (password == m_password)
        return;
    m_password = password;
    emit changed();
}

void OtherAccount::setImapHost(const QString &host)
{
    m_fields.imapHost = host;
    emit changed();
}

void OtherAccount::setImapPort(const QString &port)
{
    m_fields.imapPort = port;
    emit changed();
}

void OtherAccount::setSmtpHost(const QString &host)
{
    m_fields.smtpHost = host;
    emit changed();
}

void OtherAccount::setSmtpPort(const QString &port)
{
    m_fields.smtpPort = port;
    emit changed();
}

void OtherAccount::setSmtpTLS(bool tls)
{
    // Setting the same value again returns here, so followPort cannot touch a port the user typed.
    if (tls == m_fields.smtpTLS)
        return;
    m_fields.smtpTLS = tls;
    m_fields.smtpPort = AccountSetup::followPort(tls, m_fields.smtpPort);
    emit changed();
}

void OtherAccount::setAdvanced(bool open)
{
    if (open == m_advanced)
        return;
    m_advanced = open;
    emit changed();
}

QString OtherAccount::summary() const
{
    const auto servers = current();
    return servers ? Autodiscover::summary(*servers) : QString();
}

QString OtherAccount::help() const { return m_found && m_found->help ? *m_found->help : QString(); }

QString OtherAccount::helpLink() const
{
    if (!m_found || !m_found->helpLink)
        return {};
    // Text such as help/imap parses as a valid relative URL but has no scheme, so it yields an
    // empty link.
    const QUrl url(*m_found->helpLink, QUrl::StrictMode);
    return url.isValid() && !url.scheme().isEmpty() ? *m_found->helpLink : QString();
}

bool OtherAccount::canSignIn() const
{
    return !m_busy && !domain().isEmpty() && !m_password.isEmpty() && current().has_value() && !m_finding;
}

QString OtherAccount::action() const { return m_busy ? QStringLiteral("Checking…") : QStringLiteral("Sign In"); }

void OtherAccount::signIn()
{
    const auto servers = current();
    if (!servers || m_busy)
        return;
    // The password is checked in the trimmed form that is sent, so a trailing line break from
    // pasting does not count as a problem.
    const QString password = Address::trimmed(m_password);
    m_error.clear();
    // A line break would end the LOGIN command early; say so rather than send it.
    if (const auto problem = AccountSetup::passwordProblem(password)) {
        m_error = *problem;
        emit changed();
        return;
    }
    m_busy = true;
    emit changed();
    signInRun(
        this, AccountSetup::address(m_email), password, *servers,
        [this] {
            // m_busy is still set while closed() is handled, so a signIn() from a handler returns
            // at once. The form must outlive the signal, as the next lines still use it.
            emit closed();
            m_busy = false;
            emit changed();
        },
        [this](QString error) {
            m_error = error;
            m_busy = false;
            emit changed();
        });
}
