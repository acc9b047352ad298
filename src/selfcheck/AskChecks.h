#pragma once

#include "model/Mail.h"

class Store;

// The self-check's checks of the Ask chat: answer blocks, the stored chats, the tab's rule
// and the one-go prompt; and of the command-line agents behind it.
namespace SelfCheck {

// The answer blocks, then the search-language and suggestion checks.
void askChecks();
// The chats in the scratch cache of the suggestion checks, the tab's rule and the prompt.
void askStoreChecks(Store &store, const Mail &m1, const QString &own, const QString &a, const QDateTime &now);
// Stream readers, steps, tools, command lines, the runner, the environment, saved agent chats.
void agentChecks();

} // namespace SelfCheck
