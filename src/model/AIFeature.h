#pragma once

#include <QString>

#include <array>

// One AI job; each has its own provider (Prefs::provider). Not stored by itself.
enum class AIFeature { sort, check, suggest, summarize, briefing, ask, tasks };

namespace AIFeatures {
inline constexpr std::array all{AIFeature::sort,     AIFeature::check, AIFeature::suggest, AIFeature::summarize,
                                AIFeature::briefing, AIFeature::ask,   AIFeature::tasks};
// The job's name: the key of its entry in `aiJobs` for the last four.
inline QString raw(AIFeature job)
{
    static const char *const names[] = {"sort", "check", "suggest", "summarize", "briefing", "ask", "tasks"};
    return QLatin1String(names[int(job)]);
}
} // namespace AIFeatures
