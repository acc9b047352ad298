/*
 * Drives AI::Layer through real HTTP requests to a server in the same process, and checks both
 * what was sent and the text that comes back. A test sets keys, host fields and the server's
 * answer, then calls outcome(), which waits for the layer and folds success and failure into one
 * string. init() renews the layer and the addresses before each row, but the key chain, the time
 * limit and the server's answer keep their last values, so a test must set those it depends on.
 * One test only reads settings and sends nothing.
 */
#include "StandIn.h"
#include "TestHost.h"

#include "ai/AIFailure.h"
#include "ai/AILayer.h"
#include "ai/AITools.h"
#include "mailbox/Mailbox.h"
#include "platform/Async.h"
#include "platform/Defaults.h"
#include "platform/Keychain.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

using Headers = QMap<QByteArray, QByteArray>;
// Lets the tables below hold providers and optional keys as column values.
Q_DECLARE_METATYPE(AIProvider)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Must be the service name the layer looks its keys up under, or the keys stored here would not be
// found.
const QString keyService = QStringLiteral("Tidewick AI");

// Waits until the key chain is done, so the next request already sees the change. No value removes
// the entry, while an empty string is stored as it is; the failure table uses both.
void storeKey(AIProvider provider, const std::optional<QString> &key)
{
    if (key)
        Async::wait(Keychain::set(*key, AIProviders::raw(provider), keyService));
    else
        Async::wait(Keychain::remove(AIProviders::raw(provider), keyService));
}

// The answer or the failure's sentence.
QString outcome(AI::Layer &layer, AIProvider provider, const QString &prompt)
{
    // The prefix keeps an answer apart from a failure whose sentence happens to have the same
    // words. Only AIFailure is caught: another exception goes on to the caller instead of passing
    // as a result.
    try {
        return QStringLiteral("answer: ") + Async::wait(layer.ask(provider, prompt));
    } catch (const AIFailure &failure) {
        return failure.text;
    }
}

} // namespace

// The router against a loopback server playing each provider, keys in the real key chain.
class AIAskTest : public QObject {
    Q_OBJECT

    StandIn server;
    // The layer is built on `host` and `box` and declared after them, so it is destroyed first.
    // Tests change the host's fields after the layer is made and expect the next request to
    // follow.
    TestHost host;
    Mailbox box;
    std::unique_ptr<AI::Layer> layer;

private slots:
    // Qt Test calls this before each test function and again before each row of a table, so
    // request counts start from zero each time.
    void init()
    {
        server.requests.clear();
        host.config_.endpoints = {server.url(), server.url(), server.url()};
        // The slash at the end is deliberate: the compatible rows expect /v1/chat/completions,
        // with no doubled slash.
        host.baseURL_ = server.url() + QStringLiteral("/v1/");
        layer = std::make_unique<AI::Layer>(host, box);
    }

    void sendsEachProvidersRequest_data()
    {
        QTest::addColumn<AIProvider>("provider");
        QTest::addColumn<std::optional<QString>>("key");
        QTest::addColumn<QByteArray>("path");
        // An empty value shows that a key sent in a provider's own header is not repeated as a
        // bearer token.
        QTest::addColumn<Headers>("headers"); // "" = must be absent
        QTest::addColumn<QByteArray>("answer");

        QTest::newRow("openai") << AIProvider::openai << std::optional<QString>(QStringLiteral("sk-1"))
                                << QByteArray("/v1/chat/completions")
                                << Headers{{"authorization", "Bearer sk-1"}, {"content-type", "application/json"}}
                                << QByteArray(R"({"choices":[{"message":{"content":"hello"}}]})");
        QTest::newRow("anthropic") << AIProvider::anthropic << std::optional<QString>(QStringLiteral("ak-2"))
                                   << QByteArray("/v1/messages")
                                   << Headers{{"x-api-key", "ak-2"}, {"anthropic-version", "2023-06-01"}, {"authorization", ""}}
                                   << QByteArray(R"({"content":[{"type":"text","text":"hello"}]})");
        // The model is part of the path here, and TestHost::model() gives the same built-in name
        // as this row.
        QTest::newRow("google") << AIProvider::google << std::optional<QString>(QStringLiteral("gk-3"))
                                << "/v1beta/models/" + AIProviders::builtInModel(AIProvider::google).toUtf8() + ":generateContent"
                                << Headers{{"x-goog-api-key", "gk-3"}, {"authorization", ""}}
                                << QByteArray(R"({"candidates":[{"content":{"parts":[{"text":"hello"}]}}]})");
        QTest::newRow("compatible with a key") << AIProvider::compatible << std::optional<QString>(QStringLiteral("local"))
                                               << QByteArray("/v1/chat/completions") << Headers{{"authorization", "Bearer local"}}
                                               << QByteArray(R"({"choices":[{"message":{"content":"hello"}}]})");
        // With no key the request still goes out, just without an Authorization header.
        QTest::newRow("compatible without a key") << AIProvider::compatible << std::optional<QString>()
                                                  << QByteArray("/v1/chat/completions") << Headers{{"authorization", ""}}
                                                  << QByteArray(R"({"choices":[{"message":{"content":"hello"}}]})");
    }
    void sendsEachProvidersRequest()
    {
        QFETCH(AIProvider, provider);
        QFETCH(std::optional<QString>, key);
        QFETCH(QByteArray, path);
        QFETCH(Headers, headers);
        QFETCH(QByteArray, answer);
        storeKey(provider, key);
        // The lambda borrows this row's `answer` and is good only while this function runs; the
        // next row puts its own in place.
        server.answer = [&](const Received &) { return Answer{200, answer}; };

        // Each row wraps "hello" in the JSON shape of its provider, so this also checks that the
        // text is dug out of the right place.
        QCOMPARE(outcome(*layer, provider, QStringLiteral("Grüße")), QStringLiteral("answer: hello"));
        QCOMPARE(server.requests.size(), 1);
        const Received &sent = server.requests.first();
        QCOMPARE(sent.method, QByteArray("POST"));
        QCOMPARE(sent.path, path);
        // StandIn stores header names in lower case, so the table must too. A header that was not
        // sent reads as empty, which is how "" stands for absent.
        for (auto header = headers.cbegin(); header != headers.cend(); ++header)
            QCOMPARE(sent.headers.value(header.key()), header.value());
        // The prompt travels as JSON text, byte for byte.
        QVERIFY(QJsonDocument::fromJson(sent.body).isObject());
        QVERIFY(sent.body.contains(QStringLiteral("Grüße").toUtf8()));
    }

    void failsWithTheSentenceOfItsCase_data()
    {
        // In `base`, a value that starts with a slash is a path on the test server and others are
        // used as they stand. `sent` tells whether a request may leave at all: faults in the
        // settings must be found before anything goes out.
        QTest::addColumn<AIProvider>("provider");
        QTest::addColumn<std::optional<QString>>("key");
        QTest::addColumn<QString>("base");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<bool>("sent");

        const std::optional<QString> key(QStringLiteral("k"));
        const std::optional<QString> none;
        const QByteArray text = R"({"choices":[{"message":{"content":"hi"}}]})";
        QTest::newRow("off") << AIProvider::off << key << "" << 200 << text << "AI is off" << false;
        // An empty key is stored, yet must be treated like a missing one.
        QTest::newRow("empty OpenAI key") << AIProvider::openai << std::optional<QString>(QString()) << "" << 200 << text
                                          << "Add your ChatGPT API key first" << false;
        QTest::newRow("no Anthropic key") << AIProvider::anthropic << none << "" << 200 << text
                                          << "Add your Claude API key first" << false;
        QTest::newRow("no Gemini key") << AIProvider::google << none << "" << 200 << text
                                       << "Add your Gemini API key first" << false;
        // The sentence comes from the most telling part of the reply: error.message, then `error`
        // itself when it is a string, then the plain body. If the body is blank, as in the 502
        // row, the status number is left.
        QTest::newRow("401 message") << AIProvider::openai << key << "" << 401
                                     << QByteArray(R"({"error":{"message":"Incorrect API key"}})") << "Incorrect API key" << true;
        QTest::newRow("429 error string") << AIProvider::anthropic << key << "" << 429
                                          << QByteArray(R"({"error":"Rate limited"})") << "Rate limited" << true;
        QTest::newRow("500 plain text") << AIProvider::compatible << none << "/v1" << 500 << QByteArray("Internal trouble")
                                        << "Internal trouble" << true;
        // A success status is not enough: with no candidates there is no text to return, and that
        // is a failure of its own.
        QTest::newRow("200 without text") << AIProvider::google << key << "" << 200 << QByteArray(R"({"candidates":[]})")
                                          << "No text in Gemini's answer" << true;
        // The body holds a good answer, but the status is not 200, so it is reported as a failure.
        QTest::newRow("text with status 201") << AIProvider::openai << key << "" << 201 << text << "HTTP 201" << true;
        QTest::newRow("502 empty body") << AIProvider::compatible << none << "/v1" << 502 << QByteArray("  ") << "HTTP 502" << true;
        QTest::newRow("base not http") << AIProvider::compatible << none << "ftp://127.0.0.1/v1" << 200 << text
                                       << "That base URL isn't valid" << false;
        QTest::newRow("empty base") << AIProvider::compatible << none << " " << 200 << text << "That base URL isn't valid" << false;
        // Refused for its address alone: http to another machine would show the key on the way.
        // The .invalid ending is reserved and belongs to no real host.
        QTest::newRow("key in the clear off this machine") << AIProvider::compatible << key << "http://example.invalid/v1" << 200
                                                           << text << "That base URL isn't valid" << false;
    }
    void failsWithTheSentenceOfItsCase()
    {
        QFETCH(AIProvider, provider);
        QFETCH(std::optional<QString>, key);
        QFETCH(QString, base);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, sentence);
        QFETCH(bool, sent);
        if (provider != AIProvider::off)
            storeKey(provider, key);
        // The server's port is known only at run time, so the table can't hold the full address.
        if (base.startsWith(u'/'))
            base = server.url() + base;
        host.baseURL_ = base;
        server.answer = [&](const Received &) { return Answer{status, body}; };

        QCOMPARE(outcome(*layer, provider, QStringLiteral("prompt")), sentence);
        // Also catches a request sent twice, for instance by a retry after the 429 or 500.
        QCOMPARE(server.requests.size(), sent ? 1 : 0);
    }

    // The preview driver's provider test: one line per provider, in order.
    void providerTestWritesALinePerProvider()
    {
        // Keys stay in the key chain between tests, so the ones this result depends on are set or
        // removed here. The compatible provider answers with or without one, as its address is on
        // this machine.
        for (AIProvider provider : {AIProvider::openai, AIProvider::google})
            storeKey(provider, QStringLiteral("key"));
        storeKey(AIProvider::anthropic, std::nullopt);
        host.baseURL_ = server.url() + QStringLiteral("/v1");
        server.answer = [](const Received &request) {
            // Only Gemini's path begins with /v1beta, so one server can fail for it and answer the
            // others. OpenAI and the compatible provider share the chat completions shape.
            if (request.path.startsWith("/v1beta"))
                return Answer{500, "Gemini is down"};
            return Answer{200, R"({"choices":[{"message":{"content":"OK"}}]})"};
        };
        const QStringList lines = Async::wait(layer->providerTest()).split(u'\n');
        // What the three command-line tools say depends on the machine. For an installed one the
        // expected start is empty, which fits any line, so only its time is checked.
        const QStringList expected{
            AI::find(QStringLiteral("codex")) ? QString() : QStringLiteral("chatgpt: ERROR Codex isn't installed"),
            AI::find(QStringLiteral("claude")) ? QString() : QStringLiteral("claude: ERROR Claude Code isn't installed"),
            AI::find(QStringLiteral("gemini")) ? QString() : QStringLiteral("gemini: ERROR Gemini CLI isn't installed"),
            QStringLiteral("openai: OK \"OK\" ("),
            QStringLiteral("anthropic: ERROR Add your Claude API key first ("),
            QStringLiteral("google: ERROR Gemini is down ("),
            QStringLiteral("compatible: OK \"OK\" ("),
            QString(), // a line break ends the last line
        };
        QCOMPARE(lines.size(), expected.size());
        // Each line ends in the time taken, with one decimal, such as " (0.3s)".
        static const QRegularExpression seconds(QStringLiteral(" \\([0-9]+\\.[0-9]s\\)$"));
        // Stops one short, because the last piece is the empty string after the closing line
        // break.
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            QVERIFY2(lines[i].startsWith(expected[i]), qPrintable(lines[i]));
            QVERIFY2(seconds.match(lines[i]).hasMatch(), qPrintable(lines[i]));
        }
    }

    // Addresses and time limits come from the settings; unusable values keep the defaults.
    void configFromTheSettings()
    {
        Defaults defaults(QStringLiteral("ai-config-test"));
        // Read before anything is set, so these two lines show the built-in values.
        QCOMPARE(AIConfig::read(defaults).endpoints.openai, QStringLiteral("https://api.openai.com"));
        QCOMPARE(AIConfig::read(defaults).toolMs, 120'000);
        // One value of each kind: an address with spaces around it, a blank one, a fraction, a
        // negative number and a number given as text.
        defaults.set({{QStringLiteral("aiOpenAIURL"), QStringLiteral(" http://127.0.0.1:9/ ")},
                      {QStringLiteral("aiGoogleURL"), QStringLiteral("  ")},
                      {QStringLiteral("aiChatGPTURL"), QStringLiteral("http://127.0.0.1:8")},
                      {QStringLiteral("aiToolSeconds"), 0.5},
                      {QStringLiteral("aiRequestSeconds"), -3},
                      {QStringLiteral("aiGraceSeconds"), QStringLiteral("2")}});
        const AIConfig config = AIConfig::read(defaults);
        // Only the spaces go; the slash at the end stays.
        QCOMPARE(config.endpoints.openai, QStringLiteral("http://127.0.0.1:9/"));
        QCOMPARE(config.endpoints.google, QStringLiteral("https://generativelanguage.googleapis.com"));
        QCOMPARE(config.chatgpt, QStringLiteral("http://127.0.0.1:8"));
        // Settings are in seconds and the config in milliseconds: 0.5 becomes 500, and the text
        // "2" becomes 2000 below. The -3 is no usable limit, so the default stays.
        QCOMPARE(config.toolMs, 500);
        QCOMPARE(config.requestMs, AI::requestTimeoutMs);
        QCOMPARE(config.graceMs, 2000);
    }

    void transferFailuresReadAsThePlatformSays()
    {
        storeKey(AIProvider::compatible, std::nullopt);
        // The request arrives but gets no reply, so the limit of 300 ms set below is what ends it.
        server.silent = true;
        host.config_.requestMs = 300;
        host.baseURL_ = server.url() + QStringLiteral("/v1");
        QCOMPARE(outcome(*layer, AIProvider::compatible, QStringLiteral("p")), QStringLiteral("The request timed out."));
        // Set directly instead of through release(), so the request that timed out stays
        // unanswered.
        server.silent = false;

        // Listening and closing again yields a port number that was free a moment ago, where a
        // connection is now refused.
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost);
        const quint16 port = closed.serverPort();
        closed.close();
        host.baseURL_ = QStringLiteral("http://127.0.0.1:%1/v1").arg(port);
        const QString refused = outcome(*layer, AIProvider::compatible, QStringLiteral("p"));
        // The wording is the platform's own, so only the word "refused" is looked for, in any
        // case.
        QVERIFY2(refused.contains(QLatin1String("refused"), Qt::CaseInsensitive), qPrintable(refused));
    }
};

// Needs an application object for the event loop, which the server and the waits run on, but no
// GUI.
QTEST_GUILESS_MAIN(AIAskTest)
#include "tst_ai_ask.moc"
