#pragma once

#include "model/AIProvider.h"

#include <QString>

namespace AIProviders {

// The name waiting lines and toasts give a provider: "ChatGPT", "Claude", "Gemini",
// "Your model", or "AI" for off.
QString shortName(AIProvider provider);

} // namespace AIProviders
