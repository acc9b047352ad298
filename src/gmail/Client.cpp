/*
 * Finds the user's OAuth client by trying two file locations in turn and taking the first that
 * decodes.
 */
#include "gmail/Client.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

std::optional<Client> Client::decode(const QByteArray &json)
{
    const QJsonObject installed = QJsonDocument::fromJson(json).object().value(QStringLiteral("installed")).toObject();
    const QJsonValue id = installed.value(QStringLiteral("client_id"));
    const QJsonValue secret = installed.value(QStringLiteral("client_secret"));
    // Both values must be JSON strings, though an empty string passes.
    if (!id.isString() || !secret.isString())
        return std::nullopt;
    return Client{id.toString(), secret.toString()};
}

std::optional<Client> Client::load()
{
    const QDir data(Paths::dataDir());
    const QStringList candidates{data.filePath(QStringLiteral("client.json")),
                                 QDir(data.filePath(QStringLiteral(".."))).filePath(QStringLiteral("Tidewick/client.json"))};
    for (const QString &path : candidates) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // At most 1 MiB is read. A file that opens but doesn't decode is passed over like a
        // missing one, and the next is tried.
        if (auto client = decode(file.read(1024 * 1024)))
            return client;
    }
    return std::nullopt;
}
