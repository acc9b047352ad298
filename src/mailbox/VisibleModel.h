#pragma once

#include "model/Mail.h"

#include <QAbstractListModel>
#include <QList>

class Mailbox;

// The visible list as a list model for views. It follows the mailbox's list by changing
// only the rows that changed (removed, inserted, moved, edited), so a long list keeps
// its scroll position and does not flicker; several changes in one turn of the event
// loop are taken together. An edited row announces only the roles that changed.
class VisibleModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        GidRole,
        AccountRole,
        ThreadRole,
        FromNameRole,
        FromEmailRole,
        SubjectRole,
        SnippetRole,
        DateRole,
        UnreadRole,
        StarredRole,
        CategoryRole,
        NeedsReplyRole,
        RowNameRole,
        // The subject, two spaces and the snippet: the row's text line, one value so a
        // reused row lays that text out once.
        SummaryRole,
    };

    explicit VisibleModel(Mailbox *box);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    const QList<Mail> &rows() const { return m_rows; }
    // Brings the rows in step with the mailbox now (otherwise done on the next turn).
    void refresh();

signals:
    void countChanged();

private:
    void schedule();
    // Row i becomes `now`, told with the roles that changed.
    void changeRow(qsizetype i, const Mail &now);

    Mailbox *m_box;
    QList<Mail> m_rows;
    bool m_scheduled = false;
};
