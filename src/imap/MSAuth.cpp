#include "imap/MSAuth.h"

#include "gmail/MailError.h"
#include "platform/Failure.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace MSAuth {

Auth::Tokens parse(const QByteArray &answer)
{
    const QJsonObject json = QJsonDocument::fromJson(answer).object();
    const QJsonValue error = json.value(QStringLiteral("error"));
    if (error.isString()) {
        const QString code = error.toString();
        if (code == QLatin1String("invalid_grant"))
            throw MailError::signedOut();
        const QString said = json.value(QStringLiteral("error_description")).toString();
        // Not MailError::auth: its sentence names Google.
        throw TextFailure(QStringLiteral("Microsoft sign-in failed: ") + (said.isEmpty() ? code : said));
    }
    if (auto tokens = Auth::Tokens::fromJson(json))
        return *tokens;
    throw TextFailure(QStringLiteral("Unexpected answer from Microsoft's sign-in: ")
                      + QString::fromUtf8(answer.left(300)));
}

} // namespace MSAuth
