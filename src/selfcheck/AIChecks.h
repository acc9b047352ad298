#pragma once

namespace SelfCheck {

// Step 8: the readers of the sorting and proofreading answers, the requests built for the
// API providers and the reading of their answers. Nothing is sent.
void aiAnswerChecks();

// Step 17, after the Reply-To check: when a provider counts as ready.
void aiStatusCheck();

} // namespace SelfCheck
