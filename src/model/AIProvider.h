#pragma once

#include <QString>

#include <array>
#include <optional>

// Who does an AI job. Stored by raw value (the case name); reading is exact and
// case-sensitive.
enum class AIProvider { off, chatgpt, claude, gemini, openai, anthropic, google, compatible };

namespace AIProviders {
inline constexpr std::array all{AIProvider::off,    AIProvider::chatgpt,   AIProvider::claude, AIProvider::gemini,
                                AIProvider::openai, AIProvider::anthropic, AIProvider::google, AIProvider::compatible};
QString raw(AIProvider provider);
std::optional<AIProvider> from(const QString &raw);
// Reached over HTTPS with a key or a server address (not a command-line tool, not off).
bool usesAPI(AIProvider provider);
// The model used when the user named none for the provider; "" for the tools and off.
QString builtInModel(AIProvider provider);
} // namespace AIProviders
