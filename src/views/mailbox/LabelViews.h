#pragma once

#include "model/Mail.h"
#include "mailbox/MailLabel.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

class Mailbox;

// What the labels card and the label picker decide. Pure functions over their inputs.
namespace LabelViews {

// The accounts the labels card lists: all of them in order, or the one the list is
// limited to.
QStringList cardAccounts(const Mailbox &box);

// Rows dropped on a label: only the label's account's messages move there (leaving the
// label the drag started from); the drag's start is forgotten either way. True when any
// message moved.
bool drop(const MailLabel &label, const QStringList &strings);

// The picker's entries: Label as offers the account's labels but Inbox, Spam and Trash;
// Move to offers Inbox first (when a row is outside it) and every place but Trash. The
// label being viewed and hidden labels are left out; a query keeps the names that
// contain it, letter case ignored.
QList<MailLabel> targets(const QList<MailLabel> &all, const QList<Mail> &rows, const QString &account, bool labelAs,
                         const std::optional<QString> &current, const QSet<QString> &hidden, const QString &query);

} // namespace LabelViews

// The state of one labels card: the folded accounts and the label load it started. The
// card makes one and draws its groups. Main thread; over the shared mailbox and settings.
class LabelsCardState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // [{address, name, tint, folded, failed, labels: [entry…]}] in the accounts' order.
    Q_PROPERTY(QVariantList groups READ groups NOTIFY changed)
    Q_PROPERTY(bool headers READ headers NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)

public:
    explicit LabelsCardState(QObject *parent = nullptr);

    QVariantList groups() const;
    bool headers() const;
    bool loading() const { return m_loading; }

    Q_INVOKABLE void toggle(const QString &address);
    Q_INVOKABLE void open(const QString &id);
    Q_INVOKABLE bool drop(const QString &id, const QString &text);

signals:
    void changed();

private:
    std::optional<MailLabel> find(const QString &id) const;
    void load();

    QSet<QString> m_folded;
    QStringList m_loaded; // the addresses the last load ran for
    bool m_loading = true;
};

// The state of one label picker: the messages it acts on, its mode, the search text and
// the entries to offer. Main thread; over the shared mailbox and settings.
class LabelPickerState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The message keys (account "/" gid) of the messages to act on.
    Q_PROPERTY(QStringList keys READ keys WRITE setKeys NOTIFY changed)
    // The account whose labels are offered; the first message's account when left empty.
    Q_PROPERTY(QString account READ account WRITE setAccount NOTIFY changed)
    Q_PROPERTY(bool labelAs READ labelAs WRITE setLabelAs NOTIFY changed)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    Q_PROPERTY(QVariantList targets READ targetList NOTIFY changed)
    // "" when entries show, "Loading…" before the list exists, else the mode's empty line.
    Q_PROPERTY(QString status READ status NOTIFY changed)
    // Label as is offered for Gmail accounts only.
    Q_PROPERTY(bool offered READ offered NOTIFY changed)

public:
    explicit LabelPickerState(QObject *parent = nullptr);

    QStringList keys() const { return m_keys; }
    void setKeys(const QStringList &keys);
    QString account() const;
    void setAccount(const QString &account);
    bool labelAs() const { return m_labelAs; }
    void setLabelAs(bool labelAs);
    QString query() const { return m_query; }
    void setQuery(const QString &query);

    QList<MailLabel> targets() const;
    QVariantList targetList() const;
    QString status() const;
    bool offered() const;

    // Asks for the account's labels when it has none yet (each opening).
    Q_INVOKABLE void load();
    // Moves or labels the messages with the entry of that id.
    Q_INVOKABLE void choose(const QString &id);

signals:
    void changed();

private:
    QList<Mail> rows() const;

    QStringList m_keys;
    QString m_account;
    bool m_labelAs = false;
    QString m_query;
};
