/*
 * Matches rows with snippets that arrive separately, across repeated calls to take(). A call files
 * its rows before its snippets, so a snippet in the same reply finds its row. Snippets whose UID
 * is neither taken nor known wait in m_early until a later call brings the row.
 */
#include "imap/FetchedRows.h"

#include "imap/IMAPSync.h"

FetchedRows::FetchedRows(QString folder, const QList<Mail> &known, bool keepRows)
    : m_folder(std::move(folder)), m_keepRows(keepRows)
{
    // A gid that doesn't parse is left out.
    for (const Mail &mail : known)
        if (const auto where = IMAPSync::parse(mail.gid))
            m_known.insert(where->first, mail.gid);
}

FetchedRows::Sorted FetchedRows::take(QList<Mail> rows, const QList<quint32> &uids,
                                      const QList<std::pair<quint32, QString>> &snippets)
{
    Q_ASSERT(rows.size() == uids.size());
    Sorted sorted;
    sorted.fresh.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const quint32 uid = uids[i];
        if (m_byUid.contains(uid))
            continue;
        // The size before the append below is the row's index: the third kept row gets 2.
        m_byUid.insert(uid, m_keepRows ? m_rows.size() : -1);
        Mail &mail = rows[i];
        if (!m_early.isEmpty()) {
            if (const auto snippet = m_early.constFind(uid); snippet != m_early.cend()) {
                mail.snippet = *snippet; // written with the row; an empty one after it
                // An empty snippet leaves the row looking unchanged, so its arrival is reported
                // separately.
                if (snippet->isEmpty())
                    sorted.snippets.append({mail.gid, QString()});
                m_early.erase(snippet);
            }
        }
        if (m_keepRows)
            m_rows << mail;
        sorted.fresh << std::move(mail);
    }
    for (const auto &[uid, snippet] : snippets) {
        const auto at = m_byUid.constFind(uid);
        if (at == m_byUid.cend()) {
            if (const auto known = m_known.constFind(uid); known != m_known.cend())
                sorted.snippets.append({*known, snippet});
            else
                m_early.insert(uid, snippet);
        } else if (*at < 0) {
            // No row was kept to copy the gid from, so it is rebuilt: UID 42 in INBOX gives
            // "42|INBOX".
            sorted.snippets.append({QString::number(uid) + QLatin1Char('|') + m_folder, snippet});
        } else {
            m_rows[*at].snippet = snippet;
            sorted.snippets.append({m_rows[*at].gid, snippet});
        }
    }
    return sorted;
}
