/*
 * Runs the command-line probe modes. Each is a coroutine that reaches accounts, mail and servers
 * only through Hooks, whose members may be unset, and reports line by line through the Out
 * function. Failures inside a probe's try block become an "error:" line, so the returned status is
 * 1 only where an account is needed and none is configured. The draft and send probes work on the
 * first account and depend on the order of their steps: save, fetch, delete, or search, send,
 * search again.
 */
#include "app/Probes.h"

#include "platform/Clock.h"
#include "platform/Failure.h"

#include <QLocale>
#include <QTime>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace Probes {

namespace {

// A subsystem the probe needs is not part of this build: report it as the failure it is.
[[noreturn]] void missing(const char *what)
{
    throw TextFailure(QStringLiteral("%1 is not available in this build.").arg(QLatin1String(what)));
}

// Takes the exception as a pointer so that one function serves the catch (...) blocks, whatever
// was thrown.
QString errorLine(std::exception_ptr error)
{
    return QStringLiteral("error: ") + describe(error);
}

QString contactLine(const Contact &contact)
{
    // Without a name, the bare address is printed, not empty text before "<...>".
    if (contact.name.isEmpty())
        return contact.email;
    return contact.name + QStringLiteral(" <") + contact.email + QLatin1Char('>');
}

QStringList accounts(const Hooks &hooks)
{
    return hooks.loadAccounts ? hooks.loadAccounts() : QStringList{};
}

// The first configured account's address, or empty after writing "no account".
QString firstAccount(const Hooks &hooks, const Out &out)
{
    const QStringList list = accounts(hooks);
    if (list.isEmpty())
        out(QStringLiteral("no account"));
    // value(0) gives an empty string for an empty list, which callers take as the sign to stop
    // with status 1.
    return list.value(0);
}

QCoro::Task<QString> fetchDraft(const Hooks &hooks, const QString &address, const QString &id)
{
    if (!hooks.fetchDraft)
        missing("The Gmail client");
    co_return co_await hooks.fetchDraft(address, id);
}

QCoro::Task<QStringList> listMessages(const Hooks &hooks, const QString &address, const QString &query)
{
    if (!hooks.listMessages)
        missing("The Gmail client");
    // At most five messages are asked for, which also bounds the metadata requests report() makes,
    // one per id.
    co_return co_await hooks.listMessages(address, query, 5);
}

// Ends the send-to-self probe: one "found:" line per message the server still has.
QCoro::Task<int> report(const Hooks &hooks, const QString &address, const QStringList &ids, const Out &out)
{
    if (ids.isEmpty()) {
        out(QStringLiteral("NOT FOUND"));
        co_return 0;
    }
    if (!hooks.metadata)
        missing("The Gmail client");
    for (const QString &id : ids) {
        const std::optional<MessageInfo> info = co_await hooks.metadata(address, id);
        // A message that is gone since the search is left out, without ending the report.
        if (!info)
            continue;
        QStringList labels = info->labelIds;
        // Sorted so that the same set of labels prints the same way, whatever order the server
        // used.
        std::sort(labels.begin(), labels.end());
        out(QStringLiteral("found: ") + labels.join(QLatin1Char(',')) + QLatin1Char('|') + info->subject);
    }
    out(QStringLiteral("ok"));
    co_return 0;
}

} // namespace

Hooks &Hooks::shared()
{
    // Built at the first call and shared from then on; the members have to be filled before a
    // probe runs.
    static Hooks hooks;
    return hooks;
}

void printLine(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    // Written by its length and flushed at once, so a reader on a pipe gets each line as it is
    // produced.
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

QString timeStamp(const QTime &time)
{
    // The long time format of the locale without its zone name: hours, minutes, seconds.
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    // In Qt's time formats, "t" stands for the time zone. The trim then removes the space it
    // leaves behind.
    format.remove(QLatin1Char('t'));
    return QLocale::system().toString(time, format.trimmed());
}

QCoro::Task<int> people(const Hooks &hooks, QString query, Out out)
{
    accounts(hooks);
    try {
        QList<Contact> found;
        // Without this hook the search simply finds nobody; it is not reported as missing.
        if (hooks.people)
            found = co_await hooks.people(query);
        for (const Contact &contact : found)
            out(contactLine(contact));
    } catch (...) {
        out(errorLine(std::current_exception()));
    }
    co_return 0;
}

QCoro::Task<int> draftTest(const Hooks &hooks, Out out)
{
    const QString address = firstAccount(hooks, out);
    if (address.isEmpty())
        co_return 1;
    QString secondID;
    try {
        if (!hooks.saveDraft)
            missing("The sync engine");
        DraftFields draft{address, address, QStringLiteral("Tidewick draft test"), QStringLiteral("first"), {}};
        const QString firstID = co_await hooks.saveDraft(draft);
        // Handing back the first id asks the second save to update that draft. If the id stays the
        // same, the line says "and updated in place"; a different id gives "(recreated)".
        draft.gmailID = firstID;
        draft.body = QStringLiteral("second");
        secondID = co_await hooks.saveDraft(draft);
        const QString fetched = co_await fetchDraft(hooks, address, secondID);
        out(QStringLiteral("saved ") + (secondID == firstID ? QStringLiteral("and updated in place") : QStringLiteral("(recreated)"))
            + (fetched == secondID ? QStringLiteral(" ok") : QStringLiteral(" MISSING")));
    } catch (...) {
        out(errorLine(std::current_exception()));
        // Without a second id there is nothing to delete or look up, so the test ends here.
        co_return 0;
    }
    // An unset isIMAP hook counts as not IMAP. The delete is requested only for accounts that
    // aren't IMAP.
    const bool imap = hooks.isIMAP && hooks.isIMAP(address);
    if (!imap && hooks.deleteDraft) {
        try {
            co_await hooks.deleteDraft(address, secondID);
        } catch (...) {
            // The fetch below tells whether the draft is still there.
        }
    }
    try {
        // The id it returns is not needed: a fetch that succeeds already shows that the draft
        // still exists.
        co_await fetchDraft(hooks, address, secondID);
        out(QStringLiteral("still there: NOT deleted"));
    } catch (...) {
        out(QStringLiteral("deleted ok"));
    }
    co_return 0;
}

QCoro::Task<int> drafts(const Hooks &hooks, QString query, Out out)
{
    const QStringList list = accounts(hooks);
    if (list.isEmpty())
        co_return 1;
    try {
        if (!hooks.countDrafts)
            missing("The Gmail client");
        // Only the first account is asked, even when several are configured.
        const int count = co_await hooks.countDrafts(list.first(), query);
        out(QStringLiteral("matching drafts: %1").arg(count));
    } catch (...) {
        // A failed request is no count of zero: say what failed.
        out(errorLine(std::current_exception()));
    }
    co_return 0;
}

QCoro::Task<int> imapProbe(const Hooks &hooks, QString host, Out out)
{
    try {
        if (!hooks.imapGreeting)
            missing("The IMAP client");
        const Greeting greeting = co_await hooks.imapGreeting(host);
        out(QStringLiteral("greeting: ") + greeting.greeting);
        // The capabilities were split at spaces when read and are joined again here, on one line.
        out(QStringLiteral("capabilities: ") + greeting.capabilities.join(QLatin1Char(' ')));
        out(QStringLiteral("ok"));
    } catch (...) {
        out(errorLine(std::current_exception()));
    }
    co_return 0;
}

QCoro::Task<int> sendSelf(const Hooks &hooks, Out out)
{
    const QString address = firstAccount(hooks, out);
    if (address.isEmpty())
        co_return 1;
    // Taken once, because the same text has to appear in the subject sent and in the search for it
    // afterwards.
    const QString stamp = timeStamp(QTime::currentTime());
    try {
        // Every operand of a co_await below is a named value: GCC 12 destroys some
        // temporaries of an awaited expression twice.
        const QString recent = QStringLiteral("subject:\"Tidewick test\" newer_than:1h");
        // Searching before sending is what holds the probe to one message an hour: a test found
        // from the last hour is reported and nothing is sent.
        const QStringList earlier = co_await listMessages(hooks, address, recent);
        if (!earlier.isEmpty()) {
            out(QStringLiteral("already sent earlier"));
            co_return co_await report(hooks, address, earlier, out);
        }
        if (!hooks.send)
            missing("The sync engine");
        const DraftFields test{address, address, QStringLiteral("Tidewick test ") + stamp,
                               QStringLiteral("Sent from Tidewick to check sending works. Café ✓"), {}};
        co_await hooks.send(test);
        out(QStringLiteral("sent"));
        const std::chrono::milliseconds pause(4000);
        // Gives the server four seconds to deliver and index the message; searching at once could
        // end in NOT FOUND although sending worked.
        co_await Clock::shared().sleep(pause);
        // The stamp within the quotes narrows the search to this run's message, so an older test
        // with another time doesn't pass for it.
        const QString exact = QStringLiteral("subject:\"Tidewick test ") + stamp + QLatin1Char('"');
        const QStringList found = co_await listMessages(hooks, address, exact);
        co_return co_await report(hooks, address, found, out);
    } catch (...) {
        out(errorLine(std::current_exception()));
    }
    co_return 0;
}

} // namespace Probes
