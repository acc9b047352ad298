#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

// Desktop notifications over org.freedesktop.Notifications: buttons where the server
// shows actions, a typed reply where it offers one (the "inline-reply" extension), and
// nothing at all when no server is there. Texts are plain; they are escaped for servers
// that read markup in the body, since senders write them.
class Notifications : public QObject {
    Q_OBJECT
public:
    struct Action {
        QString key;
        QString title;
    };

    struct Request {
        QString tag;     // ours; comes back with every answer (a message id)
        QString summary; // plain text, shown as the title
        QString body;    // plain text
        QString category;
        QList<Action> actions;
        // A typed-reply field, shown only by servers that offer one.
        std::optional<Action> reply;
        QString replyButton;
        QString replyPlaceholder;
    };

    // The key of the answer to a click on the notification itself.
    static constexpr const char *defaultAction = "default";

    // The layer on the session bus, made on first use on the main thread.
    static Notifications &shared();
    explicit Notifications(QDBusConnection bus, QObject *parent = nullptr);

    // Hands the request to the server without waiting; silent when there is none.
    void post(const Request &request);

    // What the server said it can do, once it has answered (empty before and without one).
    QStringList capabilities() const { return m_capabilities.value_or(QStringList()); }

signals:
    // The user pressed a button (`action` = its key) or the notification ("default").
    void actionInvoked(const QString &tag, const QString &action);
    // The user typed `text` into the reply field.
    void replied(const QString &tag, const QString &text);

private slots:
    void onActionInvoked(uint id, const QString &action);
    void onReplied(uint id, const QString &text);
    void onClosed(uint id, uint reason);

private:
    void askCapabilities();
    void send(const Request &request);

    QDBusConnection m_bus;
    std::optional<QStringList> m_capabilities;
    bool m_asking = false;
    QList<Request> m_queued;
    QHash<uint, QString> m_tags;
};
