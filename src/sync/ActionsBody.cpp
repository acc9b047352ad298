/*
 * Gives a reader something to show for a message: demo text without using the engine, the engine's
 * body, or an HTML note made from the error.
 */
#include "sync/ActionsBody.h"

#include "mailbox/Demo.h"
#include "mailbox/Mailbox.h"
#include "sync/Sync.h"

namespace Actions {

QCoro::Task<Opened> body(Sync &sync, Mail mail)
{
    if (Mailbox::shared().demo()) {
        Opened demo;
        demo.html = Demo::body(mail);
        co_return demo;
    }
    std::exception_ptr failure;
    try {
        // Awaited inside the try, so a failure during loading lands in the catch below.
        co_return co_await sync.body(mail);
    } catch (...) {
        failure = std::current_exception();
    }
    // Only "<" is escaped: enough to keep a description from becoming markup.
    QString description = describe(failure);
    description.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    Opened note;
    note.html = QStringLiteral("<p style='color:gray'>Couldn't load this message.<br><small>") + description
                + QStringLiteral("</small></p>");
    co_return note;
}

} // namespace Actions
