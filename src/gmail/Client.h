#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The user's own Google OAuth client (a "Desktop app" client from Google Cloud), read
// from the client.json file they downloaded.
struct Client {
    QString id;
    QString secret;

    // The first candidate that decodes as {"installed": {"client_id", "client_secret"}}:
    // "client.json" in the application folder, then "Tidewick/client.json" under the
    // data location. None when neither does; nothing is reported.
    static std::optional<Client> load();
    static std::optional<Client> decode(const QByteArray &json);
};
