/*
 * Exposes the sign-in form to QML, with a single changed() signal behind every property that can
 * vary. Readiness, button text and title are computed on each read from the stored id and the busy
 * flag, so there is no derived state to keep in step.
 */
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The Outlook form's state and actions: the Azure application id (kept in the
// preferences as it is typed), the address, and the Microsoft sign-in that adds the account.
class OutlookAccount : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
    Q_PROPERTY(QString clientID READ clientID WRITE setClientID NOTIFY changed)
    Q_PROPERTY(bool showSetup READ showSetup WRITE setShowSetup NOTIFY changed)
    Q_PROPERTY(bool ready READ ready NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool canSignIn READ canSignIn NOTIFY changed)
    Q_PROPERTY(QString action READ action NOTIFY changed)
    Q_PROPERTY(QString setupTitle READ setupTitle NOTIFY changed)
    Q_PROPERTY(QString redirect READ redirect CONSTANT)
    Q_PROPERTY(QString permissions READ permissions CONSTANT)

public:
    explicit OutlookAccount(QObject *parent = nullptr);

    Q_INVOKABLE void start(const QString &email);
    Q_INVOKABLE void signIn();

    QString email() const { return m_email; }
    void setEmail(const QString &email);
    QString clientID() const;
    // Writes through to the preferences; the form holds no copy, so another form sees the same id.
    void setClientID(const QString &id);
    bool showSetup() const { return m_showSetup; }
    void setShowSetup(bool show);
    bool ready() const;
    bool busy() const { return m_busy; }
    QString error() const { return m_error; }
    // The address needs no more than an @ to pass, so even "a@" enables the button once an id is
    // stored.
    bool canSignIn() const { return !m_busy && ready() && m_email.contains(QLatin1Char('@')); }
    QString action() const;
    QString setupTitle() const;
    QString redirect() const;
    QString permissions() const { return QStringLiteral("IMAP.AccessAsUser.All SMTP.Send offline_access"); }

signals:
    void changed();
    // Emitted on success only, while busy() is still true.
    void closed();

private:
    QString m_email;
    // Has no default here because the constructor derives it from the stored id.
    bool m_showSetup;
    bool m_busy = false;
    QString m_error;
};
