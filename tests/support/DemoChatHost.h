#pragma once

// The Ask chat's host over the demo mailbox: no provider, the demo flag, nothing else,
// so the Ask tab can show and plays the demo's scripted answers.

#include "ask/Chat.h"

struct DemoChatHost : ChatHost {
    AIProvider provider() const override { return AIProvider::off; }
    bool demo() const override { return true; }
    QStringList addresses() const override { return {}; }
    Store *cache() override { return nullptr; }
    QCoro::Task<QList<AskSource>> sources(QString, QStringList) override { co_return {}; }
    QCoro::Task<QString> ask(AIProvider, QString) override { co_return QString(); }
    std::optional<QString> tool(const QString &) const override { return std::nullopt; }
    QString executable() const override { return {}; }
    Agent::Limits limits() const override { return {}; }
    void reply(const Mail &) override {}
    Draft sign(Draft draft) override { return draft; }
};
