#pragma once

#include "model/Mail.h"

#include <QHash>
#include <QHashFunctions>
#include <QList>
#include <QSet>
#include <QString>

// A person a recipient field can suggest.
struct Contact {
    QString name;  // display name; empty when none is known
    QString email; // lower case

    const QString &id() const { return email; }
    bool operator==(const Contact &) const = default;
};

size_t qHash(const Contact &contact, size_t seed = 0);

// Recipient completion from the mail already cached: people who wrote to the user and
// people the user wrote to, and the editing of comma-separated recipient fields.
// Pure functions over plain values.
namespace Contacts {

// People whose address or name begins with the typed text (or a word of whose name
// does, or whose address contains it), best first, at most `limit`. A sent message
// counts 3 for each recipient, a received one 1 for its sender; the user's own and
// automated addresses are never suggested.
QList<Contact> suggest(const QString &typed, const QList<Mail> &mails, const QSet<QString> &mine, int limit);

// The costly half of `suggest`: every person of `mails` with their count and the first
// display name met. Worth keeping while the mails stay the same, as the search field does
// between keystrokes.
struct Tally {
    QHash<QString, int> score;        // by lower-case address
    QHash<QString, QString> names;    // as met
    QHash<QString, QString> folded;   // the names lower-cased, for matching
};
Tally tally(const QList<Mail> &mails, const QSet<QString> &mine);

// `suggest` over a tally made before.
QList<Contact> pick(const QString &typed, const Tally &tally, int limit);

// A tally kept between keystrokes, counted again only when the rows or the user's own
// addresses change. It holds a share of the rows it counted, so any change of the owner's
// list detaches the owner's copy and shows as another list.
class KeptTally {
public:
    const Tally &of(const QList<Mail> &mails, const QSet<QString> &mine);

private:
    Tally m_tally;
    QList<Mail> m_mails;
    QSet<QString> m_mine;
};

// The part of a recipient field being typed: after the last comma, trimmed.
QString token(const QString &field);

// The field with its last part replaced by the chosen address, ready for the next one.
QString accept(const QString &address, const QString &field);

// No-reply, notification, bounce and list addresses.
bool isAutomated(const QString &address);

} // namespace Contacts
