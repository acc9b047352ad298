#pragma once

#include "model/Draft.h"

#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The stored form of a draft. Saved drafts live as one JSON object from draft key to
// record under "drafts" in the standard settings domain; scheduled mail embeds the record.
struct SavedDraft {
    QString from;
    QString to;
    QString subject;
    QString body;
    QString quote;
    std::optional<QString> thread;
    std::optional<QString> gmailID;
    std::optional<QStringList> files; // file paths; absent when none
    std::optional<QString> html;      // the formatted body, inline images as data URLs
    std::optional<QDateTime> at;      // when it was saved
    std::optional<QString> cc;        // absent when empty
    std::optional<QString> bcc;
    std::optional<QString> alias;

    using Drafts = QMap<QString, SavedDraft>;

    SavedDraft() = default;
    // The stored form of a composer draft, saved now.
    explicit SavedDraft(const Draft &draft);

    // A composer draft: the answered mail for a reply, or the key of a new message.
    // Call on the main thread (HTML becomes rich text).
    Draft draft(const std::optional<Mail> &replyTo, const std::optional<QString> &key) const;
    // This draft merged into the one already saved under the same key (that one wins
    // where only one value can stay).
    SavedDraft merged(const std::optional<SavedDraft> &into) const;
    // Two address lists as one, first occurrence of each address kept (case ignored).
    static std::optional<QString> join(const std::optional<QString> &first, const std::optional<QString> &second);
    // The three-way merge of the whole dictionary: what is stored now, what this writer
    // last had, and what it has now.
    static Drafts merged(const Drafts &disk, const Drafts &old, const Drafts &now);

    QJsonObject toJson() const;
    static std::optional<SavedDraft> fromJson(const QJsonValue &value);

    // The dictionary as one JSON object; decoding keeps every record that reads and
    // reports how many did not.
    static QJsonObject draftsToJson(const Drafts &drafts);
    static Drafts draftsFromJson(const QJsonObject &object, int *unreadable = nullptr);

    // The saved drafts stored under "drafts" in the standard domain. Records that cannot
    // be read are left out (and left alone on disk); a missing value is no drafts.
    static Drafts load();
    // Stores `now` merged with what is on disk (another process may have added drafts
    // since `was` was loaded), under the domain's lock. Records on disk that cannot be
    // read stay as they are; a stored value that is not a dictionary at all is not
    // overwritten, and then false is returned; false too when the file could not be
    // written (Defaults::lastError says why) and it holds what it held.
    static bool save(const Drafts &now, const Drafts &was);
    static inline const QString key = QStringLiteral("drafts");

    bool operator==(const SavedDraft &) const = default;
};
