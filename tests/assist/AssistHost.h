#pragma once

// The program around the assistant, as a test sets it up: the AI layer on a loopback
// provider, a mailbox, a real cache file, bodies and server searches it records.

#include "../ai/TestHost.h"

#include "ai/AILayer.h"
#include "assist/Assist.h"
#include "mailbox/Mailbox.h"
#include "model/Store.h"

struct TestAssistHost : AssistHost {
    QMap<AIFeature, AIProvider> providers;
    AI::Layer *layer = nullptr;
    Mailbox *box = nullptr;
    Store *store = nullptr;
    bool headless_ = false;
    QHash<QString, Opened> bodies; // message id → body; missing: the note of a failed load
    QList<std::pair<QString, QStringList>> searches;
    std::function<void(const QString &query)> searched; // runs inside each server search
    QList<std::pair<Mail, Opened>> unsubscribed;

    AIProvider provider(AIFeature job) const override { return providers.value(job, AIProvider::off); }
    QCoro::Task<QString> ask(AIProvider provider, QString prompt) override { return layer->ask(provider, std::move(prompt)); }
    Mailbox &mailbox() override { return *box; }
    Store *cache() override { return store; }
    bool headless() const override { return headless_; }
    std::optional<Opened> cached(const Mail &mail) override
    {
        return bodies.contains(mail.id()) ? std::optional(bodies.value(mail.id())) : std::nullopt;
    }
    QCoro::Task<QSet<QString>> search(QString query, QStringList accounts) override
    {
        searches.append({query, accounts});
        if (searched)
            searched(query);
        co_return QSet<QString>{};
    }
    QCoro::Task<Opened> body(Mail mail) override
    {
        Opened opened = bodies.value(mail.id());
        if (!bodies.contains(mail.id()))
            opened.html = QStringLiteral("Couldn't load this message.");
        co_return opened;
    }
    void unsubscribe(Mail mail, Opened opened) override { unsubscribed.append({mail, opened}); }
};
