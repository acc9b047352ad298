#pragma once

#include "ask/Chat.h"
#include "assist/Assist.h"

#include <QCoroTask>

class Mailbox;
class Store;

namespace AskSources {

// A server search that brings matching mail into the cache (Sync::search).
using Search = Assist::Search;

// The chat's sources as the assistant picks them (Assist::sources): full-text hits,
// briefing candidates, then the kept messages; at most 25, each once. Never throws.
QCoro::Task<QList<AskSource>> pick(QString question, QStringList keep, Mailbox &mailbox, Store *store, Search search);
// The assistant's sources as the chat numbers them.
QList<AskSource> from(const QList<Assist::Source> &sources);

} // namespace AskSources
