/*
 * Holds the Ask chat's open conversation and answers one question at a time. send() appends a
 * turn, run() clears and marks it pending, and drive() picks the scripted demo, a command-line
 * agent or a single request over chosen emails. These coroutines hold a turn's id and look it up
 * again after a wait, because the conversation may have been replaced meanwhile. m_task carries
 * the cancel token of the current run and m_runID names it, so work from a stopped run can be told
 * apart and dropped. Finished turns outside the demo go through save() into the history list and
 * the cache.
 */
#include "ask/Chat.h"

#include "actions/Actions.h"
#include "ai/AIFailure.h"
#include "assist/Assist.h"
#include "mailbox/Demo.h"
#include "mailbox/Mailbox.h"
#include "model/Contacts.h"
#include "model/ProviderName.h"
#include "model/Store.h"
#include "platform/Clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QLocale>
#include <QPointer>
#include <QRegularExpression>

#include <cmath>

namespace {

// Also the length to which save() trims m_history.
constexpr int keptChats = 8; // the cache keeps as many

// Stored as a turn's error, which keeps a stopped turn out of the earlier turns that run() passes
// on.
const QString stopped = QStringLiteral("Stopped.");
const QString noAnswer = QStringLiteral("No answer came back.");

} // namespace

Chat::Chat(QObject *parent) : QObject(parent) {}

Chat::~Chat() = default;

Chat &Chat::shared()
{
    static Chat *instance = new Chat; // kept for the life of the process
    return *instance;
}

void Chat::setOpen(bool open)
{
    // An unchanged value returns before the signal, so a two-way binding cannot bounce between the
    // window and this object. The two setters below do the same.
    if (m_open == open)
        return;
    m_open = open;
    emit openChanged();
}

void Chat::setDraft(const QString &draft)
{
    if (m_draft == draft)
        return;
    m_draft = draft;
    emit draftChanged();
}

void Chat::setFocusComposer(bool focus)
{
    if (m_focusComposer == focus)
        return;
    m_focusComposer = focus;
    emit focusComposerChanged();
}

// Emits without comparing, so setting the same mail twice notifies twice.
void Chat::setReading(const std::optional<Mail> &mail)
{
    m_reading = mail;
    emit changed();
}

// The demo answers from a script, so it can take questions even with the provider off.
bool Chat::asking(AIProvider provider, bool demo)
{
    return demo || provider != AIProvider::off;
}

AIProvider Chat::provider() const
{
    // Without a host the provider counts as off, and asking() is false too, so send() refuses
    // questions until a host is set.
    return m_host ? m_host->provider() : AIProvider::off;
}

bool Chat::asking() const
{
    return m_host && asking(m_host->provider(), m_host->demo());
}

QString Chat::providerName(AIProvider provider)
{
    return AIProviders::shortName(provider);
}

// Opens the chat and, on the first call, fills the history from the cache. m_loaded is set before
// the reading, so later calls only open and focus, and cannot overwrite chats that save() has
// since put in the list.
void Chat::show()
{
    setOpen(true);
    setFocusComposer(true);
    if (m_loaded)
        return;
    m_loaded = true;
    if (!m_host || m_host->demo())
        return;
    Store *store = m_host->cache();
    if (!store)
        return;
    QList<Conversation> read;
    // A row that doesn't parse as a conversation is skipped, and the others still load.
    for (const QByteArray &row : store->chats())
        if (auto chat = Conversation::from(row))
            read.append(*chat);
    m_history = read;
    emit changed();
}

void Chat::send(const QString &question)
{
    // A question of nothing but spaces is refused here, as is one sent while another is being
    // answered. The draft is cleared after these checks, so refused text stays in the composer.
    const QString asked = question.trimmed();
    if (asked.isEmpty() || running() || !asking())
        return;
    setDraft({});
    Turn turn;
    turn.question = asked;
    m_current.turns.append(turn);
    emit changed();
    run(turn.id);
}

// The pointer leads into m_current.turns and holds until that list changes, so don't keep it
// across a co_await. Null means the turn isn't in the open conversation, which is normal after
// newChat() or pick().
Turn *Chat::find(const QUuid &turn)
{
    for (Turn &t : m_current.turns)
        if (t.id == turn)
            return &t;
    return nullptr;
}

// Starts or restarts the turn: everything an earlier attempt left on it is cleared before drive()
// begins.
void Chat::run(const QUuid &id)
{
    Turn *turn = find(id);
    if (!turn || !m_host)
        return;
    // Collects the turns before this one that ended without an error. The loop stops at the turn
    // itself, so running an earlier turn again doesn't show it what was asked later.
    QList<Turn> prior;
    for (const Turn &t : std::as_const(m_current.turns)) {
        if (t.id == id)
            break;
        if (!t.pending && !t.error)
            prior.append(t);
    }
    // Keeps the last three: with five usable turns, mid(2) leaves the third to the fifth; with
    // two, the start is held at 0 and both stay.
    prior = prior.mid(qMax<qsizetype>(0, prior.size() - 3));
    const AIProvider provider = m_host->provider();
    turn->pending = true;
    turn->error.reset();
    turn->parts.clear();
    turn->provider = providerName(provider);
    turn->steps.reset();
    turn->seconds.reset();
    // The new id and token must be in place before drive(): a QCoro task runs at once up to its
    // first real wait, and agent() and demoRun() read their token from m_task.
    m_runID = QUuid::createUuid();
    Async::CancelToken cancel;
    m_task = cancel;
    emit runningChanged();
    emit changed();
    drive(id, turn->question, prior, provider, m_runID, cancel);
}

void Chat::endTask()
{
    m_task.reset();
    emit runningChanged();
}

// Routes the turn and closes the run afterwards. Parameters are taken by value because the
// coroutine outlives the call in run(). The demo is not saved, and oneGo() ends its own task and
// saves by itself.
QCoro::Task<> Chat::drive(QUuid turn, QString question, QList<Turn> prior, AIProvider provider, QUuid token,
                          Async::CancelToken cancel)
{
    if (m_host->demo()) {
        co_await demoRun(turn);
        // After a cancel, stop() has already ended the task, and m_task may by now belong to a
        // newer run, which endTask() would wrongly clear.
        if (!cancel.isCancelled())
            endTask();
        co_return;
    }
    if (Agent::supports(provider)) {
        co_await agent(turn, question, prior, provider, token);
        if (!cancel.isCancelled()) {
            endTask();
            save();
        }
        co_return;
    }
    co_await oneGo(turn, question, prior, provider, cancel);
}

// Answers with one request: the host picks emails for the question, prompt() numbers them, and the
// reply is parsed against the same list. Cancellation is checked after both waits, since stop()
// has by then settled the turn.
QCoro::Task<> Chat::oneGo(QUuid id, QString question, QList<Turn> prior, AIProvider provider, Async::CancelToken cancel)
{
    // What the last usable answer refers to goes to the host together with the question, so a
    // follow-up such as "when was that?" has something to lean on.
    const QStringList keep = prior.isEmpty() ? QStringList() : Gen::refs(prior.last().parts);
    const QList<AskSource> sources = co_await m_host->sources(question, keep);
    if (cancel.isCancelled())
        co_return;
    // With no emails to show, the provider isn't asked at all. The fixed sentence counts as an
    // answer, not an error, so the turn is saved and can serve as an earlier turn.
    if (sources.isEmpty()) {
        if (Turn *turn = find(id)) {
            turn->pending = false;
            turn->parts = {Gen::Part::makeText(QStringLiteral("Nothing in your mail matches that yet."))};
        }
        endTask();
        save();
        co_return;
    }
    // Same order as the numbers prompt() gives out: email [2] in the text is ids[1] here.
    // Filtering or sorting one list without the other would make citations point at the wrong
    // mail.
    QStringList ids;
    for (const AskSource &source : sources)
        ids.append(source.mail.id());
    const QString text = prompt(question, prior, sources, m_host->addresses(), QDateTime::currentDateTime());
    std::optional<QString> answer;
    QString failure;
    try {
        answer = co_await m_host->ask(provider, text);
    } catch (const AIFailure &error) {
        failure = error.text;
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    // The request isn't given the token, so it can finish after a stop; its result is then dropped
    // and the turn keeps "Stopped."
    if (cancel.isCancelled())
        co_return;
    if (Turn *turn = find(id)) {
        turn->pending = false;
        if (answer) {
            // A reply that parses to nothing still gets a sentence, so the turn doesn't end up
            // blank.
            turn->parts = Gen::parse(*answer, ids, true);
            if (turn->parts.isEmpty())
                turn->parts = {Gen::Part::makeText(noAnswer)};
        } else {
            turn->error = failure;
        }
    }
    // endTask() comes first so the run is over by the time save() announces the change.
    endTask();
    save();
}

// Ends the current run, if there is one. Cancelling the token reaches the callback that
// Agent::stream registered, which signals the child process; the new m_runID makes take() refuse
// events still on their way. Harmless to call when idle, as newChat() and pick() do.
void Chat::stop()
{
    if (m_task) {
        m_task->cancel();
        endTask();
    }
    m_runID = QUuid::createUuid();
    // The turns are settled here and not by their coroutines, which return without touching them
    // once they see the cancel.
    for (Turn &turn : m_current.turns) {
        if (!turn.pending)
            continue;
        turn.pending = false;
        turn.error = stopped;
    }
    emit changed();
}

void Chat::newChat()
{
    // Must come before m_current is replaced, so that the run is cancelled and its pending turn
    // settled in the conversation it belongs to.
    stop();
    m_current = Conversation();
    setDraft({});
    setReading(std::nullopt);
    setFocusComposer(true);
    emit changed();
}

void Chat::pick(const Conversation &chat)
{
    // As in newChat(), the run ends before the conversation changes; otherwise a session event
    // could put its id on the chat just picked.
    stop();
    m_current = chat;
    setReading(std::nullopt);
    setFocusComposer(true);
    emit changed();
}

// Writes the open conversation to the cache and moves it to the front of the history. Demo chats
// and empty ones are left out. Without a cache the history in memory is still updated.
void Chat::save()
{
    if (!m_host || m_host->demo() || m_current.turns.isEmpty())
        return;
    if (Store *store = m_host->cache())
        store->saveChat(m_current.json(), uuidText(m_current.id));
    // Removing the old copy before the new one goes in front keeps a chat from being listed twice.
    // When a ninth chat arrives, resize() cuts the one at the end.
    m_history.removeIf([this](const Conversation &c) { return c.id == m_current.id; });
    m_history.prepend(m_current);
    if (m_history.size() > keptChats)
        m_history.resize(keptChats);
    emit changed();
}

void Chat::forgetAccount(const QString &address)
{
    const QString start = address + u'/';
    const auto cites = [&start](const Conversation &chat) {
        const QStringList ids = chat.known();
        return std::any_of(ids.cbegin(), ids.cend(), [&start](const QString &id) { return id.startsWith(start); });
    };
    m_history.removeIf(cites);
    emit changed();
    // The open chat is dropped too when it refers to the account or shows one of its messages;
    // newChat() also stops a run in progress.
    if (cites(m_current) || (m_reading && m_reading->account == address))
        newChat();
}

// ---- agent-backed turns ----

QCoro::Task<> Chat::agent(QUuid id, QString question, QList<Turn> prior, AIProvider provider, QUuid token)
{
    // A copy of the token run() has just set. It stays tied to this run even after m_task is reset
    // or given to another.
    const Async::CancelToken cancel = m_task.value_or(Async::CancelToken());
    const bool claude = provider == AIProvider::claude;
    // Settles the turn when the agent can't be started. The caller, drive(), then ends the task
    // and saves.
    const auto fail = [this, &id](const QString &sentence) {
        if (Turn *turn = find(id)) {
            turn->pending = false;
            turn->error = sentence;
        }
        emit changed();
    };
    const std::optional<QString> tool = m_host->tool(claude ? QStringLiteral("claude") : QStringLiteral("codex"));
    if (!tool) {
        fail(claude ? AIFailure::claudeMissing() : AIFailure::codexMissing());
        co_return;
    }
    const QString exe = m_host->executable();
    if (exe.isEmpty()) {
        fail(QStringLiteral("Couldn't find Tidewick's own mail tools"));
        co_return;
    }
    // Stored as sessionTool beside the session id. A session is resumed when this name matches;
    // after a switch between the two agents the other one's id is passed over and a new session
    // starts.
    const QString raw = AIProviders::raw(provider);
    // A stored session id reaches the command line only as a plain token.
    const std::optional<QString> resume = m_current.sessionTool == raw && m_current.session
                                                  && Agent::plainToken(*m_current.session)
                                              ? m_current.session
                                              : std::nullopt;
    // A resumed session already holds the instructions and earlier turns, so it gets the bare
    // question. A new one gets the full prompt, with the instructions written into it for Codex
    // (the !claude argument).
    const QString input = resume ? question
                                 : Agent::prompt(question, prior, m_host->addresses(), QDateTime::currentDateTime(), !claude);
    const QDateTime start = QDateTime::currentDateTimeUtc();
    if (Turn *turn = find(id))
        turn->steps = QList<Step>();
    emit changed();

    // A callback, because the run folder exists only once Agent::stream has made it. The name
    // mcp.json has to match the key in files below; Codex gets the program's path in its arguments
    // and needs no file.
    const auto args = [claude, exe, resume](const QString &folder) {
        return claude ? Agent::claudeArgs(folder + QStringLiteral("/mcp.json"), resume) : Agent::codexArgs(exe, resume);
    };
    QMap<QString, QString> files;
    if (claude)
        files.insert(QStringLiteral("mcp.json"), Agent::mcpConfig(exe));
    const Agent::Parse parse = claude ? Agent::Parse(&Agent::claude) : Agent::Parse(&Agent::codex);
    QPointer<Chat> self(this);
    // The token travels with each batch, so take() can refuse one that belongs to an earlier run.
    const Agent::Deliver deliver = [self, id, raw, token](QList<AgentEvent> events) -> QCoro::Task<> {
        if (self)
            self->take(events, id, raw, token);
        co_return;
    };

    // After the try, either outcome is set (the child ran, whatever its status), or thrown is set
    // (it couldn't run), or neither is (stopped before launch).
    std::optional<Agent::Outcome> outcome;
    std::optional<QString> thrown;
    try {
        outcome = co_await Agent::stream(*tool, args, input, files, Agent::env(claude), parse, deliver, cancel,
                                         m_host->limits());
    } catch (const Async::Cancelled &) {
        // Stopped on purpose: the turn keeps what streamed, with no failure to show.
    } catch (const AIFailure &error) {
        thrown = error.text;
    } catch (const std::exception &error) {
        thrown = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    // Taken out before the early return below, so a cancelled run leaves no entry in
    // m_agentErrors.
    const std::optional<QString> recorded =
        m_agentErrors.contains(token) ? std::optional<QString>(m_agentErrors.value(token)) : std::nullopt;
    m_agentErrors.remove(token);
    if (cancel.isCancelled() || (!outcome && !thrown))
        co_return;

    // The most specific reason wins: an exception, then the error the agent reported in its
    // stream, then the exit status.
    std::optional<QString> failure;
    if (thrown) {
        failure = thrown;
    } else if (recorded) {
        failure = recorded;
    } else {
        const Turn *turn = find(id);
        const bool wroteText = turn && turn->steps
                               && std::any_of(turn->steps->cbegin(), turn->steps->cend(),
                                              [](const Step &s) { return s.kind == Step::Kind::text; });
        // A non-zero status counts as a failure only if no text was written; an answer that did
        // arrive is kept. With status 1, no text and empty error output, the sentence ends in
        // "stopped (status 1)".
        if (outcome->status != 0 && !wroteText)
            failure = !outcome->errorOutput.isEmpty() ? outcome->errorOutput
                                                      : providerName(provider) + QStringLiteral(" stopped (status ")
                                                            + QString::number(outcome->status) + u')';
    }
    // The stored session may be what failed, so it is forgotten: the next question starts a new
    // one and sends the instructions and earlier turns again.
    if (failure && resume) {
        m_current.session.reset();
        m_current.sessionTool.reset();
    }
    finishAgent(id, start, failure, m_current.known());
}

// Turns the streamed steps into the finished answer. A failure doesn't discard them: text that
// arrived is still parsed into parts, and the error is set beside it.
void Chat::finishAgent(const QUuid &id, const QDateTime &start, std::optional<QString> failure, const QStringList &known)
{
    Turn *turn = find(id);
    if (!turn)
        return;
    turn->pending = false;
    // Rounded to the nearest second: 1,499 ms gives 1 and 1,500 ms gives 2.
    turn->seconds = int(std::lround(double(start.msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0));
    QList<Step> steps = turn->steps.value_or(QList<Step>());
    // Must run before the steps are stored, since it replaces the ids used while streaming with
    // lasting ones.
    Agent::settle(steps);
    const bool wroteText =
        std::any_of(steps.cbegin(), steps.cend(), [](const Step &s) { return s.kind == Step::Kind::text; });
    if (!failure && !wroteText) {
        Step step;
        // Numbered by position: after two tool steps the added step is "t2".
        step.id = QStringLiteral("t") + QString::number(steps.size());
        step.text = noAnswer;
        steps.append(step);
    }
    turn->steps = steps;
    turn->error = failure;
    QStringList texts;
    for (const Step &step : std::as_const(steps))
        if (step.kind == Step::Kind::text)
            texts.append(step.text);
    // A blank line between text steps keeps Markdown in one from running into the next.
    turn->parts = Gen::parse(texts.join(QStringLiteral("\n\n")), known, false);
    emit changed();
}

void Chat::take(const QList<AgentEvent> &events, const QUuid &id, const QString &tool, const QUuid &token)
{
    // Batches can still arrive after a stop or once another question has started; their token no
    // longer equals m_runID.
    if (!running() || token != m_runID)
        return;
    for (const AgentEvent &event : events) {
        // The error is kept under the run's token until agent() collects it when the stream ends.
        // A later done event without an error clears an earlier one.
        if (event.kind == AgentEvent::Kind::done) {
            if (event.error)
                m_agentErrors.insert(token, *event.error);
            else
                m_agentErrors.remove(token);
        } else if (event.kind == AgentEvent::Kind::session) {
            // The id and the tool that issued it are set together, because agent() compares the
            // tool before it resumes.
            m_current.session = event.text;
            m_current.sessionTool = tool;
        }
    }
    Turn *turn = find(id);
    if (!turn)
        return;
    // The batch is folded into a copy and stored once, so the window is told once per batch and
    // not for each event.
    QList<Step> steps = turn->steps.value_or(QList<Step>());
    for (const AgentEvent &event : events)
        Agent::apply(event, steps);
    turn->steps = steps;
    emit changed();
}

namespace {

// The demo mailbox's three messages the scripted answer finds: "UX feedback", "Dinner
// Saturday?" (the personal account) and "Exam 2 room change" (the school account).
QStringList demoKeys()
{
    // The order counts: demoRun() has its script open the first of these. value() gives a default
    // account if the demo has fewer than two.
    const QList<Account> accounts = Demo::accounts();
    const QString personal = accounts.value(0).email;
    const QString school = accounts.value(1).email;
    return {personal + QStringLiteral("/demo1"), personal + QStringLiteral("/demo6"), school + QStringLiteral("/demo4")};
}

} // namespace

// Plays a fixed search, read and answer as agent events, with no process or provider. The pauses
// before the answer add up to 3.1 s (600, 900, 900 and 700 ms), then 18 ms follow each word.
QCoro::Task<> Chat::demoRun(QUuid id)
{
    const Async::CancelToken cancel = m_task.value_or(Async::CancelToken());
    const QStringList keys = demoKeys();
    const QString thought = QStringLiteral("Who is waiting on a reply: unread mail from people, newest first.");
    const QString query = QStringLiteral("is:unread -category:promotions");
    const QString read = QJsonDocument(QJsonObject{
                                           {QStringLiteral("id"), keys[0]},
                                           {QStringLiteral("subject"), QStringLiteral("UX feedback")},
                                           {QStringLiteral("from"), QStringLiteral("Dorian Halvorsen <dorian@halvorsen-studio.example>")},
                                           {QStringLiteral("body"), QStringLiteral("We're refining our product and need your insights on "
                                                                                   "our user experience design before Friday's review.")},
                                       })
                             .toJson(QJsonDocument::Compact);
    // Shaped as a list of objects with an id, so the search step has message ids to find in its
    // output.
    QJsonArray found;
    for (const QString &key : keys)
        found.append(QJsonObject{{QStringLiteral("id"), key}});
    const QString searched = QString::fromUtf8(QJsonDocument(found).toJson(QJsonDocument::Compact));
    const QString answer = QStringList{
        QStringLiteral("Two people are waiting on you:"),
        QString(),
        QStringLiteral("- **Dorian Halvorsen** wants your UX feedback before Friday's review."),
        QStringLiteral("- **Tamsin Quillan** asked if you're free for ramen on Saturday at 7."),
        QString(),
        QStringLiteral("Also, Prof. Okafor moved Thursday's exam to room 1202."),
        QString(),
        QStringLiteral("```tidewick"),
        QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("type"), QStringLiteral("messages")},
                                                    {QStringLiteral("emails"), QJsonArray::fromStringList(keys)}})
                              .toJson(QJsonDocument::Compact)),
        QStringLiteral("```"),
    }.join(u'\n');

    // Every event goes through the same reducer as a real agent's, on the turn while it
    // is still in the open chat.
    const auto apply = [this, id](const AgentEvent &event) {
        // Looked up for each event: if the turn has left the open chat, the event is dropped.
        Turn *turn = find(id);
        if (!turn)
            return;
        QList<Step> steps = turn->steps.value_or(QList<Step>());
        Agent::apply(event, steps);
        turn->steps = steps;
        emit changed();
    };
    // A pause; false once the answer was stopped, which ends the script.
    const auto pause = [cancel](int ms) -> QCoro::Task<bool> {
        // The cancelled sleep is turned into a plain false, so the script returns quietly; stop()
        // has already settled the turn.
        try {
            co_await Clock::shared().sleep(std::chrono::milliseconds(ms), cancel);
        } catch (const Async::Cancelled &) {
            co_return false;
        }
        co_return true;
    };

    // Start and end are read from the same clock that does the sleeping, so the seconds shown fit
    // the pauses.
    const QDateTime start = Clock::shared().now();
    if (Turn *turn = find(id)) {
        turn->steps = QList<Step>();
        emit changed();
    }
    if (!co_await pause(600))
        co_return;
    apply(AgentEvent::thinkingDelta(thought));
    if (!co_await pause(900))
        co_return;
    apply(AgentEvent::thinking(thought));
    apply(AgentEvent::tool(QStringLiteral("d1"), QStringLiteral("search_mail"), {{QStringLiteral("query"), query}}));
    if (!co_await pause(900))
        co_return;
    apply(AgentEvent::result(QStringLiteral("d1"), true, searched));
    apply(AgentEvent::tool(QStringLiteral("d2"), QStringLiteral("read_message"), {{QStringLiteral("id"), keys[0]}}));
    if (!co_await pause(700))
        co_return;
    apply(AgentEvent::result(QStringLiteral("d2"), true, read));
    // Each piece gets a space back, which leaves one too many at the end; the whole event after
    // the loop carries the exact text.
    for (const QString &piece : answer.split(u' ')) {
        apply(AgentEvent::delta(piece + u' '));
        if (!co_await pause(18))
            co_return;
    }
    apply(AgentEvent::whole(answer));

    // The script's own ids are added to those the conversation knows, since the message block in
    // the answer names them.
    const QStringList known = m_current.known() + keys;
    Turn *turn = find(id);
    if (!turn)
        co_return;
    turn->pending = false;
    turn->seconds = int(std::lround(double(start.msecsTo(Clock::shared().now())) / 1000.0));
    QStringList texts;
    for (const Step &step : turn->steps.value_or(QList<Step>()))
        if (step.kind == Step::Kind::text)
            texts.append(step.text);
    turn->parts = Gen::parse(texts.join(QStringLiteral("\n\n")), known, false);
    emit changed();
}

// ---- answer actions ----

QString Chat::finishFirst()
{
    return QStringLiteral("Finish the message you're writing first");
}

namespace {

void toast(Mailbox &box, const QString &text)
{
    Toast toast;
    toast.text = text;
    toast.seconds = 6;
    box.setToast(toast);
}

} // namespace

void Chat::perform(const Gen::Act &act)
{
    Mailbox &box = Mailbox::shared();
    // Gathers the messages in the order the action lists them. An id no longer in the mailbox is
    // skipped, so three ids with one gone give "Starred 2".
    QList<Mail> rows;
    for (const QString &id : act.ids)
        for (const Mail &mail : box.mails())
            if (mail.id() == id) {
                rows.append(mail);
                break;
            }
    if (act.kind == QLatin1String("archive")) {
        Actions::archive(rows);
    } else if (act.kind == QLatin1String("star")) {
        Actions::star(rows, QStringLiteral("Starred ") + QString::number(rows.size()));
    } else if (act.kind == QLatin1String("reply")) {
        // A reply uses the first message found. The check for an open draft comes before the chat
        // closes, so a refusal leaves the reader where they were and their draft untouched.
        if (rows.isEmpty())
            return;
        if (box.draft()) {
            toast(box, finishFirst());
            return;
        }
        setOpen(false);
        box.reveal(rows.first().id());
        if (m_host)
            m_host->reply(rows.first());
    } else if (act.kind == QLatin1String("search")) {
        // Actions::search() takes no query, so the text is put in the mailbox before the call.
        setOpen(false);
        box.setSearch(act.query);
        Actions::search();
    }
}

void Chat::compose(const QString &to)
{
    Mailbox &box = Mailbox::shared();
    // Setting a new draft would replace the one being written, so this refuses with the same
    // sentence as perform().
    if (box.draft()) {
        toast(box, finishFirst());
        return;
    }
    setOpen(false);
    Draft draft;
    // Sends from the account the mailbox is filtered to, else the first account, else leaves the
    // address empty.
    draft.from = box.accountFilter() ? *box.accountFilter()
                                     : (box.accounts().isEmpty() ? QString() : box.accounts().first().email);
    draft.to = to;
    if (m_host)
        draft = m_host->sign(draft);
    box.setDraft(draft);
}

void Chat::read(const Mail &mail)
{
    setReading(mail);
}

void Chat::openInMailbox(const Mail &mail)
{
    setOpen(false);
    Mailbox::shared().reveal(mail); // the Inbox when it carries "INBOX", else All Mail
}

// ---- texts ----

QString Chat::prompt(const QString &question, const QList<Turn> &prior, const QList<AskSource> &sources,
                     const QStringList &me, const QDateTime &now)
{
    // Removes citations from earlier answers: "Paid on Friday [2, 5]." becomes "Paid on Friday."
    // Those numbers belonged to an older list and would point at other emails in this one.
    static const QRegularExpression citation(QStringLiteral("\\s*\\[\\d+(?:\\s*,\\s*\\d+)*\\]"));
    QString text = QStringLiteral("You are the assistant inside the reader's mail app. Answer their question from the emails "
                                  "below. Today is ")
                   + Assist::day(now.date()) + QStringLiteral(" (")
                   + QLocale().dayName(now.date().dayOfWeek(), QLocale::LongFormat)
                   + QStringLiteral("). The reader's addresses: ") + me.join(QStringLiteral(", "))
                   + QStringLiteral(". If the emails don't answer it, say so in one sentence.\n");
    // The block types and field names here are a contract with Gen::parse, which reads the reply
    // in oneGo(); change them together.
    text += QStringList{
        QStringLiteral("Write short plain prose (Markdown **bold** is fine, no headings). Cite emails as [n]."),
        QStringLiteral("When it helps, add blocks the app draws for the reader, each in its own fenced block exactly like "
                       "this:"),
        QStringLiteral("```tidewick"),
        QStringLiteral("{\"type\":\"messages\",\"emails\":[1,4]}"),
        QStringLiteral("```"),
        QStringLiteral("Block types:"),
        QStringLiteral("- messages: emails worth opening. {\"type\":\"messages\",\"emails\":[n, ...]}"),
        QStringLiteral("- table: amounts, dates, lists of things. {\"type\":\"table\",\"columns\":[\"Merchant\",\"Amount\","
                       "\"Date\"],\"rows\":[[\"Apple\",\"$9.99\",\"Nov 2\"]]} (amounts with their currency sign; the app "
                       "adds the total)"),
        QStringLiteral("- people: {\"type\":\"people\",\"people\":[{\"name\":\"Tamsin Quillan\",\"email\":"
                       "\"tamsin@quillan.example\"}]}"),
        QStringLiteral("- actions: buttons the reader may click (nothing runs unless they do), at most 4. "
                       "{\"type\":\"actions\",\"actions\":[{\"do\":\"archive\",\"emails\":[n]},{\"do\":\"star\",\"emails\":"
                       "[n]},{\"do\":\"reply\",\"email\":n},{\"do\":\"search\",\"query\":\"from:x has:attachment\"}]}"),
        QStringLiteral("Only use email numbers from the list below."),
    }
                .join(u'\n')
            + u'\n';
    // Questions are cut to 300 and answers to 700, so three earlier turns can't crowd out the
    // emails.
    if (!prior.isEmpty()) {
        QStringList entries;
        for (const Turn &turn : prior) {
            QString answer = Gen::plain(turn.parts);
            answer.remove(citation);
            entries.append(QStringLiteral("Q: ") + Gen::prefix(turn.question, 300) + QStringLiteral("\nA: ")
                           + Gen::prefix(answer, 700));
        }
        text += QStringLiteral("\nEarlier in this chat:\n") + entries.join(QStringLiteral("\n\n")) + u'\n';
    }
    text += QStringLiteral("\nQuestion: ") + question;
    // One entry per source, numbered from 1 in the order given; oneGo() relies on that to map a
    // number back to a message id.
    QStringList entries;
    for (qsizetype i = 0; i < sources.size(); ++i) {
        const Mail &mail = sources[i].mail;
        // Short hints for the model, such as "needs reply, unread"; a message with none shows "-",
        // so the header line keeps its fields.
        QStringList tags;
        if (!mail.category.isEmpty())
            tags.append(mail.category);
        if (mail.needsReply)
            tags.append(QStringLiteral("needs reply"));
        if (mail.labels.contains(QStringLiteral("UNREAD")))
            tags.append(QStringLiteral("unread"));
        if (mail.labels.contains(QStringLiteral("SENT")))
            tags.append(QStringLiteral("sent by the reader"));
        const QString date = QLocale().toString(mail.date.toLocalTime().date(), QLocale::ShortFormat) + u' '
                             + QLocale().toString(mail.date.toLocalTime().time(), QLocale::ShortFormat);
        // Falls back to the snippet when the source came without text.
        const QString body = sources[i].text.isEmpty() ? mail.snippet : Gen::prefix(sources[i].text, 700);
        entries.append(u'[' + QString::number(i + 1) + QStringLiteral("] From: ")
                       + mail.senderName() + QStringLiteral(" <") + mail.fromEmail
                       + QStringLiteral("> · To: ") + Gen::prefix(mail.to, 120) + QStringLiteral(" · ") + date
                       + QStringLiteral(" · ") + (tags.isEmpty() ? QStringLiteral("-") : tags.join(QStringLiteral(", ")))
                       + QStringLiteral("\nSubject: ") + mail.subject + u'\n' + body);
    }
    text += QStringLiteral("\n\n") + entries.join(QStringLiteral("\n\n"));
    return text;
}

// Suggests four questions, one naming the sender of the newest Inbox message that looks written by
// a person: not sent by the reader, with a sender name, and not from an automated address.
QStringList Chat::starters(const QList<Mail> &mails)
{
    const Mail *newest = nullptr;
    for (const Mail &mail : mails) {
        if (!mail.labels.contains(Mail::inboxLabel) || mail.labels.contains(QStringLiteral("SENT"))
            || mail.fromName.isEmpty() || Contacts::isAutomated(mail.fromEmail))
            continue;
        // On equal dates the message that comes first in the list stays.
        if (!newest || mail.date > newest->date)
            newest = &mail;
    }
    // Takes the first word: "Ana Lopez" gives "Summarize what Ana sent me". With no such message,
    // or a name of only spaces, the result is empty and "my boss" stands in.
    const QString name = newest ? newest->fromName.split(u' ', Qt::SkipEmptyParts).value(0) : QString();
    return {QStringLiteral("What needs a reply from me?"), QStringLiteral("Any deadlines this week?"),
            QStringLiteral("Summarize what ") + (name.isEmpty() ? QStringLiteral("my boss") : name)
                + QStringLiteral(" sent me"),
            QStringLiteral("Receipts this month")};
}

// Chooses the waiting line from the last step. A turn without steps, which includes one answered
// in a single request, reads as starting.
QString TurnView::working(const Turn &turn)
{
    const QString who = turn.provider.isEmpty() ? QStringLiteral("The assistant") : turn.provider;
    if (!turn.steps || turn.steps->isEmpty())
        return who + QStringLiteral(" is starting on your computer…");
    if (turn.steps->last().kind == Step::Kind::tool)
        return who + QStringLiteral(" is reading what it found…");
    return who + QStringLiteral(" is working…");
}
