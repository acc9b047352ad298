/*
 * Lets a test steer the AI layer through plain fields, which the overrides read afresh at each
 * call, and see from `loaded` and `mornings` what the layer asked for.
 */
#pragma once

#include "ai/AIHost.h"

#include <QHash>
#include <QMap>

// The program around the AI layer, as a test sets it up.
struct TestHost : AIHost {
    QMap<AIFeature, AIProvider> providers;
    QString baseURL_;
    AIConfig config_;
    bool headless_ = false;
    bool showsUsage_ = false;
    Store *cache_ = nullptr;
    QHash<QString, QString> bodies; // message id → HTML; a missing one fails to load
    QList<QString> loaded;
    int mornings = 0;

    // A feature without an entry counts as switched off.
    AIProvider provider(AIFeature job) const override { return providers.value(job, AIProvider::off); }
    QString model(AIProvider provider) const override { return AIProviders::builtInModel(provider); }
    QString baseURL() const override { return baseURL_; }
    bool showsUsage() const override { return showsUsage_; }
    AIConfig config() const override { return config_; }
    bool headless() const override { return headless_; }
    Store *cache() override { return cache_; }
    QCoro::Task<QString> bodyHTML(Mail mail) override
    {
        // Noted before the lookup, so a failed load is listed too. The throw travels in the
        // coroutine's task and reaches whoever awaits it.
        loaded.append(mail.id());
        if (!bodies.contains(mail.id()))
            throw std::runtime_error("no body");
        co_return bodies.value(mail.id());
    }
    void morning(QDateTime) override { ++mornings; }
};
