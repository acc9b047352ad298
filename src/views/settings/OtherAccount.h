#pragma once

#include "model/MailServers.h"
#include "views/settings/AccountSetup.h"

#include <QObject>
#include <QTimer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The other-IMAP form's state and actions: the address with its server look-up after a
// pause in typing, the Advanced fields, and the sign-in that checks the password and
// adds the account. The view binds to its properties and calls its actions.
class OtherAccount : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(QString imapHost READ imapHost WRITE setImapHost NOTIFY changed)
    Q_PROPERTY(QString imapPort READ imapPort WRITE setImapPort NOTIFY changed)
    Q_PROPERTY(QString smtpHost READ smtpHost WRITE setSmtpHost NOTIFY changed)
    Q_PROPERTY(QString smtpPort READ smtpPort WRITE setSmtpPort NOTIFY changed)
    Q_PROPERTY(bool smtpTLS READ smtpTLS WRITE setSmtpTLS NOTIFY changed)
    Q_PROPERTY(bool advanced READ advanced WRITE setAdvanced NOTIFY changed)
    Q_PROPERTY(bool finding READ finding NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString domain READ domain NOTIFY changed)
    Q_PROPERTY(bool hasServers READ hasServers NOTIFY changed)
    Q_PROPERTY(QString summary READ summary NOTIFY changed)
    Q_PROPERTY(QString sourceText READ sourceText NOTIFY changed)
    Q_PROPERTY(QString help READ help NOTIFY changed)
    Q_PROPERTY(QString helpLink READ helpLink NOTIFY changed)
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
    Q_PROPERTY(QString hostProblem READ hostProblem NOTIFY changed)
    Q_PROPERTY(bool canSignIn READ canSignIn NOTIFY changed)
    Q_PROPERTY(QString action READ action NOTIFY changed)

public:
    // How long the address must stay unchanged before its domain is looked up.
    static constexpr int pause = 600;

    explicit OtherAccount(QObject *parent = nullptr);

    // Opens the form on an address and, for an existing account, its saved servers
    // (a map from AccountsPane::savedServers; empty for a new account).
    Q_INVOKABLE void start(const QString &email, const QVariantMap &saved = {});
    // Checks the password with the server and adds the account; closed() on success.
    Q_INVOKABLE void signIn();

    QString email() const { return m_email; }
    void setEmail(const QString &email);
    QString password() const { return m_password; }
    void setPassword(const QString &password);
    QString imapHost() const { return m_fields.imapHost; }
    void setImapHost(const QString &host);
    QString imapPort() const { return m_fields.imapPort; }
    void setImapPort(const QString &port);
    QString smtpHost() const { return m_fields.smtpHost; }
    void setSmtpHost(const QString &host);
    QString smtpPort() const { return m_fields.smtpPort; }
    void setSmtpPort(const QString &port);
    bool smtpTLS() const { return m_fields.smtpTLS; }
    void setSmtpTLS(bool tls);
    bool advanced() const { return m_advanced; }
    void setAdvanced(bool open);
    bool finding() const { return m_finding; }
    bool busy() const { return m_busy; }
    QString error() const { return m_error; }

    QString domain() const { return AccountSetup::domain(m_email); }
    std::optional<MailServers> current() const { return AccountSetup::current(m_fields, m_found); }
    bool hasServers() const { return current().has_value() && !domain().isEmpty(); }
    QString summary() const;
    QString sourceText() const { return AccountSetup::sourceText(m_found, byHand()); }
    QString help() const;
    QString helpLink() const;
    QString hint() const { return AccountSetup::hint(domain()); }
    QString hostProblem() const { return AccountSetup::hostProblem(m_fields).value_or(QString()); }
    bool canSignIn() const;
    QString action() const;
    const std::optional<MailServers> &found() const { return m_found; }
    // How many look-ups were sent (tests).
    int lookups() const { return m_lookups; }

signals:
    void changed();
    // The account was added: the host closes the form.
    void closed();

private:
    void fill(const MailServers &servers);
    // The domain may have changed: a pending look-up of another domain is dropped.
    void domainMaybeChanged();
    void lookUp();
    // The fields hold servers the user typed: nothing was found, or a field changed since
    // the last fill.
    bool byHand() const { return current().has_value() && (!m_found || m_fields != m_filled); }

    QString m_email;
    QString m_password;
    AccountSetup::Fields m_fields{QString(), QStringLiteral("993"), QString(), QStringLiteral("587"), false};
    std::optional<MailServers> m_found;
    AccountSetup::Fields m_filled; // the fields as the last fill left them
    QString m_lookedUp;
    QString m_pending; // the domain the timer waits for
    bool m_finding = false;
    bool m_advanced = false;
    bool m_busy = false;
    QString m_error;
    QTimer m_wait;
    int m_generation = 0;
    int m_lookups = 0;
};
