#pragma once

#include "ai/AI.h"
#include "ai/AIHost.h"
#include "model/AIUsage.h"
#include "model/Draft.h"
#include "model/Mail.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>

#include <memory>
#include <optional>

class Mailbox;

namespace AI {

// The AI layer's one object: the door every AI request goes through, and the work done
// unasked (sorting new inbox mail, writing suggested replies ahead, the usage meter).
// Main thread only. The program has one (AI::shared()); tests make their own.
class Layer : public QObject {
    Q_OBJECT

public:
    Layer(AIHost &host, Mailbox &mailbox, QObject *parent = nullptr);
    ~Layer() override;

    // Sends `prompt` to `provider` (an API request or one run of a command-line tool) and
    // returns the answer. Throws AIFailure, whose sentence the caller shows unchanged.
    QCoro::Task<QString> ask(AIProvider provider, QString prompt);

    // Proofreads a draft with the check job's provider. Never throws: a failure comes
    // back as Check::failed with the sentence to show.
    QCoro::Task<Check> check(Draft draft);

    // The reply written for the message (from memory, else the cache), or none.
    std::optional<QString> savedReply(const Mail &mail);
    // Writes a short reply for the message with the suggest job's provider (or returns
    // the one already written); `body` is HTML or plain text. None when the provider
    // fails or answers nothing. Never throws.
    QCoro::Task<std::optional<QString>> suggestReply(Mail mail, QString body);

    // Sorts the next batch of unsorted inbox mail, when nothing stops it; returns at once.
    void sortPending();
    // Writes replies ahead for up to five inbox messages that need one; returns at once.
    void writeAhead();
    // The usage meter: reads the ChatGPT plan's usage into Mailbox.usage while it is shown.
    void refreshUsage();
    // The background loop: write-ahead after 20 s, then every 300 s the usage meter and
    // the daily briefing. Once at launch.
    void start();

    // One reading of the ChatGPT subscription usage, from the Codex tool's login file
    // (~/.codex/auth.json). The sign-in hint when there is no token; none when the request
    // or its answer fails. Never throws.
    QCoro::Task<std::optional<AIUsage>> usage();
    // The reading of a usage answer, or none when it holds no window.
    static std::optional<AIUsage> usageFrom(const QJsonObject &answer);

    // The preview driver's measurements. The provider test: one line per provider with
    // its answer to a fixed prompt (or its error) and the seconds taken.
    QCoro::Task<QString> providerTest();
    // The check test: check-with-AI of a fixed draft, and a suggested reply to the first
    // inbox message that needs one.
    QCoro::Task<QString> checkTest();
    // A check result as the check test writes it: fine, failed("…"), fix(text: "…", why: "…").
    static QString debugForm(const Check &check);

    // The prompts, as sent.
    static QString checkPrompt(const Draft &draft);
    static QString replyPrompt(const Mail &mail, const QString &body);

    // State of the background work.
    bool sorting() const { return m_sorting; }
    QDateTime pausedUntil() const { return m_pausedUntil; }
    bool writingAhead() const { return m_writingAhead; }

signals:
    // A sorting batch or a write-ahead run ended (tests and the self-check wait on them).
    void sortingDone();
    void writeAheadDone();
    void usageDone();

private:
    QCoro::Task<> sortBatch(QList<Mail> batch, AIProvider provider);
    QCoro::Task<> writeAheadRun(QList<Mail> mails);
    QCoro::Task<> loop();
    QCoro::Task<> readUsage();

    AIHost &m_host;
    Mailbox &m_mailbox;
    QNetworkAccessManager m_network;
    bool m_sorting = false;
    QDateTime m_pausedUntil;
    QHash<QString, QString> m_replies;
    bool m_writingAhead = false;
    bool m_started = false;
};

// The program's layer; null until the composition root installs one.
Layer *sharedLayer();
void setShared(Layer *layer);

// AI::Layer::ask on the program's layer ("AI is off" while there is none).
QCoro::Task<QString> ask(AIProvider provider, QString prompt);

} // namespace AI
