#pragma once

#include "model/MailServers.h"

#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The Accounts pane's state and actions: the account rows with their status lines,
// rename, remove with its confirmation, Sign In Again, the add buttons, the Gmail and
// iCloud sign-ins, and installing the Google client file. The account list itself stays
// in the shared mailbox; the rows are read from it.
class AccountsPane : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(bool demo READ demo NOTIFY rowsChanged)
    Q_PROPERTY(bool hasClient READ hasClient NOTIFY changed)
    Q_PROPERTY(bool showSetup READ showSetup WRITE setShowSetup NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool addingICloud READ addingICloud WRITE setAddingICloud NOTIFY changed)
    Q_PROPERTY(QString adding READ adding NOTIFY changed)
    Q_PROPERTY(QString addEmail READ addEmail NOTIFY changed)
    Q_PROPERTY(QVariantMap savedServers READ savedServers NOTIFY changed)
    Q_PROPERTY(QString confirmRemove READ confirmRemove NOTIFY changed)
    Q_PROPERTY(QString icloudEmail READ icloudEmail WRITE setIcloudEmail NOTIFY changed)
    Q_PROPERTY(QString icloudPassword READ icloudPassword WRITE setIcloudPassword NOTIFY changed)
    Q_PROPERTY(bool canAddICloud READ canAddICloud NOTIFY changed)
    Q_PROPERTY(QString setupTitle READ setupTitle NOTIFY changed)

public:
    explicit AccountsPane(QObject *parent = nullptr);

    // One map per account, in sidebar order: email, name, tint (the colour index),
    // status, failed (a sync error is shown), hint (the shortcut), question (the removal
    // sentence), gmail (signs in with Google).
    QVariantList rows() const;
    bool demo() const;
    bool hasClient() const { return m_hasClient; }
    bool showSetup() const { return m_showSetup; }
    void setShowSetup(bool show);
    bool busy() const { return m_busy; }
    QString error() const { return m_error; }
    bool addingICloud() const { return m_addingICloud; }
    void setAddingICloud(bool open);
    // "", "other" or "outlook": which of the other two forms is open.
    QString adding() const { return m_adding; }
    QString addEmail() const { return m_addEmail; }
    // The servers the other-account form starts from; empty for a new account.
    QVariantMap savedServers() const;
    QString confirmRemove() const { return m_confirmRemove; }
    QString icloudEmail() const { return m_icloudEmail; }
    void setIcloudEmail(const QString &email);
    QString icloudPassword() const { return m_icloudPassword; }
    void setIcloudPassword(const QString &password);
    bool canAddICloud() const;
    QString setupTitle() const;

    // The add buttons.
    Q_INVOKABLE void addOther();
    Q_INVOKABLE void addOutlook();
    Q_INVOKABLE void openICloud();
    // The Gmail sign-in in the browser.
    Q_INVOKABLE void addGmail();
    Q_INVOKABLE void addICloud();
    Q_INVOKABLE void cancelICloud();
    // A form's close action.
    Q_INVOKABLE void closeForm();
    Q_INVOKABLE void signInAgain(const QString &address);
    Q_INVOKABLE void rename(const QString &address, const QString &name);
    Q_INVOKABLE void askRemove(const QString &address);
    Q_INVOKABLE void cancelRemove();
    Q_INVOKABLE void remove(const QString &address);
    // The Google client file: the newest one in Downloads (then deleted there), or a chosen one.
    Q_INVOKABLE void findInDownloads();
    Q_INVOKABLE void choose(const QUrl &file);

signals:
    void rowsChanged();
    void changed();

private:
    bool install(const QString &file);

    bool m_hasClient;
    // The Google guide starts folded: the pane opens on its add buttons, and the guide's
    // title stays in view under them.
    bool m_showSetup = false;
    bool m_busy = false;
    QString m_error;
    bool m_addingICloud = false;
    QString m_adding;
    std::optional<MailServers> m_saved;
    QString m_addEmail;
    QString m_confirmRemove;
    QString m_icloudEmail;
    QString m_icloudPassword;
    // Relative times age: the rows are read again every half minute.
    QTimer m_tick;
};
