/*
 * Keeps the state of one AI provider's panel and starts its slow work as coroutines, whose results
 * return to the members through QCoro::connect. The provider's raw name is both the key-chain
 * account and the entry in the model map, so setProvider() has to come before load(), save(),
 * remove() or setModel(). The typed key stays in m_key until it is stored or load() clears it;
 * afterwards only whether a key exists is remembered.
 */
#include "views/settings/ProviderPanel.h"

#include "ai/AIFailure.h"
#include "ai/AITools.h"
#include "platform/Keychain.h"
#include "prefs/Prefs.h"
#include "views/settings/AIPane.h"
#include "views/settings/PaneWork.h"

#include <QCoroTask>

namespace {

// Keys are found by this text plus the provider's name; changing it would put keys already saved
// out of reach.
const QString aiService = QStringLiteral("Tidewick AI");
constexpr qsizetype answerShown = 300;

// Whether a key is stored: an empty one counts as none, since a request can't use it.
QCoro::Task<bool> storedKey(QString account)
{
    // The account is a by-value parameter because callers pass a temporary, and a reference to it
    // would dangle once the coroutine suspends.
    const std::optional<QString> key = co_await Keychain::get(account, aiService);
    co_return key && !key->isEmpty();
}

// Stores the key; the key chain's refusal as its sentence, "" when it kept it.
QCoro::Task<QString> storeKey(QString account, QString key)
{
    try {
        co_await Keychain::set(key, account, aiService);
    } catch (const Failure &failure) {
        co_return failure.description();
    }
    co_return QString();
}

// Deletes the key and reads back whether one is still there.
QCoro::Task<bool> dropKey(QString account)
{
    co_await Keychain::remove(account, aiService);
    // Reading back means that a delete which left the key in place still shows it as stored.
    co_return co_await storedKey(account);
}

struct Answer {
    bool ok = false;
    QString text;
};

QCoro::Task<Answer> ask(AIProvider provider)
{
    const auto &hook = PaneWork::hooks().ask;
    // A missing hook becomes a failed answer, so test() ends through finishTest() in this case
    // too.
    if (!hook)
        co_return Answer{false, AIFailure::off()};
    try {
        const QString answer = co_await hook(provider, QStringLiteral("Reply with just the word OK."));
        // The cut leaves the prefix out of the count, so at most 7 + 300 characters are shown.
        co_return Answer{true, QStringLiteral("Reply: ") + answer.left(answerShown)};
    } catch (const AIFailure &failure) {
        co_return Answer{false, failure.text};
    } catch (...) {
        // Other exceptions must become an answer as well, since m_testing is reset only in
        // finishTest().
        co_return Answer{false, describe(std::current_exception())};
    }
}

} // namespace

ProviderPanel::ProviderPanel(QObject *parent) : QObject(parent) {}

Prefs &ProviderPanel::prefs() const { return m_prefs ? *m_prefs : Prefs::shared(); }

QObject *ProviderPanel::prefsObject() const { return &prefs(); }

void ProviderPanel::setPrefs(QObject *object)
{
    m_prefs = qobject_cast<Prefs *>(object);
    emit changed();
}

void ProviderPanel::setProvider(const QString &raw)
{
    // An unknown name selects off; the previous provider is not kept.
    m_provider = AIProviders::from(raw).value_or(AIProvider::off);
    emit changed();
}

QString ProviderPanel::title() const { return AIPane::title(m_provider); }

void ProviderPanel::setKey(const QString &key)
{
    if (key == m_key)
        return;
    m_key = key;
    emit keyChanged();
}

bool ProviderPanel::canSave() const { return !m_key.trimmed().isEmpty(); }

QString ProviderPanel::model() const { return prefs().aiModels().value(provider()); }

void ProviderPanel::setModel(const QString &model)
{
    // Stored as typed, the empty text included: the built-in model then applies.
    StringMap models = prefs().aiModels();
    // The change is made in a copy of the whole map, so the models of the other providers are
    // written back untouched.
    models.insert(provider(), model);
    prefs().setAiModels(models);
    emit changed();
}

QString ProviderPanel::toolPath() const
{
    // An empty tool name means the provider has no command-line tool, and no search is made.
    const QString tool = AI::toolName(m_provider);
    return tool.isEmpty() ? QString() : AI::find(tool).value_or(QString());
}

QString ProviderPanel::toolHelp() const
{
    const bool installed = !toolPath().isEmpty();
    switch (m_provider) {
    case AIProvider::chatgpt:
        return installed ? QStringLiteral("Runs on your ChatGPT plan. Sign in once with codex login in a terminal.")
                         : QStringLiteral("In a terminal: npm install -g @openai/codex, then codex login.");
    case AIProvider::claude:
        return installed ? QStringLiteral("Runs on your Claude plan. Sign in once by running claude in a terminal.")
                         : QStringLiteral("See https://claude.com/claude-code, then run claude once to sign in.");
    case AIProvider::gemini:
        return installed ? QStringLiteral("Sign in once by running gemini in a terminal.")
                         : QStringLiteral("In a terminal: brew install gemini-cli, then run gemini once to sign in.");
    default: return {};
    }
}

void ProviderPanel::setHasKey(bool hasKey)
{
    m_hasKey = hasKey;
    emit changed();
}

void ProviderPanel::load()
{
    // Drops text typed earlier, so a key meant for one provider isn't saved under the next.
    setKey(QString());
    // With the panel as context, the callback is not run once the panel is destroyed.
    QCoro::connect(storedKey(provider()), this, [this](bool has) {
        setHasKey(has);
        emit settled();
    });
}

void ProviderPanel::save()
{
    if (!canSave())
        return;
    QCoro::connect(storeKey(provider(), m_key.trimmed()), this, [this](const QString &error) {
        m_keyError = error;
        if (error.isEmpty()) {
            // The field is emptied only after the key was kept; a refusal leaves the text there
            // for another try.
            setKey(QString());
            setHasKey(true);
            emit stored();
        } else {
            emit changed();
        }
        emit settled();
    });
}

void ProviderPanel::remove()
{
    QCoro::connect(dropKey(provider()), this, [this](bool still) {
        // Cleared before setHasKey(), whose changed() then announces both.
        m_keyError.clear();
        setHasKey(still);
        emit stored();
        emit settled();
    });
}

void ProviderPanel::test()
{
    if (m_testing)
        return;
    m_testing = true;
    m_hasResult = false;
    m_resultText.clear();
    emit changed();
    QCoro::connect(ask(m_provider), this, [this](const Answer &answer) { finishTest(answer.ok, answer.text); });
}

void ProviderPanel::finishTest(bool ok, const QString &text)
{
    // The fields are set together before the one signal, so no binding sees a finished test with
    // the previous text.
    m_testing = false;
    m_hasResult = true;
    m_resultOk = ok;
    m_resultText = text;
    emit changed();
    emit settled();
}
