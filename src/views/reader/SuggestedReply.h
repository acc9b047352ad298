#pragma once

#include "model/Mail.h"

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The suggested-reply card's state for the open message: a suggestion written ahead, or
// one asked of the AI layer (keyed by the message; a late answer is dropped). Main thread.
class SuggestedReply : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString messageId READ messageId WRITE setMessageId NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(bool known READ known NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool hidden READ hidden WRITE setHidden NOTIFY changed)
    Q_PROPERTY(QString writing READ writing NOTIFY changed)

public:
    explicit SuggestedReply(QObject *parent = nullptr);

    QString messageId() const { return m_id; }
    void setMessageId(const QString &id);
    QString text() const { return m_text.value_or(QString()); }
    bool known() const { return m_text.has_value(); }
    bool loading() const { return m_loading; }
    bool hidden() const { return m_hidden; }
    void setHidden(bool hidden);
    // The provider's name and " is writing one…".
    QString writing() const;

    // Opens a reply (never to all) whose text is the suggestion above the signature.
    Q_INVOKABLE void use();

    static QString providerName();

signals:
    void changed();

private:
    QCoro::Task<> load(Mail mail, QString html, quint64 ticket);

    QString m_id;
    std::optional<QString> m_text;
    bool m_loading = true;
    bool m_hidden = false;
    quint64 m_ticket = 0;
};
