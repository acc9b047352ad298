// The AI pane made from the real module: its jobs, panels and providers over a throwaway
// settings domain, keys in the real keyring, the Test request against a loopback provider.
#include "ai/StandIn.h"
#include "ai/TestHost.h"

#include "ai/AILayer.h"
#include "mailbox/Mailbox.h"
#include "platform/Async.h"
#include "platform/Defaults.h"
#include "platform/Keychain.h"
#include "prefs/Prefs.h"
#include "views/settings/AIPane.h"
#include "views/settings/MenuLogo.h"
#include "views/settings/PaneWork.h"

#include "support/Ocr.h"
#include "support/QuickWindow.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QFile>
#include <QProcess>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QStandardPaths>
#include <QtQuickTest/quicktest.h>
#include <QTest>
#include <QUuid>

// Drives the settings pane for AI as a user would, with mouse clicks and key presses in a real
// window, then checks what is drawn, stored and sent. Each test gets a fresh settings domain and
// an emptied set of keyring entries from init(), sets its preferences, and only then builds the
// pane with makeRead(), which returns once the keyring has answered. Items are looked up by name
// through m_window, while the Test request passes from a hook through the AI layer to a loopback
// server that records it. cleanup() tears down in the reverse order.
Q_IMPORT_QML_PLUGIN(Tidewick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_TimePlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_SettingsPlugin)

namespace {
// Put in front of the QML snippets the window makes, so that AITab and the types it uses resolve.
// The modules are linked in statically, hence the plugin imports above.
const QByteArray imports = "import QtQuick\nimport Tidewick.Kit\nimport Tidewick.Settings\n";
// Must equal the service name the pane itself saves under: savingAKeyUnderAJob() saves through the
// pane and reads the entry back with this name.
const QString service = QStringLiteral("Tidewick AI");
// The providers that can have a keyring entry in these tests. init() clears exactly these, so a
// provider that gains a key must be added here or its key leaks from one test into the next.
const QStringList apiProviders{QStringLiteral("openai"), QStringLiteral("anthropic"), QStringLiteral("google"), QStringLiteral("compatible")};

// Whether any file under `folder` holds `secret`.
bool anyFileHolds(const QString &folder, const QByteArray &secret)
{
    // Hidden is needed because settings and data folders often hold dot files, which the iterator
    // skips by default.
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        // A file that can't be opened is passed over and counts as not holding the secret.
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(secret))
            return true;
    }
    return false;
}
} // namespace

class TestAITab : public QObject {
    Q_OBJECT

    QuickWindow m_window;
    // New for every test, so no stored choice carries over from one to the next.
    QString m_domain;
    std::unique_ptr<Prefs> m_prefs;
    // Valid from make() until cleanup() clears the window's items. The helpers that go through
    // pane() need it set.
    QQuickItem *m_tab = nullptr;
    StandIn m_server;
    TestHost m_host;
    Mailbox m_box;
    // Declared after m_host and m_box, which it is built on, so that it is destroyed before them.
    std::unique_ptr<AI::Layer> m_layer;
    // The order in which the pane's changes called refreshUsage and sortPending, as "usage" and
    // "sort".
    QStringList m_calls;

    AIPane *pane() const { return qobject_cast<AIPane *>(m_tab->property("pane").value<QObject *>()); }
    QQuickItem *make()
    {
        // At 720 by 2300 the pane fits whole in the 760 by 2400 window opened in initTestCase(),
        // so the rows can be clicked without scrolling.
        m_tab = m_window.make("AITab { width: 720; height: 2300 }", {{QStringLiteral("prefs"), QVariant::fromValue<QObject *>(m_prefs.get())}});
        return m_tab;
    }
    // Makes the pane and waits for its first reading of the keyring.
    bool makeRead()
    {
        if (!make())
            return false;
        // The spy is attached only after the pane exists, so this relies on the first reading
        // ending later, from the event loop. A refreshed signal sent while the pane is being made
        // would be missed and the wait would run out after 20 seconds.
        QSignalSpy read(pane(), &AIPane::refreshed);
        return read.wait(20000);
    }
    void click(const QString &name, QQuickItem *under = nullptr)
    {
        // Layout has to settle first, or the click could land where the item was before a panel
        // opened or closed above it.
        QVERIFY(QQuickTest::qWaitForPolish(m_window.view));
        // `under` narrows the search to one subtree. It is needed where a name occurs more than
        // once, such as "save" in a job's panel and in a provider's. A failed check here returns
        // from this helper only; the calling test goes on, already marked as failed.
        QQuickItem *item = m_window.shown(name, under);
        QVERIFY2(item, qPrintable(name));
        m_window.click(item);
    }
    void choose(int job, int option)
    {
        // `job` is the row, 0 to 6, and `option` the place in the menu: 0 is off, then chatgpt,
        // claude, gemini, openai, anthropic, google and compatible as 1 to 7.
        click(QStringLiteral("jobMenu%1").arg(job));
        QTRY_VERIFY(m_window.shown(QStringLiteral("option%1").arg(option)));
        click(QStringLiteral("option%1").arg(option));
        // Waits for the menu to be gone, so that the caller's next click does not land on it.
        QTRY_VERIFY(!m_window.shown(QStringLiteral("option%1").arg(option)));
    }
    // Types into the named field under `under` as key presses.
    void type(QQuickItem *under, const QString &field, const QString &text)
    {
        QVERIFY(QQuickTest::qWaitForPolish(m_window.view));
        QQuickItem *item = m_window.shown(field, under);
        QVERIFY2(item, qPrintable(field));
        m_window.click(item);
        // The keys below are sent to the window, which hands them to the item with active focus,
        // so typing before the focus arrives would lose characters.
        QTRY_VERIFY(item->hasActiveFocus());
        // The field is not touched from here on: the text may close the panel that holds it
        // halfway through, as a valid base URL does.
        for (const QChar c : text) {
            // For ASCII letters and digits the Qt key code is the upper-case character code, so
            // 's' gives 0x53, Qt::Key_S. Others, such as '-' or ':', go as Key_unknown, and the
            // event's text carries the character.
            const Qt::Key key = c.isLetterOrNumber() && c.unicode() < 128 ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown;
            QTest::sendKeyEvent(QTest::Click, m_window.view, key, QString(c), Qt::NoModifier);
        }
    }
    QString status(const QString &provider) const
    {
        // Empty when the pill is not shown, so comparing with a real status also checks that it is
        // there.
        QQuickItem *pill = m_window.shown(QStringLiteral("status ") + provider);
        return pill ? pill->property("text").toString() : QString();
    }
    QQuickItem *panel(const QString &loader) const
    {
        // The named item is a loader. The result is null both when the loader is not shown and
        // when it has nothing loaded, which is how the tests tell a closed panel from an open one.
        QQuickItem *item = m_window.shown(loader);
        return item ? item->property("item").value<QQuickItem *>() : nullptr;
    }
    QString shownText(QQuickItem *under, const QString &name) const
    {
        // A name that is not shown reads as an empty string, the same as an empty text.
        QQuickItem *item = m_window.shown(name, under);
        return item ? item->property("text").toString() : QString();
    }

private slots:
    void initTestCase()
    {
        // The tests write and remove keys and settings, so they run only under a throwaway home. A
        // failure in initTestCase() keeps every test function from running.
        QVERIFY(QDir::homePath().contains(QLatin1String("tidewick-test-")));
        QVERIFY(m_window.open(imports, {760, 2400}));
        // All three endpoints lead to the loopback server, so one handler answers whichever
        // provider is asked.
        m_host.config_.endpoints = {m_server.url(), m_server.url(), m_server.url()};
        m_layer = std::make_unique<AI::Layer>(m_host, m_box);
        // The pane's Test request reaches the layer through this hook. It is set once and stays
        // for all tests, which works because m_layer lives as long as the test object.
        PaneWork::hooks().ask = [this](AIProvider provider, QString prompt) { return m_layer->ask(provider, std::move(prompt)); };
    }
    void cleanupTestCase() { delete m_window.view; }
    void init()
    {
        // The keyring outlives a test and even the process, so keys left by a test that stopped
        // early are removed here, before the pane can read them. The result is not checked: having
        // nothing to remove is the usual case.
        for (const QString &provider : apiProviders)
            Async::wait(Keychain::remove(provider, service));
        m_domain = QStringLiteral("tst-aitab-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_prefs = std::make_unique<Prefs>(Defaults(m_domain));
        // The jobs and providers are hidden while AI is off, so the tests start with it on;
        // offHidesTheJobsAndProviders() turns it off again.
        m_prefs->setAiEnabled(true);
        m_calls.clear();
        m_prefs->refreshUsage = [this] { m_calls << QStringLiteral("usage"); };
        m_prefs->sortPending = [this] { m_calls << QStringLiteral("sort"); };
        m_server.requests.clear();
        // Qt Test drops these patterns at the end of each test function, so they have to be set
        // anew in init(). They turn QML errors and binding loops, which would otherwise only be
        // logged, into failures.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("qrc:/Tidewick/|TypeError|[Bb]inding loop|ReferenceError")));
    }
    void cleanup()
    {
        // The order matters: the items go first because they were given a pointer to m_prefs, then
        // the preferences, and last the domain, once no Prefs object is left that could write to
        // it.
        clearItems(m_window.view);
        m_tab = nullptr;
        m_prefs.reset();
        Defaults::removePersistentDomain(m_domain);
    }

    // Which jobs open a set-up panel, which options say they need setup, and whether the
    // last job row is marked last, for stored choices and stored keys.
    void jobsAndPanels_data()
    {
        QTest::addColumn<bool>("read");          // wait for the keyring's answers
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QString>("check");
        QTest::addColumn<QVariantMap>("jobs");
        QTest::addColumn<QString>("baseURL");
        QTest::addColumn<QString>("keyFor");      // a provider with a stored key, or ""
        QTest::addColumn<QList<int>>("panels");
        QTest::addColumn<QStringList>("needSetup"); // option values with " · Needs setup"
        // False when an open panel follows the last job's row, since the row is then no longer the
        // last thing in its group.
        QTest::addColumn<bool>("lastRowLast");
        QTest::addColumn<QString>("tasksFace");
        const QVariantMap none;
        const QString local = QStringLiteral("http://localhost:11434/v1");
        // What needs setup with an empty keyring and the local address: everything but "off" and
        // "compatible", which takes a local server without a key. The order is that of the menu,
        // as the lists are compared element by element.
        const QStringList unready{QStringLiteral("chatgpt"), QStringLiteral("claude"), QStringLiteral("gemini"),
                                  QStringLiteral("openai"), QStringLiteral("anthropic"), QStringLiteral("google")};
        // Three jobs name providers without a key, yet no panel opens and no title gets the
        // suffix: until the keyring answers, nothing is reported as missing, which keeps panels
        // from flashing open.
        QTest::newRow("before the first answer all are ready")
            << false << "openai" << "anthropic" << QVariantMap{{"tasks", "google"}} << local << "" << QList<int>{} << QStringList{}
            << true << "Google Gemini API key";
        // Each job opens its own panel, even when both wait for the same key.
        QTest::newRow("two jobs on one provider without a key")
            << true << "openai" << "openai" << none << local << "" << QList<int>{0, 1} << unready << true << "Off";
        // The one key for openai closes both panels of the row before and takes openai out of the
        // marked options.
        QTest::newRow("a stored key makes it ready")
            << true << "openai" << "openai" << none << local << "openai" << QList<int>{}
            << QStringList{QStringLiteral("chatgpt"), QStringLiteral("claude"), QStringLiteral("gemini"), QStringLiteral("anthropic"),
                           QStringLiteral("google")}
            << true << "Off";
        // Only the chosen provider decides about a job's panel. The menus still mark the unready
        // options.
        QTest::newRow("off is always ready") << true << "off" << "off" << QVariantMap{{"tasks", "off"}} << local << "" << QList<int>{}
                                             << unready << true << "Off";
        // Stored ids must match exactly. Were "OpenAI" read as openai, that job would open a panel
        // here, as no key is stored; instead both entries fall back to off.
        QTest::newRow("an unknown stored job reads off")
            << true << "off" << "off" << QVariantMap{{"tasks", "gpt9"}, {"ask", "OpenAI"}} << local << "" << QList<int>{} << unready << true
            << "Off";
        // Tasks is row 6, so its panel comes after the last row and `last` turns false. The menu's
        // closed face carries the suffix too.
        QTest::newRow("the last job with a panel is not last")
            << true << "off" << "off" << QVariantMap{{"tasks", "anthropic"}} << local << "" << QList<int>{6} << unready << false
            << "Anthropic API key · Needs setup";
        // Without its scheme the address is not accepted, so compatible joins the marked options,
        // at the end because it is the last in the menu.
        QTest::newRow("a base URL without a scheme")
            << true << "compatible" << "off" << none << "localhost:11434" << "" << QList<int>{0} << unready + QStringList{"compatible"}
            << true << "Off";
        // Having both an address and a key is not enough: over plain http the host has to be this
        // machine. Compare the local address, which is ready in the other rows.
        QTest::newRow("a key for a plain http host off this machine")
            << true << "compatible" << "off" << none << "http://192.0.2.7:11434/v1" << "compatible" << QList<int>{0}
            << unready + QStringList{"compatible"} << true << "Off";
        // Surrounding spaces and the case of the scheme don't matter, and over https no key is
        // needed for compatible to be ready.
        QTest::newRow("a base URL with spaces and capitals")
            << true << "compatible" << "off" << none << "  HTTPS://Models.Example/v1 " << "" << QList<int>{} << unready << true << "Off";
    }
    void jobsAndPanels()
    {
        QFETCH(bool, read);
        QFETCH(QString, sort);
        QFETCH(QString, check);
        QFETCH(QVariantMap, jobs);
        QFETCH(QString, baseURL);
        QFETCH(QString, keyFor);
        QFETCH(QList<int>, panels);
        QFETCH(QStringList, needSetup);
        QFETCH(bool, lastRowLast);
        QFETCH(QString, tasksFace);
        // The result is dereferenced unchecked, so the sort and check columns may only hold known
        // ids. Unknown ids are tried through the jobs map, which stores plain strings.
        m_prefs->setAiSort(*AIProviders::from(sort));
        m_prefs->setAiCheck(*AIProviders::from(check));
        // Keeps row 2 free of a panel in every case, so the expected lists only depend on the
        // columns.
        m_prefs->setAiSuggest(AIProvider::off);
        StringMap stored;
        for (auto it = jobs.cbegin(); it != jobs.cend(); ++it)
            stored.insert(it.key(), it.value().toString());
        m_prefs->setAiJobs(stored);
        m_prefs->setAiBaseURL(baseURL);
        // Stored before the pane is made, so that its first reading already finds the key.
        if (!keyFor.isEmpty())
            Async::wait(Keychain::set(QStringLiteral("sk-row"), keyFor, service));
        // Without waiting, everything below runs before the keyring has answered.
        QVERIFY(read ? makeRead() : make() != nullptr);

        QList<int> open;
        for (int job = 0; job < 7; ++job)
            if (panel(QStringLiteral("jobPanel%1").arg(job)))
                open << job;
        QCOMPARE(open, panels);
        QStringList suffixed;
        // The suffix is compared with its middle dot, as the title is shown to the user.
        for (const QVariant &option : pane()->options())
            if (option.toMap().value("title").toString().endsWith(QStringLiteral(" · Needs setup")))
                suffixed << option.toMap().value("value").toString();
        QCOMPARE(suffixed, needSetup);
        QCOMPARE(m_window.shown(QStringLiteral("job6"))->property("last").toBool(), lastRowLast);
        QCOMPARE(m_window.shown(QStringLiteral("jobMenu6"))->property("faceTitle").toString(), tasksFace);
        // A job's panel is for the job's provider.
        for (const int job : std::as_const(panels))
            QCOMPARE(m_window.shown(QStringLiteral("setup"), panel(QStringLiteral("jobPanel%1").arg(job)))->property("provider").toString(),
                     pane()->provider(job));
        if (!keyFor.isEmpty())
            Async::wait(Keychain::remove(keyFor, service));
    }

    void offHidesTheJobsAndProviders()
    {
        m_prefs->setAiEnabled(false);
        QVERIFY(makeRead());
        QVERIFY(!m_window.shown(QStringLiteral("jobsGroup")));
        QVERIFY(!m_window.shown(QStringLiteral("providersGroup")));
        click(QStringLiteral("aiEnabled"));
        // Read through a new Defaults object rather than m_prefs, which shows that the click
        // reached the stored domain.
        QCOMPARE(Defaults(m_domain).object(QStringLiteral("aiEnabled")), QVariant(true));
        QTRY_VERIFY(m_window.shown(QStringLiteral("jobsGroup")));
        QVERIFY(m_window.shown(QStringLiteral("providersGroup")));
    }

    // A change of the sorting, checking or reply provider starts the usage meter and then
    // sorting; the other jobs only store their choice, "off" included.
    void choosingAProvider_data()
    {
        QTest::addColumn<int>("job");
        QTest::addColumn<int>("option");
        // Whether the choice has to call refreshUsage and then sortPending.
        QTest::addColumn<bool>("wakes");
        QTest::addColumn<QString>("key");
        // A plain string for the three jobs with a setting of their own, a map from job to
        // provider for those that share aiJobs.
        QTest::addColumn<QVariant>("value");
        // Option 2 is claude, counting off as 0.
        QTest::newRow("sort") << 0 << 2 << true << "aiSort" << QVariant("claude");
        QTest::newRow("check") << 1 << 4 << true << "aiCheck" << QVariant("openai");
        QTest::newRow("suggest") << 2 << 0 << true << "aiSuggest" << QVariant("off");
        QTest::newRow("summarize") << 3 << 5 << false << "aiJobs" << QVariant(QVariantMap{{"summarize", "anthropic"}});
        // Turning a shared job off stores "off" explicitly instead of dropping its entry.
        QTest::newRow("briefing off") << 4 << 0 << false << "aiJobs" << QVariant(QVariantMap{{"briefing", "off"}});
        QTest::newRow("tasks") << 6 << 7 << false << "aiJobs" << QVariant(QVariantMap{{"tasks", "compatible"}});
    }
    void choosingAProvider()
    {
        QFETCH(int, job);
        QFETCH(int, option);
        QFETCH(bool, wakes);
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QVERIFY(makeRead());
        // Drops whatever making the pane may have called, so that only the choice below is
        // counted.
        m_calls.clear();
        choose(job, option);
        QCOMPARE(Defaults(m_domain).object(key), value);
        // Only the last two calls are compared: earlier ones are allowed, but the usage meter has
        // to come before sorting at the end.
        if (wakes)
            QCOMPARE(m_calls.mid(m_calls.size() - 2), (QStringList{QStringLiteral("usage"), QStringLiteral("sort")}));
        else
            QCOMPARE(m_calls, QStringList());
        // The menu follows the stored choice afterwards, whoever changes it.
        QCOMPARE(m_window.shown(QStringLiteral("jobMenu%1").arg(job))->property("selection").toString(), pane()->provider(job));
    }

    // A job menu draws each provider's logo once the logo source has one; a domain with
    // none keeps the grey square.
    void providerLogosInTheJobMenus()
    {
        // Static so that the coroutine below needs no captures, which would live in the lambda
        // object and not in the coroutine. It is cleared because it keeps its contents between
        // runs.
        static QStringList asked;
        asked.clear();
        // Set before the pane is made, so that its first request for a logo already comes here.
        MenuLogo::hooks().image = [](QString domain, Async::CancelToken) -> QCoro::Task<std::optional<QImage>> {
            asked << domain;
            if (domain != QLatin1String("claude.ai"))
                co_return std::nullopt;
            // One flat colour, so a single pixel in the middle is enough to recognise the logo.
            QImage logo(64, 64, QImage::Format_ARGB32);
            logo.fill(QColor(220, 30, 30));
            co_return logo;
        };
        QVERIFY(makeRead());
        click(QStringLiteral("jobMenu0"));
        QTRY_VERIFY(m_window.shown(QStringLiteral("option1")));
        // Finds the row by its value instead of its place. The search ends at the first number
        // that is not shown, so the menu has to be open.
        const auto option = [this](const QString &value) -> QQuickItem * {
            for (int i = 0; QQuickItem *row = m_window.shown(QStringLiteral("option%1").arg(i)); ++i)
                if (row->property("modelData").toMap().value(QStringLiteral("value")).toString() == value)
                    return row;
            return nullptr;
        };
        QQuickItem *claude = option(QStringLiteral("claude"));
        QQuickItem *openai = option(QStringLiteral("openai"));
        QVERIFY(claude && openai);
        QQuickItem *logo = nullptr;
        QTRY_VERIFY((logo = m_window.shown(QStringLiteral("logo"), claude)));
        QTRY_COMPARE(logo->property("status").toInt(), 1); // Image.Ready
        QVERIFY(!m_window.shown(QStringLiteral("logoPlaceholder"), claude));
        QVERIFY(m_window.shown(QStringLiteral("logoPlaceholder"), openai));
        // openai.com was asked as well, so its grey square is the result of an empty answer and
        // not of a request never made.
        QVERIFY(asked.contains(QStringLiteral("claude.ai")) && asked.contains(QStringLiteral("openai.com")));
        // What the window draws there is the logo.
        QVERIFY(QQuickTest::qWaitForPolish(m_window.view));
        const QImage shot = m_window.view->grabWindow();
        // The grab is in device pixels and the scene in logical ones. A grab 1520 wide of the 760
        // wide window gives 2, so the scene point (100, 50) is looked up at (200, 100).
        const double ratio = double(shot.width()) / m_window.view->width();
        const QPointF middle = logo->mapToScene(QPointF(logo->width() / 2, logo->height() / 2)) * ratio;
        QCOMPARE(shot.pixelColor(middle.toPoint()), QColor(220, 30, 30));
        QTest::keyClick(m_window.view, Qt::Key_Escape);
        QTRY_VERIFY(!m_window.shown(QStringLiteral("option1")));
        // The hook is global and would otherwise serve the red logo to the tests that follow.
        MenuLogo::hooks().image = nullptr;
    }

    // Typing a valid address into the panel under a job closes that panel at once; the
    // same provider's panel in the Providers group stays open until Done.
    void aValidBaseURLClosesTheJobsPanelOnly()
    {
        m_prefs->setAiSort(AIProvider::compatible);
        // Not an address, so compatible is unready and the panel under job 0 opens with the pane.
        m_prefs->setAiBaseURL(QStringLiteral("nope"));
        QVERIFY(makeRead());
        click(QStringLiteral("edit compatible"));
        QTRY_VERIFY(panel(QStringLiteral("providerPanel compatible")));
        QCOMPARE(m_window.shown(QStringLiteral("edit compatible"))->property("title").toString(), QStringLiteral("Done"));
        QVERIFY(!m_window.shown(QStringLiteral("provider compatible"))->property("last").toBool());
        QQuickItem *jobPanel = panel(QStringLiteral("jobPanel0"));
        QVERIFY(jobPanel);
        QQuickItem *field = m_window.shown(QStringLiteral("baseURL"), jobPanel);
        QVERIFY(field);
        // Emptied first, or the typed text would be added to "nope".
        field->setProperty("text", QString());
        type(jobPanel, QStringLiteral("baseURL"), QStringLiteral("http://127.0.0.1:9"));
        // Looked up by name again, since the item behind jobPanel may be gone once the panel
        // closes.
        QTRY_VERIFY_WITH_TIMEOUT(!panel(QStringLiteral("jobPanel0")), 20000);
        // It closes as soon as the text is an address, maybe before the last key.
        QVERIFY2(QStringLiteral("http://127.0.0.1:9").startsWith(m_prefs->aiBaseURL()) && m_prefs->aiBaseURL().size() > 7,
                 qPrintable(m_prefs->aiBaseURL()));
        QVERIFY(panel(QStringLiteral("providerPanel compatible")));
        // An address on this machine is enough; no key was stored.
        QCOMPARE(status(QStringLiteral("compatible")), QStringLiteral("Ready"));
        click(QStringLiteral("edit compatible"));
        QTRY_VERIFY(!panel(QStringLiteral("providerPanel compatible")));
        QVERIFY(m_window.shown(QStringLiteral("provider compatible"))->property("last").toBool());
    }

    // A key saved under a job: the provider turns ready, the job's panel closes, the key
    // is in the keyring and in no file of ours.
    void savingAKeyUnderAJob()
    {
        m_prefs->setAiSort(AIProvider::openai);
        QVERIFY(makeRead());
        QQuickItem *jobPanel = panel(QStringLiteral("jobPanel0"));
        QVERIFY(jobPanel);
        QVERIFY(!m_window.shown(QStringLiteral("save"), jobPanel)->isEnabled());
        // A random key of "sk-" and 32 hex digits, so that a match in the file search below can
        // only come from this save.
        const QString key = QStringLiteral("sk-") + QUuid::createUuid().toString(QUuid::Id128);
        type(jobPanel, QStringLiteral("key"), key);
        QTRY_VERIFY(m_window.shown(QStringLiteral("save"), jobPanel)->isEnabled());
        click(QStringLiteral("save"), jobPanel);
        QTRY_VERIFY_WITH_TIMEOUT(!panel(QStringLiteral("jobPanel0")), 20000);
        QCOMPARE(status(QStringLiteral("openai")), QStringLiteral("Ready"));
        // Asks the keyring directly, past the pane, to show that the key was really kept.
        QCOMPARE(Async::wait(Keychain::get(QStringLiteral("openai"), service)), std::optional<QString>(key));
        for (const auto location : {QStandardPaths::GenericConfigLocation, QStandardPaths::GenericDataLocation})
            QVERIFY(!anyFileHolds(QStandardPaths::writableLocation(location), key.toUtf8()));
    }

    // In the Providers group: Save, Test against the loopback provider (an answer, a long
    // answer cut, a refusal), then Remove.
    void aProviderFromSaveToRemove()
    {
        QVERIFY(makeRead());
        QCOMPARE(status(QStringLiteral("openai")), QStringLiteral("Needs key"));
        QCOMPARE(m_window.shown(QStringLiteral("edit openai"))->property("title").toString(), QStringLiteral("Set up"));
        click(QStringLiteral("edit openai"));
        QTRY_VERIFY(panel(QStringLiteral("providerPanel openai")));
        QQuickItem *setup = panel(QStringLiteral("providerPanel openai"));
        // The object behind the panel. Through it the test can set text that is awkward to type,
        // call save and test without clicking, and read the state of a request.
        QObject *logic = m_window.shown(QStringLiteral("setup"), setup)->property("panel").value<QObject *>();
        QVERIFY(logic);

        // A pasted key of line breaks alone can't be saved.
        logic->setProperty("key", QStringLiteral("\n\r\n \t"));
        QVERIFY(!m_window.shown(QStringLiteral("save"), setup)->isEnabled());
        logic->setProperty("key", QString());

        type(setup, QStringLiteral("key"), QStringLiteral("sk-pane"));
        click(QStringLiteral("save"), setup);
        QTRY_VERIFY_WITH_TIMEOUT(status(QStringLiteral("openai")) == QStringLiteral("Ready"), 20000);
        // A saved key does not stay in the field.
        QCOMPARE(shownText(setup, QStringLiteral("key")), QString());
        QVERIFY(m_window.shown(QStringLiteral("remove"), setup));
        QVERIFY(panel(QStringLiteral("providerPanel openai"))); // stays open until Done

        QByteArray answer = R"({"choices":[{"message":{"content":"OK"}}]})";
        int code = 200;
        // Both variables are captured by reference, so assigning to `code` or `answer` changes the
        // next reply without a new handler.
        m_server.answer = [&](const Received &) { return Answer{code, answer}; };
        // Waits for both conditions: before the first request `testing` is false too, and only
        // `hasResult` shows that an answer came.
        const auto test = [&] {
            click(QStringLiteral("test"), setup);
            QTRY_VERIFY_WITH_TIMEOUT(!logic->property("testing").toBool() && logic->property("hasResult").toBool(), 20000);
        };
        test();
        QCOMPARE(shownText(setup, QStringLiteral("result")), QStringLiteral("Reply: OK"));
        QVERIFY(logic->property("resultOk").toBool());
        QCOMPARE(m_server.requests.last().headers.value("authorization"), QByteArray("Bearer sk-pane"));

        // The limit of 300 counts the answer alone: of the 400 letters 300 are shown, after the
        // "Reply: " in front.
        const QString longAnswer = QString(400, QLatin1Char('a'));
        answer = QByteArray("{\"choices\":[{\"message\":{\"content\":\"") + longAnswer.toUtf8() + "\"}}]}";
        test();
        QCOMPARE(shownText(setup, QStringLiteral("result")), QStringLiteral("Reply: ") + longAnswer.left(300));

        // A refusal shows the provider's own message without "Reply: ", and resultOk turns false.
        code = 401;
        answer = R"({"error":{"message":"Incorrect API key provided"}})";
        test();
        QCOMPARE(shownText(setup, QStringLiteral("result")), QStringLiteral("Incorrect API key provided"));
        QVERIFY(!logic->property("resultOk").toBool());

        // A new key saved and tested at once, before the keyring has answered the save:
        // the request carries the new key.
        logic->setProperty("key", QStringLiteral("sk-next"));
        // Invoked directly and back to back, because click() first waits for polish and would let
        // the event loop run in between, giving the keyring time to answer.
        QVERIFY(QMetaObject::invokeMethod(logic, "save"));
        QVERIFY(QMetaObject::invokeMethod(logic, "test"));
        QTRY_VERIFY_WITH_TIMEOUT(!logic->property("testing").toBool() && logic->property("hasResult").toBool(), 20000);
        // "sk-pane" here would mean that Test had used the key stored before this save.
        QCOMPARE(m_server.requests.last().headers.value("authorization"), QByteArray("Bearer sk-next"));

        // Typed but not saved, to check that Remove deletes the stored key only.
        type(setup, QStringLiteral("key"), QStringLiteral("left"));
        click(QStringLiteral("remove"), setup);
        QTRY_VERIFY_WITH_TIMEOUT(status(QStringLiteral("openai")) == QStringLiteral("Needs key"), 20000);
        QVERIFY(!m_window.shown(QStringLiteral("remove"), setup));
        QCOMPARE(shownText(setup, QStringLiteral("key")), QStringLiteral("left")); // the typed text stays
        QCOMPARE(Async::wait(Keychain::get(QStringLiteral("openai"), service)), std::nullopt);
    }

    // As drawn: the pane's texts and an open job menu read whole by OCR at the smallest
    // and largest text scale, the unready provider marked.
    void drawnTexts_data()
    {
        QTest::addColumn<double>("scale");
        QTest::newRow("1.0") << 1.0;
        QTest::newRow("1.4") << 1.4;
    }
    void drawnTexts()
    {
        QFETCH(double, scale);
        // The text scale is taken from the shared preferences, not from this test's m_prefs, so it
        // has to be put back at the end.
        Prefs::shared().setTextScale(scale);
        // No key is stored for anthropic, so the menu marks it as needing setup.
        m_prefs->setAiSort(AIProvider::anthropic);
        QVERIFY(makeRead());
        click(QStringLiteral("jobMenu0"));
        QTRY_VERIFY(m_window.shown(QStringLiteral("option5")));
        QVERIFY(QQuickTest::qWaitForPolish(m_window.view));
        // Keeps to the upper part of the window, where the jobs and the open menu are, so that the
        // rest of the pane is not read.
        const QImage shot = m_window.view->grabWindow().copy(0, 0, 760, 900);
        QTemporaryDir scratch;
        // With TIDEWICK_SHOTS set the picture is kept in that folder, as ai-menu-1.png or
        // ai-menu-1.4.png; otherwise it goes when the scratch folder does.
        const QString file = (qEnvironmentVariableIsSet("TIDEWICK_SHOTS") ? qEnvironmentVariable("TIDEWICK_SHOTS") : scratch.path())
            + QStringLiteral("/ai-menu-%1.png").arg(scale);
        const std::optional<QString> text = ocrText(shot, file, {QStringLiteral("--psm"), QStringLiteral("3")});
        QVERIFY(text);
        // Letters and digits only: OCR reads the middle dot as it likes.
        const auto bare = [](const QString &t) { return t.toUpper().remove(QRegularExpression(QStringLiteral("[^A-Z0-9]"))); };
        // Line breaks drop out as well, so a sentence that wraps at the larger scale still
        // matches. "Anthropic API key · Needs setup" becomes ANTHROPICAPIKEYNEEDSSETUP on both
        // sides.
        const QString read = bare(*text);
        for (const QString &expected : {QStringLiteral("Anthropic API key · Needs setup"), QStringLiteral("Who does each job"),
                                        QStringLiteral("Sort the inbox, check drafts and suggest replies.")})
            QVERIFY2(read.contains(bare(expected)), qPrintable(QStringLiteral("%1 is not read in %2: %3").arg(expected, file, *text)));
        QTest::keyClick(m_window.view, Qt::Key_Escape);
        QTRY_VERIFY(!m_window.shown(QStringLiteral("option5")));
        Prefs::shared().setTextScale(1.0);
    }

    // With no keyring to reach, Save shows why and the provider stays as it was. Runs in
    // a child whose session bus goes nowhere.
    void saveWithoutAKeyring()
    {
        // The parent starts this same program with the variable set and only reports how it ended.
        // The variable also keeps the child from starting a child of its own.
        if (!qEnvironmentVariableIsSet("TIDEWICK_NO_KEYRING")) {
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // Changed for the child only, as the other tests in this process need the real
            // keyring.
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
            env.insert(QStringLiteral("TIDEWICK_NO_KEYRING"), QStringLiteral("1"));
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::MergedChannels);
            // The argument limits the child to this one test function; init() and cleanup() run
            // around it there too.
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("saveWithoutAKeyring")});
            QVERIFY(child.waitForFinished(120000));
            // A Qt Test program exits with 0 only when nothing failed. With the channels merged,
            // the message holds all the child wrote.
            QVERIFY2(child.exitCode() == 0, child.readAll().constData());
            return;
        }
        m_prefs->setAiSort(AIProvider::anthropic);
        // The first reading has to end, and refreshed has to come, even though no keyring can be
        // reached.
        QVERIFY(makeRead());
        QQuickItem *jobPanel = panel(QStringLiteral("jobPanel0"));
        QVERIFY(jobPanel);
        type(jobPanel, QStringLiteral("key"), QStringLiteral("sk-nowhere"));
        click(QStringLiteral("save"), jobPanel);
        QTRY_VERIFY_WITH_TIMEOUT(m_window.shown(QStringLiteral("keyError"), jobPanel), 60000);
        // Only the beginning is compared, leaving room for a reason after it.
        QVERIFY(shownText(jobPanel, QStringLiteral("keyError")).startsWith(QStringLiteral("The key chain did not keep the secret")));
        // Nothing was kept, so there is nothing to remove, and the panel stays open for another
        // try.
        QVERIFY(!m_window.shown(QStringLiteral("remove"), jobPanel));
        QCOMPARE(status(QStringLiteral("anthropic")), QStringLiteral("Needs key"));
        QVERIFY(panel(QStringLiteral("jobPanel0")));
    }
};

// The test class is declared in a .cpp file, so its generated moc code has to be included below,
// after the class is complete.
QTEST_MAIN(TestAITab)
#include "tst_aitab.moc"
