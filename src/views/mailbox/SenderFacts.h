#pragma once

#include "model/Account.h"
#include "model/Draft.h"
#include "model/Mail.h"

#include <QCoroTask>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class Mailbox;

// What the sender card tells about one correspondent, from the cached rows. Pure.
namespace SenderCard {

inline constexpr int conversationLimit = 12;

struct Facts {
    QList<Mail> involving;      // from them, or to them; newest first
    QList<Mail> fromThem;       // of those, the ones they sent
    QString name;
    QList<Account> writesTo;    // the user's accounts they wrote to, in the accounts' order
    QList<Mail> conversations;  // the newest row of each conversation, at most 12
    std::optional<QDateTime> lastHeard;
    std::optional<QDateTime> lastWrote; // the newest sent row among involving
};
Facts facts(const QList<Mail> &mails, const QList<Account> &accounts, const QString &email);

// A new message to the correspondent from `from`, else the account in view, else the
// first account; `signed` adds the account's signature (the composer's).
Draft draft(const Mailbox &box, const QString &email, const std::optional<QString> &from,
            const std::function<Draft(Draft, QString)> &sign);

// Calls into the sync engine and the composer, installed by the application.
struct Hooks {
    std::function<QCoro::Task<>(QString address)> lookUp; // Sync::sender
    // Keys::signedDraft; Compose is offered only once the composer installed it.
    std::function<Draft(Draft draft, QString text)> sign;
};
Hooks &hooks();

} // namespace SenderCard

// The state of one sender card: the address shown, the server look-up and the facts the
// card draws. Main thread; over the shared mailbox and settings.
class SenderFacts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    // [{address, label, tint}]
    Q_PROPERTY(QVariantList writesTo READ writesTo NOTIFY changed)
    Q_PROPERTY(QString lastHeard READ lastHeard NOTIFY changed)
    Q_PROPERTY(QString lastWrote READ lastWrote NOTIFY changed)
    // [{key, subject, date, snippet, spoken}]
    Q_PROPERTY(QVariantList conversations READ conversations NOTIFY changed)
    Q_PROPERTY(bool muted READ muted NOTIFY changed)
    Q_PROPERTY(bool blocked READ blocked NOTIFY changed)
    Q_PROPERTY(bool canCompose READ canCompose CONSTANT)

public:
    explicit SenderFacts(QObject *parent = nullptr);

    QString email() const { return m_email; }
    // A new address starts the server look-up again.
    void setEmail(const QString &email);
    bool searching() const { return m_searching; }
    QString name() const;
    QVariantList writesTo() const;
    QString lastHeard() const;
    QString lastWrote() const;
    QVariantList conversations() const;
    bool muted() const;
    bool blocked() const;
    bool canCompose() const;

    Q_INVOKABLE void close();
    // A new message to them from the first account they wrote to.
    Q_INVOKABLE void compose();
    Q_INVOKABLE void searchAll();
    Q_INVOKABLE void toggleMute();
    Q_INVOKABLE void toggleBlock();
    Q_INVOKABLE void reveal(const QString &key);

signals:
    void emailChanged();
    void changed();

private:
    SenderCard::Facts facts() const;
    void lookUp();

    QString m_email;
    bool m_searching = false;
    int m_lookUps = 0; // only the latest look-up ends `searching`
};
