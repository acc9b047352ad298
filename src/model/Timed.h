#pragma once

#include "model/Mail.h"
#include "model/SavedDraft.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The timed records the mailbox holds (snoozed conversations, mail to send later,
// follow-up reminders). Timed mail keeps and runs them; the list and the counts read them.

// A snoozed conversation, with the messages taken out of the list.
struct Snoozed {
    QString account;
    QString thread;
    QDateTime until; // when it wakes
    QList<Mail> mails;

    // The key of the conversation: account and thread joined by a slash.
    QString key() const { return account + QLatin1Char('/') + thread; }
    QJsonObject toJson() const;
    static std::optional<Snoozed> fromJson(const QJsonValue &value);

    bool operator==(const Snoozed &) const = default;
};

// A message waiting to be sent later, or held in the Outbox until the connection returns.
struct ScheduledMail {
    QString id;
    QDateTime at;
    SavedDraft draft;
    std::optional<Mail> reply;
    double remind = 0;
    std::optional<bool> outbox;
    // The Message-ID it goes out with, fixed at its first try.
    std::optional<QString> messageId;
    // A send of it began and its end was not seen (the program ended meanwhile): it may
    // have gone out, so Sent is searched for its Message-ID before it is tried again.
    std::optional<bool> tried;
    // In that try the message's data went to a server that files no Sent copy of its own
    // (the copy is the program's, appended after the server's answer): a Sent without it
    // proves nothing, and the message goes back to the user instead of out again.
    std::optional<bool> reached;

    bool isOutbox() const { return outbox.value_or(false); }
    // Kept in the Outbox from the press of Send so a crash cannot lose it, while the undo
    // window still runs: the user has not sent it yet, so no list shows or counts it.
    bool inUndoWindow(const QDateTime &now) const { return isOutbox() && !tried.value_or(false) && at > now; }
    QJsonObject toJson() const;
    static std::optional<ScheduledMail> fromJson(const QJsonValue &value);

    bool operator==(const ScheduledMail &) const = default;
};

// A reminder to follow up on a sent message that got no answer.
struct FollowUp {
    QString id;
    QString account;
    std::optional<QString> thread;
    QString subject;
    QDateTime sent;
    QDateTime due;
    bool fired = false;

    // The conversation of the reminder: its stored thread, else the thread of its sent
    // copy among `mails` (the earliest "SENT" row of the account with the same plain
    // subject, dated after `sent` less five minutes). None while that copy is not there.
    std::optional<QString> threadIn(const QList<Mail> &mails) const;
    // A subject trimmed, lower-cased and without its leading reply and forward prefixes.
    static QString plain(const QString &subject);
    QJsonObject toJson() const;
    static std::optional<FollowUp> fromJson(const QJsonValue &value);

    bool operator==(const FollowUp &) const = default;
};
