#pragma once

#include "platform/Failure.h"

#include <QAbstractSocket>

// A failure of the IMAP or SMTP conversation itself. None of these means "offline": a
// server that answered was reachable (connection failures are SocketFailure).
class IMAPError : public Failure {
public:
    enum class Kind {
        Refused,    // the server said NO or BAD; the text is the rest of its line
        Unexpected, // an answer of a shape we cannot use
        Closed,     // the server hung up
        Timeout,    // no answer in time; a send may or may not have happened
        Unsafe,     // refused here before anything was sent (line break, NUL, bad host)
    };

    static IMAPError refused(QString text) { return {Kind::Refused, std::move(text)}; }
    static IMAPError unexpected(QString text) { return {Kind::Unexpected, std::move(text)}; }
    static IMAPError closed() { return {Kind::Closed, {}}; }
    static IMAPError timeout() { return {Kind::Timeout, {}}; }
    static IMAPError unsafe(QString text) { return {Kind::Unsafe, std::move(text)}; }

    Kind kind() const { return m_kind; }
    QString text() const { return m_text; }
    QString description() const override;
    bool operator==(const IMAPError &other) const { return m_kind == other.m_kind && m_text == other.m_text; }

private:
    IMAPError(Kind kind, QString text) : m_kind(kind), m_text(std::move(text)) {}
    Kind m_kind;
    QString m_text;
};

// The network under a conversation failed: host not found, refused, dropped, TLS
// refused. Keeps the socket's error kind, so the sync engine can tell "offline" apart.
class SocketFailure : public Failure {
public:
    SocketFailure(QAbstractSocket::SocketError kind, QString text) : m_kind(kind), m_text(std::move(text)) {}
    QAbstractSocket::SocketError kind() const { return m_kind; }
    // True for the kinds that mean no route to the server at all.
    bool offline() const;
    QString description() const override { return m_text; }

private:
    QAbstractSocket::SocketError m_kind;
    QString m_text;
};
