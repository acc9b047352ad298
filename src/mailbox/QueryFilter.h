/*
 * Adapts a SearchQuery to the SearchFilter interface the visible list works with. The query is
 * built from the text once, on construction. read() then stores what the query finds in the rows'
 * text, and matches() and filters() pass that result on with a row number, so read() has to run
 * before them. attachment() and scope() need only the query.
 */
#pragma once

#include "model/SearchQuery.h"
#include "mailbox/Visible.h"

#include <memory>

// The search language as the visible list reads it.
class QueryFilter : public SearchFilter {
public:
    explicit QueryFilter(const QString &text) : m_query(text) {}
    // The filter of one search text, for Mailbox's search hook.
    static std::unique_ptr<SearchFilter> make(const QString &text) { return std::make_unique<QueryFilter>(text); }

    bool attachment() const override
    {
        // One such term in any group is enough, as its mails can't be judged without the
        // attachment ids.
        for (const auto &group : m_query.groups)
            for (const auto &term : group)
                if (term.key == QStringLiteral("has") && term.value == QStringLiteral("attachment"))
                    return true;
        return false;
    }
    void read(const SearchText &text) override { m_found = m_query.find(text); }
    bool matches(const Mail &mail, qsizetype row, const QSet<QString> &mine, const QSet<QString> &attachments,
                 const QDateTime &now) const override
    {
        return m_query.matches(mail, row, m_found, mine, attachments, now);
    }
    bool filters(const Mail &mail, qsizetype row, const QSet<QString> &mine, const QSet<QString> &attachments,
                 const QDateTime &now) const override
    {
        return m_query.filters(mail, row, m_found, mine, attachments, now);
    }
    bool scope(const Mail &mail) const override { return m_query.scope(mail); }

private:
    SearchQuery m_query;
    // Tied to the text last read: row numbers must be positions in that same text.
    SearchQuery::Found m_found;
};
