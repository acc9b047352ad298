// Answers of Gmail's REST API and of the Google and Microsoft token endpoints.
#include "Bytes.h"

#include "gmail/Auth.h"
#include "gmail/GMessage.h"
#include "gmail/GRecords.h"
#include "imap/MSAuth.h"
#include "platform/Failure.h"

#include <QJsonDocument>
#include <QJsonObject>

TIDEWICK_FUZZ_ENTRY
{
    const QByteArray bytes = bytesOf(data, size);
    const QJsonObject json = QJsonDocument::fromJson(bytes).object();
    if (const auto message = GMessage::fromJson(json)) {
        message->html();
        message->calendar();
        message->snippetText();
        message->mail(QStringLiteral("me@example.org"));
        message->attachments(QStringLiteral("me@example.org"));
    }
    GLabel::fromJson(json);
    GLabels::fromJson(json);
    GCreatedLabel::fromJson(json);
    GProfile::fromJson(json);
    GDraft::fromJson(json);
    GDraft::List::fromJson(json);
    GSendAs::fromJson(json);
    GHistory::fromJson(json);
    GMessageList::fromJson(json);
    Auth::Tokens::fromJson(json);
    try {
        MSAuth::parse(bytes);
    } catch (const Failure &) {
        // an unreadable answer is an error for the window, not a fault
    }
    return 0;
}
