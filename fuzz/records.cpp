// The stored JSON records (read back from the cache and settings files) and the
// settings' own typed values.
#include "Bytes.h"

#include "model/Account.h"
#include "model/Attachment.h"
#include "model/Mail.h"
#include "model/MailRule.h"
#include "model/SavedDraft.h"
#include "model/SendAs.h"
#include "model/Template.h"
#include "platform/Defaults.h"

#include <QJsonArray>
#include <QJsonDocument>

TIDEWICK_FUZZ_ENTRY
{
    const QJsonDocument document = QJsonDocument::fromJson(bytesOf(data, size));
    QJsonArray values = document.isArray() ? document.array() : QJsonArray{document.object()};
    for (const QJsonValue &value : values) {
        Account::fromJson(value);
        Attachment::fromJson(value);
        Mail::fromJson(value);
        MailRule::fromJson(value);
        SavedDraft::fromJson(value);
        SendAs::fromJson(value);
        Template::fromJson(value);
        Defaults::decode(value);
    }
    return 0;
}
