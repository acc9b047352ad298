// Sends a message with a long undo window and waits to be ended by a signal.
#include "actions/Actions.h"
#include "prefs/Prefs.h"
#include "platform/Termination.h"
#include "time/Timers.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Termination::quitOnSignals();
    Actions::useTimed(&Timers::forActions());
    Prefs::shared().setUndoSendSeconds(60);
    Draft draft;
    draft.from = "a@x";
    draft.to = "bob@z";
    draft.body = "kept at SIGTERM";
    Actions::sendWithUndo(draft);
    std::puts("waiting");
    std::fflush(stdout);
    return app.exec();
}
