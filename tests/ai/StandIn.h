/*
 * Takes HTTP requests apart just far enough for a test to look at them. Bytes gather per socket
 * until head and body are complete; the request is then recorded and either answered at once or,
 * while `silent` is set, held until release(). The server works on the event loop of the thread
 * that made it, so a test must keep that loop turning while it waits for a reply.
 */
#pragma once

// A loopback HTTP server playing an AI provider or the usage service: it records every
// request and answers each with the status and body `answer` gives for it.

#include <QHostAddress>
#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <utility>

struct Received {
    QByteArray method;
    QByteArray path;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

struct Answer {
    int status = 200;
    QByteArray body;
};

class StandIn : public QObject {
public:
    QList<Received> requests;
    std::function<Answer(const Received &)> answer = [](const Received &) { return Answer{}; };
    bool silent = false; // holds each request unanswered (time-outs) until release()

    StandIn()
    {
        // No port is given, so the system picks a free one, which url() then reports.
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    // Ends the silence: the held requests are answered as `answer` says, and so is each
    // later one.
    void release()
    {
        silent = false;
        // The list is taken out first, so a second release() cannot answer a request twice. A
        // socket deleted in the meantime reads as null and is skipped.
        for (const auto &[socket, request] : std::exchange(m_held, {}))
            if (socket)
                respond(socket, request);
    }

private:
    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        Received request;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        const qsizetype length = request.headers.value("content-length").toLongLong();
        // readyRead can come with a part of a request. The 4 is the length of the blank line's
        // \r\n\r\n: with `end` at 100 and a Content-Length of 20, 124 bytes must be there. Without
        // that header the length is 0 and the head alone completes the request.
        if (buffer.size() < end + 4 + length)
            return;
        request.body = buffer.mid(end + 4, length);
        m_buffers.remove(socket);
        requests.append(request);
        if (silent)
            m_held.append({socket, request});
        else
            respond(socket, request);
    }
    void respond(QTcpSocket *socket, const Received &request)
    {
        const Answer reply = answer(request);
        socket->write("HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\nContent-Type: application/json\r\n"
                      "Connection: close\r\nContent-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n" + reply.body);
        // Closes only after the queued reply has been written out, as the Connection: close header
        // announces.
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QMap<QTcpSocket *, QByteArray> m_buffers;
    QList<std::pair<QPointer<QTcpSocket>, Received>> m_held;
};
