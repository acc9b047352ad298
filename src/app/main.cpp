#include "BuildInfo.h"
#include "app/AppHooks.h"
#include "app/Entry.h"
#include "views/kit/IconArt.h"
#include "app/Probes.h"
#include "app/Root.h"
#include "platform/FileChooser.h"
#include "sync/Sync.h"
#include "app/TidewickApp.h"
#include "selfcheck/SelfCheck.h"
#include "views/reader/BodyProfile.h"
#include "QmlModules.h"

#include <QCoroTask>
#include <QGuiApplication>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

// The settings domain this program used under its former identifier.
constexpr const char *formerIdentifier = "com.hallowmere.tidewick";

// Runs one probe as a task on the main thread and ends the process with its status.
// The task starts from the running loop, so a probe that ends without waiting still
// ends the loop.
int runTask(QGuiApplication &app, std::function<QCoro::Task<int>()> probe)
{
    QTimer::singleShot(0, &app, [&] { QCoro::connect(probe(), &app, [](int status) { QCoreApplication::exit(status); }); });
    return app.exec();
}

int runCommandLine(int argc, char **argv, const Entry::Choice &choice)
{
    // The command-line modes run where no window system is (CI, outside assistants).
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QPA_OFFSCREEN_NO_GLX", "1"); // no GL context (the web engine makes one), so no GL caches written
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tidewick"));

    using Entry::Mode;
    if (choice.mode == Mode::SelfCheck) {
        Root::wireSelfCheck();
        SelfCheck::run();
        return 0;
    }
    if (choice.mode == Mode::MakeIcon)
        return IconArt::write(choice.value) ? 0 : 1;

    AppHooks::runMigration(QString::fromLatin1(formerIdentifier));
    if (choice.mode == Mode::Mcp)
        // The server's own reader of standard input ends the process; with no server
        // there is nothing to serve.
        return Root::serveMCP() ? app.exec() : 0;
    Root::wireProbes(Probes::Hooks::shared(), Sync::shared());
    const Probes::Hooks &hooks = Probes::Hooks::shared();
    const Probes::Out out = Probes::printLine;
    switch (choice.mode) {
    case Mode::People:
        return runTask(app, [&] { return Probes::people(hooks, choice.value, out); });
    case Mode::DraftTest:
        return runTask(app, [&] { return Probes::draftTest(hooks, out); });
    case Mode::Drafts:
        return runTask(app, [&] { return Probes::drafts(hooks, choice.value, out); });
    case Mode::ImapProbe:
        return runTask(app, [&] { return Probes::imapProbe(hooks, choice.value, out); });
    case Mode::SendSelf:
        return runTask(app, [&] { return Probes::sendSelf(hooks, out); });
    default:
        return 0;
    }
}

} // namespace

int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const Entry::Choice choice = Entry::choose(arguments);
    // These two start nothing, not even the application object.
    if (choice.mode == Entry::Mode::Help || choice.mode == Entry::Mode::Version) {
        const QString text = choice.mode == Entry::Mode::Help ? Entry::usage()
                                                              : QStringLiteral("Tidewick %1\n").arg(QLatin1String(BuildInfo::version));
        std::fputs(text.toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (Entry::isCommandLine(choice))
        return runCommandLine(argc, argv, choice);
    AppHooks::runMigration(QString::fromLatin1(formerIdentifier));
    BodyProfile::prepareProcess(); // before the application object: message bodies
    FileChooser::preferPortal();   // and the platform theme, which gives the file dialogs
    return Root::window(argc, argv);
}
