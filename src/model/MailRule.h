#pragma once

#include <QJsonObject>
#include <QSet>
#include <QStringList>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>

struct Mail;

// One mail rule: a condition on a message and what a match does. The preferences keep
// the user's rules as a JSON list in their order; the rules engine reads them.
struct MailRule {
    // What the condition looks at. Stored by raw value (the case name).
    enum class Field { from, to, subject, attachment };
    // What a match does. Stored by raw value (the case name).
    enum class Action { archive, read, star, category, label };
    static constexpr std::array allFields{Field::from, Field::to, Field::subject, Field::attachment};
    static constexpr std::array allActions{Action::archive, Action::read, Action::star, Action::category,
                                           Action::label};

    QUuid id = QUuid::createUuid(); // the rule's identity in the list
    Field field = Field::from;
    QString text;   // the condition text, exactly as typed
    Action action = Action::archive;
    QString value;  // the category or label name; ignored by the other actions

    static QString raw(Field field);
    static QString raw(Action action);
    // None for any text that is not a case name (exact, letter case included).
    static std::optional<Field> fieldFrom(const QString &raw);
    static std::optional<Action> actionFrom(const QString &raw);

    // {"id": upper-case UUID text, "field", "text", "action", "value"}: all five required.
    // An unknown field or action makes the rule unreadable, and with it the stored list:
    // a rule must never be read as something its writer did not mean.
    QJsonObject toJson() const;
    static std::optional<MailRule> fromJson(const QJsonValue &value);

    // True for the rule that muting this sender makes: field from, action archive and the
    // text, trimmed of blanks and tabs, equal to the address in any letter case.
    bool mutes(const QString &address) const;

    // What all rules together do to one message: only labels it lacks in add, only labels
    // it carries in remove, a category only when it differs from the current one.
    struct Effect {
        QSet<QString> add;
        QSet<QString> remove;
        std::optional<QString> category;
        QStringList labelNames; // Gmail label names, trimmed, in rule order
        bool isEmpty() const { return add.isEmpty() && remove.isEmpty() && !category && labelNames.isEmpty(); }
        bool operator==(const Effect &) const = default;
    };

    bool matches(const Mail &mail, bool hasAttachment) const;
    // Every matching rule acts; a muted conversation's message leaves the inbox anyway.
    static Effect effect(const QList<MailRule> &rules, const Mail &mail, bool hasAttachment, bool muted, bool imap);

    // Leading and trailing space separators and tabs removed; line breaks stay.
    static QString trimmed(const QString &text);

    bool operator==(const MailRule &) const = default;
};
