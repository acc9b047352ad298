#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

// One cached message row: what the list shows and every subsystem passes around.
// A plain value; `id` (account + "/" + gid) is the message key everywhere.
struct Mail {
    QString gid;        // Gmail message id, or an IMAP "UID|folder"
    QString account;    // Account::email
    QString thread;     // conversation id within the account
    QString fromName;   // may be empty
    QString fromEmail;
    QString subject;
    QString snippet;
    QDateTime date;
    QSet<QString> labels; // "INBOX", "UNREAD", "SENT", ... and user label ids
    QString category;     // a Category raw value, or "" while unsorted
    bool needsReply = false;
    QString to;           // raw address-list text
    QString cc;
    QString replyTo;      // raw Reply-To address list: where replies go; "" when the message names none
    // The Message-ID as written, kept in the cache so a later reply finds this message's
    // conversation (Conversations::join); rows read from the cache leave it "".
    QString messageId;
    std::optional<bool> bulk; // absent when not known

    // The inbox's label, which is also the name IMAP gives every account's inbox folder.
    static inline const QString inboxLabel = QStringLiteral("INBOX");

    QString id() const { return account + QLatin1Char('/') + gid; }
    // The conversation key: account + "/" + thread.
    QString threadKey() const { return account + QLatin1Char('/') + thread; }
    bool unread() const { return labels.contains(QStringLiteral("UNREAD")); }
    // The sender as shown: the name, or the address when there is none.
    QString senderName() const { return fromName.isEmpty() ? fromEmail : fromName; }
    // The name a list row shows: "To: " and the first recipient for sent mail, else the sender.
    QString rowName() const;

    // A header lookup by name; any value (the empty text included) means present.
    using Headers = std::function<std::optional<QString>(const QString &name)>;
    // List, bulk or automated mail, judged from its headers.
    static bool isBulk(const Headers &header);

    QJsonObject toJson() const;
    // None when a required key is missing or any key holds the wrong JSON type.
    static std::optional<Mail> fromJson(const QJsonValue &value);

    bool operator==(const Mail &other) const = default;
};

size_t qHash(const Mail &mail, size_t seed = 0);
