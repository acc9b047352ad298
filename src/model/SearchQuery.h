#pragma once

#include "model/Mail.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>
#include <optional>
#include <vector>

class SearchText;

// The search language of the list filter, the IMAP server search and the search
// suggestions: words, "phrases", -negation, OR, and operators such as from:, is:,
// newer_than: or before:. Parsed afresh from the text whenever it is needed; pure.
//
// A query holds when every group holds; a group holds when one of its terms holds.
class SearchQuery {
public:
    // A lower-case value made ready for the substring test of matching: the unit a
    // scan looks for first (the rarest in mail text) and every UTF-16 unit that
    // lower-cases to it, so the scan needs no case conversion.
    struct Needle {
        qsizetype anchor = 0;
        QVarLengthArray<char16_t, 4> spellings; // none: no lower-cased text holds the value
        bool wide = false;                      // the value has a character outside the BMP

        explicit Needle(QStringView value);
    };

    struct Term {
        QString key;          // operator without its colon, lower case; empty for a word or phrase
        QString value;        // lower case, double quotes removed; never empty
        bool negated = false; // the token began with "-"

        bool operator==(const Term &other) const
        {
            return key == other.key && value == other.value && negated == other.negated;
        }

        // Filled by term(): the start of the day of after:/before: and the age in seconds
        // of newer_than:/older_than:, so matching a row does no date parsing.
        std::optional<qint64> instant;
        // Filled by term() for the operators that search text.
        std::optional<Needle> needle = std::nullopt;
    };

    QList<QList<Term>> groups;

    SearchQuery() = default;
    explicit SearchQuery(const QString &text);

    static QStringList tokens(const QString &text);
    // The one case folding of search, for the query and the mail text alike: each
    // character lower-cased and then simply case-folded (ICU), into one character of the
    // same length, so "Σ", "σ" and "ς" are one letter and so are "𐐀" and "𐐨". A lone
    // surrogate stays as it is.
    static QString fold(QStringView text);
    // The same, written to `to` (room for text.size() units).
    static void fold(QStringView text, char16_t *to);
    // One unit of fold() outside a surrogate pair.
    static char16_t foldUnit(char16_t unit);
    // One character of fold().
    static char32_t foldCharacter(char32_t character);
    // One lower-cased token; none when it is not a valid term.
    static std::optional<Term> term(const QString &token);
    // "7d", "2m" (31 days each), "1y" (366 days each) as days; none when unreadable or
    // when the age in seconds would not fit 64 bits.
    static std::optional<qint64> days(const QString &text);
    // An after:/before: value ("yyyy/M/d", "-" allowed for "/"): the start of that day
    // in the current time zone; none when it is no date.
    static std::optional<QDateTime> date(const QString &value);

    // Every group has a term that holds for the mail.
    bool matches(const Mail &mail, const QSet<QString> &mine, const QSet<QString> &attachments,
                 const QDateTime &now) const;
    // As matches(), but groups of one plain word or phrase are left to other sources of hits.
    bool filters(const Mail &mail, const QSet<QString> &mine, const QSet<QString> &attachments,
                 const QDateTime &now) const;

    // Which rows of a SearchText hold each term that searches text, one flag per row,
    // found by one pass over the folded text per term: matching a whole list then reads
    // each searched field in order once per term instead of row by row.
    class Found {
    public:
        qsizetype rows() const { return m_rows; }

    private:
        friend class SearchQuery;
        qsizetype m_rows = 0;
        std::vector<std::vector<quint8>> m_terms; // per term in group order; empty: look at the row
    };
    Found find(const SearchText &text) const;
    // As matches() and filters(), for row `row` of the text `found` was made from (the
    // mail is that row); a term not found in advance is judged on the mail itself.
    bool matches(const Mail &mail, qsizetype row, const Found &found, const QSet<QString> &mine,
                 const QSet<QString> &attachments, const QDateTime &now) const;
    bool filters(const Mail &mail, qsizetype row, const Found &found, const QSet<QString> &mine,
                 const QSet<QString> &attachments, const QDateTime &now) const;

    // Whether the mail lies in the place named by in: (Trash and Spam only when named).
    bool scope(const Mail &mail) const;

    // The terms that stand alone, not negated, in group order.
    QList<Term> plain() const;
    // An expression for the cache's full-text index (FTS5) that every match of the query
    // holds: each standing-alone word or phrase as a prefix anywhere, and from:, to: and
    // subject: values in their columns. None when the query has no such term. Only
    // whole tokens are found this way, so it narrows; filters() judges the rest.
    std::optional<QString> fullText() const;
    QStringList terms() const;
    std::optional<QString> from() const;
    std::optional<QString> folder() const;
    std::optional<qint64> newerDays() const;
    bool attachment() const;
    bool hasOperators() const;

    // IMAP SEARCH criteria, or none for an empty query or a single plain word. Values
    // are IMAP quoted strings; a value holding CR, LF or 8-bit text stays inside its
    // quotes, for the command writer to send as a literal.
    std::optional<QString> imap(const QString &me, const QDateTime &now) const;

    bool operator==(const SearchQuery &other) const { return groups == other.groups; }

private:
    static bool holds(const Term &term, const Mail &mail, const QSet<QString> &mine,
                      const QSet<QString> &attachments, qint64 nowMs);
    bool test(const Mail &mail, const QSet<QString> &mine, const QSet<QString> &attachments, const QDateTime &now,
              bool skipPlainWords, qsizetype row = -1, const Found *found = nullptr) const;
};
