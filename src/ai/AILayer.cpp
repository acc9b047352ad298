/*
 * Sends prompts to the chosen AI provider and builds proofreading, suggested replies and inbox
 * sorting on that one call, beside a separate usage reading. Layer::ask runs a command-line tool
 * or posts one HTTP request and throws AIFailure, which its callers turn into a result, a log line
 * or a pause. Sorting feeds the replies: its verdicts mark mail that needs one, and writeAhead
 * then prepares answers, kept in m_replies and the cache. The background runs are coroutines
 * started without awaiting them, so m_sorting and m_writingAhead keep a second run from
 * overlapping the first.
 */
#include "ai/AILayer.h"
#include "ai/AIFailure.h"
#include "ai/AITools.h"
#include "mailbox/Demo.h"
#include "mailbox/Mailbox.h"
#include "model/Store.h"
#include "platform/Clock.h"
#include "platform/Failure.h"
#include "platform/Keychain.h"

#include <QCoroNetworkReply>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QRegularExpression>

#include <cmath>

namespace {

const QString keyService = QStringLiteral("Tidewick AI");
constexpr int sortBatchSize = 40;
constexpr qint64 sortWindowSeconds = 5'184'000; // 60 days
constexpr qint64 pauseSeconds = 300;
constexpr int aheadPerRun = 5;

AI::Layer *programLayer = nullptr;

// Layer::ask calls this only for the three command-line providers, so the default case stands for
// gemini.
QString missingTool(AIProvider provider)
{
    switch (provider) {
    case AIProvider::chatgpt: return AIFailure::codexMissing();
    case AIProvider::claude: return AIFailure::claudeMissing();
    default: return AIFailure::geminiMissing();
    }
}

// What the user reads when the transfer itself failed.
QString transferFailure(const QNetworkReply &reply)
{
    // Qt ends a request that exceeds its transfer timeout with OperationCanceledError, so that
    // code has to read as a timeout too.
    if (reply.error() == QNetworkReply::OperationCanceledError || reply.error() == QNetworkReply::TimeoutError)
        return QStringLiteral("The request timed out.");
    return reply.errorString();
}

// A missing or non-numeric value counts as 0, which the usage reading relies on instead of
// checking each field.
double number(const QJsonValue &value) { return value.isDouble() ? value.toDouble() : 0; }

// Makes a title from the plan's raw name: "prolite" becomes "pro lite" and then "Pro Lite". A
// character that is neither letter nor digit starts a new word, so "a_b" gives "A_B".
QString planName(const QJsonValue &plan)
{
    if (!plan.isString())
        return QStringLiteral("ChatGPT");
    QString name = plan.toString().replace(QLatin1String("lite"), QLatin1String(" lite"));
    bool wordStart = true;
    for (QChar &c : name) {
        c = wordStart ? c.toUpper() : c.toLower();
        wordStart = !c.isLetterOrNumber();
    }
    return name;
}

} // namespace

namespace AI {

Layer *sharedLayer() { return programLayer; }
void setShared(Layer *layer) { programLayer = layer; }

// Being a coroutine, it delivers the failure below to whoever awaits the task, just like one from
// the layer itself.
QCoro::Task<QString> ask(AIProvider provider, QString prompt)
{
    if (!programLayer)
        throw AIFailure(AIFailure::off());
    co_return co_await programLayer->ask(provider, std::move(prompt));
}

Layer::Layer(AIHost &host, Mailbox &mailbox, QObject *parent) : QObject(parent), m_host(host), m_mailbox(mailbox) {}

// Clears the shared pointer only when it still names this layer, since setShared may have put
// another one in its place.
Layer::~Layer()
{
    if (programLayer == this)
        programLayer = nullptr;
}

// ---- the router ----

QCoro::Task<QString> Layer::ask(AIProvider provider, QString prompt)
{
    const AIConfig config = m_host.config();
    switch (provider) {
    case AIProvider::off: throw AIFailure(AIFailure::off());
    case AIProvider::chatgpt:
    case AIProvider::claude:
    case AIProvider::gemini: {
        const std::optional<QString> tool = find(toolName(provider));
        if (!tool)
            throw AIFailure(missingTool(provider));
        // The tool's arguments depend on an answer path or text that exec supplies, so it gets a
        // function to build them rather than a finished list.
        const auto arguments = [provider](const QString &answer) { return toolArguments(provider, answer); };
        const QString answer = co_await exec(*tool, std::move(prompt), arguments, ToolLimits{config.toolMs, config.graceMs});
        co_return answer;
    }
    default: break;
    }

    // Read on every call: a key changed in the settings applies to the next request.
    const std::optional<QString> key = co_await Keychain::get(AIProviders::raw(provider), keyService);
    // A compatible server may need no key, so only the other API providers are refused without
    // one.
    if (provider != AIProvider::compatible && (!key || key->isEmpty()))
        throw AIFailure(AIFailure::noKey(provider));
    std::optional<Request> request = AI::request(provider, prompt, key, m_host.model(provider), m_host.baseURL(), config.endpoints);
    if (!request)
        throw AIFailure(AIFailure::badBaseURL());
    request->http.setTransferTimeout(config.requestMs);

    // The caller owns a reply from the network manager; the unique_ptr deletes it on every way
    // out, the throws included.
    std::unique_ptr<QNetworkReply> reply(m_network.post(request->http, request->body));
    co_await qCoro(reply.get()).waitForFinished();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without a status attribute no HTTP response arrived, so the transfer error is what the user
    // sees. If Qt reports no error either, the sentence is "HTTP 0".
    if (!status.isValid())
        throw AIFailure(reply->error() == QNetworkReply::NoError ? AIFailure::httpStatus(0) : transferFailure(*reply));
    // The body is read whatever the status, because a refusal often explains itself there. Text
    // with status 200 is the answer; text with 500 becomes "HTTP 500"; without text the reader's
    // own sentence wins and the status is the fallback.
    const Reply read = AI::reply(provider, reply->readAll());
    if (read.text && status.toInt() == 200)
        co_return *read.text;
    // The no-text sentence would be wrong for an answer that has text but a bad status.
    if (read.text)
        throw AIFailure(AIFailure::httpStatus(status.toInt()));
    throw AIFailure(read.error.value_or(AIFailure::httpStatus(status.toInt())));
}

// ---- check with AI ----

QString Layer::checkPrompt(const Draft &draft)
{
    QString prompt = QStringLiteral("You proofread an email the user is about to send. ");
    if (draft.replyTo)
        prompt += QStringLiteral("It replies to this email from ") + draft.replyTo->senderName() + QStringLiteral(": \"")
                  + draft.replyTo->subject + QStringLiteral("\" ") + draft.replyTo->snippet + QStringLiteral("\n\n");
    prompt += QStringLiteral(
        "Only flag real problems: spelling or grammar mistakes, a wrong or inconsistent name, date, number or fact, "
        "something that contradicts the email it replies to, or a sentence that is confusing. Do not restyle, do not "
        "make it more formal, keep the user's voice and length.\n"
        "If nothing is wrong, answer exactly: OK\n"
        "Otherwise answer exactly in this form:\n"
        "WHY: <one short sentence naming what was wrong>\n"
        "FIXED:\n"
        "<the whole corrected email body>\n"
        "\n"
        "Subject: ");
    return prompt + draft.subject + QStringLiteral("\nBody:\n") + draft.body;
}

// An AIFailure becomes a failed Check carrying its sentence, so the caller handles "AI is off" or
// a missing key like any other outcome of the check.
QCoro::Task<Check> Layer::check(Draft draft)
{
    QString answer;
    try {
        answer = co_await ask(m_host.provider(AIFeature::check), checkPrompt(draft));
    } catch (const AIFailure &failure) {
        co_return Check::makeFailed(failure.text);
    }
    co_return parseCheck(answer);
}

// ---- suggested replies ----

QString Layer::replyPrompt(const Mail &mail, const QString &body)
{
    // Each tag becomes a space, not nothing, so that "<p>Yes</p><p>Tom</p>" does not run together
    // as "YesTom". The 4000-character cut comes after this, so markup does not use up the
    // allowance.
    static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
    QString text = body;
    text.replace(tag, QStringLiteral(" "));
    return QStringLiteral("Write a short, friendly reply the user (") + mail.account
           + QStringLiteral(") could send to this email. Answer what was asked; where you'd need a fact only the user "
                            "knows, leave a [bracketed placeholder]. No subject line, no signature beyond the user's "
                            "first name if obvious. Plain text only.\n\nFrom: ")
           + mail.senderName() + QStringLiteral(" <") + mail.fromEmail + QStringLiteral(">\nSubject: ") + mail.subject
           + QStringLiteral("\n\n") + text.left(4000);
}

// Looks in memory first and then in the cache, copying a stored reply into memory for the next
// lookup. It never asks a provider, and in demo mode it touches neither place.
std::optional<QString> Layer::savedReply(const Mail &mail)
{
    if (m_mailbox.demo())
        return mail.needsReply ? std::optional<QString>(Demo::suggestion(mail)) : std::nullopt;
    if (const auto known = m_replies.constFind(mail.id()); known != m_replies.cend())
        return *known;
    if (Store *cache = m_host.cache()) {
        std::optional<QString> stored;
        try {
            stored = cache->suggestion(mail.account, mail.gid);
        } catch (...) {
            return std::nullopt; // an unreadable cache: no reply to show
        }
        if (stored) {
            m_replies.insert(mail.id(), *stored);
            return stored;
        }
    }
    return std::nullopt;
}

// Returns a saved reply without a request; otherwise it asks once and saves the answer. A failed
// ask or a blank answer saves nothing, so a later call tries again.
QCoro::Task<std::optional<QString>> Layer::suggestReply(Mail mail, QString body)
{
    if (std::optional<QString> saved = savedReply(mail))
        co_return saved;
    if (m_mailbox.demo())
        co_return std::nullopt;
    QString answer;
    try {
        answer = co_await ask(m_host.provider(AIFeature::suggest), replyPrompt(mail, body));
    } catch (const AIFailure &) {
        co_return std::nullopt;
    }
    answer = answer.trimmed();
    if (answer.isEmpty())
        co_return std::nullopt;
    // Memory is filled before the cache is tried, so a failed write still spares this run a second
    // request.
    m_replies.insert(mail.id(), answer);
    if (Store *cache = m_host.cache()) {
        try {
            cache->saveSuggestion(answer, mail.account, mail.gid);
        } catch (...) {
            // Kept in memory for this run; the next run asks again.
            qWarning("could not store a suggested reply: %s", qPrintable(describe(std::current_exception())));
        }
    }
    co_return answer;
}

// Picks at most aheadPerRun inbox messages that need a reply and have none saved, and hands them
// to writeAheadRun. It returns at once while an earlier run is still busy.
void Layer::writeAhead()
{
    if (m_writingAhead || m_mailbox.demo() || m_host.provider(AIFeature::suggest) == AIProvider::off)
        return;
    QList<Mail> candidates;
    for (const Mail &mail : m_mailbox.mails()) {
        if (candidates.size() == aheadPerRun)
            break;
        if (!mail.needsReply || !mail.labels.contains(Mail::inboxLabel))
            continue;
        const QList<Mail> thread = m_mailbox.conversation(mail);
        // A message that is no longer the last of its conversation is skipped, since something
        // newer has followed it.
        if (thread.isEmpty() || thread.last().id() != mail.id() || savedReply(mail))
            continue;
        candidates.append(mail);
    }
    if (candidates.isEmpty())
        return;
    // Set before the run starts: a QCoro task runs at once up to its first suspension, so a run
    // that finished without suspending would clear the flag before it was set.
    m_writingAhead = true;
    writeAheadRun(std::move(candidates));
}

QCoro::Task<> Layer::writeAheadRun(QList<Mail> mails)
{
    for (const Mail &mail : mails) {
        QString body;
        try {
            body = co_await m_host.bodyHTML(mail);
        } catch (...) {
            continue; // stays a candidate for the next run
        }
        // Taken one at a time, so there is one request in flight. The result is dropped because
        // suggestReply has already saved it.
        co_await suggestReply(mail, body);
    }
    // Cleared before the signal, so that a slot can start the next run.
    m_writingAhead = false;
    emit writeAheadDone();
}

// ---- inbox sorting ----

void Layer::sortPending()
{
    if (m_sorting || m_mailbox.demo() || m_host.headless())
        return;
    const AIProvider provider = m_host.provider(AIFeature::sort);
    if (provider == AIProvider::off)
        return;
    const QDateTime now = Clock::shared().now();
    // The pause is still in force at its exact end. It sets no timer; the first call after it
    // tries again.
    if (m_pausedUntil.isValid() && now <= m_pausedUntil)
        return;
    const QDateTime since = now.addSecs(-sortWindowSeconds);
    QList<Mail> batch;
    for (const Mail &mail : m_mailbox.mails()) {
        if (batch.size() == sortBatchSize)
            break;
        // An empty category is what marks mail as unsorted, so sortBatch must give each message of
        // a batch one, or it would be picked again.
        if (mail.category.isEmpty() && mail.labels.contains(Mail::inboxLabel) && mail.date > since)
            batch.append(mail);
    }
    if (batch.isEmpty())
        return;
    m_sorting = true;
    sortBatch(std::move(batch), provider);
}

// Asks for verdicts on the batch, stores them, updates the list and goes on to the next batch. A
// failed ask leaves the verdicts empty and so takes the same pause as an unusable answer.
QCoro::Task<> Layer::sortBatch(QList<Mail> batch, AIProvider provider)
{
    QMap<int, Verdict> verdicts;
    try {
        const QString answer = co_await ask(provider, sortPrompt(batch));
        verdicts = parseSort(answer);
    } catch (const AIFailure &failure) {
        qWarning("could not sort new mail: %s", failure.what());
    }
    // An answer without one valid line is a failed ask too: nothing is stored for good.
    if (verdicts.isEmpty()) {
        m_sorting = false;
        m_pausedUntil = Clock::shared().now().addSecs(pauseSeconds);
        emit sortingDone();
        co_return;
    }
    // The verdicts are keyed by message id because the mailbox list may have changed during the
    // request; batch positions no longer fit it.
    QHash<QString, Verdict> byKey;
    Store *cache = m_host.cache();
    for (qsizetype index = 0; index < batch.size(); ++index) {
        // A message the answer left out gets "other" and no reply: with 40 sent and 38 answered,
        // the last two are settled this way rather than asked about again.
        const Verdict verdict = verdicts.value(int(index), Verdict{QStringLiteral("other"), false});
        const Mail &mail = batch.at(index);
        if (cache) {
            try {
                cache->setCategory(verdict.category, verdict.needsReply, mail);
            } catch (...) {
                // The list still shows the verdict; the next launch sorts the message again.
                qWarning("could not store a message's category: %s", qPrintable(describe(std::current_exception())));
            }
        }
        byKey.insert(mail.id(), verdict);
    }
    // One change of the list; its hook updates the badge.
    m_mailbox.changeMails([&byKey](QList<Mail> &mails) {
        for (Mail &mail : mails)
            if (const auto found = byKey.constFind(mail.id()); found != byKey.cend()) {
                mail.category = found->category;
                mail.needsReply = found->needsReply;
            }
    });
    // The flag must fall before sortPending, which would otherwise return at once. With 95
    // unsorted messages the batches are 40, 40 and 15. sortingDone therefore comes once per batch,
    // and the next one may already be running when it is emitted.
    m_sorting = false;
    sortPending();
    // The new needsReply marks may have made candidates for a reply.
    writeAhead();
    emit sortingDone();
}

// ---- the preview driver's measurements ----

QCoro::Task<QString> Layer::providerTest()
{
    // Asks the providers one after another, so each time measured is its own. A failure becomes a
    // line of the report and does not stop the rest.
    QString text;
    for (AIProvider provider : AIProviders::all) {
        if (provider == AIProvider::off)
            continue;
        QElapsedTimer timer;
        timer.start();
        QString line = AIProviders::raw(provider);
        try {
            const QString answer = co_await ask(provider, QStringLiteral("Reply with just the word OK."));
            line += QStringLiteral(": OK \"") + answer.left(40) + u'"';
        } catch (const AIFailure &failure) {
            line += QStringLiteral(": ERROR ") + failure.text;
        }
        text += line + QStringLiteral(" (%1s)\n").arg(double(timer.elapsed()) / 1000, 0, 'f', 1);
    }
    co_return text;
}

QString Layer::debugForm(const Check &check)
{
    auto quoted = [](QString text) {
        // Backslashes are doubled first; done later, this would also double those added before
        // quotes and line breaks. A quote comes out as \" and a line break as \n on one line.
        text.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
        text.replace(u'\n', QStringLiteral("\\n")).replace(u'\r', QStringLiteral("\\r"));
        return u'"' + text + u'"';
    };
    switch (check.kind) {
    case Check::fine: return QStringLiteral("fine");
    case Check::failed: return QStringLiteral("failed(") + quoted(check.text) + u')';
    case Check::fix: break;
    }
    return QStringLiteral("fix(text: ") + quoted(check.text) + QStringLiteral(", why: ") + quoted(check.why) + u')';
}

QCoro::Task<QString> Layer::checkTest()
{
    Draft draft;
    draft.from = m_mailbox.accounts().isEmpty() ? QString() : m_mailbox.accounts().first().email;
    draft.to = QStringLiteral("someone@example.com");
    draft.subject = QStringLiteral("Meeting");
    // The body holds a deliberate slip, "their going", for the check to find.
    draft.body = QStringLiteral("Hi Wenna, see you Tuesday the 18th at 3pm. P.S. their going to bring the slides. Thanks, Perrin");
    const Check checked = co_await check(draft);
    QString text = QStringLiteral("CHECK: ") + debugForm(checked) + QStringLiteral("\n\n");
    std::optional<Mail> asked;
    for (const Mail &mail : m_mailbox.mails())
        if (mail.needsReply && mail.labels.contains(Mail::inboxLabel)) {
            asked = mail;
            break;
        }
    if (!asked)
        co_return text + QStringLiteral("SUGGEST: no message marked needs-reply\n");
    QString body;
    try {
        body = co_await m_host.bodyHTML(*asked);
    } catch (...) {
        // The reply is still suggested, from the subject and sender alone.
        qWarning("could not read the body to suggest a reply from: %s", qPrintable(describe(std::current_exception())));
    }
    text += QStringLiteral("SUGGEST for ") + asked->senderName() + QStringLiteral(" / ") + asked->subject + QStringLiteral(":\n");
    const std::optional<QString> reply = co_await suggestReply(*asked, body);
    co_return text + reply.value_or(QStringLiteral("nil")) + u'\n';
}

// ---- the background loop ----

void Layer::start()
{
    // The loop has no end, so a second start would double its work. It holds on to this layer
    // across its sleeps, so the layer must outlive them.
    if (m_started)
        return;
    m_started = true;
    loop();
}

QCoro::Task<> Layer::loop()
{
    try {
        co_await Clock::shared().sleep(std::chrono::seconds(20));
    } catch (...) {
        // A sleep without a token is never cancelled; the loop goes on either way.
    }
    writeAhead();
    for (;;) {
        // Starts a reading without waiting for it, so a slow server does not delay the briefing or
        // the next round.
        refreshUsage();
        m_host.morning(Clock::shared().now());
        try {
            co_await Clock::shared().sleep(std::chrono::seconds(300));
        } catch (...) {
            // As above: nothing cancels this sleep.
        }
    }
}

// ---- the usage meter ----

void Layer::refreshUsage()
{
    if (!m_host.showsUsage())
        return;
    readUsage();
}

QCoro::Task<> Layer::readUsage()
{
    // No reading leaves the mailbox's last one in place; usageDone is emitted either way.
    if (std::optional<AIUsage> reading = co_await usage())
        m_mailbox.setUsage(*reading);
    emit usageDone();
}

// Reads the usage with the login that Codex keeps in the home folder. Without a readable file or
// token it returns a zero reading whose label tells the user to sign in; a failed request or
// unusable answer returns none.
QCoro::Task<std::optional<AIUsage>> Layer::usage()
{
    const AIUsage signIn{0, QStringLiteral("Run `codex login` to connect")};
    QFile file(QDir::homePath() + QStringLiteral("/.codex/auth.json"));
    if (!file.open(QIODevice::ReadOnly))
        co_return signIn;
    const QJsonDocument login = QJsonDocument::fromJson(file.readAll());
    const QJsonValue root = login.isObject() ? QJsonValue(login.object()) : QJsonValue();
    const std::optional<QString> token = firstString(QStringLiteral("access_token"), root);
    if (!token)
        co_return signIn;
    std::optional<QString> account = firstString(QStringLiteral("account_id"), root);
    if (!account)
        account = firstString(QStringLiteral("chatgpt_account_id"), root);

    const AIConfig config = m_host.config();
    QString base = config.chatgpt.trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QUrl url(base + QStringLiteral("/backend-api/wham/usage"), QUrl::StrictMode);
    // The token goes over https, or plain http only to this machine.
    if (!url.isValid() || !AIProviders::safeForKey(url))
        co_return std::nullopt;
    QNetworkRequest request(url);
    request.setTransferTimeout(config.usageMs);
    // Redirects are followed only within the same origin, so the bearer token is not carried to
    // another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    if (account)
        request.setRawHeader("chatgpt-account-id", account->toUtf8());
    std::unique_ptr<QNetworkReply> reply(m_network.get(request));
    co_await qCoro(reply.get()).waitForFinished();
    // A missing status converts to 0, so a timeout or a lost connection ends here as well.
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        co_return std::nullopt;
    const QJsonDocument answer = QJsonDocument::fromJson(reply->readAll());
    if (!answer.isObject())
        co_return std::nullopt;
    co_return usageFrom(answer.object());
}

// Turns the usage answer into a fraction and a label, taking the shorter of the two limit windows.
// None if neither window is an object.
std::optional<AIUsage> Layer::usageFrom(const QJsonObject &answer)
{
    const QJsonObject limits = answer.value(QLatin1String("rate_limit")).toObject();
    std::optional<QJsonObject> chosen;
    for (const char *name : {"primary_window", "secondary_window"}) {
        const QJsonValue window = limits.value(QLatin1String(name));
        if (!window.isObject())
            continue;
        const double seconds = number(window.toObject().value(QLatin1String("limit_window_seconds")));
        // A strict comparison, so on equal lengths the primary window stays. A window without a
        // length counts as 0 and is taken as the shorter.
        if (!chosen || seconds < number(chosen->value(QLatin1String("limit_window_seconds"))))
            chosen = window.toObject();
    }
    if (!chosen)
        return std::nullopt;
    const QString plan = planName(answer.value(QLatin1String("plan_type")));
    // In floating point, so no window length can overflow.
    const double hours = std::trunc(number(chosen->value(QLatin1String("limit_window_seconds"))) / 3600);
    // 604,800 seconds are 168 hours and read "weekly limit"; 86,400 give "1-day limit" and 18,000
    // "5-hour limit". Days are rounded down, so 47 hours are still one day. Under an hour the
    // label is the plan name alone.
    QString label = plan;
    if (hours >= 160)
        label += QStringLiteral(" · weekly limit");
    else if (hours >= 24)
        label += QStringLiteral(" · ") + QString::number(qint64(hours) / 24) + QStringLiteral("-day limit");
    else if (hours >= 1)
        label += QStringLiteral(" · ") + QString::number(qint64(hours)) + QStringLiteral("-hour limit");
    // The answer counts in percent and AIUsage in fractions: 42 becomes 0.42.
    return AIUsage{number(chosen->value(QLatin1String("used_percent"))) / 100, label};
}

} // namespace AI
