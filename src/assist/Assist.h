#pragma once

#include "model/AIFeature.h"
#include "model/AIProvider.h"
#include "model/Mail.h"
#include "model/Opened.h"

#include <QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimeZone>

#include <functional>
#include <optional>

class Mailbox;
class Store;

// An AI summary of a conversation: one to three key points and who waits on whom.
struct Summary {
    QStringList bullets;
    QString waiting; // empty when the answer had no waiting line
    bool operator==(const Summary &) const = default;
};

// One action item found in a message.
struct TaskItem {
    QString title;
    std::optional<QDateTime> due;
    bool timed = false; // `due` carries a time of day
    bool operator==(const TaskItem &) const = default;
};

// One line of the morning briefing: "reply", "deadline" or "newsletter", about one message.
struct Brief {
    QString kind;
    QString id; // the message key
    QString text;
    bool operator==(const Brief &) const = default;

    // Stored as an array of {"kind", "id", "text"} objects; reading needs all three
    // strings in every element, else the whole value is unreadable.
    static QByteArray encode(const QList<Brief> &briefs);
    static std::optional<QList<Brief>> decode(const QByteArray &json);
};

// A newsletter sender whose mail stays unread.
struct Dormant {
    QString email; // lower case
    QString name;
    int count = 0;
    int unread = 0;
    std::optional<QDateTime> lastRead;
    QString newest; // the message key of the sender's newest message
    bool operator==(const Dormant &) const = default;
};

// What the assistant needs of the rest of the program, handed in by the composition root.
class AssistHost {
public:
    virtual ~AssistHost() = default;
    // Prefs::provider: off for every job while AI is switched off.
    virtual AIProvider provider(AIFeature job) const = 0;
    // The AI layer's one request; throws AIFailure.
    virtual QCoro::Task<QString> ask(AIProvider provider, QString prompt) = 0;
    virtual Mailbox &mailbox() = 0;
    // The sync engine's cache, or null before it is open.
    virtual Store *cache() = 0;
    // Sync::headless: the MCP server's process writes no briefing.
    virtual bool headless() const = 0;
    // Sync::cached: a body from memory or the cache, never from the network.
    virtual std::optional<Opened> cached(const Mail &mail) = 0;
    // Sync::search: brings matching mail into the cache; may throw.
    virtual QCoro::Task<QSet<QString>> search(QString query, QStringList accounts) = 0;
    // Actions::body (never throws) and Actions::unsubscribe.
    virtual QCoro::Task<Opened> body(Mail mail) = 0;
    virtual void unsubscribe(Mail mail, Opened opened) = 0;
};

// The assistant: what it worked out (summaries, tasks, the briefing) and the jobs that
// write it, all through one gate that picks the job's provider, runs a key once at a
// time and keeps the last failure per key. Main thread only; nothing is saved here
// (results live in the cache's `ai` table).
class Assist : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool showBriefing READ showBriefing WRITE setShowBriefing NOTIFY showBriefingChanged)

public:
    // A source of a one-go Ask answer: a message and its indexed text ("" unless a
    // full-text hit).
    struct Source {
        Mail mail;
        QString text;
    };
    // A server search that brings matching mail into the cache (Sync::search).
    using Search = std::function<QCoro::Task<QSet<QString>>(QString query, QStringList accounts)>;

    // The program's one instance, made on first use and kept for the process; tests make
    // their own.
    static Assist &shared();
    explicit Assist(QObject *parent = nullptr) : QObject(parent) {}
    // Installed by the composition root (tests hand in their own); nullptr: every job
    // stays off.
    void use(AssistHost *host) { m_host = host; }
    AssistHost *host() const { return m_host; }
    // The job's provider; off without a host.
    AIProvider provider(AIFeature job) const;

    // ---- state ----
    const QHash<QString, Summary> &summaries() const { return m_summaries; }
    const QHash<QString, QList<TaskItem>> &tasks() const { return m_tasks; }
    const QSet<QString> &asked() const { return m_asked; }
    const QSet<QString> &busy() const { return m_busy; }
    const QHash<QString, QString> &failed() const { return m_failed; }
    const std::optional<QList<Brief>> &briefing() const { return m_briefing; }
    void setBriefing(const std::optional<QList<Brief>> &briefing);
    bool showBriefing() const { return m_showBriefing; }
    void setShowBriefing(bool shown);
    // A removed account: its summaries and tasks go, and the briefing.
    void forgetAccount(const QString &address);

    // ---- keys ----
    // "summary|account/thread|gid of the conversation's newest message".
    QString summaryKey(const Mail &mail) const;
    // "tasks|account/gid".
    static QString taskKey(const Mail &mail);
    // "briefing|" and the day of `now` in `zone`.
    static QString briefingKey(const QDateTime &now, const QTimeZone &zone = QTimeZone::systemTimeZone());
    // The day key of a date: "YYYY-MM-DD".
    static QString day(const QDate &date);
    // The day of a moment in a time zone.
    static QString day(const QDateTime &date, const QTimeZone &zone);

    // The gate of every AI job: the answer, or none when the job has no provider, in demo
    // mode, while the same key runs, or after a failure (kept in `failed` under the key).
    QCoro::Task<std::optional<QString>> run(QString key, AIFeature feature, QString prompt);

    // ---- summaries ----
    std::optional<Summary> summary(const Mail &mail) const;
    QCoro::Task<> summarize(Mail mail, QString html, bool force);
    static std::optional<Summary> parseSummary(const QString &text);
    // The card offers a summary: a provider, and 3+ messages or a long text from a person.
    static bool worthSummarizing(AIProvider provider, int threadCount, int textLength, const QString &category);

    // ---- tasks ----
    void loadTasks(const Mail &mail);
    QCoro::Task<> findTasks(Mail mail, QString html, bool explicitly);
    static QList<TaskItem> parseTasks(const QString &text, const QTimeZone &zone);

    // ---- the daily briefing ----
    // Due from 06:00 on a day other than the one recorded.
    static bool briefingDue(const QDateTime &now, const QString &recorded, const QTimeZone &zone);
    void morning(const QDateTime &now);
    void openBriefing(bool force);
    QCoro::Task<> makeBriefing(bool force);
    static QList<Mail> briefingCandidates(const QList<Mail> &mails, const QDateTime &now);
    static QList<Brief> parseBriefing(const QString &text, const QStringList &ids);
    static QString briefingPrompt(const QList<Mail> &candidates, const QDateTime &now, const QTimeZone &zone);

    // ---- sources of the Ask chat ----
    // The numbers cited as [n] or [n, m] in a text, each once, in order of first citation,
    // only those from 1 to `count`.
    static QList<int> citations(const QString &text, int count);
    // The words of a question worth searching for: lower case, more than 2 characters, no
    // stop words, no repeats, at most 8.
    static QStringList keywords(const QString &question);
    // A full-text query matching any of the words as a prefix.
    static QString match(const QStringList &words);
    // The numbered sources of a one-go answer, on this assistant's host.
    QCoro::Task<QList<Source>> sources(QString question, QStringList keep);
    // The same over any mailbox and cache file: full-text hits for the question's keywords
    // (after the servers were searched for them), then briefing candidates, then the kept
    // messages; at most 25, each once. The cache is searched on a read connection of its
    // own, off the main thread. Never throws.
    static QCoro::Task<QList<Source>> sources(QString question, QStringList keep, Mailbox &mailbox, QString cachePath,
                                              Search search, QDateTime now);

    // ---- unsubscribe suggestions ----
    static QList<Dormant> dormant(const QList<Mail> &mails, const QSet<QString> &skip, const QDateTime &now);
    // "2026-W8": the week-based year and week in the locale's week rules.
    static QString week(const QDateTime &date, const QTimeZone &zone, const QLocale &locale = QLocale());
    QCoro::Task<> unsubscribe(Dormant dormant);

signals:
    void showBriefingChanged();
    // Any of the state above besides the panel flag.
    void changed();

private:
    void edit(const std::function<bool()> &change);

    AssistHost *m_host = nullptr;
    QHash<QString, Summary> m_summaries;
    QHash<QString, QList<TaskItem>> m_tasks;
    QSet<QString> m_asked;
    QSet<QString> m_busy;
    QHash<QString, QString> m_failed;
    std::optional<QList<Brief>> m_briefing;
    bool m_showBriefing = false; // false at every launch; never saved
};
