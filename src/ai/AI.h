#pragma once

#include "model/AIProvider.h"
#include "model/Mail.h"

#include <QByteArray>
#include <QJsonValue>
#include <QMap>
#include <QNetworkRequest>
#include <QString>

#include <optional>

// Whether a provider can take jobs, as the settings show it.
enum class ProviderStatus { ready, needsKey, needsURL, notInstalled };

// The vendors' API roots. Defaults are the public endpoints; settings (and tests) may point
// them elsewhere, plain http only on a loopback host when a key goes with the request.
struct AIEndpoints {
    QString openai = QStringLiteral("https://api.openai.com");
    QString anthropic = QStringLiteral("https://api.anthropic.com");
    QString google = QStringLiteral("https://generativelanguage.googleapis.com");
};

namespace AI {

inline constexpr int requestTimeoutMs = 120'000;

// One POST: the request with its headers, and its JSON body.
struct Request {
    QNetworkRequest http;
    QByteArray body;
};

// One POST for an API provider, or none (off, the command-line providers, an address that
// is not http(s), or a key that would travel in the clear to a host off this machine).
std::optional<Request> request(AIProvider provider, const QString &prompt, const std::optional<QString> &key,
                                       const QString &model, const QString &base, const AIEndpoints &endpoints = {});
struct Reply {
    std::optional<QString> text;
    std::optional<QString> error;
};
// Reads a provider's answer body: the answer text and the sentence to show when it is
// unusable. Never throws.
Reply reply(AIProvider provider, const QByteArray &body);

struct Verdict {
    QString category;
    bool needsReply = false;
    bool operator==(const Verdict &) const = default;
};
// The prompt for one sorting batch; each message's index in `batch` names it.
QString sortPrompt(const QList<Mail> &batch);

// The sorting answer, "index,category,reply|noreply" per line.
QMap<int, Verdict> parseSort(const QString &answer);

struct Check {
    enum Kind { fix, failed, fine } kind = fine;
    QString text; // fix: the corrected body; failed: the sentence
    QString why;  // fix: the reason
    bool operator==(const Check &) const = default;
    static Check makeFix(QString text, QString why) { return {fix, std::move(text), std::move(why)}; }
    static Check makeFailed(QString message) { return {failed, std::move(message), {}}; }
    static Check makeFine() { return {}; }
};
Check parseCheck(const QString &answer);
inline const QString unexpectedAnswer = QStringLiteral("The AI answered in an unexpected way");

// The first non-empty string under `key` anywhere in nested JSON objects (arrays are not
// searched), or none.
std::optional<QString> firstString(const QString &key, const QJsonValue &value);

// Sort prompts carry mail text in tab-separated rows: control characters become spaces so
// a message cannot add rows or verdict lines of its own.
QString flattened(const QString &mailText);

} // namespace AI

namespace AIProviders {
ProviderStatus status(AIProvider provider, bool hasKey, bool installed, const QString &baseURL);
// http(s) URL a key may be sent to: https anywhere, http only to this machine.
bool safeForKey(const QUrl &url);
} // namespace AIProviders
