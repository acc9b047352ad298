#pragma once

// The stand-in for the rest of the program that the Ask benchmarks hand their chat: an
// agent provider, one address, the agent program of the benchmark and, when given, a cache.
// The agent program is a script (tests/support/StandInScript.h) that reads its prompt first.

#include "ask/Chat.h"

#include <QString>
#include <QStringList>

namespace AskBench {

inline const QString me = QStringLiteral("me@example.com");

struct Host : ChatHost {
    Store *store = nullptr;
    QString agent; // the stand-in agent program
    AIProvider provider() const override { return AIProvider::claude; }
    bool demo() const override { return false; }
    QStringList addresses() const override { return {me}; }
    Store *cache() override { return store; }
    QCoro::Task<QList<AskSource>> sources(QString, QStringList) override { co_return QList<AskSource>{}; }
    QCoro::Task<QString> ask(AIProvider, QString) override { co_return QString(); }
    std::optional<QString> tool(const QString &) const override { return agent; }
    QString executable() const override { return QStringLiteral("/bin/true"); }
    Agent::Limits limits() const override { return {}; }
    void reply(const Mail &) override {}
    Draft sign(Draft draft) override { return draft; }
};

} // namespace AskBench
