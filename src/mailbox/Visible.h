#pragma once

#include "model/Mail.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

class Mailbox;
class SearchText;

// What the visible list needs of a parsed search text; the search language provides it.
class SearchFilter {
public:
    virtual ~SearchFilter() = default;
    // The query asks for mail with attachments (has:attachment).
    virtual bool attachment() const = 0;
    // The folded text of the rows matches() and filters() are asked about next, by their
    // position in it: a filter may look its words up in all of them at once here.
    virtual void read(const SearchText &text) = 0;
    // Every group of the query holds for the mail, row `row` of the text last read.
    virtual bool matches(const Mail &mail, qsizetype row, const QSet<QString> &mine, const QSet<QString> &attachments,
                         const QDateTime &now) const = 0;
    // As matches(), without the plain words (a server hit already matched those).
    virtual bool filters(const Mail &mail, qsizetype row, const QSet<QString> &mine, const QSet<QString> &attachments,
                         const QDateTime &now) const = 0;
    // The mail lies in the place the query names with in: (Trash and Spam only when named).
    virtual bool scope(const Mail &mail) const = 0;
};

// The list of the current place and search, and the messages of one conversation.
namespace Visible {

// The rows for the mailbox's place, search and filters, in list order. Pure apart from
// the attachment ids it may ask the cache for.
QList<Mail> compute(const Mailbox &box, const QDateTime &now);

// Whether a change of snippets alone can change which rows compute() gives, or their
// order: a search may match a snippet, and Waiting On counts a question in one.
bool snippetsPlaceRows(const Mailbox &box);

// Every cached message of the mail's conversation, oldest first (stable), or the mail
// alone when conversation view is off.
QList<Mail> conversation(const Mailbox &box, const Mail &mail);

} // namespace Visible
