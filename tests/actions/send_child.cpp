// One run of the program's sending on the test's cache, the fixture's Dovecot and an SMTP
// sink: "send" sends a message from the composer at once, "window" with a minute's undo
// window; both say "held" once the Outbox keeps it (then wait to be killed). "undo" sends
// with the minute's window, presses Undo at once and says "undone". "resume"
// starts as the program does after a crash, runs the Outbox once (SECONDS after now) and
// prints how many records are left, the subjects of the saved drafts and the last toast.
//
// send_child send|window|undo CACHE IMAP-PORT PASSWORD SMTP-PORT [SUBJECT]
// send_child resume CACHE IMAP-PORT PASSWORD SMTP-PORT [SECONDS]
#include "imap/DovecotFixture.h"

#include "actions/Actions.h"
#include "mailbox/Mailbox.h"
#include "platform/Async.h"
#include "prefs/Prefs.h"
#include "sync/Sync.h"
#include "time/Timers.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <execinfo.h>
#include <unistd.h>

namespace {

// A run that crashes says where: the test shows this run's error output, and a crash
// seen only on a busy machine leaves nothing else to go on.
void crashed(int signal)
{
    void *frames[64];
    backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

} // namespace

int main(int argc, char **argv)
{
    for (int signal : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL})
        std::signal(signal, crashed);
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 6)
        return 2;
    DovecotFixture dovecot;
    dovecot.port = args[3].toInt();
    dovecot.password = args[4];
    Account account = dovecot.account();
    account.smtpHost = QStringLiteral("127.0.0.1");
    account.smtpPort = args[5].toInt();
    account.smtpTLS = true;
    auto &box = Mailbox::shared();
    box.setAccounts({account});
    auto [sync, imap] = dovecot.engine(box, args[2]);
    sync->services()->timersLoad();

    const bool undo = args[1] == QLatin1String("undo");
    if (args[1] == QLatin1String("send") || args[1] == QLatin1String("window") || undo) {
        Prefs::shared().setUndoSendSeconds(args[1] == QLatin1String("send") ? 0 : 60);
        Draft draft;
        draft.from = account.email;
        draft.to = QStringLiteral("Bo <bo@example.test>");
        draft.subject = args.value(6, QStringLiteral("Held"));
        draft.body = QStringLiteral("Sent once, whatever happens.");
        // The Outbox keeps the message from the moment Send returns.
        Actions::sendWithUndo(draft);
        if (undo) {
            const std::optional<Toast> toast = box.toast();
            if (!toast || !toast->undo)
                return 3;
            toast->undo();
        }
        std::puts(undo ? "undone" : "held");
        std::fflush(stdout);
        return app.exec();
    }
    Async::wait(Timers::sendDue(std::nullopt, QDateTime::currentDateTimeUtc().addSecs(args.value(6).toInt())));
    QStringList drafts;
    for (const SavedDraft &saved : box.drafts())
        drafts.append(saved.subject);
    std::printf("outbox %d\ndrafts %s\ntoast %s\n", int(box.scheduled().size()), qPrintable(drafts.join(QLatin1Char('|'))),
                box.toast() ? qPrintable(box.toast()->text) : "");
    // Said before the engine's teardown, so a fault there still leaves what the run found.
    std::fflush(stdout);
    return 0;
}
