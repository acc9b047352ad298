#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// The common shape of every error the program throws to its callers: a sentence a
// user can read. MailError, IMAPError and the others derive from it, so a toast or a
// probe can show any failure without knowing where it came from.
class Failure : public std::exception {
public:
    virtual QString description() const = 0;
    const char *what() const noexcept override;

private:
    mutable QByteArray m_what;
};

// A failure whose sentence is fixed when it is thrown.
class TextFailure : public Failure {
public:
    explicit TextFailure(QString description) : m_description(std::move(description)) {}
    QString description() const override { return m_description; }

private:
    QString m_description;
};

// The user-facing sentence of any exception: a Failure's description, otherwise what().
QString describe(std::exception_ptr error);
