/*
 * Answers the questions of the AI settings rows from two sources: the choices held in Prefs and a
 * cached table of provider readiness. refresh() fills that table asynchronously and swaps it in
 * whole, while choices are read from Prefs at each call. Edits in Prefs, a new readiness table and
 * an opened or closed panel all end in bump(), which raises the revision and emits changed() so
 * that bindings ask again. Providers travel to and from the view as raw strings, and a string that
 * names none is read as off, except in choose(), which ignores it.
 */
#include "views/settings/AIPane.h"

#include "ai/AITools.h"
#include "platform/Keychain.h"
#include "prefs/Prefs.h"
#include "views/kit/ShortcutText.h"

#include <QCoroTask>

namespace {

// The service name under which the keys are looked up; with another name, keys stored under this
// one would not be found.
const QString aiService = QStringLiteral("Tidewick AI");

struct Job {
    AIFeature feature;
    const char *title;
    const char *detail;
};
// A row's position is the job number that provider(), choose(), opensPanel() and jobLast() take,
// so reordering rows renumbers the jobs: 0 is sorting, 6 is finding tasks.
const Job jobTable[] = {
    {AIFeature::sort, "Sort the inbox", ""},
    {AIFeature::check, "Check drafts", ""},
    {AIFeature::suggest, "Suggest replies", ""},
    {AIFeature::summarize, "Summarize conversations", "Three points and who's waiting, above long threads."},
    {AIFeature::briefing, "Daily briefing", "Once a day from 6 am, or the Briefing button."},
    {AIFeature::ask, "Ask your inbox", "The Ask tab (⌘L), or a question in ⌘K."},
    {AIFeature::tasks, "Find tasks and dates", "Only when you press Find tasks on a message."},
};
constexpr int jobCount = int(std::size(jobTable));

// The product site whose logo stands before a provider in the menus.
QString logoDomain(AIProvider provider)
{
    // There is no default case, so a compiler can warn when a new provider lacks a logo. The final
    // return covers values outside the enum.
    switch (provider) {
    case AIProvider::off: return {};
    case AIProvider::chatgpt: return QStringLiteral("chatgpt.com");
    case AIProvider::claude: return QStringLiteral("claude.ai");
    case AIProvider::gemini:
    case AIProvider::google: return QStringLiteral("gemini.google.com");
    case AIProvider::openai: return QStringLiteral("openai.com");
    case AIProvider::anthropic: return QStringLiteral("anthropic.com");
    case AIProvider::compatible: return QStringLiteral("ollama.com");
    }
    return {};
}

// Every provider's readiness, each key-chain item read in turn.
QCoro::Task<QHash<AIProvider, ProviderStatus>> readStatuses(QString baseURL)
{
    QHash<AIProvider, ProviderStatus> statuses;
    for (const AIProvider provider : AIProviders::all) {
        const std::optional<QString> key = co_await Keychain::get(AIProviders::raw(provider), aiService);
        // An empty stored key is no key: a request with it could only be refused.
        const bool hasKey = key && !key->isEmpty();
        const QString tool = AI::toolName(provider);
        // An empty tool name means the provider has no command-line tool, so no search is made for
        // it.
        const bool installed = !tool.isEmpty() && AI::find(tool).has_value();
        statuses.insert(provider, AIProviders::status(provider, hasKey, installed, baseURL));
    }
    co_return statuses;
}

} // namespace

AIPane::AIPane(QObject *parent) : QObject(parent) { follow(); }

// m_prefs is a QPointer: it is null before setPrefs() and again once the given object is
// destroyed, and the shared settings serve in both cases.
Prefs &AIPane::prefs() const { return m_prefs ? *m_prefs : Prefs::shared(); }

QObject *AIPane::prefsObject() const { return &prefs(); }

void AIPane::setPrefs(QObject *object)
{
    // The cast yields null for anything that isn't a Prefs, which selects the shared settings.
    auto *prefs = qobject_cast<Prefs *>(object);
    if (prefs == m_prefs)
        return;
    m_prefs = prefs;
    // This must come after the assignment, because follow() connects to whatever prefs() returns
    // now.
    follow();
    emit prefsChanged();
    bump();
}

void AIPane::follow()
{
    // The old connections go first; otherwise edits to the previous Prefs would still reach this
    // pane, and following the same one twice would bump twice per edit.
    for (const auto &connection : std::as_const(m_connections))
        disconnect(connection);
    Prefs *p = &prefs();
    m_connections = {
        connect(p, &Prefs::aiEnabledChanged, this, &AIPane::bump),
        connect(p, &Prefs::aiSortChanged, this, &AIPane::bump),
        connect(p, &Prefs::aiCheckChanged, this, &AIPane::bump),
        connect(p, &Prefs::aiSuggestChanged, this, &AIPane::bump),
        connect(p, &Prefs::aiJobsChanged, this, &AIPane::bump),
        // Whoever edits the base URL, the compatible provider's readiness follows it.
        connect(p, &Prefs::aiBaseURLChanged, this, &AIPane::refresh),
    };
}

void AIPane::bump()
{
    ++m_revision;
    emit changed();
}

QString AIPane::title(AIProvider provider)
{
    switch (provider) {
    case AIProvider::off: return QStringLiteral("Off");
    case AIProvider::chatgpt: return QStringLiteral("ChatGPT subscription (Codex)");
    case AIProvider::claude: return QStringLiteral("Claude subscription (Claude Code)");
    case AIProvider::gemini: return QStringLiteral("Gemini CLI");
    case AIProvider::openai: return QStringLiteral("OpenAI API key");
    case AIProvider::anthropic: return QStringLiteral("Anthropic API key");
    case AIProvider::google: return QStringLiteral("Google Gemini API key");
    case AIProvider::compatible: return QStringLiteral("OpenAI-compatible (Ollama, LM Studio)");
    }
    return {};
}

QString AIPane::statusName(ProviderStatus status)
{
    switch (status) {
    case ProviderStatus::ready: return QStringLiteral("ready");
    case ProviderStatus::needsKey: return QStringLiteral("needsKey");
    case ProviderStatus::needsURL: return QStringLiteral("needsURL");
    case ProviderStatus::notInstalled: return QStringLiteral("notInstalled");
    }
    return {};
}

QVariantList AIPane::jobs() const
{
    QVariantList list;
    for (const Job &job : jobTable)
        list << QVariantMap{{QStringLiteral("title"), QString::fromUtf8(job.title)},
                            {QStringLiteral("detail"), ShortcutText::inText(QString::fromUtf8(job.detail))}};
    return list;
}

QVariantList AIPane::providers() const
{
    QVariantList list;
    for (const AIProvider provider : AIProviders::all)
        if (provider != AIProvider::off)
            list << QVariantMap{{QStringLiteral("id"), AIProviders::raw(provider)}, {QStringLiteral("title"), title(provider)}};
    return list;
}

QVariantList AIPane::options() const
{
    QVariantList list;
    // Off is offered here too, with a symbol in place of a logo. A provider that lacks its key
    // reads, for example, "OpenAI API key · Needs setup".
    for (const AIProvider provider : AIProviders::all) {
        const bool logo = provider != AIProvider::off;
        list << QVariantMap{
            {QStringLiteral("value"), AIProviders::raw(provider)},
            {QStringLiteral("title"), title(provider) + (status(provider) == ProviderStatus::ready ? QString() : QStringLiteral(" · Needs setup"))},
            {QStringLiteral("icon"), QVariantMap{{QStringLiteral("kind"), logo ? QStringLiteral("logo") : QStringLiteral("symbol")},
                                                 {QStringLiteral("name"), logo ? logoDomain(provider) : QStringLiteral("nosign")}}},
        };
    }
    return list;
}

void AIPane::setEditing(const QString &provider)
{
    if (provider == m_editing)
        return;
    m_editing = provider;
    // The editing property shares the changed() signal, and button() and providerLast() depend on
    // it as well, so the revision has to move.
    bump();
}

ProviderStatus AIPane::status(AIProvider provider) const { return m_statuses.value(provider, ProviderStatus::ready); }

QString AIPane::status(const QString &provider) const
{
    return statusName(status(AIProviders::from(provider).value_or(AIProvider::off)));
}

QString AIPane::provider(int job) const
{
    if (job < 0 || job >= jobCount)
        return AIProviders::raw(AIProvider::off);
    // The first three jobs have settings of their own; the others go through the general look-up
    // by feature. choose() splits them the same way, and the two must stay in step.
    switch (jobTable[job].feature) {
    case AIFeature::sort: return AIProviders::raw(prefs().aiSort());
    case AIFeature::check: return AIProviders::raw(prefs().aiCheck());
    case AIFeature::suggest: return AIProviders::raw(prefs().aiSuggest());
    default: return AIProviders::raw(prefs().provider(jobTable[job].feature));
    }
}

void AIPane::choose(int job, const QString &raw)
{
    const std::optional<AIProvider> chosen = AIProviders::from(raw);
    if (!chosen || job < 0 || job >= jobCount)
        return;
    Prefs &p = prefs();
    // Taken before the write to tell a real change from a repeated choice. If drafts are already
    // checked by claude, choosing claude for job 1 leaves the three values equal, and the hooks
    // below are not run.
    const QList<AIProvider> before{p.aiSort(), p.aiCheck(), p.aiSuggest()};
    switch (jobTable[job].feature) {
    case AIFeature::sort: p.setAiSort(*chosen); break;
    case AIFeature::check: p.setAiCheck(*chosen); break;
    case AIFeature::suggest: p.setAiSuggest(*chosen); break;
    default: {
        // The key is written, "off" included, never removed.
        StringMap jobs = p.aiJobs();
        jobs.insert(AIFeatures::raw(jobTable[job].feature), raw);
        p.setAiJobs(jobs);
        // The four jobs kept in the map end here, so a change to them never reaches the two hooks
        // below.
        return;
    }
    }
    if (before == QList<AIProvider>{p.aiSort(), p.aiCheck(), p.aiSuggest()})
        return;
    // Both hooks are optional, hence the tests. They run when any of the three settings changed,
    // not only the one for sorting.
    if (p.refreshUsage)
        p.refreshUsage();
    if (p.sortPending)
        p.sortPending();
}

bool AIPane::opensPanel(int job) const
{
    return status(AIProviders::from(provider(job)).value_or(AIProvider::off)) != ProviderStatus::ready;
}

// The last row loses its flag while a set-up panel is open under it, since the panel then ends the
// group. Job 6 is last only when its provider is ready.
bool AIPane::jobLast(int job) const { return job == jobCount - 1 && !opensPanel(job); }

// One string holds the open panel, so opening a second provider closes the first.
void AIPane::toggle(const QString &provider) { setEditing(m_editing == provider ? QString() : provider); }

bool AIPane::providerLast(const QString &provider) const
{
    // As with jobLast(), an open panel below the final provider takes the last place from its row.
    return provider == AIProviders::raw(AIProviders::all.back()) && m_editing != provider;
}

QVariantMap AIPane::button(const QString &provider) const
{
    const QString name = title(AIProviders::from(provider).value_or(AIProvider::off));
    // The open state is tested before readiness, so an open row offers Done whether or not its
    // provider is ready.
    if (m_editing == provider)
        return {{QStringLiteral("title"), QStringLiteral("Done")}, {QStringLiteral("symbol"), QStringLiteral("chevron.up")},
                {QStringLiteral("spoken"), QStringLiteral("Close ") + name}};
    const bool ready = status(provider) == QLatin1String("ready");
    return {{QStringLiteral("title"), ready ? QStringLiteral("Edit") : QStringLiteral("Set up")},
            {QStringLiteral("symbol"), QStringLiteral("slider.horizontal.3")},
            {QStringLiteral("spoken"), QStringLiteral("Set up ") + name}};
}

void AIPane::refresh()
{
    // Each refresh takes the next number, and its answer counts only while that number is the
    // newest. If refresh 5 starts while 4 is still reading, 4 finds m_generation at 5 and leaves
    // the statuses alone, whichever finishes first.
    const int generation = ++m_generation;
    // Passing this as the context keeps the callback from running after the pane is destroyed. The
    // base URL is handed over by value, so the reading works with the one set when it began.
    QCoro::connect(readStatuses(prefs().aiBaseURL()), this, [this, generation](const QHash<AIProvider, ProviderStatus> &statuses) {
        if (generation != m_generation)
            return;
        m_statuses = statuses;
        bump();
        emit refreshed();
    });
}
