#pragma once

#include "ask/Chat.h"

#include <QCoroTask>
#include <QSet>

#include <functional>

class Mailbox;
class Store;

namespace AskSources {

// A server search that brings matching mail into the cache (Sync::search).
using Search = std::function<QCoro::Task<QSet<QString>>(QString query, QStringList accounts)>;

// The numbered sources of a one-go answer: full-text hits for the question's keywords
// (after the servers were searched for them), then the kept messages; at most 25, each
// once. Never throws: a failed server search leaves what the cache has.
QCoro::Task<QList<AskSource>> pick(QString question, QStringList keep, Mailbox &mailbox, Store *store, Search search);

} // namespace AskSources
