/*
 * Describes the one-click search filters and rewrites the search text when one is used. Label,
 * operator and symbol are each chosen by the chip's kind, and only the sender kind carries an
 * address and a name. The rewriting takes its operator from the same place as the display, so what
 * is shown and what is added agree.
 */
#include "views/main/SearchChip.h"

#include <QHashFunctions>
#include <QRegularExpression>
#include <QStringList>

// The name serves only the label and may be empty, in which case the address is shown. The
// operator is built from the address alone.
SearchChip SearchChip::from(const QString &email, const QString &name)
{
    SearchChip chip(Kind::from);
    chip.m_email = email;
    chip.m_name = name;
    return chip;
}

QString SearchChip::title() const
{
    switch (m_kind) {
    case Kind::from:
        return QStringLiteral("From ") + (m_name.isEmpty() ? m_email : m_name);
    case Kind::attachment:
        return QStringLiteral("Has attachment");
    case Kind::week:
        return QStringLiteral("Last 7 days");
    case Kind::fromMe:
        return QStringLiteral("From me");
    case Kind::unread:
        return QStringLiteral("Unread");
    }
    return {};
}

QString SearchChip::op() const
{
    switch (m_kind) {
    case Kind::from:
        return QStringLiteral("from:") + m_email;
    case Kind::attachment:
        return QStringLiteral("has:attachment");
    case Kind::week:
        return QStringLiteral("newer_than:7d");
    case Kind::fromMe:
        return QStringLiteral("from:me");
    case Kind::unread:
        return QStringLiteral("is:unread");
    }
    return {};
}

QString SearchChip::symbol() const
{
    switch (m_kind) {
    case Kind::from:
        return QStringLiteral("person");
    case Kind::attachment:
        return QStringLiteral("paperclip");
    case Kind::week:
        return QStringLiteral("calendar");
    case Kind::fromMe:
        return QStringLiteral("paperplane");
    case Kind::unread:
        return QStringLiteral("envelope.badge");
    }
    return {};
}

// With the unread chip, "report  draft" becomes "report draft is:unread ". With a sender chip,
// "from:bob budget tam" loses "from:bob" and "tam" and becomes "budget from:<address> ".
QString SearchChip::apply(const QString &text) const
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    QStringList words = text.split(space, Qt::SkipEmptyParts);
    if (m_kind == Kind::from) {
        // The chip replaces any sender filter, and the partial name it was offered for.
        words.removeIf([](const QString &word) { return word.toLower().startsWith(QLatin1String("from:")); });
        // Searches from the end for the last word without a colon, so operators typed after the
        // partial name are passed over and kept. At most one word goes.
        for (qsizetype i = words.size() - 1; i >= 0; --i) {
            if (!words.at(i).contains(u':')) {
                words.removeAt(i);
                break;
            }
        }
    }
    const QString added = op();
    if (!std::any_of(words.cbegin(), words.cend(), [&](const QString &word) { return word.toLower() == added; }))
        words.append(added);
    // The trailing space marks the last word as finished: Suggest then looks for no contact
    // matching it, and the user can type the next word directly.
    return words.join(u' ') + u' ';
}

// Covers the same three values that the defaulted comparison does, so equal chips hash alike. A
// field added to the class must be added here too.
size_t qHash(const SearchChip &chip, size_t seed)
{
    return qHashMulti(seed, int(chip.kind()), chip.email(), chip.name());
}
