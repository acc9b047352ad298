#include "gmail/Loopback.h"

#include "gmail/B64.h"

#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

namespace {

// A browser's redirect request is a few hundred bytes; anything past this is not one.
constexpr qint64 largestRequest = 8 * 1024;

// The page the browser shows; it never repeats the code or an error text.
const QByteArray donePage = QByteArrayLiteral(
    "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\nCache-Control: no-store\r\n\r\n"
    "<!doctype html><html><body><p>Tidewick got the answer from the sign-in page. You can close this tab.</p></body></html>");
const QByteArray notHere = QByteArrayLiteral("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");

} // namespace

Loopback::Redirect Loopback::parse(const QByteArray &request, const QString &state)
{
    const QByteArray line = request.left(request.indexOf("\r\n") < 0 ? request.size() : request.indexOf("\r\n"));
    const QList<QByteArray> words = line.split(' ');
    if (words.size() != 3 || words.at(0) != "GET" || !words.at(2).startsWith("HTTP/"))
        return {};
    const QUrl url(QString::fromLatin1(words.at(1)), QUrl::StrictMode);
    if (!url.isValid() || url.path() != QLatin1String("/") || state.isEmpty())
        return {};
    const QUrlQuery query(url);
    if (!query.hasQueryItem(QStringLiteral("state")) ||
        query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != state)
        return {};
    Redirect out;
    if (query.hasQueryItem(QStringLiteral("code")))
        out.code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    if (query.hasQueryItem(QStringLiteral("error")))
        out.error = query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
    return out;
}

QString Loopback::newState()
{
    QByteArray bytes(16, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return B64::encode(bytes);
}

Loopback::Loopback(QObject *parent) : QObject(parent) {}

Loopback::~Loopback()
{
    // A waiter still suspended ends with Async::Cancelled, without touching this object.
    *m_alive = false;
    if (m_wake)
        m_wake->fire(true);
}

bool Loopback::listen(bool bothFamilies)
{
    auto *v4 = new QTcpServer(this);
    if (!v4->listen(QHostAddress::LocalHost, 0)) {
        delete v4;
        return false;
    }
    m_port = v4->serverPort();
    m_servers.append(v4);
    if (bothFamilies) {
        // Best effort: a machine without IPv6 still has the IPv4 listener.
        auto *v6 = new QTcpServer(this);
        if (v6->listen(QHostAddress::LocalHostIPv6, m_port))
            m_servers.append(v6);
        else
            delete v6;
    }
    for (QTcpServer *server : m_servers)
        connect(server, &QTcpServer::newConnection, this, [this, server] { accept(server); });
    return true;
}

void Loopback::accept(QTcpServer *server)
{
    while (QTcpSocket *socket = server->nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        // A connection that never sends a whole request line is dropped.
        QTimer::singleShot(10000, socket, [socket] { socket->abort(); });
    }
}

void Loopback::read(QTcpSocket *socket)
{
    QByteArray request = socket->property("request").toByteArray();
    request += socket->read(largestRequest - request.size() + 1);
    if (request.size() > largestRequest) {
        socket->abort();
        return;
    }
    socket->setProperty("request", request);
    if (!request.contains("\r\n"))
        return; // the request line is not complete yet
    const Redirect redirect = parse(request, m_state);
    const bool answered = !m_result && !m_state.isEmpty() && (redirect.code || redirect.error);
    socket->write(answered ? donePage : notHere);
    socket->disconnectFromHost();
    if (!answered)
        return;
    m_result = redirect;
    for (QTcpServer *server : m_servers)
        server->close();
    // The waiter resumes from the event loop, not from inside this socket's signal: it
    // may end the sign-in and destroy this listener with the socket.
    QMetaObject::invokeMethod(this, [this] { if (m_wake) m_wake->fire(false); }, Qt::QueuedConnection);
}

QCoro::Task<Loopback::Redirect> Loopback::wait(QString state, std::chrono::milliseconds limit, Async::CancelToken token)
{
    m_state = state;
    Async::Wake wake;
    m_wake = &wake;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, [&wake] { wake.fire(false); });
    timer.start(limit);
    const int cancelId = token.onCancel([&wake] { wake.fire(true); });
    const auto alive = m_alive;
    co_await Async::WakeAwaiter{&wake};
    token.removeCallback(cancelId);
    if (!*alive)
        throw Async::Cancelled();
    m_wake = nullptr;
    m_state.clear();
    token.check();
    if (!m_result)
        throw TimedOut();
    co_return *m_result;
}
