// One run of the program's sending on the test's cache, the fixture's Dovecot and an SMTP
// sink: "send" sends a message from the composer at once and says "held" once the Outbox
// keeps it (then waits to be killed); "resume" starts as the program does after a crash,
// runs the Outbox once and prints how many records are left.
//
// send_child send|resume CACHE IMAP-PORT PASSWORD SMTP-PORT [SUBJECT]
#include "imap/DovecotFixture.h"

#include "actions/Actions.h"
#include "mailbox/Mailbox.h"
#include "platform/Async.h"
#include "prefs/Prefs.h"
#include "sync/Sync.h"
#include "time/Timers.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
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

    if (args[1] == QLatin1String("send")) {
        Prefs::shared().setUndoSendSeconds(0);
        Draft draft;
        draft.from = account.email;
        draft.to = QStringLiteral("Bo <bo@example.test>");
        draft.subject = args.value(6, QStringLiteral("Held"));
        draft.body = QStringLiteral("Sent once, whatever happens.");
        QObject::connect(&box, &Mailbox::scheduledChanged, &app, [&box] {
            static bool said = false;
            if (!said && !box.scheduled().isEmpty()) {
                said = true;
                std::puts("held");
                std::fflush(stdout);
            }
        });
        Actions::sendWithUndo(draft);
        return app.exec();
    }
    Async::wait(Timers::sendDue(std::nullopt, QDateTime::currentDateTimeUtc()));
    std::printf("outbox %d\n", int(box.scheduled().size()));
    return 0;
}
