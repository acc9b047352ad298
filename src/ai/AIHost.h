#pragma once

#include "ai/AI.h"
#include "model/AIFeature.h"
#include "model/AIProvider.h"
#include "model/Mail.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <optional>

class Defaults;
class Store;

// Where the AI layer sends its requests and how long it waits: the vendors' roots, the
// ChatGPT web service of the usage meter and the time limits. Read from the settings on
// every request, so a changed value applies to the next one (and tests aim at loopback).
struct AIConfig {
    AIEndpoints endpoints;
    QString chatgpt = QStringLiteral("https://chatgpt.com"); // the usage meter's host
    int requestMs = AI::requestTimeoutMs;                    // one API request
    int usageMs = 60'000;                                    // one usage reading
    int toolMs = 120'000;                                    // one command-line tool run
    int graceMs = 5'000;                                     // after the polite stop, before the kill
    int agentMs = 300'000;                                   // one Ask agent run (the watchdog)

    // The stored values, each key optional: "aiOpenAIURL", "aiAnthropicURL",
    // "aiGoogleURL", "aiChatGPTURL" (text) and "aiRequestSeconds", "aiToolSeconds",
    // "aiUsageSeconds", "aiGraceSeconds", "aiAgentSeconds" (positive numbers).
    static AIConfig read(const Defaults &defaults);
};

// What the AI layer needs of the rest of the program, handed in by the composition root:
// the preferences, the sync engine's cache and bodies, and the assistant's daily briefing.
class AIHost {
public:
    virtual ~AIHost() = default;

    // Prefs::provider: off for every job while AI is switched off.
    virtual AIProvider provider(AIFeature job) const = 0;
    // Prefs::model and Prefs::aiBaseURL.
    virtual QString model(AIProvider provider) const = 0;
    virtual QString baseURL() const = 0;
    // Prefs::showsUsage: some job runs on the ChatGPT subscription.
    virtual bool showsUsage() const = 0;
    virtual AIConfig config() const = 0;
    // Sync::headless: the MCP server's process sorts and writes nothing.
    virtual bool headless() const = 0;
    // The sync engine's cache, or null before it is open.
    virtual Store *cache() = 0;
    // The message's body as HTML (Sync::body); throws when it cannot be loaded.
    virtual QCoro::Task<QString> bodyHTML(Mail mail) = 0;
    // The assistant's daily briefing.
    virtual void morning(QDateTime now) = 0;
};
