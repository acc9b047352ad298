#pragma once

#include "platform/Async.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <chrono>
#include <optional>

class QTcpServer;
class QTcpSocket;

// A one-shot listener for an OAuth redirect to this computer (Google's and Microsoft's
// sign-in). It listens on the loopback addresses only, reads a bounded request, and takes
// the first redirect whose state matches; anything else (a site icon, a forged or stale
// state) gets a plain 404 and the listener keeps waiting.
class Loopback : public QObject {
    Q_OBJECT

public:
    struct Redirect {
        std::optional<QString> code;
        std::optional<QString> error;
    };

    // The code and error of a redirect request for `state`; both none when the request
    // is for another path, has no state or another one.
    static Redirect parse(const QByteArray &request, const QString &state);

    // A fresh random state of 128 bits, as base64url.
    static QString newState();

    explicit Loopback(QObject *parent = nullptr);
    ~Loopback() override;

    // Starts listening on 127.0.0.1 (and ::1 too when `bothFamilies`, for redirects to the
    // name "localhost") on a free port. False when no port could be had.
    bool listen(bool bothFamilies = false);
    quint16 port() const { return m_port; }

    // Waits for the redirect that carries `state`; throws Async::Cancelled when `token` is
    // cancelled and `timedOut` when `limit` passes first.
    QCoro::Task<Redirect> wait(QString state, std::chrono::milliseconds limit, Async::CancelToken token = {});

    struct TimedOut : std::exception {
        const char *what() const noexcept override { return "no redirect in time"; }
    };

private:
    void accept(QTcpServer *server);
    void read(QTcpSocket *socket);

    QList<QTcpServer *> m_servers;
    quint16 m_port = 0;
    QString m_state;
    std::optional<Redirect> m_result;
    Async::Wake *m_wake = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
