#pragma once

#include "model/AIProvider.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>

// What the settings panes start in the engines, installed by the composition root. A
// pane whose call is missing reports that it cannot do the work instead of pretending.
namespace PaneWork {

struct Hooks {
    // Runs the rules over every inbox row of every account; the outcome sentence.
    std::function<QCoro::Task<QString>()> runRules;
    // Loads the label lists the mailbox does not hold yet for these accounts.
    std::function<QCoro::Task<>(QStringList accounts)> loadLabels;
    // The cache file, read for its sizes on a connection of the pane's own.
    std::function<QString()> cacheFile;
    // Deletes the account's stored bodies and reply suggestions and forgets those in memory.
    std::function<void(const QString &account)> clearBodies;
    // Keeps the stored bodies within the "cacheDays" preference.
    std::function<void()> prune;
    // One request to an AI provider (AI::ask); throws AIFailure.
    std::function<QCoro::Task<QString>(AIProvider provider, QString prompt)> ask;
};
Hooks &hooks();

} // namespace PaneWork
