#pragma once

#include "ask/Agent.h"
#include "ask/Conversation.h"
#include "model/AIProvider.h"
#include "model/Draft.h"
#include "model/Mail.h"
#include "platform/Async.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QUuid>

#include <optional>

class Store;

// One source message of a one-go answer, with its indexed text ("" when it has none).
struct AskSource {
    Mail mail;
    QString text;
};

// What the chat needs of the rest of the program, handed in by the composition root.
class ChatHost {
public:
    virtual ~ChatHost() = default;
    // Prefs::provider for the Ask job: off while AI is switched off.
    virtual AIProvider provider() const = 0;
    // Mailbox::demo.
    virtual bool demo() const = 0;
    // The accounts' addresses in account order.
    virtual QStringList addresses() const = 0;
    // The sync engine's cache, or null.
    virtual Store *cache() = 0;
    // The numbered sources of a one-go answer, in prompt order.
    virtual QCoro::Task<QList<AskSource>> sources(QString question, QStringList keep) = 0;
    // AI::ask: throws AIFailure.
    virtual QCoro::Task<QString> ask(AIProvider provider, QString prompt) = 0;
    // AI::find of the agent tool ("codex", "claude"), or none.
    virtual std::optional<QString> tool(const QString &name) const = 0;
    // This program's own executable, "" when unknown.
    virtual QString executable() const = 0;
    // The agent run's watchdog and stop grace, from the settings.
    virtual Agent::Limits limits() const = 0;
    // Keys::reply: the composer opens a reply (not to all) to the message.
    virtual void reply(const Mail &mail) = 0;
    // Keys::signedDraft with an empty text: the draft's body becomes its sender's signature.
    virtual Draft sign(Draft draft) = 0;
};

// The Ask chat's state: the open conversation, the recent ones, the question being typed
// and the running answer. Main thread only.
class Chat : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool open READ open WRITE setOpen NOTIFY openChanged)
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY draftChanged)
    Q_PROPERTY(bool focusComposer READ focusComposer WRITE setFocusComposer NOTIFY focusComposerChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)

public:
    explicit Chat(QObject *parent = nullptr);
    ~Chat() override;
    // The one instance, made on first use and kept for the process.
    static Chat &shared();
    void setHost(ChatHost *host) { m_host = host; }

    bool open() const { return m_open; }
    void setOpen(bool open);
    QString draft() const { return m_draft; }
    void setDraft(const QString &draft);
    bool focusComposer() const { return m_focusComposer; }
    void setFocusComposer(bool focus);
    bool running() const { return m_task.has_value(); }

    const Conversation &current() const { return m_current; }
    const QList<Conversation> &history() const { return m_history; }
    const std::optional<Mail> &reading() const { return m_reading; }
    void setReading(const std::optional<Mail> &mail);
    bool loaded() const { return m_loaded; }
    QUuid runID() const { return m_runID; }
    const QHash<QUuid, QString> &agentErrors() const { return m_agentErrors; }

    // Whether Ask can be used: a provider for the Ask job, or the demo mailbox. The tab, its
    // key, the rail button and send() all read this one rule.
    Q_INVOKABLE bool asking() const;
    static bool asking(AIProvider provider, bool demo);
    // The provider set for the Ask job now (off without a host).
    AIProvider provider() const;

    // Opens the tab, focuses the question field, reads the stored chats once.
    Q_INVOKABLE void show();
    // Starts a turn with the question when one may start.
    Q_INVOKABLE void send(const QString &question);
    // (Re)runs the turn with that id in the open chat.
    void run(const QUuid &turn);
    // Cancels the running answer; its pending turn reads "Stopped.".
    Q_INVOKABLE void stop();
    // Stops and starts an empty chat.
    Q_INVOKABLE void newChat();
    // Stops, and opens a recent chat with the focus in the question field.
    void pick(const Conversation &chat);
    // Writes the open chat to the cache and puts it first in the history.
    void save();
    // Forgets every chat that names a message of the account; a fresh chat when the open
    // one does, or the message beside it is the account's.
    void forgetAccount(const QString &address);

    // An agent's answer to the turn; leaves it finished, or untouched when cancelled.
    QCoro::Task<> agent(QUuid turn, QString question, QList<Turn> prior, AIProvider provider, QUuid token);
    // One batch of an agent's events, applied to the turn of that run.
    void take(const QList<AgentEvent> &events, const QUuid &turn, const QString &tool, const QUuid &token);
    // The demo mailbox's answer: a scripted agent run, the same for every question.
    QCoro::Task<> demoRun(QUuid turn);

    // What the answer views do, on the shared mailbox through the mail actions.
    // One action button: archive, star, reply or search.
    void perform(const Gen::Act &act);
    // A new message to the address, unless a draft is open.
    void compose(const QString &to);
    // Shows the message beside the chat; the mail list stays as it is.
    void read(const Mail &mail);
    // Leaves the tab and shows the message in the Inbox, or in All Mail when archived.
    void openInMailbox(const Mail &mail);
    // The toast of an action that would replace the open draft.
    static QString finishFirst();

    // The one-go prompt.
    static QString prompt(const QString &question, const QList<Turn> &prior, const QList<AskSource> &sources,
                          const QStringList &me, const QDateTime &now);
    // The four starter questions of the empty Ask page.
    static QStringList starters(const QList<Mail> &mails);

    // The display name of a provider on turns and in failures.
    static QString providerName(AIProvider provider);

signals:
    void openChanged();
    void draftChanged();
    void focusComposerChanged();
    void runningChanged();
    // The open chat or the history changed.
    void changed();

private:
    QCoro::Task<> drive(QUuid turn, QString question, QList<Turn> prior, AIProvider provider, QUuid token,
                        Async::CancelToken cancel);
    QCoro::Task<> oneGo(QUuid turn, QString question, QList<Turn> prior, AIProvider provider, Async::CancelToken cancel);
    Turn *find(const QUuid &turn);
    void finishAgent(const QUuid &turn, const QDateTime &start, std::optional<QString> failure, const QStringList &known);
    void endTask();

    ChatHost *m_host = nullptr;
    bool m_open = false;
    Conversation m_current;
    QList<Conversation> m_history;
    QString m_draft;
    bool m_focusComposer = false;
    std::optional<Mail> m_reading;
    std::optional<Async::CancelToken> m_task; // the running answer
    bool m_loaded = false;
    QUuid m_runID = QUuid::createUuid();
    QHash<QUuid, QString> m_agentErrors;
};

namespace TurnView {
// The progress line of a pending turn.
QString working(const Turn &turn);
} // namespace TurnView
