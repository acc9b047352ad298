/*
 * Suggests recipients from cached mail and edits the comma-separated field they go into. `tally`
 * walks the mails once to build scores and names by lower-case address, and `pick` ranks that
 * tally against the typed text. `suggest` does both in one go, while `KeptTally` saves the first
 * half between calls.
 */
#include "model/Contacts.h"

#include "model/Address.h"

#include <QHash>

#include <algorithm>

// Hashes the same two members that equality compares, so equal contacts get equal hashes.
size_t qHash(const Contact &contact, size_t seed)
{
    return qHashMulti(seed, contact.name, contact.email);
}

namespace Contacts {

bool isAutomated(const QString &address)
{
    // These match anywhere in the address. The "@" ties a word to the end of the local part:
    // "news@" does not match "newsroom@x".
    static const QStringList words = {
        QStringLiteral("noreply"), QStringLiteral("no-reply"), QStringLiteral("donotreply"),
        QStringLiteral("do-not-reply"), QStringLiteral("notification"), QStringLiteral("mailer-daemon"),
        QStringLiteral("bounce"), QStringLiteral("alerts@"), QStringLiteral("news@"),
        QStringLiteral("newsletter"), QStringLiteral("postmaster@")};
    const QString lower = address.toLower();
    return std::any_of(words.begin(), words.end(), [&](const QString &word) { return lower.contains(word); });
}

Tally tally(const QList<Mail> &mails, const QSet<QString> &mine)
{
    Tally result;
    auto count = [&](const QString &rawAddress, const QString &name, int points) {
        const QString address = rawAddress.toLower();
        // `mine` must hold lower-case addresses, since it is searched with a lower-cased one.
        if (!address.contains(u'@') || mine.contains(address) || isAutomated(address))
            return;
        result.score[address] += points;
        // The first non-empty name met stays, so the order of the mails decides; `names` and
        // `folded` are filled together.
        if (!name.isEmpty() && !result.names.contains(address)) {
            result.names.insert(address, name);
            result.folded.insert(address, name.toLower());
        }
    };
    const QString sent = QStringLiteral("SENT");
    for (const Mail &mail : mails) {
        if (mail.labels.contains(sent)) {
            for (const QString *field : {&mail.to, &mail.cc}) {
                for (const Address::Pair &pair : Address::list(*field))
                    count(pair.email, pair.name, 3);
            }
        } else {
            count(mail.fromEmail, mail.fromName, 1);
        }
    }
    return result;
}

QList<Contact> pick(const QString &typed, const Tally &tally, int limit)
{
    const QString text = typed.toLower();
    // Every string starts with an empty one, so without this the whole tally would match.
    if (text.isEmpty())
        return {};

    struct Candidate {
        int rank;
        int score;
        QString address;
    };
    QList<Candidate> candidates;
    for (auto it = tally.score.cbegin(); it != tally.score.cend(); ++it) {
        const QString &address = it.key();
        const QString name = tally.folded.value(address);
        int rank = -1;
        // Rank 0 is a match at the start of the address or name, 1 at the start of a later word, 2
        // inside the address.
        if (address.startsWith(text) || name.startsWith(text))
            rank = 0;
        else if (const QStringList words = name.split(u' ', Qt::SkipEmptyParts);
                 std::any_of(words.cbegin(), words.cend(), [&](const QString &word) { return word.startsWith(text); }))
            rank = 1;
        else if (address.contains(text))
            rank = 2;
        if (rank >= 0)
            candidates.append({rank, it.value(), address});
    }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        if (a.score != b.score)
            return a.score > b.score;
        // Hash iteration has no fixed order; the address breaks ties so that equal scores list the
        // same way each time.
        return a.address < b.address;
    });

    QList<Contact> result;
    for (const Candidate &candidate : candidates) {
        if (result.size() >= limit)
            break;
        result.append({tally.names.value(candidate.address), candidate.address});
    }
    return result;
}

const Tally &KeptTally::of(const QList<Mail> &mails, const QSet<QString> &mine)
{
    // Comparing the data pointer and size avoids comparing the mails. It works because `m_mails`
    // shares the buffer, which therefore cannot be freed and reused for another list.
    if (m_mails.constData() != mails.constData() || m_mails.size() != mails.size() || m_mine != mine) {
        m_tally = tally(mails, mine);
        m_mails = mails;
        m_mine = mine;
    }
    // The reference is to a member, which the next call may overwrite.
    return m_tally;
}

QList<Contact> suggest(const QString &typed, const QList<Mail> &mails, const QSet<QString> &mine, int limit)
{
    if (typed.isEmpty())
        return {};
    return pick(typed, tally(mails, mine), limit);
}

QString token(const QString &field)
{
    return Address::trimmed(field.split(u',').last());
}

QString accept(const QString &address, const QString &field)
{
    QStringList pieces = field.split(u','); // never empty: "" splits to one empty piece
    for (QString &piece : pieces)
        piece = Address::trimmed(piece);
    // With "bob@y" chosen, "ann@x, bo" becomes "ann@x, bob@y, ", and `token` of that is empty.
    pieces.last() = address;
    return pieces.join(QStringLiteral(", ")) + QStringLiteral(", ");
}

} // namespace Contacts
