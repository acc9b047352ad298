#pragma once

#include "ask/Conversation.h"
#include "ask/Gen.h"
#include "model/Mail.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>

// The decisions of the Ask views: titles, lines and alignments the QML only draws. Pure.

// The cached rows by message id ("account/gid"), built once per change of the rows.
class MailIndex {
public:
    MailIndex() = default;
    explicit MailIndex(const QList<Mail> &mails);
    // The first row with that id (answer blocks), or none.
    const Mail *first(const QString &id) const;
    // The last row with that id (a tool card's rows), or none.
    const Mail *last(const QString &id) const;
    // The number of rows whose sender address, lower-cased, is `email`.
    int from(const QString &email) const;
    bool isEmpty() const { return m_mails.isEmpty(); }

private:
    QList<Mail> m_mails;
    QHash<QString, QPair<qsizetype, qsizetype>> m_ids;
    QHash<QString, int> m_senders;
};

// Fmt::date of the many rows drawn at one moment. A row's text depends only on its local
// day (today: on its time), so the rows of one day share one call. Kept while today, the time zone and the locale stay the same.
class RowDates {
public:
    QString text(const QDateTime &date, const QDateTime &now);

private:
    QDateTime m_now;
    QTimeZone m_zone;
    QDate m_today;
    QString m_locale;
    QHash<QDate, QString> m_days;
    QHash<qint64, QString> m_times; // today's rows, by their moment
};

namespace AskText {
// Prose of an answer as rich text: everything escaped, then only emphasis, strong text,
// inline code and links (http, https and mailto; anything else stays as written) styled.
// Block syntax, image syntax and white space stay as they are.
QString html(const QString &markdown);
// The link schemes an answer may open.
bool opens(const QString &url);
} // namespace AskText

namespace PartView {
// An action button's title: its label, else "Archive these 3", "Draft reply to Tamsin"...
QString title(const Gen::Act &act, const MailIndex &mails);
QString symbol(const QString &kind);
QString hint(const Gen::Act &act);
} // namespace PartView

namespace TableBlock {
// Per column: trailing when it is not the first and its first data cell is an amount.
QList<bool> trailing(const Gen::Table &table);
} // namespace TableBlock

namespace PeopleBlock {
// The line under a person's name: the address, and how many cached emails came from it.
QString line(const Gen::Person &person, const MailIndex &mails);
} // namespace PeopleBlock

namespace ToolCard {
// "Subject · Sender" of the message a step's input "id" names, or "".
QString cachedSubject(const Step &step, const MailIndex &mails);
// The cached messages a finished search or listing found, in the order of its ids.
QList<Mail> rows(const Step &step, const MailIndex &mails);
// The non-blank lines of the step's readable result.
QStringList lines(const Step &step);
// The lines shown: all with `more` or when fewer than 6, else the first 5.
QStringList shown(const QStringList &lines, bool more);
// The button under a long result: "Show 3 more lines", "Show less"; "" when none.
QString moreTitle(int lines, bool more);
} // namespace ToolCard

namespace ThinkingRow {
// The thoughts shown: all when open; while live the last 240 characters; else the first
// non-blank line.
QString preview(const QString &text, bool live, bool open);
// "Thinking: …" with the first 200 characters.
QString spoken(const QString &text, bool live);
} // namespace ThinkingRow

namespace TurnText {
// The error box's text.
QString error(const QString &error);
// Whether the working line shows under a pending agent turn: not while its last step is
// still visibly live.
bool working(const Turn &turn);
// A conversation's title: its first question, or "New chat".
QString title(const Conversation &chat);
// "1 question", "3 questions".
QString questions(qsizetype count);
} // namespace TurnText
