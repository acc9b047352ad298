#pragma once

// The small answers of Gmail's REST API, read from JSON. Unknown members are ignored; a
// missing required member makes fromJson() give none.

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// The answer of GET "labels/{id}".
struct GLabel {
    std::optional<int> messagesTotal;
    static std::optional<GLabel> fromJson(const QJsonObject &json);
};

// The answer of GET "labels".
struct GLabels {
    struct Item {
        struct Colour {
            std::optional<QString> backgroundColor;
        };
        QString id;
        QString name;
        std::optional<QString> type;
        std::optional<QString> labelListVisibility;
        std::optional<Colour> color;
    };
    std::optional<QList<Item>> labels;
    static std::optional<GLabels> fromJson(const QJsonObject &json);
};

// A label as POST "labels" answers it ("Snoozed" may come back with its id only).
struct GCreatedLabel {
    QString id;
    std::optional<QString> name;
    static std::optional<GCreatedLabel> fromJson(const QJsonObject &json);
};

// The answer of GET "profile".
struct GProfile {
    QString emailAddress;
    QString historyId;
    static std::optional<GProfile> fromJson(const QJsonObject &json);
};

// One server draft, and a page of the draft list.
struct GDraft {
    QString id;
    static std::optional<GDraft> fromJson(const QJsonObject &json);

    struct List {
        std::optional<QList<GDraft>> drafts;
        static std::optional<List> fromJson(const QJsonObject &json);
    };
};

// The send-as identities of GET "settings/sendAs".
struct GSendAs {
    struct Item {
        QString sendAsEmail;
        std::optional<QString> displayName;
        std::optional<bool> isPrimary;
        std::optional<QString> verificationStatus;

        static std::optional<Item> fromJson(const QJsonObject &json);
        // One member per field; an absent field is left out.
        QJsonObject toJson() const;
        bool operator==(const Item &) const = default;
    };
    QList<Item> sendAs;
    static std::optional<GSendAs> fromJson(const QJsonObject &json);
};

// One page of GET "history".
struct GHistory {
    // Every message id the page's records name: messages, messagesAdded, messagesDeleted,
    // labelsAdded and labelsRemoved.
    QSet<QString> ids;
    std::optional<QString> nextPageToken;
    QString historyId;
    static std::optional<GHistory> fromJson(const QJsonObject &json);
};

// One page of GET "messages".
struct GMessageList {
    QStringList ids;
    std::optional<QString> nextPageToken;
    static std::optional<GMessageList> fromJson(const QJsonObject &json);
};
