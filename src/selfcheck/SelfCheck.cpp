#include "selfcheck/SelfCheck.h"

#include "platform/Paths.h"
#include "selfcheck/AIChecks.h"
#include "selfcheck/AskChecks.h"
#include "selfcheck/AssistChecks.h"
#include "selfcheck/CalendarChecks.h"
#include "selfcheck/CalendarTabChecks.h"
#include "selfcheck/ClientFileChecks.h"
#include "selfcheck/ComposeChecks.h"
#include "selfcheck/GmailChecks.h"
#include "selfcheck/IMAPChecks.h"
#include "selfcheck/LabelChecks.h"
#include "selfcheck/ListChecks.h"
#include "selfcheck/ListSettingChecks.h"
#include "selfcheck/MCPChecks.h"
#include "selfcheck/MailboxChecks.h"
#include "selfcheck/ReaderChecks.h"
#include "selfcheck/RecordChecks.h"
#include "selfcheck/RichChecks.h"
#include "selfcheck/SettingsPrefsChecks.h"
#include "selfcheck/ShellChecks.h"
#include "selfcheck/StoreChecks.h"
#include "selfcheck/SystemChecks.h"
#include "selfcheck/SuggestChecks.h"
#include "selfcheck/TextEngineChecks.h"
#include "selfcheck/TimeChecks.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace SelfCheck {

namespace {

// The run's private sandbox: settings, data, cache and scratch files all live below it,
// so the run never reads or changes the user's own, and it goes away when the run ends.
std::unique_ptr<QTemporaryDir> sandbox;

void openSandbox()
{
    sandbox = std::make_unique<QTemporaryDir>(QDir(QDir::tempPath()).filePath(QStringLiteral("tidewick-selfcheck-XXXXXX")));
    if (!sandbox->isValid()) {
        std::fputs("FAIL self-check: a private temporary folder could be made\n", stdout);
        std::fflush(stdout);
        _exit(1);
    }
    Paths::redirect(sandbox->path());
}

void closeSandbox()
{
    Paths::redirect({});
    sandbox.reset();
}

void print(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

} // namespace

void check(const QString &name, bool verdict)
{
    print((verdict ? QStringLiteral("ok  ") : QStringLiteral("FAIL ")) + name);
    if (!verdict) {
        std::fflush(stdout);
        // Nothing of the user's was touched; drop the sandbox and stop right here.
        closeSandbox();
        _exit(1);
    }
}

QString scratch(const QString &prefix, const QString &suffix)
{
    return QDir(Paths::tempDir()).filePath(prefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + suffix);
}

void waitUntil(const std::function<bool()> &done)
{
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

void run()
{
    openSandbox();

    // The blocks run strictly in this order; later checks rely on what earlier ones
    // leave behind (the demo mailbox, the rows of the run's scratch cache, and the shared
    // settings of "prefs: the shared settings load with AI on without touching themselves").
    //  1 shared settings                    2 addresses, base64url, redirect, MIME writer
    //  3 calendar, calendar tab             4 timed mail
    //  5 Gmail upload ... reply-all         6 rich text
    //  7 remote images, Gmail records, waiting
    //  8 AI answers and requests            9 quiet hours, important mail
    // 10 client file, cache, contacts, IMAP, rules, drafts, MIME reader, SMTP, accounts
    // 11 demo mailbox                      12 MCP, AI, Ask
    // 13 migration, text size              14 labels
    // 15 palette, row labels               16 agents
    // 17 settings

    sharedSettingsCheck();   // 1
    addressChecks();         // 2
    writerChecks();          // 2
    calendarChecks();        // 3
    calendarTabChecks();     // 3, right after the calendar checks
    timeChecks();            // 4
    uploadCheck();           // 5
    draftChecks();           // 5
    recipientHeaderCheck();  // 5
    replyAllCheck();         // 5, "reply all: sender and To in To, Cc in Cc, each once and never you"
    richChecks();            // 6, after the reply-all check
    remoteImageCheck();      // 7, "remote images: found in img, CSS and background; not in links or cid images"
    gmailRecordChecks();     // 7
    waitingChecks();         // 7
    aiAnswerChecks();        // 8
    notificationPrefsChecks(); // 9
    clientFileCheck();       // 10, before the cache checks
    cacheRowChecks(QDateTime::currentDateTimeUtc()); // 10, after the client-file check
    retryRuleCheck();        // 10, after the cache checks
    logoDomainCheck();       // 10, after the retry rule
    contactChecks();         // 10, after the cache checks
    addressListChecks();     // 10
    cacheBodyChecks();       // 10, a second store on the run's cache
    imapReaderChecks();      // 10, before the rules check
    rulePatchCheck();        // 10, after the IMAP reader checks
    draftMergeCheck();       // 10
    mimeReaderChecks();      // 10, after the rules and saved-draft checks
    smtpProviderChecks();    // 10, after the MIME reader checks
    oldAccountCheck();       // 10, "accounts: saved before ports existed, an IMAP account keeps iCloud's servers"
    demoMailboxChecks();     // 11
    // 12, from "mailto: addresses, cc, bcc, subject and body (RFC 6068: %XX decoded, + stays, CRLF becomes a newline)"
    // to "rules: saved and read back"
    mailtoRuleChecks();
    printPageCheck();        // 12, "print: header escaped (subject, from, to, date), then the body; blocked images stay blocked"
    // 12, "trackers: 1x1 / 0x0 / hidden / tracker-host images go, real images (10x1, line-height:1, pixelgallery.example) stay"
    trackerCheck();
    mcpServerChecks();       // 12, the MCP server over the demo mailbox
    mcpSetupChecks();        // 12, "mcp setup: …", after "mcp: read_message gives plain text"
    htmlTextChecks();        // 12, "mcp: HTML to text keeps line breaks, drops scripts"
    aiChecks();              // 12, the assistant, the full-text index, the AI cache and the AI jobs' settings
    askChecks();             // 12, the answer blocks, then the search language, suggestions and chats
    migrationChecks();       // 13
    textSizeCheck();         // 13
    selectionChecks();       // 14
    labelChecks();           // 14
    paletteChecks();         // 15
    rowLabelChecks();        // 15, after the palette checks
    agentChecks();           // 16
    listSettingChecks();     // 17
    fromLineCheck();         // 17
    replyToHeaderCheck();    // 17
    aiStatusCheck();         // 17, before the preference checks
    settingsPrefsChecks();   // 17, after the AI status check
    // 17, after the preference checks: from "cache: messages, opened ones and bytes per account"
    // to "cache: clearing one account keeps its list and the other account"
    cacheSizeChecks(QDateTime::currentDateTimeUtc());

    print(QStringLiteral("self-check ok"));
    std::fflush(stdout);
    closeSandbox();
}

} // namespace SelfCheck
