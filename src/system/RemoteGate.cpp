/*
 * Runs a small HTTP forward proxy on loopback and decides which hosts and addresses its
 * connections may reach. prepare() opens the socket and leaves its descriptor in `listening`; the
 * Proxy made after it takes the descriptor over and gives each accepted connection a Tunnel. A
 * Tunnel gathers the request's head, puts the host through hostAllowed(), resolves a name and puts
 * every answer through `allowed`, and only then connects and copies bytes both ways. A Proxy made
 * before prepare() does not listen.
 */
#include "system/RemoteGate.h"

#include <QHostInfo>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace RemoteGate {

namespace {

// The listening socket prepare() opened, served once the application exists.
int listening = -1;

// A request's head larger than this is no browser's.
constexpr qsizetype longestHead = 64 * 1024;
// Counted from reach(), so the time a name lookup takes is not included.
constexpr int connectMs = 20000;

// Carries one browser connection to the one address checked for it. A plain request has
// its first line made relative and is sent with "Connection: close", so every connection
// carries one request to one host; CONNECT tunnels the encrypted bytes as they are.
class Tunnel : public QObject {
public:
    explicit Tunnel(QTcpSocket *client) : QObject(client), m_client(client)
    {
        // The tunnel is a child of its client socket and the server socket a child of the tunnel,
        // so deleting the client frees all three.
        connect(client, &QTcpSocket::readyRead, this, &Tunnel::fromClient);
        connect(client, &QTcpSocket::disconnected, this, [this] {
            if (m_server)
                m_server->disconnectFromHost();
            m_client->deleteLater();
        });
        // Bytes that came before readyRead was connected raise no new signal, so they are read
        // here.
        fromClient();
    }

private:
    void fromClient()
    {
        // Set only after reach() made m_server, so the pointer is there to write to.
        if (m_open) {
            m_server->write(m_client->readAll());
            return;
        }
        m_head += m_client->readAll();
        // A host already filled in means the head was parsed. Bytes arriving during the lookup or
        // the connect just join m_head and go out once connected.
        if (m_host.isEmpty())
            readHead();
    }

    void readHead()
    {
        const qsizetype end = m_head.indexOf("\r\n\r\n");
        if (end < 0) {
            if (m_head.size() > longestHead)
                refuse("431 Request Header Fields Too Large");
            return;
        }
        const QList<QByteArray> lines = m_head.left(end).split('\n');
        const QList<QByteArray> request = lines.first().trimmed().split(' ');
        if (request.size() != 3)
            return refuse("400 Bad Request");
        const QByteArray &method = request[0], &target = request[1], &version = request[2];
        int port = 0;
        if (method == "CONNECT") {
            m_tunnel = true;
            // The last colon, since an IPv6 host has its own: "[::1]:443" gives "[::1]" and 443.
            // Without a colon `ok` stays false and the request is refused.
            const qsizetype colon = target.lastIndexOf(':');
            bool ok = false;
            port = colon < 0 ? 0 : target.mid(colon + 1).toInt(&ok);
            if (!ok)
                return refuse("400 Bad Request");
            m_host = QString::fromLatin1(target.left(colon));
            m_head.remove(0, end + 4); // bytes after the head belong to the tunnel
        } else {
            const QUrl url(QString::fromLatin1(target));
            if (!url.isValid() || url.scheme() != QLatin1String("http") || url.host().isEmpty())
                return refuse("400 Bad Request");
            m_host = url.host();
            port = url.port(80);
            const qsizetype slash = target.indexOf('/', target.indexOf("//") + 2);
            QByteArray head = method + ' ' + (slash < 0 ? QByteArray("/") : target.mid(slash)) + ' ' + version + "\r\n";
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray name = lines[i].left(lines[i].indexOf(':')).trimmed().toLower();
                if (name != "connection" && name != "proxy-connection" && name != "keep-alive" && name != "proxy-authorization")
                    head += lines[i].trimmed() + "\r\n";
            }
            // Body bytes that arrived with the head stay behind it, in order.
            m_head = head + "Connection: close\r\n\r\n" + m_head.mid(end + 4);
        }
        // Tested before the narrowing to 16 bits, which would turn 65537 into port 1.
        if (port <= 0 || port > 65535)
            return refuse("400 Bad Request");
        m_port = quint16(port);
        // Comes before the lookup, so a refused host is never resolved. An address literal gets
        // its `allowed` check here, which is why reach() may take it directly below.
        if (!hostAllowed(m_host))
            return refuse("403 Forbidden");
        const QString bare = m_host.startsWith(u'[') && m_host.endsWith(u']') ? m_host.mid(1, m_host.size() - 2) : m_host;
        if (const QHostAddress literal(bare); !literal.isNull())
            return reach(literal);
        // Resolved here once; the connection goes to the address checked, never to a
        // second answer for the same name.
        QHostInfo::lookupHost(bare, this, [this](const QHostInfo &info) {
            const QList<QHostAddress> addresses = info.addresses();
            if (info.error() != QHostInfo::NoError || addresses.isEmpty())
                return refuse("502 Bad Gateway");
            for (const QHostAddress &address : addresses)
                if (!allowed(address))
                    return refuse("403 Forbidden");
            reach(addresses.first());
        });
    }

    void reach(const QHostAddress &address)
    {
        m_server = new QTcpSocket(this);
        // Keeps an application-wide proxy from carrying this connection, so it goes straight to
        // the checked address.
        m_server->setProxy(QNetworkProxy::NoProxy);
        connect(m_server, &QTcpSocket::connected, this, [this] {
            m_open = true;
            if (m_tunnel)
                m_client->write("HTTP/1.1 200 Connection Established\r\n\r\n");
            // The held bytes go first and those still unread after them, which keeps the browser's
            // order. For CONNECT the head itself was already cut off.
            m_server->write(std::exchange(m_head, {}));
            m_server->write(m_client->readAll());
        });
        connect(m_server, &QTcpSocket::readyRead, this, [this] { m_client->write(m_server->readAll()); });
        connect(m_server, &QTcpSocket::disconnected, this, [this] { m_client->disconnectFromHost(); });
        connect(m_server, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
            // Once open, part of a response may have reached the browser, so a status line can no
            // longer be sent and the connection just closes.
            if (!m_open)
                refuse("502 Bad Gateway");
            else
                m_client->disconnectFromHost();
        });
        QTimer::singleShot(connectMs, this, [this] {
            if (!m_open)
                refuse("504 Gateway Timeout");
        });
        m_server->connectToHost(address, m_port);
    }

    void refuse(const QByteArray &status)
    {
        if (m_refused)
            return;
        // Set before the abort, so a signal that leads back here cannot write a second answer.
        m_refused = true;
        m_open = false;
        if (m_server)
            m_server->abort();
        m_client->write("HTTP/1.1 " + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        // Closes only after the pending answer is written; the disconnected handler then deletes
        // the tunnel.
        m_client->disconnectFromHost();
    }

    QTcpSocket *m_client;
    QPointer<QTcpSocket> m_server;
    QByteArray m_head;
    QString m_host;
    quint16 m_port = 0;
    bool m_tunnel = false;
    bool m_open = false;
    bool m_refused = false;
};

// The ranges that are not the public internet: this host, private and shared networks,
// link-local, documentation and benchmark ranges, multicast and reserved space, and the
// IPv6 forms that carry an IPv4 address or reach a local network.
const QList<std::pair<QHostAddress, int>> &reserved()
{
    static const QList<std::pair<QHostAddress, int>> ranges = [] {
        QList<std::pair<QHostAddress, int>> out;
        for (const char *range :
             {"0.0.0.0/8", "10.0.0.0/8", "100.64.0.0/10", "127.0.0.0/8", "169.254.0.0/16", "172.16.0.0/12", "192.0.0.0/24",
              "192.0.2.0/24", "192.88.99.0/24", "192.168.0.0/16", "198.18.0.0/15", "198.51.100.0/24", "203.0.113.0/24",
              "224.0.0.0/4", "240.0.0.0/4", "::/96", "::1/128", "64:ff9b::/96", "64:ff9b:1::/48", "100::/64", "2001::/32",
              "2001:db8::/32", "2002::/16", "fc00::/7", "fe80::/10", "fec0::/10", "ff00::/8"})
            out.append(QHostAddress::parseSubnet(QLatin1String(range)));
        return out;
    }();
    return ranges;
}

} // namespace

// Both hostAllowed() and the check of resolved addresses call through this, so replacing it
// changes both.
std::function<bool(const QHostAddress &)> allowed = mayReach;

bool isPublic(const QHostAddress &address)
{
    QHostAddress plain = address;
    bool mapped = false;
    if (const quint32 v4 = address.toIPv4Address(&mapped); mapped)
        plain = QHostAddress(v4); // ::ffff:a.b.c.d is a.b.c.d
    if (plain.isNull() || (plain.protocol() != QAbstractSocket::IPv4Protocol && plain.protocol() != QAbstractSocket::IPv6Protocol))
        return false;
    for (const auto &range : reserved())
        if (plain.isInSubnet(range))
            return false;
    return true;
}

bool isOwn(const QHostAddress &address, const QList<QHostAddress> &own)
{
    const auto plain = [](QHostAddress one) {
        // Dropped on both sides, so the zone an interface reports with its address does not affect
        // the match.
        one.setScopeId({});
        return one;
    };
    const QHostAddress wanted = plain(address);
    return std::any_of(own.cbegin(), own.cend(), [&](const QHostAddress &mine) {
        return wanted.isEqual(plain(mine), QHostAddress::TolerantConversion);
    });
}

bool mayReach(const QHostAddress &address)
{
    // Read at each check: the machine's addresses change as it moves between networks.
    return isPublic(address) && !isOwn(address, QNetworkInterface::allAddresses());
}

bool hostAllowed(const QString &host)
{
    QString name = host.toLower();
    if (name.startsWith(u'[') && name.endsWith(u']'))
        name = name.mid(1, name.size() - 2);
    // "localhost." names the same host as "localhost". A host made only of dots ends up empty and
    // is refused.
    while (name.endsWith(u'.'))
        name.chop(1);
    if (name.isEmpty() || name == QLatin1String("localhost") || name.endsWith(QLatin1String(".localhost")))
        return false;
    if (const QHostAddress literal(name); !literal.isNull())
        return allowed(literal);
    return true;
}

void prepare()
{
    if (listening >= 0)
        return;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // Each call runs only if the one before succeeded. The port was left at zero, so the system
    // picks a free one and getsockname() reads it back.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) != 0) {
        if (fd >= 0)
            ::close(fd);
        // Without the gate no request may leave: a proxy that refuses every connection.
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + " --proxy-server=http://127.0.0.1:9");
        return;
    }
    listening = fd;
    // Loopback itself never goes through a proxy; the request interceptor refuses it.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + " --proxy-server=http://127.0.0.1:"
                                              + QByteArray::number(ntohs(address.sin_port)));
}

Proxy::Proxy(QObject *parent) : QTcpServer(parent)
{
    if (listening < 0)
        return;
    // The descriptor now belongs to this server; a second Proxy finds -1 and stays idle.
    setSocketDescriptor(std::exchange(listening, -1));
    connect(this, &QTcpServer::newConnection, this, [this] {
        // One signal can stand for several waiting connections, so they are taken until none is
        // left.
        while (QTcpSocket *client = nextPendingConnection())
            new Tunnel(client);
    });
}

} // namespace RemoteGate
