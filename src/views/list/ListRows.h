#pragma once

#include "model/Mail.h"

#include <QHash>
#include <QSortFilterProxyModel>
#include <QtQml/qqmlregistration.h>

class Mailbox;

// The rows of the message list: the mailbox's visible list (which changes its rows in
// place), less the read ones while "Unread only" is on, with what each row shows worked
// out here on demand, so a delegate needs no object of its own.
class ListRows : public QSortFilterProxyModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool unreadOnly READ unreadOnly WRITE setUnreadOnly NOTIFY unreadOnlyChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        SelectedRole = Qt::UserRole + 100,
        CountRole,
        NoteRole,
        FollowUpRole,
        DraftRole,
        TintRole,
        ImportantRole,
        DateTextRole,
        SpokenRole,
        InitialsRole,
        HueRole,
        AvatarNameRole,
        SentRole,
        SpamRole,
    };

    explicit ListRows(QObject *parent = nullptr);
    // Over another mailbox than the shared one (tests, benchmarks).
    explicit ListRows(Mailbox *box, QObject *parent = nullptr);

    bool unreadOnly() const { return m_unreadOnly; }
    void setUnreadOnly(bool on);
    int count() const { return rowCount(); }

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The row's mail; none past the end.
    const Mail *mail(int row) const;
    // The position of a message id, -1 when it is not shown.
    Q_INVOKABLE int indexOf(const QString &id) const;
    // Whether a row is shown as chosen (picked, or the selection when nothing is picked).
    bool selected(const Mail &mail) const;

    // The note shown instead of the date: a snooze's wake time, a reminder's due time.
    static std::optional<QString> note(const Mailbox &box, const Mail &mail, const QDateTime &now);

signals:
    void unreadOnlyChanged();
    void countChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    void everyRow(const QList<int> &roles = {});
    int threads(const Mail &mail) const;

    Mailbox *m_box;
    bool m_unreadOnly = false;
    // Messages per conversation key, counted once per change of the mails.
    mutable QHash<QString, int> m_threads;
    mutable bool m_threadsStale = true;
};
