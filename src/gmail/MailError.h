#pragma once

#include "platform/Failure.h"

#include <QString>

// A failure of the Gmail and Google sign-in side, with the sentence a user reads.
class MailError : public Failure {
public:
    enum class Kind { Http, Auth, NoClient, SignedOut };

    // Gmail refused a request with this status; reason is Google's message.
    static MailError http(int status, const QString &reason);
    // Google sign-in failed with this error code (or a word of ours such as "timeout").
    static MailError auth(const QString &code);
    // No OAuth client file was found.
    static MailError noClient();
    // The stored sign-in is no longer valid: the user must sign in again.
    static MailError signedOut();

    Kind kind() const { return m_kind; }
    int status() const { return m_status; }
    // The reason of http, the code of auth.
    QString text() const { return m_text; }

    QString description() const override;

private:
    MailError(Kind kind, int status, QString text) : m_kind(kind), m_status(status), m_text(std::move(text)) {}

    Kind m_kind;
    int m_status = 0;
    QString m_text;
};

// A request that never got an HTTP answer: no network, host not found, refused, timed out
// or dropped. The cause stays readable so the sync engine can tell "offline" from a fault.
class ConnectionError : public Failure {
public:
    enum class Cause { HostNotFound, Refused, Timeout, Dropped, Other };

    ConnectionError(Cause cause, QString detail) : m_cause(cause), m_detail(std::move(detail)) {}

    Cause cause() const { return m_cause; }
    // True when the failure means there is no usable connection, rather than a fault.
    bool isOffline() const { return m_cause != Cause::Other; }
    QString description() const override;

private:
    Cause m_cause;
    QString m_detail;
};
