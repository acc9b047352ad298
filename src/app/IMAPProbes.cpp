/*
 * Adapts the line-by-line output of the IMAP client's probe to the structured greeting that the
 * command-line mode expects.
 */
#include "app/IMAPProbes.h"

#include "app/Probes.h"
#include "imap/IMAPProbe.h"
#include "platform/Failure.h"

namespace IMAPProbes {

namespace {

QCoro::Task<Probes::Greeting> greeting(QString host)
{
    auto probing = imapProbe(host);
    const QStringList lines = co_await std::move(probing);
    Probes::Greeting result;
    // The numbers given to mid() are the prefix lengths: 10, 14 and 7. An error line throws,
    // dropping anything collected before it; lines with other prefixes are ignored.
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("greeting: ")))
            result.greeting = line.mid(10);
        else if (line.startsWith(QLatin1String("capabilities: ")))
            result.capabilities = line.mid(14).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        else if (line.startsWith(QLatin1String("error: ")))
            throw TextFailure(line.mid(7));
    }
    co_return result;
}

} // namespace

void fill(Probes::Hooks &hooks)
{
    hooks.imapGreeting = greeting;
}

} // namespace IMAPProbes
