#pragma once

#include "model/Account.h"
#include "model/Mail.h"

#include <QIcon>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class Mailbox;

// The tray's view of the inbox: the unread inbox messages of every account (the window's
// account filter does not apply), counted one by one, and the five newest of them. The
// icon, its panel and its menu all read it; it follows every change of the cached rows.
class MenuBarModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the application makes the one model")
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rowList NOTIFY changed)

public:
    struct Row {
        QString id;      // account, "/", gid
        QString name;    // the sender's name, or the address when it has none
        QString email;
        QString subject; // as stored; the views show "(no subject)" for an empty one
        int tint = -1;   // the account's colour index with two accounts or more, else -1

        bool operator==(const Row &) const = default;
    };
    struct Summary {
        int count = 0;
        QList<Row> rows; // newest first, at most `limit`

        bool operator==(const Summary &) const = default;
    };

    static constexpr int limit = 5;
    static Summary summarize(const QList<Mail> &mails, const QList<Account> &accounts);

    // A text from mail as one menu item's label: control characters become spaces, it is
    // cut to one short line, and every "&" is doubled so none becomes an accelerator.
    static QString menuLabel(const QString &text);
    // The menu's first line: "Inbox · 3 unread", or "All read".
    static QString countLine(int count);
    // A row's menu item: "Name: Subject".
    static QString rowLine(const Row &row);
    static QString shownSubject(const QString &subject);

    explicit MenuBarModel(Mailbox &box, QObject *parent = nullptr);

    int count() const { return m_summary.count; }
    const Summary &summary() const { return m_summary; }
    QVariantList rowList() const;

signals:
    void changed();

private:
    void refresh();

    Mailbox &m_box;
    Summary m_summary;
};

// The tray icon: the "envelope" symbol, or "envelope.badge.fill" with the count beside it.
namespace MenuBarLabel {
QIcon icon(int count);
QImage image(int count, int pixels);
} // namespace MenuBarLabel
