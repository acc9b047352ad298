/*
 * Opens one connection, collects the greeting and capabilities as printable lines, and turns a
 * failure on the way into a last "error: " line.
 */
#include "imap/IMAPProbe.h"

#include "imap/IMAPConnection.h"
#include "platform/Failure.h"

QCoro::Task<QStringList> imapProbe(QString host, int port)
{
    QStringList lines;
    IMAPConnection connection(host, port);
    try {
        lines << QStringLiteral("greeting: ") + co_await connection.open();
        const auto untagged = IMAPParse::untagged(co_await connection.run(QStringLiteral("CAPABILITY")));
        QStringList words;
        // Only the first untagged line is read, and its first word skipped: "* CAPABILITY
        // IMAP4rev1 IDLE" gives "IMAP4rev1 IDLE".
        if (!untagged.empty())
            for (size_t i = 1; i < untagged.front().size(); ++i)
                if (auto text = untagged.front()[i].text())
                    words << *text;
        lines << QStringLiteral("capabilities: ") + words.join(QLatin1Char(' '));
    } catch (...) {
        connection.close();
        lines << QStringLiteral("error: ") + describe(std::current_exception());
        co_return lines;
    }
    // Kept apart from the first try, so a failed LOGOUT still ends in "ok".
    try {
        co_await connection.run(QStringLiteral("LOGOUT"));
    } catch (...) {
        // The probe has what it came for; how the server says goodbye doesn't matter.
    }
    connection.close();
    lines << QStringLiteral("ok");
    co_return lines;
}
