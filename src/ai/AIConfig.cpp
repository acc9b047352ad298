/*
 * Lays the stored AI settings over the defaults of AIConfig: each reader gets a field by reference
 * and writes it only when the stored value is usable, so a missing or blank entry leaves the
 * default.
 */
#include "ai/AIHost.h"
#include "platform/Defaults.h"

namespace {

void readURL(const Defaults &defaults, const char *key, QString &into)
{
    if (const std::optional<QString> stored = defaults.string(QLatin1String(key)); stored && !stored->trimmed().isEmpty())
        into = stored->trimmed();
}

void readMs(const Defaults &defaults, const char *key, int &into)
{
    const double seconds = defaults.number(QLatin1String(key));
    // The one-day bound keeps the product within int. Fractions count down to the millisecond: 0.5
    // becomes 500.
    if (seconds > 0 && seconds < 86'400)
        into = int(seconds * 1000);
}

} // namespace

AIConfig AIConfig::read(const Defaults &defaults)
{
    AIConfig config;
    readURL(defaults, "aiOpenAIURL", config.endpoints.openai);
    readURL(defaults, "aiAnthropicURL", config.endpoints.anthropic);
    readURL(defaults, "aiGoogleURL", config.endpoints.google);
    readURL(defaults, "aiChatGPTURL", config.chatgpt);
    readMs(defaults, "aiRequestSeconds", config.requestMs);
    readMs(defaults, "aiToolSeconds", config.toolMs);
    readMs(defaults, "aiUsageSeconds", config.usageMs);
    readMs(defaults, "aiGraceSeconds", config.graceMs);
    readMs(defaults, "aiAgentSeconds", config.agentMs);
    return config;
}
