#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The developer probes of the command line. Each one is a task that writes its lines
// through `Probes::Out` and gives the process's exit status; the entry ends the process
// with it. They reach the mail subsystems only through `ProbeHooks`.
namespace Probes {

using Out = std::function<void(const QString &line)>;

struct Contact {
    QString name;
    QString email;
};

// The fields of the probes' test drafts; everything else of a draft keeps its default.
struct DraftFields {
    QString from;
    QString to;
    QString subject;
    QString body;
    QString gmailID; // empty for a new server draft
};

struct Greeting {
    QString greeting;
    // The words of the first untagged reply to CAPABILITY, without the response name.
    QStringList capabilities;
};

struct MessageInfo {
    QStringList labelIds;
    QString subject;
};

// What the probes call in other subsystems. A member left empty behaves as the
// subsystem behind it would with nothing configured: no accounts, no people, and a
// failure for any server request. The sync, Gmail and IMAP subsystems fill them in.
struct Hooks {
    // Accounts::load, handed to Mailbox::setAccounts; the addresses in stored order.
    std::function<QStringList()> loadAccounts;
    // Sync::people for the typed query.
    std::function<QCoro::Task<QList<Contact>>(QString query)> people;
    // Sync::saveDraft: the server draft id.
    std::function<QCoro::Task<QString>(DraftFields draft)> saveDraft;
    // GET "drafts/<id>" on a fresh Gmail client for the address: the fetched draft's id.
    std::function<QCoro::Task<QString>(QString address, QString draftID)> fetchDraft;
    // Sync::isIMAP.
    std::function<bool(QString address)> isIMAP;
    // Sync::deleteDraft, through the engine's Gmail client for the address.
    std::function<QCoro::Task<>(QString address, QString draftID)> deleteDraft;
    // GET "drafts" with q on a fresh Gmail client: the entries of the first page.
    std::function<QCoro::Task<int>(QString address, QString query)> countDrafts;
    // Greeting and CAPABILITY over an unopened IMAP connection to host:993, then LOGOUT.
    std::function<QCoro::Task<Greeting>(QString host)> imapGreeting;
    // Gmail::list with no label on a fresh client.
    std::function<QCoro::Task<QStringList>(QString address, QString query, int max)> listMessages;
    // Sync::send.
    std::function<QCoro::Task<>(DraftFields draft)> send;
    // Gmail::metadata: nothing when the server no longer has the message.
    std::function<QCoro::Task<std::optional<MessageInfo>>(QString address, QString id)> metadata;
    // The process-wide hooks the entry uses.
    static Hooks &shared();
};

// Writes one line to standard output and flushes it, so a pipe sees each line at once.
void printLine(const QString &line);

QCoro::Task<int> people(const Hooks &hooks, QString query, Out out);
QCoro::Task<int> draftTest(const Hooks &hooks, Out out);
QCoro::Task<int> drafts(const Hooks &hooks, QString query, Out out);
QCoro::Task<int> imapProbe(const Hooks &hooks, QString host, Out out);
QCoro::Task<int> sendSelf(const Hooks &hooks, Out out);

// The stamp of a send-to-self subject: the time of day in the user's locale, with seconds.
QString timeStamp(const QTime &time);

} // namespace Probes
