// Types a new message into the open draft and waits to be killed ("type"), or starts as
// the window does after a crash and prints the reopened draft's text ("reopen").
#include "actions/Actions.h"
#include "mailbox/Mailbox.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    auto &box = Mailbox::shared();
    if (app.arguments().value(1) == QLatin1String("reopen")) {
        Actions::reopenDraft();
        std::puts(box.draft() ? qPrintable(box.draft()->body) : "none");
        return 0;
    }
    Actions::saveWhileTyping(std::chrono::milliseconds(200));
    Draft draft;
    draft.from = "a@x";
    draft.to = "bob@z";
    box.setDraft(draft);
    // One key at a time, as the composer's field hands the text over.
    const QString text = app.arguments().value(2);
    for (qsizetype n = 1; n <= text.size(); ++n)
        box.changeDraft([&](OptionalDraft &open) { open->body = text.left(n); });
    std::puts("typed");
    std::fflush(stdout);
    return app.exec();
}
