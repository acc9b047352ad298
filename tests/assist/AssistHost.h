#pragma once

// The program around the assistant, as a test sets it up: the AI layer on a loopback
// provider, a mailbox, a real cache file, bodies and server searches it records.

#include "../ai/StandIn.h"
#include "../ai/TestHost.h"

#include "ai/AILayer.h"
#include "assist/Assist.h"
#include "mailbox/Mailbox.h"
#include "model/Store.h"
#include "platform/Clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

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
    std::function<void(Mail, Opened)> unsubscribing; // when set, runs instead of noting the call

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
    void unsubscribe(Mail mail, Opened opened) override
    {
        if (unsubscribing)
            unsubscribing(std::move(mail), std::move(opened));
        else
            unsubscribed.append({mail, opened});
    }
};

namespace AssistFixtures {

inline const QString me = QStringLiteral("me@example.com");

inline Account account(const QString &email)
{
    Account made;
    made.email = email;
    return made;
}

// A provider's answer in the compatible and OpenAI wire format.
inline QByteArray completion(const QString &text)
{
    const QJsonObject message{{QStringLiteral("role"), QStringLiteral("assistant")}, {QStringLiteral("content"), text}};
    return QJsonDocument(QJsonObject{{QStringLiteral("choices"), QJsonArray{QJsonObject{{QStringLiteral("message"), message}}}}})
        .toJson();
}

// A message of `me`'s from one sender, in `thread`, `secondsAgo` before the clock's now.
inline Mail mail(const QString &gid, const QString &thread, qint64 secondsAgo, const QSet<QString> &labels = {QStringLiteral("INBOX")})
{
    Mail m;
    m.gid = gid;
    m.account = me;
    m.thread = thread;
    m.fromName = QStringLiteral("Tamsin Quillan");
    m.fromEmail = QStringLiteral("tamsin@quillan.example");
    m.subject = QStringLiteral("Venue for May");
    m.snippet = QStringLiteral("snippet of ") + gid;
    m.date = Clock::shared().now().addSecs(-secondsAgo);
    m.labels = labels;
    return m;
}

} // namespace AssistFixtures

// The provider stand-in, the AI layer on it, a cache file and the host over them: what a
// test of the assistant sets up before it starts.
struct AssistFixture {
    StandIn server;
    TestHost aiHost;
    std::unique_ptr<AI::Layer> layer;
    std::unique_ptr<Store> store;
    TestAssistHost host;

    // Every request answered with `text`.
    void answerWith(const QString &text)
    {
        server.answer = [text](const Received &) { return Answer{200, AssistFixtures::completion(text)}; };
    }
    // A new AI layer on the stand-in and a cache at `cache`; the host works on them and on
    // `box`, out of demo mode with `me` its one account.
    void open(Mailbox &box, const QString &cache)
    {
        aiHost.config_.endpoints = {server.url(), server.url(), server.url()};
        aiHost.baseURL_ = server.url() + QStringLiteral("/v1/");
        layer = std::make_unique<AI::Layer>(aiHost, box);
        store = std::make_unique<Store>(cache);
        box.setDemo(false);
        box.setAccounts({AssistFixtures::account(AssistFixtures::me)});
        host.layer = layer.get();
        host.box = &box;
        host.store = store.get();
    }
};
