/*
 * Turns mail into short AI-written aids (conversation summaries, task lists and a daily briefing)
 * and picks the source mails for a chat question and the newsletters worth dropping. The three
 * written aids share one path: derive a key, look for an earlier result, build a prompt, send it
 * through run(), parse the line-based answer, then store it under the same key and announce the
 * change. run() keeps the sets of busy and failed keys, so the key ties together the request, its
 * error and its cached text. Everything that needs a mailbox, cache or provider goes through
 * m_host and gives up early without one. A cache that fails to read or write costs a repeated
 * request, not the result.
 */
#include "assist/Assist.h"

#include "model/ProviderName.h"
#include "ai/AI.h"
#include "ai/AIFailure.h"
#include "mailbox/Mailbox.h"
#include "model/Address.h"
#include "model/MCPPlain.h"
#include "model/Store.h"
#include "model/StoreError.h"
#include "platform/Clock.h"
#include "platform/Failure.h"
#include "prefs/Prefs.h"

#include <QCoroFuture>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTextBoundaryFinder>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace {

// These three limits count user-perceived characters, as firstCharacters() does. In a summary the
// first caps each message and the second the joined text, so six bodies of 2500 already pass 14000
// and the end of the last one is cut.
constexpr int summaryBodyCharacters = 2500;
constexpr int summaryCharacters = 14000;
constexpr int taskCharacters = 6000;
constexpr qint64 briefingRecent = 172800;  // 48 hours
constexpr qint64 briefingReply = 1209600;  // 14 days
constexpr int briefingMost = 40;
constexpr int hitsAsked = 15; // bounds the prompt
constexpr int candidatesAdded = 8;
// Caps the whole source list. With 15 hits and 8 added candidates, two places are still left for
// the mails the caller wants kept.
constexpr int mostSources = 25;
constexpr qint64 dormantAge = 7776000; // 90 days

const QString sentLabel = QStringLiteral("SENT");

// The first `count` user-perceived characters of a text.
QString firstCharacters(const QString &text, int count)
{
    // A character takes at least one UTF-16 unit, so a text with no more units than `count` can't
    // hold too many characters, and the boundary walk is skipped.
    if (text.size() <= count)
        return text;
    // Cutting at grapheme boundaries keeps an emoji sequence or a letter with its combining marks
    // whole, where a plain left(count) could split one. `count` must be at least 1, since the
    // first boundary found is already number 1.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    while (graphemes.toNextBoundary() >= 0) {
        if (++seen == count)
            return text.left(graphemes.position());
    }
    return text;
}

// Breaks on all three line-ending styles. "\r\n" stands first in the pattern so that it counts as
// one break, and empty lines are dropped, so the parsers never see them.
QStringList lines(const QString &text)
{
    static const QRegularExpression breaks(QStringLiteral("\\r\\n|\\n|\\r"));
    return text.split(breaks, Qt::SkipEmptyParts);
}

// A decimal read by hand: `digits` digits exactly, none when any is not a digit.
std::optional<int> digits(const QString &text, qsizetype from, int count)
{
    // Checked before any indexing, so a text that is too short gives none instead of reading past
    // its end.
    if (from + count > text.size())
        return std::nullopt;
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        // Compares with the ASCII digits alone: digits of other scripts, signs and spaces are
        // refused, which a general number conversion might let through.
        if (text[i] < u'0' || text[i] > u'9')
            return std::nullopt;
        value = value * 10 + (text[i].unicode() - u'0');
    }
    return value;
}

// "yyyy-MM-dd", then, when `timed`, " HH:mm"; nothing else on the line.
std::optional<QDateTime> readDue(const QString &text, bool timed, const QTimeZone &zone)
{
    // The length test comes first and guards every fixed index below: "2025-03-07" has 10
    // characters and "2025-03-07 09:30" has 16. A word such as "none" fails here.
    if (text.size() != (timed ? 16 : 10) || text[4] != u'-' || text[7] != u'-')
        return std::nullopt;
    const auto year = digits(text, 0, 4), month = digits(text, 5, 2), dayOfMonth = digits(text, 8, 2);
    if (!year || !month || !dayOfMonth)
        return std::nullopt;
    const QDate date(*year, *month, *dayOfMonth);
    // Digits in the right places can still name no real day, such as 2025-02-30.
    if (!date.isValid())
        return std::nullopt;
    // A due date without a time becomes the first moment of that day in the zone. The caller
    // records separately that no time was given.
    if (!timed)
        return date.startOfDay(zone);
    if (text[10] != u' ' || text[13] != u':')
        return std::nullopt;
    const auto hour = digits(text, 11, 2), minute = digits(text, 14, 2);
    if (!hour || !minute)
        return std::nullopt;
    const QTime time(*hour, *minute);
    if (!time.isValid())
        return std::nullopt;
    return QDateTime(date, time, zone);
}

// Seconds from the mail's date to `now`, so a mail dated in the future has a negative age. Callers
// that don't want those must test for it.
qint64 ageOf(const Mail &mail, const QDateTime &now)
{
    return mail.date.secsTo(now);
}

// The cache's full-text look-ups on a read connection of their own, on one worker
// thread: a slow query never holds up the window.
class ReadConnection {
public:
    static ReadConnection &shared()
    {
        static ReadConnection instance;
        return instance;
    }

    // Queues the query on the pool and returns at once. The path, query and limit are copied into
    // the job because the caller may be gone when it runs.
    QFuture<QList<Store::Hit>> search(const QString &path, const QString &query, int limit)
    {
        return QtConcurrent::run(&m_pool, [this, path, query, limit] {
            std::lock_guard lock(m_mutex);
            try {
                // The connection is opened on first use and reopened when the path changes. The
                // old one is released first, and m_path is set only once the new one exists, so a
                // failed opening leaves m_lookup empty and the next search tries again.
                if (!m_lookup || m_path != path) {
                    m_lookup.reset();
                    m_lookup = std::make_unique<Store::Lookup>(path);
                    m_path = path;
                }
                return m_lookup->search(query, limit);
            } catch (const StoreError &) {
                // A cache that can't be read now gives no hits; the other sources stay.
                m_lookup.reset();
                return QList<Store::Hit>{};
            }
        });
    }

private:
    // One thread makes the look-ups run one after another, in the order they were asked for.
    ReadConnection() { m_pool.setMaxThreadCount(1); }

    std::mutex m_mutex;
    QString m_path;
    std::unique_ptr<Store::Lookup> m_lookup;
    QThreadPool m_pool; // last: finishes its work before the connection goes
};

} // namespace

// ======================================================================================
// Records
// ======================================================================================

QByteArray Brief::encode(const QList<Brief> &briefs)
{
    QJsonArray array;
    for (const Brief &brief : briefs)
        array.append(QJsonObject{{QStringLiteral("kind"), brief.kind}, {QStringLiteral("id"), brief.id},
                                 {QStringLiteral("text"), brief.text}});
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// All or nothing: one entry that isn't an object with three strings rejects the whole document,
// and makeBriefing() then makes the briefing afresh. An empty array is valid and gives an empty
// list, which means a briefing with nothing in it.
std::optional<QList<Brief>> Brief::decode(const QByteArray &json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isArray())
        return std::nullopt;
    QList<Brief> briefs;
    for (const QJsonValue &value : document.array()) {
        const QJsonObject object = value.toObject();
        const QJsonValue kind = object.value(QStringLiteral("kind")), id = object.value(QStringLiteral("id")),
                         text = object.value(QStringLiteral("text"));
        if (!value.isObject() || !kind.isString() || !id.isString() || !text.isString())
            return std::nullopt;
        briefs.append({kind.toString(), id.toString(), text.toString()});
    }
    return briefs;
}

// ======================================================================================
// State and keys
// ======================================================================================

Assist &Assist::shared()
{
    static Assist *instance = new Assist; // kept for the life of the process
    return *instance;
}

// Gives off when there is no host, so a test for off also covers a missing host. run() relies on
// that before it touches m_host.
AIProvider Assist::provider(AIFeature job) const
{
    return m_host ? m_host->provider(job) : AIProvider::off;
}

// Changes to the announced state go through here. `change` does its work and returns whether
// anything differs; the signal follows only after that, so listeners read the finished state, and
// several changes in one call give one signal.
void Assist::edit(const std::function<bool()> &change)
{
    if (change())
        emit changed();
}

// None means no briefing is at hand, while an empty list means one was made and found nothing. The
// two are kept apart, and setting an equal value emits nothing.
void Assist::setBriefing(const std::optional<QList<Brief>> &briefing)
{
    edit([&] {
        if (m_briefing == briefing)
            return false;
        m_briefing = briefing;
        return true;
    });
}

void Assist::setShowBriefing(bool shown)
{
    if (m_showBriefing == shown)
        return;
    m_showBriefing = shown;
    emit showBriefingChanged();
}

// Drops what is held in memory for one account; the cache isn't touched here. The briefing goes as
// a whole, since it can mix mails of several accounts.
void Assist::forgetAccount(const QString &address)
{
    const QString summaryPrefix = QStringLiteral("summary|") + address + u'/';
    // m_tasks is keyed by the plain mail id, without the "tasks|" that taskKey() puts in front, so
    // this prefix starts with the address itself.
    const QString keyPrefix = address + u'/';
    edit([&] {
        const qsizetype before = m_summaries.size() + m_tasks.size();
        m_summaries.removeIf([&](const auto &entry) { return entry.key().startsWith(summaryPrefix); });
        m_tasks.removeIf([&](const auto &entry) { return entry.key().startsWith(keyPrefix); });
        const bool hadBriefing = m_briefing.has_value();
        m_briefing.reset();
        return hadBriefing || before != m_summaries.size() + m_tasks.size();
    });
}

QString Assist::summaryKey(const Mail &mail) const
{
    QString key = QStringLiteral("summary|") + mail.account + u'/' + mail.thread + u'|';
    const QList<Mail> conversation = m_host ? m_host->mailbox().conversation(mail) : QList<Mail>{};
    return key + (conversation.isEmpty() ? mail.gid : conversation.last().gid);
}

// Used for the cache and for the busy and failed keys, where the prefix keeps tasks apart from
// summaries and briefings.
QString Assist::taskKey(const Mail &mail)
{
    return QStringLiteral("tasks|") + mail.id();
}

QString Assist::briefingKey(const QDateTime &now, const QTimeZone &zone)
{
    return QStringLiteral("briefing|") + day(now, zone);
}

// Zero-padded and independent of the locale, because the result goes into cache keys and is
// compared with the recorded briefing day: 7 March 2025 is always "2025-03-07".
QString Assist::day(const QDate &date)
{
    return QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day());
}

// Moves the moment into the zone before taking its date, since 23:30 UTC is already the next day
// an hour to the east.
QString Assist::day(const QDateTime &date, const QTimeZone &zone)
{
    return day(date.toTimeZone(zone).date());
}

// ======================================================================================
// The gate
// ======================================================================================

QCoro::Task<std::optional<QString>> Assist::run(QString key, AIFeature feature, QString prompt)
{
    // The tests run in this order because a missing host shows up as off, and only then may m_host
    // be used. A key already busy gives none without recording a failure, so a second request for
    // the same thing doesn't disturb the first.
    const AIProvider chosen = provider(feature);
    if (chosen == AIProvider::off || m_host->mailbox().demo() || m_busy.contains(key))
        co_return std::nullopt;
    // Marked busy before the first suspension, so a call made while the answer is awaited sees it.
    // An earlier failure is cleared in the same step and isn't shown during the retry.
    edit([&] {
        m_busy.insert(key);
        m_failed.remove(key);
        return true;
    });
    // Stays empty unless the request succeeds; that alone decides below whether `failure` is
    // recorded. Both kinds of exception end here, so callers need only test the returned optional.
    std::optional<QString> answer;
    QString failure;
    try {
        auto asking = m_host->ask(chosen, std::move(prompt));
        answer = co_await std::move(asking);
    } catch (const AIFailure &error) {
        failure = error.text;
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    // The failure goes in and the busy mark comes off within one edit, so no listener sees a key
    // that is neither busy nor failed after an error.
    edit([&] {
        if (!answer)
            m_failed.insert(key, failure);
        m_busy.remove(key);
        return true;
    });
    co_return answer;
}

// ======================================================================================
// Summaries
// ======================================================================================

std::optional<Summary> Assist::summary(const Mail &mail) const
{
    // Memory first, then the cache. A cached answer is parsed on each call and not put into
    // m_summaries, as this method is const. Stored text that no longer parses counts as no
    // summary.
    const QString key = summaryKey(mail);
    if (const auto found = m_summaries.constFind(key); found != m_summaries.constEnd())
        return *found;
    Store *cache = m_host ? m_host->cache() : nullptr;
    if (!cache)
        return std::nullopt;
    try {
        if (const std::optional<QString> stored = cache->aiText(key))
            return parseSummary(*stored);
    } catch (const StoreError &error) {
        // Read as not stored: the summary is asked for again.
        qWarning("could not read a stored summary: %s", error.what());
    }
    return std::nullopt;
}

// Without `force`, a summary already in memory or in the cache ends the call. The mail and its
// HTML are taken by value because the coroutine outlives the caller's arguments.
QCoro::Task<> Assist::summarize(Mail mail, QString html, bool force)
{
    if (!m_host)
        co_return;
    // Computed once and used again after the wait. If a new message arrives meanwhile, this answer
    // stays filed under the conversation it was written from.
    const QString key = summaryKey(mail);
    if (!force && summary(mail))
        co_return;
    QStringList entries;
    for (const Mail &m : m_host->mailbox().conversation(mail)) {
        const QString sender = m.labels.contains(sentLabel)
                                   ? QStringLiteral("the reader")
                                   : m.senderName() + QStringLiteral(" <") + m.fromEmail + u'>';
        QString body;
        // The message being read uses the HTML passed in. The others use a cached body if there is
        // one and otherwise the snippet, so no bodies are fetched just to make a summary.
        if (m.account == mail.account && m.gid == mail.gid)
            body = MCP::plain(html);
        else if (const std::optional<Opened> opened = m_host->cached(m))
            body = MCP::plain(opened->html);
        else
            body = m.snippet;
        const QString date = QLocale().toString(m.date.toLocalTime(), QLocale::ShortFormat);
        entries.append(QStringLiteral("From: ") + sender + QStringLiteral("\nDate: ") + date + u'\n'
                       + firstCharacters(body, summaryBodyCharacters));
    }
    const QString prompt =
        QStringLiteral("Summarize this email conversation for the reader (") + mail.account
        + QStringLiteral("). Answer in exactly this form and nothing else:\n- <first key point>\n- <second key point>\n"
                         "- <third key point>\nWAITING: <one short sentence on who is waiting on whom, e.g. \"Tamsin is "
                         "waiting on you for the venue\", or \"Nobody is waiting\">\n\nSubject: ")
        + mail.subject + QStringLiteral("\n\n")
        + firstCharacters(entries.join(QStringLiteral("\n\n---\n\n")), summaryCharacters);
    const std::optional<QString> answer = co_await run(key, AIFeature::summarize, prompt);
    if (!answer)
        co_return;
    const std::optional<Summary> parsed = parseSummary(*answer);
    // An answer without a usable point is recorded as a failure under the same key and isn't
    // stored, so it can't be taken for a summary later.
    if (!parsed) {
        edit([&] {
            m_failed.insert(key, AI::unexpectedAnswer);
            return true;
        });
        co_return;
    }
    if (Store *cache = m_host->cache()) {
        try {
            // Stores the raw answer, not the parsed parts, because summary() runs the stored text
            // through parseSummary() again.
            cache->saveAI(*answer, key);
        } catch (const StoreError &error) {
            // Kept for this run; the next start asks again.
            qWarning("could not store a summary: %s", error.what());
        }
    }
    edit([&] {
        m_summaries.insert(key, *parsed);
        return true;
    });
}

// Takes up to three marked lines as points and ignores unmarked ones, such as an introduction. "2)
// Venue booked" gives "Venue booked". If several WAITING lines appear the last one counts, and a
// WAITING line with no points gives none.
std::optional<Summary> Assist::parseSummary(const QString &text)
{
    static const QRegularExpression marker(QStringLiteral("^(?:[-•*]|\\d+[.)])\\s+"));
    Summary summary;
    for (const QString &raw : lines(text)) {
        const QString line = Address::trimmed(raw);
        // "WAITING:" is 8 characters long, hence both eights. The prefix is compared in upper
        // case, so "Waiting:" is accepted too.
        if (line.left(8).toUpper() == QLatin1String("WAITING:")) {
            summary.waiting = Address::trimmed(line.mid(8));
            continue;
        }
        const QRegularExpressionMatch found = marker.match(line);
        if (found.hasMatch() && found.capturedLength() < line.size() && summary.bullets.size() < 3)
            summary.bullets.append(line.mid(found.capturedLength()));
    }
    if (summary.bullets.isEmpty())
        return std::nullopt;
    return summary;
}

bool Assist::worthSummarizing(AIProvider provider, int threadCount, int textLength, const QString &category)
{
    if (provider == AIProvider::off)
        return false;
    // Three or more messages qualify in any category. A shorter thread needs more than 2500 units
    // of text and must be neither a newsletter nor a receipt, so a lone newsletter of 9000 is left
    // out.
    return threadCount >= 3
        || (textLength > 2500 && category != QLatin1String("newsletters") && category != QLatin1String("receipts"));
}

// ======================================================================================
// Tasks
// ======================================================================================

void Assist::loadTasks(const Mail &mail)
{
    // An entry counts even when its list is empty: a stored "NONE" is loaded as no tasks, and the
    // message isn't asked about again.
    if (!m_host || m_tasks.contains(mail.id()))
        return;
    Store *cache = m_host->cache();
    if (!cache)
        return;
    std::optional<QString> stored;
    try {
        stored = cache->aiText(taskKey(mail));
    } catch (const StoreError &error) {
        // Read as not stored: the tasks are asked for again.
        qWarning("could not read a message's stored tasks: %s", error.what());
    }
    if (!stored)
        return;
    edit([&] {
        m_tasks.insert(mail.id(), parseTasks(*stored, QTimeZone::systemTimeZone()));
        return true;
    });
}

// Asks at most once per message while the result is in memory or in the cache. Unlike summarize()
// it has no way to force a new request.
QCoro::Task<> Assist::findTasks(Mail mail, QString html, bool explicitly)
{
    // Noted before any early return, so the reader's request is remembered even when the tasks are
    // already known or no request follows.
    if (explicitly)
        edit([&] {
            if (m_asked.contains(mail.id()))
                return false;
            m_asked.insert(mail.id());
            return true;
        });
    loadTasks(mail);
    if (!m_host || m_tasks.contains(mail.id()))
        co_return;
    const QDateTime now = Clock::shared().now();
    const QTimeZone zone = QTimeZone::systemTimeZone();
    // Today's date and weekday are given so that words such as "Friday" in the mail can be turned
    // into a date. The reply form must stay in step with parseTasks().
    const QString prompt =
        QStringLiteral("Today is ") + day(now, zone) + QStringLiteral(" (") + QLocale().dayName(now.toTimeZone(zone).date().dayOfWeek())
        + QStringLiteral("). List the action items this email asks of the reader (") + mail.account
        + QStringLiteral("), with a due date when the email gives or implies one. One per line, in exactly this form:\n"
                         "TASK: <short imperative> | DUE: <YYYY-MM-DD, or YYYY-MM-DD HH:MM in 24-hour time, or none>\n"
                         "If there are none, answer exactly: NONE\n\nFrom: ")
        + mail.senderName() + QStringLiteral(" <") + mail.fromEmail
        + QStringLiteral(">\nSubject: ") + mail.subject + QStringLiteral("\n\n") + firstCharacters(MCP::plain(html), taskCharacters);
    const std::optional<QString> answer = co_await run(taskKey(mail), AIFeature::tasks, prompt);
    if (!answer)
        co_return;
    if (Store *cache = m_host->cache()) {
        try {
            // The raw text is stored, so a later load reads its due times in the system zone of
            // that moment.
            cache->saveAI(*answer, taskKey(mail));
        } catch (const StoreError &error) {
            // Kept for this run; the next start asks again.
            qWarning("could not store a message's tasks: %s", error.what());
        }
    }
    edit([&] {
        // Any answer leaves an entry here: one without TASK lines gives an empty list, which means
        // no tasks and not a failure.
        m_tasks.insert(mail.id(), parseTasks(*answer, QTimeZone::systemTimeZone()));
        return true;
    });
}

// Lines that don't start with TASK: or have no title are passed over. "TASK: Book venue | DUE:
// 2025-03-07 09:30" splits into the title "Book venue" and a due piece.
QList<TaskItem> Assist::parseTasks(const QString &text, const QTimeZone &zone)
{
    QList<TaskItem> tasks;
    for (const QString &raw : lines(text)) {
        const QString line = Address::trimmed(raw);
        if (line.left(5).toUpper() != QLatin1String("TASK:"))
            continue;
        const QStringList pieces = line.mid(5).split(u'|');
        TaskItem task;
        task.title = Address::trimmed(pieces.first());
        if (task.title.isEmpty())
            continue;
        QString due;
        // Piece 0 is the title, so the search starts at 1. The first DUE piece wins, and other
        // pieces are ignored.
        for (qsizetype i = 1; i < pieces.size(); ++i) {
            const QString piece = Address::trimmed(pieces[i]);
            if (piece.left(4).toUpper() == QLatin1String("DUE:")) {
                due = Address::trimmed(piece.mid(4));
                break;
            }
        }
        // The form with a time is tried first, then the bare date. "none", a missing piece or an
        // impossible date fails both and leaves the task without a due date.
        if (const std::optional<QDateTime> at = readDue(due, true, zone)) {
            task.due = at;
            task.timed = true;
        } else {
            task.due = readDue(due, false, zone);
        }
        tasks.append(task);
    }
    return tasks;
}

// ======================================================================================
// The daily briefing
// ======================================================================================

bool Assist::briefingDue(const QDateTime &now, const QString &recorded, const QTimeZone &zone)
{
    // Due from six in the morning, local time, on a day that isn't the recorded one. At 05:59 it
    // is false; at 06:00 it is true if yesterday is recorded.
    return now.toTimeZone(zone).time().hour() >= 6 && day(now, zone) != recorded;
}

void Assist::morning(const QDateTime &now)
{
    Prefs &prefs = Prefs::shared();
    const QTimeZone zone = QTimeZone::systemTimeZone();
    if (!briefingDue(now, prefs.briefingDay(), zone))
        return;
    // These tests come before the day is recorded, so a morning with no provider or no accounts
    // doesn't use up the day's run, and a later call can still start it.
    if (!m_host || provider(AIFeature::briefing) == AIProvider::off || m_host->mailbox().demo() || m_host->headless()
        || m_host->mailbox().accounts().isEmpty())
        return;
    // Recorded first: the automatic run happens once a day, even when it then fails.
    prefs.setBriefingDay(day(now, zone));
    openBriefing(false);
}

namespace {

// Runs on by itself; the state is the result.
QCoro::Task<> makeThenShow(Assist *assist)
{
    co_await assist->makeBriefing(false);
    assist->setShowBriefing(true);
}

QCoro::Task<> make(Assist *assist, bool force)
{
    co_await assist->makeBriefing(force);
}

} // namespace

// Does nothing while today's briefing is being written. When the briefing is already showing, or a
// remake is forced, it only makes it; otherwise the briefing is shown once it is ready.
void Assist::openBriefing(bool force)
{
    if (!m_host || m_busy.contains(briefingKey(Clock::shared().now())))
        return;
    if (m_showBriefing || force) {
        make(this, force);
        return;
    }
    Mailbox &mailbox = m_host->mailbox();
    // The notice appears only when no briefing is in memory, and it never replaces a toast that is
    // already up.
    if (!m_briefing && !mailbox.toast()) {
        Toast toast;
        toast.text = AIProviders::shortName(provider(AIFeature::briefing)) + QStringLiteral(" is writing your briefing…");
        toast.seconds = 6;
        mailbox.setToast(toast);
    }
    makeThenShow(this);
}

// Tries today's stored briefing first, then asks the provider. Except when another run holds the
// key, m_briefing ends with a value, an empty list at worst, so there is something to show
// afterwards.
QCoro::Task<> Assist::makeBriefing(bool force)
{
    if (!m_host)
        co_return;
    const QDateTime now = Clock::shared().now();
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QString key = briefingKey(now, zone);
    Store *cache = m_host->cache();
    if (!force && cache) {
        std::optional<QString> stored;
        try {
            stored = cache->aiText(key);
        } catch (const StoreError &error) {
            // Read as not stored: the briefing is made again.
            qWarning("could not read the stored briefing: %s", error.what());
        }
        // Text that can't be decoded falls through, and the briefing is made again.
        if (stored) {
            if (const std::optional<QList<Brief>> decoded = Brief::decode(stored->toUtf8())) {
                setBriefing(decoded);
                co_return;
            }
        }
    }
    // Must come before the briefing is cleared. Otherwise a second call would wipe the state, get
    // none from run() and put an empty list in place while the first is still at work.
    if (m_busy.contains(key))
        co_return;
    // A forced remake keeps the old briefing in view while the new one is written, and still has
    // it if the request fails.
    if (!force)
        setBriefing(std::nullopt);
    const QList<Mail> candidates = briefingCandidates(m_host->mailbox().mails(), now);
    if (candidates.isEmpty()) {
        // Not stored, so a later call on the same day looks at the inbox again.
        setBriefing(QList<Brief>{});
        co_return;
    }
    const QString prompt = briefingPrompt(candidates, now, zone);
    const std::optional<QString> answer = co_await run(key, AIFeature::briefing, prompt);
    if (!answer) {
        if (!m_briefing)
            setBriefing(QList<Brief>{});
        co_return;
    }
    // Taken from the same list as the prompt, in the same order, because the answer refers to
    // mails by their index. The mailbox itself may have changed during the wait.
    QStringList ids;
    for (const Mail &mail : candidates)
        ids.append(mail.id());
    const QList<Brief> briefing = parseBriefing(*answer, ids);
    if (cache) {
        try {
            cache->saveAI(QString::fromUtf8(Brief::encode(briefing)), key);
        } catch (const StoreError &error) {
            // Kept for this run; the next start makes it again.
            qWarning("could not store the briefing: %s", error.what());
        }
    }
    setBriefing(briefing);
}

// Keeps inbox mail from the last 48 hours, or the last 14 days if it needs a reply. A mail three
// days old is out unless needsReply is set. Mails with an invalid or future date are left out.
QList<Mail> Assist::briefingCandidates(const QList<Mail> &mails, const QDateTime &now)
{
    QList<Mail> kept;
    for (const Mail &mail : mails) {
        if (!mail.labels.contains(Mail::inboxLabel) || mail.labels.contains(sentLabel) || !mail.date.isValid())
            continue;
        const qint64 age = ageOf(mail, now);
        if (age >= 0 && (age < briefingRecent || (mail.needsReply && age < briefingReply)))
            kept.append(mail);
    }
    // Newest first, so the loop below meets the latest qualifying mail of each thread first and
    // keeps that one. The stable sort leaves mails with equal dates in mailbox order.
    std::stable_sort(kept.begin(), kept.end(), [](const Mail &a, const Mail &b) { return a.date > b.date; });
    QList<Mail> result;
    QSet<QString> conversations;
    for (const Mail &mail : std::as_const(kept)) {
        if (result.size() == briefingMost)
            break;
        if (!conversations.contains(mail.threadKey())) {
            conversations.insert(mail.threadKey());
            result.append(mail);
        }
    }
    return result;
}

// `ids` must be in the order of the prompt's rows. Lines with an unknown kind, a bad index or
// fewer than three filled parts are dropped, so an answer of "NONE" gives an empty list.
QList<Brief> Assist::parseBriefing(const QString &text, const QStringList &ids)
{
    static const QRegularExpression number(QStringLiteral("\\A[+-]?[0-9]+\\z"));
    static const QStringList kinds{QStringLiteral("reply"), QStringLiteral("deadline"), QStringLiteral("newsletter")};
    QList<Brief> briefs;
    for (const QString &line : lines(text)) {
        // At most three pieces: the rest of the line, bars included, is the text.
        QStringList pieces;
        qsizetype from = 0;
        while (pieces.size() < 2) {
            const qsizetype bar = line.indexOf(u'|', from);
            if (bar < 0)
                break;
            // An empty part isn't counted, so a stray leading or doubled bar doesn't shift the
            // rest. "REPLY|3|Send a | b" gives "REPLY", "3" and "Send a | b".
            if (bar > from)
                pieces.append(line.mid(from, bar - from));
            from = bar + 1;
        }
        if (from < line.size())
            pieces.append(line.mid(from));
        for (QString &piece : pieces)
            piece = Address::trimmed(piece);
        pieces.removeAll(QString());
        if (pieces.size() != 3)
            continue;
        const QString kind = pieces[0].toLower();
        if (!kinds.contains(kind) || !number.match(pieces[1]).hasMatch())
            continue;
        bool ok = false;
        const qlonglong index = pieces[1].toLongLong(&ok); // too long to read: out of range
        if (!ok || index < 0 || index >= ids.size())
            continue;
        const Brief brief{kind, ids[qsizetype(index)], pieces[2]};
        // The first line for a kind and mail wins. The same mail may still appear once as a reply
        // and once as a deadline.
        if (std::none_of(briefs.cbegin(), briefs.cend(),
                         [&](const Brief &other) { return other.kind == brief.kind && other.id == brief.id; }))
            briefs.append(brief);
    }
    return briefs;
}

QString Assist::briefingPrompt(const QList<Mail> &candidates, const QDateTime &now, const QTimeZone &zone)
{
    // Each cell on one line: a tab or line break in mail text would forge rows and indices.
    QStringList rows;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const Mail &mail = candidates[i];
        const QString sender = mail.senderName() + QStringLiteral(" <") + mail.fromEmail + u'>';
        // The index starts at 0 and is the position in `candidates`, which parseBriefing() uses to
        // find the id again.
        rows.append(QString::number(i) + u'\t' + AI::flattened(mail.category.isEmpty() ? QStringLiteral("unsorted") : mail.category)
                    + u'\t' + (mail.needsReply ? QStringLiteral("reply") : QStringLiteral("-")) + u'\t' + AI::flattened(sender)
                    + u'\t' + AI::flattened(mail.subject) + u'\t' + AI::flattened(firstCharacters(mail.snippet, 200)));
    }
    return QStringLiteral("Today is ") + day(now, zone)
         + QStringLiteral(". Prepare the reader's morning briefing from their inbox. Pick only what matters, one line each:\n"
                          "REPLY|<index>|<a few words on what they need to answer>   (a real person is waiting on the reader)\n"
                          "DEADLINE|<index>|<what is due and when>\n"
                          "NEWSLETTER|<index>|<why this one is worth reading>   (at most 3, only genuinely notable ones)\n"
                          "Nothing else. If nothing qualifies, answer exactly: NONE\n\n"
                          "index\tcategory\tneeds reply\tfrom\tsubject\tsnippet\n")
         + rows.join(u'\n');
}

// ======================================================================================
// Sources of the Ask chat
// ======================================================================================

QList<int> Assist::citations(const QString &text, int count)
{
    // Matches one number or a comma-separated group in brackets. With a count of 5, "[1, 3] and
    // [3][12]" gives 1 and 3: the repeat and the number above the count are dropped, and the order
    // is that of first mention.
    static const QRegularExpression cited(QStringLiteral("\\[\\d+(?:\\s*,\\s*\\d+)*\\]"));
    QList<int> numbers;
    for (auto match = cited.globalMatch(text); match.hasNext();) {
        const QString inside = match.next().captured().mid(1).chopped(1);
        for (const QString &piece : inside.split(QLatin1Char(','))) {
            bool ok = false;
            const int n = piece.trimmed().toInt(&ok); // a number too long for int is no source
            if (ok && n >= 1 && n <= count && !numbers.contains(n))
                numbers.append(n);
        }
    }
    return numbers;
}

// Up to eight distinct search words in the order asked. "When is Tamsin's invoice due?" gives
// "tamsin", "invoice" and "due": "when" is a stop word, and "is" and the split-off "s" are too
// short.
QStringList Assist::keywords(const QString &question)
{
    static const QSet<QString> stop = [] {
        const char *const words[] = {"the", "and", "for", "are", "was", "were", "did", "does", "what", "when", "where",
                                     "who", "whom", "why", "how", "which", "that", "this", "these", "those", "have", "has",
                                     "had", "any", "can", "could", "would", "should", "will", "your", "you", "our", "their",
                                     "there", "they", "from", "with", "about", "into", "than", "then", "tell", "show",
                                     "find", "get", "got", "email", "emails", "mail", "message", "messages", "inbox",
                                     "said", "say", "says", "much", "many", "last", "next", "ever", "all"};
        QSet<QString> set;
        for (const char *word : words)
            set.insert(QLatin1String(word));
        return set;
    }();
    QStringList kept;
    QList<char32_t> word;
    const auto end = [&] {
        // Characters as the reader sees them: a combining mark belongs to its letter.
        int characters = 0;
        for (const char32_t c : std::as_const(word))
            if (!QChar::isMark(c))
                ++characters;
        const QString text = QString::fromUcs4(word.constData(), word.size());
        if (characters > 2 && !stop.contains(text) && !kept.contains(text))
            kept.append(text);
        word.clear();
    };
    // Lower case matches the stop list, and the composed form makes a letter typed with a separate
    // accent equal to the single-character one. A mark with no letter before it doesn't start a
    // word.
    for (const char32_t c : question.toLower().normalized(QString::NormalizationForm_C).toUcs4()) {
        if (QChar::isLetterOrNumber(c) || (QChar::isMark(c) && !word.isEmpty()))
            word.append(c);
        else
            end();
    }
    // Closes the last word when the question ends without punctuation. With no word open it adds
    // nothing.
    end();
    return kept.mid(0, 8);
}

// Builds a prefix query such as "tamsin"* OR "invoice"*, so "invoice" also finds "invoices".
// Quotes are removed from each word because one inside would end the quoted term early.
QString Assist::match(const QStringList &words)
{
    QStringList pieces;
    for (QString word : words)
        pieces.append(u'"' + word.remove(u'"') + QStringLiteral("\"*"));
    return pieces.join(QStringLiteral(" OR "));
}

// Binds the other overload to the host's mailbox, cache and search. A missing cache becomes an
// empty path, which skips the local look-up.
QCoro::Task<QList<Assist::Source>> Assist::sources(QString question, QStringList keep)
{
    if (!m_host)
        co_return QList<Source>{};
    AssistHost *host = m_host;
    Store *cache = host->cache();
    const Search search = [host](QString query, QStringList accounts) {
        return host->search(std::move(query), std::move(accounts));
    };
    // One await per statement: GCC 12 mishandles temporaries inside a co_await.
    auto picking = sources(std::move(question), std::move(keep), host->mailbox(), cache ? cache->path() : QString(), search,
                           Clock::shared().now());
    co_return co_await std::move(picking);
}

// Runs the server searches, then the cache look-up, then builds the list. The mailbox is held by
// reference across the waits and must outlive the coroutine; the other arguments are copies. In
// demo mode, or with no keywords, only recent and kept mails are listed.
QCoro::Task<QList<Assist::Source>> Assist::sources(QString question, QStringList keep, Mailbox &mailbox, QString cachePath,
                                                   Search search, QDateTime now)
{
    const QStringList words = keywords(question);
    const bool searching = !mailbox.demo() && !words.isEmpty();
    if (searching && search) {
        QStringList gmail, imap;
        for (const Account &account : mailbox.accounts())
            (account.kind == QStringLiteral("imap") ? imap : gmail).append(account.email);
        // Gmail gets all the words joined with OR, while the IMAP servers get this single word. Of
        // several equally long words, the first is used.
        QString longest;
        for (const QString &word : words)
            if (word.size() > longest.size())
                longest = word;
        // Whatever the servers find or fail to find, the local steps run.
        if (!gmail.isEmpty()) {
            try {
                // The result isn't used: the search matters for the rows it may bring in, which
                // the steps below then find.
                auto searching = search(words.join(QStringLiteral(" OR ")), gmail);
                co_await std::move(searching);
            } catch (...) {
                qWarning("could not search Gmail for an answer's sources: %s",
                         qPrintable(describe(std::current_exception())));
            }
        }
        if (!imap.isEmpty()) {
            try {
                auto searching = search(longest, imap);
                co_await std::move(searching);
            } catch (...) {
                qWarning("could not search the IMAP servers for an answer's sources: %s",
                         qPrintable(describe(std::current_exception())));
            }
        }
    }
    QList<Store::Hit> hits;
    if (searching && !cachePath.isEmpty()) {
        const QFuture<QList<Store::Hit>> looking = ReadConnection::shared().search(cachePath, match(words), hitsAsked);
        hits = co_await looking;
    }
    // The list as it is now: the server searches and the look-up may have brought rows in.
    const QList<Mail> &mails = mailbox.mails();
    // Maps each mail id to its row. Nothing suspends from here on, so the row numbers stay true
    // until the result is built.
    QHash<QString, qsizetype> rows;
    for (qsizetype i = 0; i < mails.size(); ++i)
        if (!rows.contains(mails[i].id())) // the first row of a key wins
            rows.insert(mails[i].id(), i);
    QList<Source> result;
    QSet<QString> taken;
    // Refuses a mail already taken, one the mailbox doesn't list, and anything past the cap.
    // Because the first entry for a mail wins, the order of the calls below is the order of
    // priority.
    const auto add = [&](const QString &key, const QString &text) {
        const auto row = rows.constFind(key);
        if (result.size() < mostSources && !taken.contains(key) && row != rows.constEnd()) {
            taken.insert(key);
            result.append({mails[*row], text});
        }
    };
    // Hits go first since they carry the matching text; the same mail added later as a candidate
    // would have none. The key is built in the form of Mail::id().
    for (const Store::Hit &hit : std::as_const(hits))
        add(hit.account + u'/' + hit.id, hit.text);
    for (const Mail &mail : briefingCandidates(mails, now).mid(0, candidatesAdded))
        add(mail.id(), {});
    for (const QString &key : std::as_const(keep))
        add(key, {});
    co_return result;
}

// ======================================================================================
// Unsubscribe suggestions
// ======================================================================================

QList<Dormant> Assist::dormant(const QList<Mail> &mails, const QSet<QString> &skip, const QDateTime &now)
{
    // The groups hold pointers into `mails`, which stays unchanged for the whole call. Addresses
    // are lower-cased, so differing spellings of one sender count together.
    QHash<QString, QList<const Mail *>> senders;
    QStringList order;
    for (const Mail &mail : mails) {
        if (mail.category != QLatin1String("newsletters") || mail.labels.contains(sentLabel) || ageOf(mail, now) >= dormantAge)
            continue;
        const QString email = mail.fromEmail.toLower();
        if (!senders.contains(email))
            order.append(email);
        senders[email].append(&mail);
    }
    QList<Dormant> result;
    for (const QString &email : std::as_const(order)) {
        const QList<const Mail *> &group = senders[email];
        const int n = int(group.size());
        const int u = int(std::count_if(group.cbegin(), group.cend(), [](const Mail *m) { return m->unread(); }));
        // Needs at least three mails with 80 percent or more unread. With 5 mails, 4 unread
        // qualify (4 against 4.0); with 3 mails, 2 don't (2 against 2.4). `skip` must hold
        // lower-case addresses to match.
        if (n <= 2 || double(u) < 0.8 * double(n) || skip.contains(email))
            continue;
        const Mail *newest = group.first();
        std::optional<QDateTime> lastRead;
        for (const Mail *m : group) {
            if (m->date > newest->date)
                newest = m;
            // The date of the newest mail that has been read, not the time of reading. It stays
            // empty when the whole group is unread.
            if (!m->unread() && (!lastRead || m->date > *lastRead))
                lastRead = m->date;
        }
        result.append({email, newest->senderName(), n, u, lastRead, newest->id()});
    }
    // Most mails first, then by address, so that a tie gives the same six on each call.
    std::stable_sort(result.begin(), result.end(), [](const Dormant &a, const Dormant &b) {
        return a.count != b.count ? a.count > b.count : a.email < b.email;
    });
    return result.mid(0, 6);
}

QString Assist::week(const QDateTime &date, const QTimeZone &zone, const QLocale &locale)
{
    UErrorCode status = U_ZERO_ERROR;
    const QString zoneId = QString::fromUtf8(zone.id());
    // Handed to the calendar below, which takes ownership, so it must not be deleted here.
    icu::TimeZone *icuZone =
        icu::TimeZone::createTimeZone(icu::UnicodeString(reinterpret_cast<const UChar *>(zoneId.utf16()), int32_t(zoneId.size())));
    // The locale decides the first weekday and how many days the first week needs.
    icu::GregorianCalendar calendar(icuZone, icu::Locale(locale.name().toLatin1().constData()), status);
    calendar.setTime(UDate(date.toMSecsSinceEpoch()), status);
    // The year the week belongs to, not the calendar year: 30 December 2024 falls in week 1 of
    // 2025 under German rules and gives "2025-W1".
    const int year = calendar.get(UCAL_YEAR_WOY, status);
    const int week = calendar.get(UCAL_WEEK_OF_YEAR, status);
    // One check is enough, as ICU calls do nothing once the status holds an error.
    if (U_FAILURE(status))
        return QStringLiteral("0-W0");
    return QString::number(year) + QStringLiteral("-W") + QString::number(week);
}

QCoro::Task<> Assist::unsubscribe(Dormant dormant)
{
    // Never suggested again, whatever happens next.
    Prefs::shared().changeUnsubDismissed([&](QSet<QString> &set) { set.insert(dormant.email); });
    if (!m_host)
        co_return;
    // A copy, not a pointer into the list, because the mailbox may change while the body is
    // awaited. A mail no longer listed ends the call quietly.
    std::optional<Mail> newest;
    for (const Mail &mail : m_host->mailbox().mails())
        if (mail.id() == dormant.newest) {
            newest = mail;
            break;
        }
    if (!newest)
        co_return;
    const Opened opened = co_await m_host->body(*newest);
    // The link is known only once the body is there. Without one, the reader is told by a toast.
    if (!opened.unsubscribe.isEmpty()) {
        m_host->unsubscribe(*newest, opened);
        co_return;
    }
    Toast toast;
    toast.text = QStringLiteral("No unsubscribe link in ") + dormant.name + QStringLiteral("'s mail");
    toast.seconds = 6;
    m_host->mailbox().setToast(toast);
}
