#pragma once

#include "ask/Gen.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// The records of an Ask chat and the JSON text a chat is stored as in the cache.

// One visible step of an agent's answer.
struct Step {
    enum class Kind { text, tool, thinking };

    QString id;    // "live", "thinking", "t<n>", "k<n>" or the agent's call id
    Kind kind = Kind::text;
    QString text;  // answer, reasoning, or a tool's output (at most 8000 characters)
    QString tool;  // tool name without the mail server's prefix
    QMap<QString, QString> input;
    std::optional<QString> parent; // the enclosing tool step of a delegated task
    std::optional<bool> ok;        // none while a tool call runs
    QStringList ids;               // message ids found in a tool's output
    QString title;                 // a read message's title

    bool operator==(const Step &) const = default;
};

// One question and its answer.
struct Turn {
    QUuid id = QUuid::createUuid();
    QString question;
    QList<Gen::Part> parts;
    std::optional<QString> error; // "Stopped." or a failure's sentence
    QString provider;             // who answered, "" until the turn first runs
    bool pending = false;
    std::optional<QList<Step>> steps; // none for an answer written in one go
    std::optional<int> seconds;       // agent answers only

    bool operator==(const Turn &) const = default;
};

// One chat.
struct Conversation {
    QUuid id = QUuid::createUuid();
    QList<Turn> turns;
    std::optional<QString> session;     // the agent session a later turn may resume
    std::optional<QString> sessionTool; // the provider's raw value that owns it

    // Every message id the chat has seen, first appearance first: per turn the ids of its
    // steps, then those its answer names.
    QStringList known() const;

    // The stored text: compact, slashes as they are, UUIDs upper case, absent optionals left out.
    QByteArray json() const;
    // Reads a stored text; none when any required key is missing or of the wrong type, a
    // step's kind is unknown, or a part is not one object with one known key.
    static std::optional<Conversation> from(const QByteArray &json);

    bool operator==(const Conversation &) const = default;
};

namespace Steps {
QString raw(Step::Kind kind);
} // namespace Steps

// A UUID as stored: 36 characters, upper case.
QString uuidText(const QUuid &id);
