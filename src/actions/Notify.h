#pragma once

#include "model/Draft.h"
#include "model/Mail.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class Notifications;

// New-mail notifications and what the user does with one: archive, mark as read, or
// reply with a short text without opening the window. Main thread.
namespace Notify {

struct Hooks {
    // The composer's reply to the sender with the typed text and the signature.
    std::function<std::optional<Draft>(const Mail &row, const QString &text)> replyDraft;
    // Brings the window to the front.
    std::function<void()> activate;
};
Hooks &hooks();

// Once at start: answers of the notification server reach act() and reveal.
void setup(Notifications &center);
void setup();

// Notifies the first five of `mails` that are less than 15 minutes old and that the
// notification settings allow; then updates the badge.
void post(const QList<Mail> &mails);
void post(const QList<Mail> &mails, Notifications &center);

// Newly arrived unread inbox rows: notifies those still unread and in the inbox of the
// list. The mail rules and the out-of-office responder run before this once they exist.
void incoming(const QList<Mail> &rows);

// "archive", "read" or "reply" (with the typed text) on the message `id`.
void act(const QString &action, const std::optional<QString> &id, const std::optional<QString> &text);

// The badge: unread inbox rows of the mailbox counted by the badge setting.
void updateBadge();

} // namespace Notify
