#pragma once

#include "model/Mail.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The raw-source sheet's state: the message the mailbox asks to show (`Mailbox.original`),
// its source once loaded, or why it could not be. Main thread.
class Original : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(QString failed READ failed NOTIFY changed)
    Q_PROPERTY(QString suggestedName READ suggestedName NOTIFY changed)

public:
    explicit Original(QObject *parent = nullptr);

    bool shown() const { return m_mail.has_value(); }
    bool loaded() const { return m_raw.has_value(); }
    QString text() const;
    QString failed() const { return m_failed; }
    QString suggestedName() const;
    std::optional<QByteArray> raw() const { return m_raw; }

    // Writes the source unchanged; a failure is told in a toast.
    Q_INVOKABLE bool save(const QUrl &url);
    // The sheet closed: the mailbox forgets the message.
    Q_INVOKABLE void close();

    // The name offered for saving: the subject with / : \ as "-", at most 80 characters.
    static QString fileName(const QString &subject);
    // The shown text: UTF-8 with invalid bytes replaced, cut after 300,000 characters.
    static QString shownText(const QByteArray &raw);

signals:
    void changed();

private:
    void follow();
    QCoro::Task<> load(Mail mail, quint64 ticket);

    std::optional<Mail> m_mail;
    std::optional<QByteArray> m_raw;
    QString m_failed;
    quint64 m_ticket = 0;
};
