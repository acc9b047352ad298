#pragma once

#include <QString>

// One click that narrows a search: it rewrites the search text so that it carries one
// more operator of the search language. A plain value, compared by case and payload.
class SearchChip {
public:
    enum class Kind { from, attachment, week, fromMe, unread };

    static SearchChip from(const QString &email, const QString &name);
    static SearchChip attachment() { return SearchChip(Kind::attachment); }
    static SearchChip week() { return SearchChip(Kind::week); }
    static SearchChip fromMe() { return SearchChip(Kind::fromMe); }
    static SearchChip unread() { return SearchChip(Kind::unread); }

    Kind kind() const { return m_kind; }
    const QString &email() const { return m_email; }
    const QString &name() const { return m_name; }

    // The label on the chip: "From Tamsin", "Has attachment", ...
    QString title() const;
    // The operator the chip adds: "from:<address>", "has:attachment", ...
    QString op() const;
    // The symbol drawn beside the title.
    QString symbol() const;
    // The text with the operator added once, words joined by single spaces and one
    // trailing space; a sender chip first drops earlier from: words and the partial name
    // being typed. Pure.
    QString apply(const QString &text) const;

    bool operator==(const SearchChip &) const = default;

private:
    explicit SearchChip(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    QString m_email;
    QString m_name;
};

size_t qHash(const SearchChip &chip, size_t seed = 0);
