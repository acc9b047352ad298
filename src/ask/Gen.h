#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The answer blocks of the Ask chat: prose with fenced JSON blocks (message cards, a table
// with a computed total, people, action buttons), read against the messages an answer may
// cite. Pure functions; lengths count graphemes.
namespace Gen {

struct Table {
    QStringList columns;
    QList<QStringList> rows;
    std::optional<QStringList> total; // computed, never the model's own
    bool operator==(const Table &) const = default;
};

struct Person {
    QString name;  // at most 60 graphemes, may be empty
    QString email; // one plain address, lower case
    bool operator==(const Person &) const = default;
};

struct Act {
    QString kind;  // "archive", "star", "reply" or "search"
    QString label; // at most 48 graphemes
    QStringList ids;
    QString query; // search only
    bool operator==(const Act &) const = default;
};

// One piece of an answer; only the member of its kind is set.
struct Part {
    enum class Kind { text, messages, table, people, actions };
    Kind kind = Kind::text;
    QString text;
    QStringList ids;
    Table table;
    QList<Person> people;
    QList<Act> actions;

    static Part makeText(QString text);
    static Part makeMessages(QStringList ids);
    static Part makeTable(Table table);
    static Part makePeople(QList<Person> people);
    static Part makeActions(QList<Act> actions);
    bool operator==(const Part &) const = default;
};

// The parts of an answer. `ids` are what numbers and ids in blocks may name (number n is
// the n-th, from 1); with `cite`, [n] citations become a messages part when the answer has
// none of its own.
QList<Part> parse(const QString &answer, const QStringList &ids, bool cite);

// One block's body: none when it is no block (shown as prose), an empty inner optional
// when nothing in it is usable (dropped), else the part.
std::optional<std::optional<Part>> part(const QString &block, const QStringList &ids);

// A JSON value as cell text: strings trimmed, numbers in their shortest form.
QString str(const QJsonValue &value);
// One message reference (an id, a number, or "[n]") as an id, or none.
std::optional<QString> ref(const QJsonValue &value, const QStringList &ids);
// A list of references: resolved, without repeats, at most 12.
QStringList refs(const QJsonValue &value, const QStringList &ids);

// A table cell read as an amount ("$1,234.50", "−€3"), or none.
std::optional<double> amount(const QString &cell);
// The total row of a table's rows, or none when no column sums.
std::optional<QStringList> total(const QList<QStringList> &rows);

// Parts as short plain text for a later prompt.
QString plain(const QList<Part> &parts);
// Every message id the parts name: messages parts and action buttons, repeats kept.
QStringList refs(const QList<Part> &parts);

// The first `count` graphemes of a text.
QString prefix(const QString &text, int count);
// The number of graphemes in a text.
int graphemes(const QString &text);

} // namespace Gen
