#pragma once

// Starts and stops the private Dovecot of the dovecot-fixture script for one test. Its code
// is compiled once (DovecotFixture.cpp, the library tidewick_test_dovecot), which every test
// that includes this header links.

#include "imap/IMAPArgs.h"
#include "imap/IMAPConnection.h"
#include "imap/IMAPSync.h"
#include "imap/Trust.h"
#include "model/Account.h"
#include "platform/Async.h"
#include "support/Programs.h"
#include "support/TestRequests.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTest>

#include <deque>
#include <memory>
#include <utility>

// The composition root's wiring of the engines (app/Root.h); only tests that link the
// application library call engine().
class Mailbox;
class Sync;
namespace Root {
void wireEngine(Sync &sync, IMAPSync &imap);
IMAPSync::Requests &imapRequests(Sync &sync);
}

struct DovecotFixture {
    QString folder;
    int port = 0;
    QString user = QStringLiteral("tester");
    QString password;
    // The IMAP engine's requests, answered as the key chain would: this server's password.
    TestRequests requests = [this] {
        TestRequests answering;
        answering.onPassword = [this](const QString &) { return std::optional<QString>(password); };
        return answering;
    }();

    static QString script();
    static int freePort();

    // The folders the user has at the start: INBOX, Sent, Trash, Archive and Junk, or
    // INBOX alone (a fresh account on many servers).
    enum class Folders { Usual, InboxOnly };
    // Where the user's folders are: beside INBOX with "/" between levels, or under it with
    // "." (the personal namespace "INBOX." of Courier and Cyrus).
    enum class Namespace { Root, UnderInbox };

    // Starts Dovecot on `wantedPort` (a free one when 0); `capability`, when not empty,
    // replaces what the server announces. Returns false with the script's output shown.
    bool start(int wantedPort = 0, const QString &capability = {}, Folders folders = Folders::Usual,
               Namespace space = Namespace::Root);
    void stop();

    // Starts the SMTP sink with implicit TLS on this server's certificate, taking
    // `address` with the server's password and writing what it receives under `out`.
    // `more` goes to the sink as it is (--stall, --port). Its port; 0 when it did not start.
    int startSink(QProcess &sink, const QString &out, const QString &address, const QStringList &more = {}) const;
    // startSink() for `account`, which then sends through it: false when it did not start.
    bool sendThroughSink(Account &account, QProcess &sink, const QString &out) const;
    // Kills the server at once (its mail stays), or starts it again.
    void kill() const;
    bool restart() const;

    // Makes our connections trust `pem` (a file of the fixture) through the settings,
    // instead of or besides what they trusted so far.
    void trust(const QString &pem, bool besides = false) const;

    // The fixture's mailbox as an account of ours.
    Account account() const;

    // A connection of the test's own, signed in, to set up and read the server's side.
    std::unique_ptr<IMAPConnection> signedIn() const;

    // The program's engines on this server: a sync engine on the cache file `cache` and an
    // IMAP engine, wired as the window wires them, signing in with the fixture's password.
    // (A template only so that tests without the sync engine need not include it.)
    template <typename Engine = Sync>
    std::pair<std::unique_ptr<Engine>, std::unique_ptr<IMAPSync>> engine(Mailbox &box, const QString &cache) const
    {
        auto sync = std::make_unique<Engine>(box, cache);
        // This server's password; the rest as the program answers it.
        auto &answering = *engineRequests.emplace_back(std::make_unique<TestRequests>(requests));
        answering.behind = &Root::imapRequests(*sync);
        auto imap = std::make_unique<IMAPSync>(answering);
        Root::wireEngine(*sync, *imap);
        return {std::move(sync), std::move(imap)};
    }
    mutable std::deque<std::unique_ptr<TestRequests>> engineRequests;

    // The folders an account of ours finds beside the inbox, and any `more`, made on the server.
    static void makeFolders(IMAPConnection &connection, const QStringList &more = {});

    // From now on the server keeps the commands of each new session (the sessions
    // already open stay unrecorded); what it kept before is dropped.
    void recordCommands() const;
    // The commands the recorded sessions sent, in no set order across sessions.
    QStringList commands() const;

    QString log() const;
};
