#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <functional>

// Where a mail's remote content may lead: only to the public internet, never to this
// machine or the user's network (loopback, link-local, private, CGNAT, multicast and the
// other reserved ranges). The web engine reaches remote hosts only through the gate, a
// forward proxy on loopback that resolves each host name once, refuses it unless every
// address is public, and connects to the address it checked: a name cannot pass the check
// and then resolve elsewhere.
namespace RemoteGate {

// The addresses mail may reach (mayReach); tests stand a loopback server in for a public one.
extern std::function<bool(const QHostAddress &)> allowed;
// Whether the address is on the public internet.
bool isPublic(const QHostAddress &address);
// Whether the address is one of `own` (an IPv4 address and its IPv6-mapped form alike).
bool isOwn(const QHostAddress &address, const QList<QHostAddress> &own);
// A public address that is none of this machine's: a desktop's global IPv6 or public IPv4
// address is on the public internet, and reaches the services of this machine all the same.
bool mayReach(const QHostAddress &address);
// Whether a request for this host may leave at all: a name may (the gate decides once it
// is resolved), an address only when allowed; "localhost" and its names never.
bool hostAllowed(const QString &host);

// Opens the gate's listening socket and hands its address to the web engine's flags;
// before the web engine starts and before the application object is made.
void prepare();

// Serves the socket prepare() opened, from the thread that makes it.
class Proxy : public QTcpServer {
public:
    explicit Proxy(QObject *parent = nullptr);
};

} // namespace RemoteGate
