#pragma once

#include "model/Draft.h"
#include "model/Mail.h"
#include "rich/RichText.h"

#include <QSet>
#include <QString>
#include <QStringList>

class Mailbox;

// The draft builders: which draft the composer shows (Mailbox::draft) and what a new
// message, a reply or a forward starts with. Each builder that opens a draft first
// closes (and so keeps) the one that was open. The full quote and a forward's files come
// later, from tasks that write only while the same draft is still open. Main thread.
// Keys::compose (the window's key and menu entry) reaches composeNew through its hook.
namespace Keys {

// A new-message draft: nothing changes while one is open; else the latest saved new
// message comes back, or a fresh draft from the chosen account opens.
void composeNew(Mailbox &box);
// A reply to `mail` (to all with `all`) opens, unless it is open already; a reply saved
// earlier comes back as it was. A reply goes to the message's Reply-To when it names one.
void reply(Mailbox &box, const Mail &mail, bool all);
// A reply draft, not opened; its full quote is filled in once the body is there. Its
// recipients keep the display names the message gives them ("Ann Lee <ann@a.io>").
Draft replyDraft(Mailbox &box, const Mail &mail, bool all);
// The other people on a message: where replies go (its Reply-To, else the sender) and To
// in `to`, Cc in `cc`, each address once (case ignored), none of `mine`; bare addresses
// in their own letter case.
struct Recipients {
    QStringList to;
    QStringList cc;
};
Recipients replyAll(const Mail &mail, const QSet<QString> &mine);
// A forward of `mail` opens (never reusing a draft), with its quote filled in and, outside
// demo mode, the message's attachments fetched up to 25 MiB in total.
void forward(Mailbox &box, const Mail &mail);
// The draft with body and rich text set to `text` followed by the signature of its From.
Draft signedDraft(Draft draft, const QString &text);
// The signature of an address as rich text; empty when it has none.
RichText richSignature(const QString &from);
// Starts the task that replaces the draft's first quote by the full one.
void fillQuote(Mailbox &box, const Draft &draft, const Mail &mail, const QString &head, bool reply);

// ---- the texts the builders write ----
// "Re: " in front unless it begins with "re:" (any case).
QString replySubject(const QString &subject);
// "Fwd: " in front unless it begins with "fwd:" (any case).
QString forwardSubject(const QString &subject);
// "On <date>, <name> <<address>> wrote:\n".
QString replyHead(const Mail &mail);
// The "Forwarded message" block that heads a forward's quote.
QString forwardBlock(const Mail &mail);
// The full quote: the head, then the text with "> " before every line for a reply.
QString fullQuote(const QString &head, const QString &text, bool reply);
// The sender of a new message: the one account the list shows, else the default sender
// when it is an account, else the first account ("" without accounts).
QString newSender(const Mailbox &box);
// A header value on one line: every line break becomes a space.
QString oneLine(QString text);

// The largest total of a forward's fetched attachments: 25 MiB.
inline constexpr qint64 forwardLimit = 25LL * 1024 * 1024;

} // namespace Keys
