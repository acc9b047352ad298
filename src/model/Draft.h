#pragma once

#include "model/Mail.h"
#include "rich/RichText.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

// A "new-" key with a fresh upper-case UUID: the slot of a new message's draft.
QString newDraftSlot();
// A fresh Message-ID ("<uuid@domain>") under the sender's domain, so replies can name
// the message; "localhost" when the address has no usable domain.
QString newMessageId(const QString &from);

// The composer's working value: a message being written. Never stored as such; its
// stored form is SavedDraft.
struct Draft {
    QUuid id = QUuid::createUuid(); // a new one for every value made
    QString from;
    QString to;
    QString cc;
    QString bcc;
    QString subject;
    QString body; // plain text, with the signature block when one was added
    std::optional<QString> thread;
    std::optional<Mail> replyTo;
    QString quote;
    std::optional<QString> gmailID;
    QList<QUrl> files;
    std::optional<RichText> rich; // in step with body when its plain string equals body
    std::optional<QString> calendar;
    QString calendarMethod = QStringLiteral("REPLY");
    std::optional<QString> calendarHTML;
    double remind = 0;
    bool autoReply = false;
    std::optional<QString> scheduledID;
    std::optional<QString> alias;
    QString slot = newDraftSlot();
    // The Message-ID it goes out with, fixed before a send that might not be confirmed,
    // so a later look in Sent can tell whether it went out. Not stored in saved drafts.
    std::optional<QString> messageId;

    // The key it is saved under: the answered message's id, else the slot.
    QString key() const;
    // Nothing worth keeping: no files and a body that is blank or only the signature block.
    bool isEmpty(const QString &signature) const;
    bool hasRecipient() const;
    // The text to send: the body, and the quote after a blank line when there is one.
    QString outgoing() const;
    // The body without its signature.
    QString written() const;
    // The rich body: `rich` while it is in step with `body`, else `body` unformatted, so
    // plain text set from elsewhere wins over a stale formatted copy.
    RichText formatted() const;
    bool richInStep() const;

    // One inline image of the outgoing HTML; `cid` is its Content-ID without brackets.
    struct InlineImage {
        QString cid;
        QString type;
        QByteArray data;
    };
    struct HtmlParts {
        QString html;
        QList<InlineImage> inlines; // in the order the HTML refers to them
    };
    // The HTML alternative of the outgoing message: the formatted body, the quote block,
    // in one wrapper; every image a "cid:" source with its part. New Content-IDs each call.
    HtmlParts htmlParts() const;
    // Exchanges the signature block at the end of the body, plain and rich, when the
    // sending account changes; a body that no longer ends with the old block stays.
    void swapSignature(const QString &oldSignature, const QString &newSignature, const RichText &newRich);

    // "\n\n-- \n" and the signature, or "" for a blank signature.
    static QString signatureBlock(const QString &signature);
    // The body with its trailing signature block exchanged for the new one (Algorithms).
    static QString swapSignature(const QString &body, const QString &oldSignature, const QString &newSignature);
};
