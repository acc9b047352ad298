#pragma once

#include "model/Mail.h"
#include "model/Opened.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

#include <memory>
#include <optional>

// Where the reader gets a message's body (the sync engine in the window).
class BodySource {
public:
    virtual ~BodySource() = default;
    // The stored body, from the cache or the server. Throws the engine's failure.
    virtual QCoro::Task<Opened> body(Mail mail) = 0;
    // The message was shown long enough to count as read.
    virtual void markRead(Mail mail) = 0;
};

// The message the reader shows: the selected row's headers and body. Opening is keyed by
// the message id, so a late body of a message no longer selected is dropped. Main thread.
class Reader : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString subject READ subject NOTIFY changed)
    Q_PROPERTY(QString from READ from NOTIFY changed)
    Q_PROPERTY(QString to READ to NOTIFY changed)
    Q_PROPERTY(QString date READ date NOTIFY changed)
    Q_PROPERTY(QString html READ html NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool blockRemote READ blockRemote NOTIFY changed)

public:
    static Reader &shared();
    static Reader *create(QQmlEngine *, QJSEngine *);

    // Installed by the composition root; without one only demo bodies show.
    void setSource(BodySource *source) { m_source = source; }

    bool shown() const { return m_mail.has_value(); }
    QString subject() const;
    QString from() const;
    QString to() const;
    QString date() const;
    QString html() const { return m_html; }
    bool loading() const { return m_loading; }
    QString error() const { return m_error; }
    bool blockRemote() const;

    // Shows the mailbox's current message (or nothing).
    void follow();

signals:
    void changed();

private:
    Reader();
    QCoro::Task<> open(Mail mail, quint64 ticket);

    BodySource *m_source = nullptr;
    std::optional<Mail> m_mail;
    QString m_html;
    QString m_error;
    bool m_loading = false;
    quint64 m_ticket = 0; // the open in progress; an older one's result is dropped
    QTimer m_markRead;
};
