// The IMAP account engine against a real Dovecot, with a scratch cache.
#include "DovecotFixture.h"

#include "imap/IMAPArgs.h"
#include "imap/IMAPConnection.h"
#include "imap/IMAPError.h"
#include "imap/IMAPSync.h"
#include "model/Address.h"
#include "model/MIMEParse.h"
#include "model/Store.h"
#include "platform/Async.h"
#include "platform/Failure.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

QByteArray message(const QString &subject, const QString &body, const QString &extra = {})
{
    return QStringLiteral("From: Ann Example <ann@example.test>\r\nTo: tester@example.test\r\nSubject: %1\r\n"
                          "Message-ID: <%2@example.test>\r\n%3Content-Type: text/plain; charset=utf-8\r\n"
                          "Content-Transfer-Encoding: 8bit\r\n\r\n%4\r\n")
        .arg(subject, QString(subject).replace(QLatin1Char(' '), QLatin1Char('.')), extra, body)
        .toUtf8();
}

} // namespace

class TestIMAPSync : public QObject {
    Q_OBJECT

    DovecotFixture dovecot;
    QTemporaryDir scratch;
    std::unique_ptr<Store> store;
    std::unique_ptr<IMAPSync> engine;
    std::unique_ptr<IMAPConnection> other; // another client of the same mailbox
    Account account;
    QList<QList<Mail>> arrivals;
    int forgotten = 0;
    TestRequests requests;

    IMAPReply as(const QString &command, std::optional<QByteArray> literal = std::nullopt)
    {
        return Async::wait(other->run(command, literal));
    }
    void append(const QString &folder, const QByteArray &bytes, const QString &flags = {})
    {
        as(QStringLiteral("APPEND ") + IMAPArgs::quote(folder) + QStringLiteral(" (") + flags
               + QStringLiteral(") \"14-Nov-2026 17:21:47 -0500\""),
           bytes);
    }
    QStringList uids(const QString &folder, const QString &criteria = QStringLiteral("ALL"))
    {
        as(QStringLiteral("SELECT ") + IMAPArgs::quote(folder));
        QStringList result;
        for (const auto &tokens : IMAPParse::untagged(as(QStringLiteral("UID SEARCH ") + criteria)))
            for (size_t i = 1; i < tokens.size(); ++i)
                result << tokens[i].text().value_or(QString());
        return result;
    }
    std::optional<Mail> row(const QString &subject)
    {
        for (const Mail &m : store->all(1000))
            if (m.subject == subject)
                return m;
        return std::nullopt;
    }
    void pass() { Async::wait(engine->once(account)); }

private slots:
    void initTestCase()
    {
        QVERIFY(dovecot.start());
        dovecot.trust(QStringLiteral("ca.pem"));
        other = dovecot.signedIn();
    }
    void cleanupTestCase()
    {
        other.reset();
        dovecot.stop();
    }
    void init()
    {
        // A fresh mailbox, cache and engine for every case. INBOX is selected first:
        // deleting the selected folder would end the session.
        if (!uids(QStringLiteral("INBOX")).isEmpty()) {
            as(QStringLiteral("STORE 1:* +FLAGS.SILENT (\\Deleted)"));
            as(QStringLiteral("EXPUNGE"));
        }
        for (const auto &[name, flags] : Async::wait(other->list()))
            if (name != QLatin1String("INBOX"))
                as(QStringLiteral("DELETE ") + IMAPArgs::quote(name));
        DovecotFixture::makeFolders(*other);
        as(QStringLiteral("UNSELECT"));
        store = std::make_unique<Store>(scratch.filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + ".db"));
        requests = dovecot.requests;
        engine = std::make_unique<IMAPSync>(requests);
        engine->store = store.get();
        connect(engine.get(), &IMAPSync::incoming, this, [this](const QString &, const QList<Mail> &mails) { arrivals << mails; });
        connect(engine.get(), &IMAPSync::bodiesStale, this, [this] { ++forgotten; });
        arrivals.clear();
        forgotten = 0;
        account = {};
        account = dovecot.account();
    }

    void firstSyncFillsInboxAndSent()
    {
        append("INBOX", message("lunch", "see you at noon"));
        append("INBOX", message("read one", "old news"), "\\Seen \\Flagged");
        append("Sent", message("Re: lunch", "yes", "In-Reply-To: <lunch@example.test>\r\nReferences: <lunch@example.test>\r\n"),
               "\\Seen");
        pass();
        const auto lunch = row("lunch"), read = row("read one"), reply = row("Re: lunch");
        QVERIFY(lunch && read && reply);
        QCOMPARE(lunch->labels, (QSet<QString>{"INBOX", "UNREAD"}));
        QCOMPARE(read->labels, (QSet<QString>{"INBOX", "STARRED"}));
        QCOMPARE(reply->labels, (QSet<QString>{"SENT"}));
        QCOMPARE(lunch->fromName, QStringLiteral("Ann Example"));
        QCOMPARE(lunch->fromEmail, QStringLiteral("ann@example.test"));
        QCOMPARE(lunch->snippet, QStringLiteral("see you at noon"));
        QCOMPARE(lunch->thread, reply->thread);
        QVERIFY(lunch->thread != read->thread);
        QCOMPARE(lunch->date.toUTC(), QDateTime(QDate(2026, 11, 14), QTime(22, 21, 47), Qt::UTC));
        QVERIFY(lunch->gid.endsWith(QLatin1String("|INBOX")));
        QVERIFY(reply->gid.endsWith(QLatin1String("|Sent")));
        // A first sync announces nothing as new.
        QVERIFY(arrivals.isEmpty());
    }

    // Other programs thread by In-Reply-To alone: A, B answering A, C answering B, and the
    // user's reply to C in Sent are one conversation, as THREAD REFERENCES makes them; a
    // message answering one that is not cached keeps its own key. Where the sender wants
    // replies is kept with the row.
    void repliesByInReplyToAreOneConversation()
    {
        const auto reply = [](const char *parent) { return QStringLiteral("In-Reply-To: <%1@example.test>\r\n").arg(QLatin1String(parent)); };
        append("INBOX", message("A", "first", QStringLiteral("Reply-To: Shop Help <help@shop.example>\r\n")));
        append("INBOX", message("B", "second", reply("A")));
        pass();
        append("INBOX", message("C", "third", reply("B")));
        append("INBOX", message("D", "elsewhere", reply("gone")));
        pass();
        append("Sent", message("Re: C", "mine", reply("C") + QStringLiteral("References: <B@example.test> <C@example.test>\r\n")),
               "\\Seen");
        pass();
        const auto a = row("A"), b = row("B"), c = row("C"), mine = row("Re: C"), d = row("D");
        QVERIFY(a && b && c && mine && d);
        QCOMPARE(b->thread, a->thread);
        QCOMPARE(c->thread, a->thread);
        QCOMPARE(mine->thread, a->thread);
        QCOMPARE(d->thread, account.email + QStringLiteral(":<gone@example.test>"));
        QCOMPARE(a->replyTo, QStringLiteral("Shop Help <help@shop.example>"));
        QCOMPARE(b->replyTo, QString());

        // The same when the three arrive in one fetch.
        init();
        append("INBOX", message("X", "first"));
        append("INBOX", message("Y", "second", reply("X")));
        append("INBOX", message("Z", "third", reply("Y")));
        pass();
        QCOMPARE(row("Z")->thread, row("X")->thread);
        QCOMPARE(row("Y")->thread, row("X")->thread);
    }

    void newMailReachesTheHookOnce()
    {
        pass();
        append("INBOX", message("fresh", "hello"));
        append("INBOX", message("already read", "hello"), "\\Seen");
        pass();
        QCOMPARE(arrivals.size(), 1);
        QCOMPARE(arrivals[0].size(), 1);
        QCOMPARE(arrivals[0][0].subject, QStringLiteral("fresh"));
        pass();
        QCOMPARE(arrivals.size(), 1);
    }

    void changesElsewhereAreMirrored()
    {
        append("INBOX", message("to be read", "x"));
        append("INBOX", message("to be expunged", "y"));
        pass();
        QVERIFY(row("to be read") && row("to be expunged"));
        const QString readUid = row("to be read")->gid.section('|', 0, 0);
        const QString goneUid = row("to be expunged")->gid.section('|', 0, 0);
        as("SELECT INBOX");
        as("UID STORE " + readUid + " +FLAGS.SILENT (\\Seen)");
        as("UID STORE " + goneUid + " +FLAGS.SILENT (\\Deleted)");
        as("EXPUNGE");
        pass();
        QCOMPARE(row("to be read")->labels, QSet<QString>{"INBOX"});
        QVERIFY(!row("to be expunged"));
    }

    void aRecreatedFolderDropsItsRows()
    {
        append("Sent", message("old sent", "x"), "\\Seen");
        pass();
        QVERIFY(row("old sent"));
        as("DELETE Sent");
        as("CREATE Sent");
        append("Sent", message("new sent", "x"), "\\Seen");
        pass();
        QVERIFY(!row("old sent"));
        QVERIFY(row("new sent"));
        QCOMPARE(forgotten, 1);
    }

    void readingTheWholeMessageLeavesItUnread()
    {
        const QByteArray bytes = message("private", "body text");
        append("INBOX", bytes);
        pass();
        QCOMPARE(Async::wait(engine->raw(account, *row("private"))), bytes);
        QCOMPARE(uids("INBOX", "UNSEEN").size(), 1);
    }

    void openingAMessageLeavesItUnread()
    {
        const QByteArray bytes = "From: a@example.test\r\nSubject: files\r\nMIME-Version: 1.0\r\n"
                                 "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
                                 "Content-Type: text/plain\r\n\r\nsee <attached> & this\r\n> quoted\r\n--b\r\n"
                                 "Content-Type: application/pdf; name=a.pdf\r\nContent-Disposition: attachment; filename=a.pdf\r\n"
                                 "Content-Transfer-Encoding: base64\r\n\r\nJVBERi0=\r\n--b--\r\n";
        append("INBOX", bytes);
        pass();
        const Mail mail = *row("files");
        const Opened opened = Async::wait(engine->body(account, mail));
        // Escaped as Gmail's plain bodies are: & and <, and a quote's ">" stays itself.
        QCOMPARE(opened.html, QStringLiteral("<pre>see &lt;attached> &amp; this\r\n> quoted</pre>"));
        QCOMPARE(opened.attachments.size(), 1);
        QCOMPARE(opened.attachments[0].name, QStringLiteral("a.pdf"));
        QCOMPARE(Async::wait(engine->attachment(account, mail, opened.attachments[0].id)), QByteArray("%PDF-"));
        QVERIFY_THROWS_EXCEPTION(IMAPError, Async::wait(engine->attachment(account, mail, QStringLiteral("9"))));
        QCOMPARE(uids("INBOX", "UNSEEN").size(), 1);
    }

    // One attachment comes by its section alone, decoded as the whole message would give it.
    void partsComeAlone_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QString>("path");
        const QByteArray inner = "From: b@example.test\r\nSubject: inner\r\n\r\nhello\r\n";
        const QByteArray mixed = "From: a@example.test\r\nSubject: parts\r\nMIME-Version: 1.0\r\n"
                                 "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
                                 "Content-Type: text/plain\r\n\r\nbody\r\n--b\r\n"
                                 "Content-Type: multipart/mixed; boundary=c\r\n\r\n--c\r\n"
                                 "Content-Type: application/pdf; name=a.pdf\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                                 "JVBERi0xLjQK\r\nAAEC/w==\r\n--c--\r\n--b\r\n"
                                 "Content-Type: text/plain; name=n.txt\r\nContent-Disposition: attachment\r\n"
                                 "Content-Transfer-Encoding: quoted-printable\r\n\r\ncaf=C3=A9 =\r\nbar\r\n\r\n\r\n--b\r\n"
                                 "Content-Type: message/rfc822\r\n\r\n" + inner + "\r\n--b--\r\n";
        QTest::newRow("base64 in a nested multipart") << mixed << "2.1";
        QTest::newRow("quoted-printable text ending in blank lines") << mixed << "3";
        QTest::newRow("a forwarded message") << mixed << "4";
        QTest::newRow("a message that is one file")
            << QByteArray("From: a@example.test\r\nSubject: parts\r\nContent-Type: application/zip; name=z.zip\r\n"
                          "Content-Transfer-Encoding: base64\r\n\r\nUEsDBA==\r\n") << "1";
    }
    void partsComeAlone()
    {
        QFETCH(QByteArray, raw);
        QFETCH(QString, path);
        append("INBOX", raw);
        pass();
        const Mail mail = *row("parts");
        const ParsedMail whole = MIMEParse::parse(raw);
        const auto part = std::find_if(whole.attachments.cbegin(), whole.attachments.cend(),
                                       [&](const ParsedMail::Part &p) { return p.path == path; });
        QVERIFY(part != whole.attachments.cend());
        QCOMPARE(Async::wait(engine->attachment(account, mail, path)), part->data);
        QCOMPARE(uids("INBOX", "UNSEEN").size(), 1);
    }

    void untrashReturnsWhereItCameFrom()
    {
        append("Sent", message("my reply", "x"), "\\Seen");
        pass();
        const Mail sent = *row("my reply");
        Async::wait(engine->modify(account, sent, {"TRASH"}, {}));
        const auto now = engine->movedTo(sent.id());
        QVERIFY(now);
        Mail trashed = sent;
        trashed.gid = QString::number(now->second) + QStringLiteral("|Trash");
        Async::wait(engine->untrash(account, trashed));
        QCOMPARE(uids("Trash").size(), 0);
        QCOMPARE(uids("Sent").size(), 1);
        QCOMPARE(uids("INBOX").size(), 0);
    }

    void archiveTrashStarReadAndUndo()
    {
        append("INBOX", message("keep", "x"));
        pass();
        const Mail mail = *row("keep");
        Async::wait(engine->modify(account, mail, {}, {"INBOX"}));
        QCOMPARE(uids("INBOX").size(), 0);
        QCOMPARE(uids("Archive").size(), 1);
        const auto archived = engine->movedTo(mail.id());
        QVERIFY(archived);
        QCOMPARE(archived->first, QStringLiteral("Archive"));
        QCOMPARE(QString::number(archived->second), uids("Archive").front());
        // Undo brings it back to where it was.
        Async::wait(engine->modify(account, mail, {"INBOX"}, {}));
        QCOMPARE(uids("Archive").size(), 0);
        QCOMPARE(uids("INBOX").size(), 1);
        QVERIFY(!engine->movedTo(mail.id()));

        // Back in the inbox is no new mail; what did arrive meanwhile is.
        append("INBOX", message("fresh", "x"));
        pass();
        QStringList announced;
        for (const QList<Mail> &mails : std::as_const(arrivals))
            for (const Mail &m : mails)
                announced << m.subject;
        QCOMPARE(announced, QStringList{QStringLiteral("fresh")});
        const Mail back = *row("keep");
        Async::wait(engine->modify(account, back, {"STARRED"}, {"UNREAD"}));
        QCOMPARE(uids("INBOX", "FLAGGED SEEN").size(), 1);
        Async::wait(engine->modify(account, back, {"UNREAD"}, {"STARRED"}));
        QCOMPARE(uids("INBOX", "UNFLAGGED UNSEEN").size(), 2); // with "fresh"

        Async::wait(engine->modify(account, back, {"TRASH"}, {}));
        QCOMPARE(uids("Trash").size(), 1);
        QCOMPARE(engine->undoFolder(back.id()), QStringLiteral("INBOX"));
        Async::wait(engine->emptyTrash(account));
        QCOMPARE(uids("Trash").size(), 0);
        // An empty Trash is fine too.
        Async::wait(engine->emptyTrash(account));
    }

    // Several messages change as one command per folder, each recorded for Undo, and
    // come back out of the Trash as one move per origin.
    void aSetChangesWithOneCommandPerFolder()
    {
        dovecot.recordCommands();
        for (int i = 0; i < 3; ++i)
            append("INBOX", message(QStringLiteral("in %1").arg(i), "x"));
        for (int i = 0; i < 2; ++i)
            append("Sent", message(QStringLiteral("sent %1").arg(i), "x"), "\\Seen");
        pass();
        QList<Mail> all;
        for (const char *subject : {"in 0", "in 1", "in 2", "sent 0", "sent 1"})
            all << *row(subject);
        Async::wait(engine->modify(account, all.mid(0, 3), {"STARRED"}, {"UNREAD"}));
        QCOMPARE(uids("INBOX", "FLAGGED SEEN").size(), 3);

        Async::wait(engine->modify(account, all, {"TRASH"}, {"INBOX"}));
        QCOMPARE(uids("Trash").size(), 5);
        QList<Mail> trashed;
        QSet<quint32> newUids;
        for (const Mail &mail : std::as_const(all)) {
            const auto now = engine->movedTo(mail.id());
            QVERIFY(now && now->first == QLatin1String("Trash") && now->second != 0);
            newUids.insert(now->second);
            Mail there = mail;
            there.gid = QString::number(now->second) + QStringLiteral("|Trash");
            trashed << there;
        }
        QCOMPARE(newUids.size(), 5);
        Async::wait(engine->untrash(account, trashed));
        QCOMPARE(uids("Trash").size(), 0);
        QCOMPARE(uids("INBOX").size(), 3);
        QCOMPARE(uids("Sent").size(), 2);

        const auto sent = [&](const QString &command) { return dovecot.commands().filter(command).size(); };
        QTRY_COMPARE(sent(QStringLiteral(" UID STORE ")), 2); // \Flagged and \Seen
        // To the Trash from each folder, and back to each.
        QTRY_COMPARE(sent(QStringLiteral(" UID MOVE ")), 4);
    }

    // Back to the inbox with no record of the move (another run made it): the message is
    // found where its row says and moved back, or the change fails and the server is left.
    void backToInboxWithoutARecord()
    {
        append("INBOX", message("gone", "x"));
        append("Archive", message("archived", "x"));
        pass();
        Async::wait(engine->open(account, QStringLiteral("Archive"), QStringLiteral("Archive")));
        const Mail inboxRow = *row("gone");
        const Mail archiveRow = *row("archived");
        Async::wait(engine->modify(account, inboxRow, {}, {"INBOX"}));
        engine->moved.clear(); // as after a restart
        QCOMPARE(uids("Archive").size(), 2);

        // The inbox row's UID is gone: nothing tells where it went.
        QVERIFY_THROWS_EXCEPTION(IMAPError, Async::wait(engine->modify(account, inboxRow, {"INBOX"}, {})));
        QCOMPARE(uids("Archive").size(), 2);
        QCOMPARE(uids("INBOX").size(), 0);

        // A row of the archived copy itself goes back.
        Async::wait(engine->modify(account, archiveRow, {"INBOX"}, {}));
        QCOMPARE(uids("Archive").size(), 1);
        QCOMPARE(uids("INBOX").size(), 1);
        QCOMPARE(uids("INBOX", QStringLiteral("HEADER Subject archived")).size(), 1);

        // Already in the inbox: nothing to move.
        pass();
        std::optional<Mail> back;
        for (const Mail &m : store->all(1000))
            if (m.subject == QLatin1String("archived") && m.gid.endsWith(QLatin1String("|INBOX")))
                back = m;
        QVERIFY(back);
        Async::wait(engine->modify(account, *back, {"INBOX"}, {}));
        QCOMPARE(uids("INBOX").size(), 1);
        QCOMPARE(uids("Archive").size(), 1);
    }

    void searchFindsEightBitText()
    {
        append("INBOX", message("menu", "un café noir"));
        append("INBOX", message("other", "tea"));
        const QStringList keys = Async::wait(engine->search(QStringLiteral("café"), account, std::nullopt));
        QCOMPARE(keys.size(), 1);
        QVERIFY(row("menu"));
        QCOMPARE(keys[0], row("menu")->id());
        QVERIFY(!engine->lastSearchError);
        // A word that merely contains "sent" still searches the inbox.
        append("INBOX", message("slides", "the presentation"));
        QCOMPARE(Async::wait(engine->search(QStringLiteral("presentation"), account, std::nullopt)).size(), 1);
        append("Sent", message("my slides", "the presentation"), "\\Seen");
        const QStringList sent = Async::wait(engine->search(QStringLiteral("presentation in:sent"), account,
                                                            QStringLiteral("TEXT \"presentation\"")));
        QCOMPARE(sent.size(), 1);
        QVERIFY(sent[0].endsWith(QLatin1String("|Sent")));
    }

    // A server gone between passes fails the pass; the next one after its return
    // picks up everything, and announces the new mail once.
    void aPassAfterTheServerCameBackLosesNothing()
    {
        pass();
        append("INBOX", message("during outage", "x"));
        other.reset();
        dovecot.kill();
        QVERIFY_THROWS_EXCEPTION(Failure, pass());
        QVERIFY(dovecot.restart());
        QTest::qWait(300);
        pass();
        QVERIFY(row("during outage"));
        QCOMPARE(arrivals.size(), 1);
        other = dovecot.signedIn();
    }

    // An engine that goes while it is still opening a connection ends that connection with
    // it, rather than leaving its thread in the handshake.
    void anEngineGoneWhileConnectingClosesTheConnection()
    {
        QTcpServer silent; // takes the connection and never answers
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        account.imapPort = silent.serverPort();
        engine->once(account); // waits on the server for good
        QTRY_VERIFY(silent.hasPendingConnections());
        QTcpSocket *peer = silent.nextPendingConnection();
        QVERIFY(peer->state() == QAbstractSocket::ConnectedState);
        engine.reset();
        QTRY_VERIFY(peer->state() == QAbstractSocket::UnconnectedState);
    }

    // Without MOVE and UIDPLUS a move ends in a plain EXPUNGE, which would also remove
    // a message another client flagged \Deleted: that one must survive.
    void anotherClientsDeletedMessageSurvivesAMove()
    {
        DovecotFixture plain;
        QVERIFY(plain.start(0, QStringLiteral("IMAP4rev1 SASL-IR LITERAL+ IDLE NAMESPACE")));
        plain.trust(QStringLiteral("ca.pem"), true);
        IMAPConnection peer(QStringLiteral("127.0.0.1"), plain.port);
        Async::wait(peer.open());
        Async::wait(peer.login(plain.user, plain.password));
        QVERIFY(!Async::wait(peer.capabilities()).contains(QStringLiteral("UIDPLUS")));
        for (const char *subject : {"flagged elsewhere", "to archive"})
            Async::wait(peer.run(QStringLiteral("APPEND INBOX ()"), message(subject, "x")));
        Async::wait(peer.run(QStringLiteral("CREATE Archive")));
        Async::wait(peer.run(QStringLiteral("SELECT INBOX")));
        Async::wait(peer.run(QStringLiteral("STORE 1 +FLAGS.SILENT (\\Deleted)")));

        Account plainAccount = account;
        plainAccount.imapPort = plain.port;
        requests.onPassword = [&](const QString &) { return std::optional<QString>(plain.password); };
        Async::wait(engine->once(plainAccount));
        const Mail mail = *row("to archive");
        Async::wait(engine->modify(plainAccount, mail, {}, {"INBOX"}));

        const auto count = [&](const QString &folder, const QString &criteria) {
            Async::wait(peer.run(QStringLiteral("SELECT ") + folder));
            return IMAPParse::untagged(Async::wait(peer.run(QStringLiteral("UID SEARCH ") + criteria))).front().size() - 1;
        };
        QCOMPARE(count(QStringLiteral("Archive"), QStringLiteral("ALL")), size_t(1));
        QCOMPARE(count(QStringLiteral("INBOX"), QStringLiteral("SUBJECT \"flagged elsewhere\"")), size_t(1));
        // The moved original waits, flagged \Deleted, for an expunge; the list drops it now.
        Async::wait(engine->once(plainAccount));
        QVERIFY(!row("to archive"));
        // Undo finds the moved message by its Message-ID.
        QVERIFY(engine->movedTo(mail.id()) && engine->movedTo(mail.id())->second > 0);
        plain.stop();
    }

    // An account with INBOX alone, as many servers give a fresh one: the pass, searching
    // and emptying the Trash make nothing; archive, trash and the Sent copy make their
    // folder when first needed, with its special use where the server takes one then, and
    // under INBOX where the server keeps the user's folders there (its NAMESPACE).
    void foldersAreMadeWhenFirstNeeded_data()
    {
        QTest::addColumn<QString>("capability");
        QTest::addColumn<bool>("withUse"); // each CREATE names the folder's use
        QTest::addColumn<QString>("prefix"); // the personal namespace's
        const QString specialUse =
            QStringLiteral("IMAP4rev1 SASL-IR LITERAL+ IDLE NAMESPACE UIDPLUS MOVE ESEARCH SPECIAL-USE CREATE-SPECIAL-USE");
        QTest::newRow("plain CREATE") << QString() << false << QString();
        QTest::newRow("CREATE-SPECIAL-USE") << specialUse << true << QString();
        QTest::newRow("under INBOX.") << QString() << false << QStringLiteral("INBOX.");
        QTest::newRow("under INBOX., CREATE-SPECIAL-USE") << specialUse << true << QStringLiteral("INBOX.");
    }
    void foldersAreMadeWhenFirstNeeded()
    {
        QFETCH(QString, capability);
        QFETCH(bool, withUse);
        QFETCH(QString, prefix);
        DovecotFixture bare;
        QVERIFY(bare.start(0, capability, DovecotFixture::Folders::InboxOnly,
                           prefix.isEmpty() ? DovecotFixture::Namespace::Root : DovecotFixture::Namespace::UnderInbox));
        bare.trust(QStringLiteral("ca.pem"), true);
        const auto peer = bare.signedIn();
        const auto folders = [&] {
            QStringList names;
            for (const auto &[name, flags] : Async::wait(peer->list()))
                names << name;
            names.sort();
            return names;
        };
        QCOMPARE(folders(), QStringList{QStringLiteral("INBOX")});
        for (const char *subject : {"to archive", "to trash"})
            Async::wait(peer->run(QStringLiteral("APPEND INBOX ()"), message(subject, "x")));
        const auto count = [&](const QString &folder, const QString &criteria) {
            Async::wait(peer->run(QStringLiteral("SELECT ") + IMAPArgs::quote(folder)));
            return IMAPParse::untagged(Async::wait(peer->run(QStringLiteral("UID SEARCH ") + criteria))).front().size() - 1;
        };
        Account bareAccount = account;
        bareAccount.imapPort = bare.port;
        requests.onPassword = [&](const QString &) { return std::optional<QString>(bare.password); };
        bare.recordCommands();

        Async::wait(engine->once(bareAccount));
        QVERIFY(row("to archive") && row("to trash"));
        Async::wait(engine->emptyTrash(bareAccount));
        QVERIFY(Async::wait(engine->search(QStringLiteral("spam"), bareAccount, std::nullopt)).isEmpty());
        QVERIFY(!engine->lastSearchError);
        QVERIFY(!Async::wait(engine->sentHolds(bareAccount, QStringLiteral("<x@example.test>"))));
        QCOMPARE(folders(), QStringList{QStringLiteral("INBOX")});

        Async::wait(engine->modify(bareAccount, *row("to archive"), {}, {"INBOX"}));
        Async::wait(engine->modify(bareAccount, *row("to trash"), {"TRASH"}, {}));
        QStringList made{QStringLiteral("INBOX"), prefix + QStringLiteral("Archive"), prefix + QStringLiteral("Trash")};
        made.sort();
        QCOMPARE(folders(), made);
        QCOMPARE(count(prefix + QStringLiteral("Archive"), QStringLiteral("ALL")), size_t(1));
        QCOMPARE(count(prefix + QStringLiteral("Trash"), QStringLiteral("ALL")), size_t(1));
        QCOMPARE(engine->movedTo(row("to trash")->id())->first, prefix + QStringLiteral("Trash"));
        Async::wait(engine->emptyTrash(bareAccount));
        QCOMPARE(count(prefix + QStringLiteral("Trash"), QStringLiteral("ALL")), size_t(0));

        QTemporaryDir out;
        QProcess sink;
        QVERIFY(bare.sendThroughSink(bareAccount, sink, out.path()));
        bool filed = false;
        connect(engine.get(), &IMAPSync::sentFiled, this, [&] { filed = true; });
        Draft draft;
        draft.to = QStringLiteral("bo@example.test");
        Async::wait(engine->send(bareAccount, draft, message("sent from a fresh account", "x")));
        QTRY_VERIFY(filed);
        sink.kill();
        sink.waitForFinished();
        QCOMPARE(count(prefix + QStringLiteral("Sent"), QStringLiteral("SEEN")), size_t(1));
        // The next pass brings Sent in too.
        Async::wait(engine->once(bareAccount));
        QCOMPARE(row("sent from a fresh account")->labels, QSet<QString>{"SENT"});
        const IMAPApi::FolderListing listing = Async::wait(engine->folderList(bareAccount));
        QCOMPARE(listing.special.sent, prefix + QStringLiteral("Sent"));
        QCOMPARE(listing.special.trash, prefix + QStringLiteral("Trash"));
        QCOMPARE(listing.special.archive, prefix + QStringLiteral("Archive"));
        // Deleted elsewhere while the session knew it: the pass goes on without it.
        Async::wait(peer->run(QStringLiteral("UNSELECT")));
        Async::wait(peer->run(QStringLiteral("DELETE ") + IMAPArgs::quote(prefix + QStringLiteral("Sent"))));
        Async::wait(engine->once(bareAccount));

        // Each made once, when first needed. (Logged lines: time, tag, command.)
        const auto creates = [&] {
            QStringList made;
            for (const QString &line : bare.commands())
                if (line.section(QLatin1Char(' '), 2, 2) == QLatin1String("CREATE"))
                    made << line.section(QLatin1Char(' '), 2);
            made.sort();
            return made;
        };
        QStringList expected;
        for (const QString name : {"Archive", "Sent", "Trash"})
            expected << QStringLiteral("CREATE \"%1%2\"").arg(prefix, name) + (withUse ? QStringLiteral(" (USE (\\%1))").arg(name) : QString());
        QTRY_COMPARE(creates(), expected);
        bare.stop();
    }

    void addSignsInBeforeStoringAnything()
    {
        QStringList stored, registered;
        requests.onStorePassword = [&](QString address, QString) -> QCoro::Task<> {
            stored << address;
            co_return;
        };
        requests.onRegister = [&](const QString &address, const MailServers &, std::optional<QString>) {
            registered << address;
        };
        const MailServers servers = account.servers();
        QVERIFY_THROWS_EXCEPTION(IMAPError, Async::wait(engine->add(account.email, QStringLiteral("wrong"), servers)));
        QVERIFY(stored.isEmpty() && registered.isEmpty());
        Async::wait(engine->add(account.email, dovecot.password, servers));
        QCOMPARE(stored, QStringList{account.email});
        QCOMPARE(registered, QStringList{account.email});
    }

    // Rows are built from a small fetch of header fields and snippets from a second one;
    // on varied mail (charsets, encodings, HTML, attachments cut off by the partial fetch,
    // list mail, replies, no text at all) they come out as from one fetch of each
    // message's first 16 KB, read whole, and each is indexed once with its snippet. More
    // messages than the first batch, so the batches meet; and enough for a reply of a
    // whole batch, which is parsed in parts.
    void rowsAndSnippetsAsFromTheMessagesStart_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("two batches") << 160;
        QTest::newRow("a batch parsed in parts") << 1400;
    }
    void rowsAndSnippetsAsFromTheMessagesStart()
    {
        QFETCH(int, count);
        TIDEWICK_NEEDS("python3", "python3");
        QVERIFY(fillInbox(count - 1));
        append(QStringLiteral("INBOX"), message(QStringLiteral("nothing inside"), QString()));
        engine->firstSyncLimit = 2000;
        QList<int> progress;
        connect(engine.get(), &IMAPSync::stored, this, [&](const QString &, int rows) { progress << rows; });
        pass();
        compareWithServer(count);
        const QList<Mail> stored = store->all(count);
        QVERIFY(std::any_of(stored.cbegin(), stored.cend(),
                            [](const Mail &m) { return m.subject == QLatin1String("nothing inside") && m.snippet.isEmpty(); }));
        // The first reply stored at least the newest screenful and said so; the last word
        // is every row. (The server may answer the pipelined commands side by side.)
        QVERIFY(!progress.isEmpty() && progress.first() >= 100);
        QCOMPARE(progress.last(), count);
        // The pipelined session is still good for the next job.
        QCOMPARE(Async::wait(engine->loadOlder(account)), 0);
    }

    // The server stops half-way through a first sync: the next pass goes on from where
    // it stood, keeps the rows stored so far (with what was learnt of them since) and
    // ends with every message once, snippets included. The messages are large, so what
    // the server has sent when it stops is a small part of the folder.
    void anInterruptedFirstSyncResumes_data()
    {
        QTest::addColumn<int>("headerBytes");
        QTest::addColumn<int>("bodyBytes");
        QTest::addColumn<bool>("duringRows"); // else once every row is stored, during the snippets
        // Stopped at the first rows stored; on a busy machine the server may have sent
        // every row by then, so only an unfinished sync is asserted.
        QTest::newRow("during the rows") << 8000 << 16000 << true;
        QTest::newRow("during the snippets") << 0 << 16000 << false;
    }
    void anInterruptedFirstSyncResumes()
    {
        QFETCH(int, headerBytes);
        QFETCH(int, bodyBytes);
        QFETCH(bool, duringRows);
        const int count = 3000;
        QVERIFY(fillInbox(count, headerBytes, bodyBytes));
        engine->firstSyncLimit = count;
        stopDuring(duringRows ? 1 : count);
        if (QTest::currentTestFailed())
            return;
        const QList<Mail> before = store->all(count);
        QVERIFY(before.size() >= 100);
        if (!duringRows)
            QCOMPARE(before.size(), count);
        QVERIFY(before.size() < count || std::any_of(before.cbegin(), before.cend(), [](const Mail &m) { return m.snippet.isEmpty(); }));
        // What the sorter said of an early row must survive the next pass.
        store->setCategory(QStringLiteral("updates"), false, before.front());

        pass();
        QCOMPARE(forgotten, 0);
        const QList<Mail> after = store->all(count);
        const auto kept = std::find_if(after.cbegin(), after.cend(), [&](const Mail &m) { return m.gid == before.front().gid; });
        QVERIFY(kept != after.cend());
        QCOMPARE(kept->category, QStringLiteral("updates"));
        compareWithServer(count);
        QVERIFY(arrivals.isEmpty());
        // Finished: the next pass brings only what is new.
        append("INBOX", message("after the first sync", "x"));
        pass();
        QCOMPARE(store->all(count + 1).size(), count + 1);
        QCOMPARE(arrivals.size(), 1);
        QCOMPARE(arrivals[0].size(), 1);
    }

    // A new UIDVALIDITY while a first sync was stopped: every stored UID may name another
    // message, so the folder is rebuilt.
    void aRecreatedFolderDropsTheRowsOfAnInterruptedFirstSync()
    {
        const int count = 1500;
        QVERIFY(fillInbox(count, 8000, 16000));
        engine->firstSyncLimit = count;
        // Without its UID list and indexes the server numbers the folder afresh.
        stopDuring(1, true);
        if (QTest::currentTestFailed())
            return;
        store->setCategory(QStringLiteral("updates"), false, store->all(1).front());
        // Rebuilding the indexes of this large folder on a busy machine, the server once
        // gave up with "[SERVERBUG] Internal error", a failure of its own rather than an
        // answer to what was asked: that pass runs once more. A failure that stays ends
        // the test with the server's words instead of escaping it, which would end every
        // test of the process.
        try {
            for (int tries = 1;; ++tries) {
                try {
                    pass();
                    break;
                } catch (const IMAPError &error) {
                    if (tries > 1 || error.kind() != IMAPError::Kind::Refused
                        || !error.text().startsWith(QLatin1String("[SERVERBUG]")))
                        throw;
                    qWarning("the server failed on its side; the pass runs once more: %s", qPrintable(error.text()));
                }
            }
            QCOMPARE(forgotten, 1);
            compareWithServer(count);
            for (const Mail &m : store->all(count))
                QCOMPARE(m.category, QString());
        } catch (const Failure &failure) {
            QFAIL(failure.what());
        }
    }

    // Rows cached without their folder's position (an older cache, or a first sync that
    // stopped before it was stored) are kept where their UID still names the message they
    // were made from; the sync goes on from them. Where the folder was made anew meanwhile,
    // the UID names another message and the row goes.
    void rowsWithoutAPositionAreAdopted()
    {
        for (int i = 0; i < 5; ++i)
            append("INBOX", message(QStringLiteral("kept %1").arg(i), QStringLiteral("text %1").arg(i)));
        append("Sent", message("old sent", "x"), "\\Seen");
        pass();
        QVERIFY(row("kept 0") && row("old sent"));
        // As an interrupted older first sync left them: no positions, a row missing, a
        // snippet not yet stored.
        store->setHistory(std::nullopt, account.email + QStringLiteral("|INBOX"));
        store->setHistory(std::nullopt, account.email + QStringLiteral("|Sent"));
        store->deleteMessages(account.email, {row("kept 4")->gid});
        store->setSnippets(account.email, {{row("kept 3")->gid, QString()}});
        store->setCategory(QStringLiteral("updates"), false, *row("kept 0"));
        as("DELETE Sent");
        as("CREATE Sent");
        append("Sent", message("new sent", "y"), "\\Seen");
        append("INBOX", message("arrived meanwhile", "z"));

        pass();
        QCOMPARE(row("kept 0")->category, QStringLiteral("updates"));
        compareWithServer(6);
        QVERIFY(!row("old sent"));
        QVERIFY(row("new sent"));
        QCOMPARE(forgotten, 1); // the replaced Sent row's body, if kept, is stale
        QVERIFY(arrivals.isEmpty());
        // The positions are stored again: the next pass brings only what is new.
        append("INBOX", message("after", "w"));
        pass();
        QCOMPARE(arrivals.size(), 1);
        QCOMPARE(store->all(100).size(), 8);
    }

private:
    // Copies `count` messages of the bench corpus into the server's inbox: seen, unseen
    // and flagged mail alike.
    bool fillInbox(int count)
    {
        QTemporaryDir made;
        if (QProcess::execute(QStringLiteral("python3"), {qEnvironmentVariable("TIDEWICK_SOURCE_DIR") + QStringLiteral("/bench/make_corpus.py"),
                                                          made.path(), QString::number(count)})
            != 0)
            return false;
        int i = 0;
        for (const QString &name : QDir(made.filePath(QStringLiteral("cur"))).entryList(QDir::Files))
            if (!QFile::copy(made.filePath(QStringLiteral("cur/") + name), maildirName(name.section(':', 0, 0), i++)))
                return false;
        return ownMail();
    }
    // Writes `count` messages into the server's inbox, each with about `headerBytes` of
    // References (ids of its own) and `bodyBytes` of text.
    bool fillInbox(int count, int headerBytes, int bodyBytes)
    {
        for (int i = 0; i < count; ++i) {
            QByteArray references;
            for (int n = 0; references.size() < headerBytes; ++n)
                references += QStringLiteral(" <r%1.%2@example.test>\r\n").arg(i).arg(n).toUtf8();
            QByteArray text;
            while (text.size() < bodyBytes)
                text += QStringLiteral("line %1 of message %2\r\n").arg(text.size()).arg(i).toUtf8();
            const QByteArray extra = references.isEmpty() ? QByteArray() : "References:" + references;
            QFile file(maildirName(QStringLiteral("%1.big").arg(1700000000 + i), i));
            if (!file.open(QIODevice::WriteOnly) || file.write(message(QStringLiteral("big %1").arg(i), QString::fromUtf8(text), QString::fromUtf8(extra))) < 0)
                return false;
        }
        return ownMail();
    }
    // A maildir file name in the server's inbox: seen, unseen and flagged mail alike.
    QString maildirName(const QString &base, int i) const
    {
        return dovecot.folder + QStringLiteral("/mail/tester/cur/") + base + QStringLiteral(":2,") + QStringList{"S", "", "FS"}[i % 3];
    }
    // The files written belong to the server's user, and the server lists them all (it
    // may look at the folder within the second it changed and see only some at first).
    bool ownMail()
    {
        const qsizetype count = QDir(dovecot.folder + QStringLiteral("/mail/tester/cur")).entryList(QDir::Files).size();
        if (QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("nobody:nogroup"),
                                                         dovecot.folder + QStringLiteral("/mail/tester/cur")})
            != 0)
            return false;
        const bool listed = QTest::qWaitFor([&] { return uids(QStringLiteral("INBOX")).size() == count; }, 30000);
        as(QStringLiteral("UNSELECT"));
        return listed;
    }

    // Runs a pass that stops the server once `rows` are stored, and starts the server
    // again; with `renumber`, without the inbox's UID list and indexes.
    void stopDuring(int rows, bool renumber = false)
    {
        bool stopped = false;
        const auto stop = connect(engine.get(), &IMAPSync::stored, this, [&](const QString &, int stored) {
            if (stored >= rows && !std::exchange(stopped, true))
                dovecot.kill();
        });
        QVERIFY_THROWS_EXCEPTION(Failure, pass());
        disconnect(stop);
        QVERIFY(stopped);
        const QDir inbox(dovecot.folder + QStringLiteral("/mail/tester"));
        if (renumber)
            for (const QString &name : inbox.entryList({"dovecot-uidlist", "dovecot.index*"}, QDir::Files))
                QVERIFY(QFile::remove(inbox.filePath(name)));
        QVERIFY(dovecot.restart());
        other.reset();
        QTRY_VERIFY_WITH_TIMEOUT(reachable(), 20000);
    }

    // Whether the server takes a sign-in again; the test's own connection is then back.
    bool reachable()
    {
        try {
            other = dovecot.signedIn();
            return true;
        } catch (...) {
            return false;
        }
    }

    // The cache holds the inbox's `count` messages as one fetch of each message's start
    // gives them, each once (rows of other folders aside).
    void compareWithServer(int count)
    {
        TIDEWICK_NEEDS("sqlite3", "sqlite3");
        as(QStringLiteral("SELECT INBOX"));
        QHash<QString, Mail> expected;
        QHash<QString, QString> keyOf; // a message's own conversation key, by its Message-ID
        for (const auto &tokens : IMAPParse::untagged(as(QStringLiteral("UID FETCH 1:* (UID FLAGS INTERNALDATE BODY.PEEK[]<0.16384>)")))) {
            const auto items = IMAPParse::fetchItems(tokens[2].items());
            const ParsedMail parsed = MIMEParse::parse(items.value(QStringLiteral("BODY[]")).bytes);
            const Address::Pair sender = Address::parse(parsed.header(QStringLiteral("from")).value_or(QString()));
            Mail mail;
            mail.gid = items.value(QStringLiteral("UID")).text().value_or(QString()) + QStringLiteral("|INBOX");
            mail.account = account.email;
            mail.thread = account.email + QLatin1Char(':') + parsed.threadID();
            mail.fromName = sender.name;
            mail.fromEmail = sender.email;
            mail.subject = parsed.header(QStringLiteral("subject")).value_or(QString());
            mail.snippet = MIMEParse::cleanSnippet(parsed.snippet()); // as the cache reads it back
            mail.date = *IMAPParse::date(items.value(QStringLiteral("INTERNALDATE")).text().value_or(QString()));
            mail.labels = IMAPSync::labels(items.value(QStringLiteral("FLAGS")), QStringLiteral("INBOX"));
            mail.to = parsed.header(QStringLiteral("to")).value_or(QString());
            mail.cc = parsed.header(QStringLiteral("cc")).value_or(QString());
            expected.insert(mail.gid, mail);
            if (const auto id = parsed.header(QStringLiteral("message-id")))
                keyOf.insert(id->trimmed(), mail.thread);
        }
        // A row takes the conversation of a message its key names when that message came
        // before it or with it: any key up its chain of parents.
        const auto chain = [&](QString key) {
            QStringList keys{key};
            for (auto parent = keyOf.constFind(key.mid(account.email.size() + 1));
                 parent != keyOf.cend() && !keys.contains(*parent); parent = keyOf.constFind(parent->mid(account.email.size() + 1)))
                keys << *parent;
            return keys;
        };
        QCOMPARE(expected.size(), count);
        QList<Mail> stored = store->all(count + 100);
        stored.removeIf([](const Mail &m) { return !m.gid.endsWith(QLatin1String("|INBOX")); });
        QCOMPARE(stored.size(), expected.size());
        for (const Mail &row : stored) {
            QVERIFY2(expected.contains(row.gid), qPrintable(row.gid));
            const Mail &want = expected[row.gid];
            QVERIFY2(chain(want.thread).contains(row.thread), qPrintable(row.thread + u' ' + want.thread));
            QCOMPARE(row.fromName, want.fromName);
            QCOMPARE(row.fromEmail, want.fromEmail);
            QCOMPARE(row.subject, want.subject);
            QCOMPARE(row.snippet, want.snippet);
            QCOMPARE(row.date, want.date);
            QCOMPARE(row.labels, want.labels);
            QCOMPARE(row.to, want.to);
            QCOMPARE(row.cc, want.cc);
        }
        // One index entry per row, holding the row's own texts.
        const auto answer = [&](const char *sql) {
            QProcess cli;
            cli.start(QStringLiteral("sqlite3"), {store->path(), QString::fromLatin1(sql)});
            cli.waitForFinished();
            return QString::fromUtf8(cli.readAllStandardOutput()).trimmed();
        };
        const QString rows = answer("SELECT count(*) FROM mail");
        QCOMPARE(answer("SELECT count(*) FROM mail_fts"), rows);
        QCOMPARE(answer("SELECT count(*) FROM mail m JOIN mail_fts f ON f.rowid = m.rowid WHERE f.subject IS m.subject "
                       "AND f.snippet IS m.snippet AND f.sender IS m.from_name || ' ' || m.from_email AND f.to_addr IS m.to_addr"),
                 rows);
    }

private slots:

    void olderMailComesInBatches()
    {
        engine->firstSyncLimit = 5;
        for (int i = 0; i < IMAPSync::olderBatch + 10; ++i)
            append("INBOX", message(QStringLiteral("n%1").arg(i), "x"));
        pass();
        QCOMPARE(store->all(1000).size(), 5);
        QCOMPARE(Async::wait(engine->loadOlder(account)), IMAPSync::olderBatch);
        QCOMPARE(Async::wait(engine->loadOlder(account)), 5);
        QCOMPARE(Async::wait(engine->loadOlder(account)), 0);
        QVERIFY(row("n0") && row("n109"));
    }

    // Through the real curl to the SMTP sink, then the copy into Dovecot's Sent.
    void sendReachesEveryRecipientAndKeepsACopy()
    {
        QTemporaryDir out;
        QProcess sink;
        account.smtpHost = QStringLiteral("127.0.0.1");
        account.smtpPort = dovecot.startSink(sink, out.path(), account.email);
        QVERIFY(account.smtpPort > 0);
        account.smtpTLS = true;
        QStringList woken;
        connect(engine.get(), &IMAPSync::sentFiled, this, [&](const QString &address) { woken << address; });
        Draft draft;
        draft.to = QStringLiteral("Bo <bo@example.test>");
        draft.cc = QStringLiteral("cy@example.test");
        draft.bcc = QStringLiteral("hidden@example.test");
        Async::wait(engine->send(account, draft, message("sent through smtp", "x")));
        QTRY_COMPARE(woken, QStringList{account.email});
        QCOMPARE(uids("Sent", "SEEN").size(), 1);
        QCOMPARE(QDir(out.path()).entryList({"*.json"}).size(), 1);
        QFile sent(out.filePath(QStringLiteral("1.json")));
        QVERIFY(sent.open(QIODevice::ReadOnly));
        QCOMPARE(QJsonDocument::fromJson(sent.readAll()).object().value("rcpts").toVariant().toStringList(),
                 (QStringList{"bo@example.test", "cy@example.test", "hidden@example.test"}));
        QVERIFY_THROWS_EXCEPTION(IMAPError, Async::wait(engine->send(account, Draft{}, "x")));
        sink.kill();
        sink.waitForFinished();
    }

    void unarchiveBringsSnoozedMailBack()
    {
        append("Archive", message("snoozed", "x"), "\\Seen");
        Async::wait(engine->open(account, QStringLiteral("Archive"), QStringLiteral("Archive")));
        const Mail mail = *row("snoozed");
        Async::wait(engine->unarchive(account, {mail.gid}));
        QCOMPARE(uids("Archive").size(), 0);
        QCOMPARE(uids("INBOX").size(), 1);
        const auto failure = [&](const QStringList &gids) {
            try {
                Async::wait(engine->unarchive(account, gids));
            } catch (const IMAPError &e) {
                return e.description();
            }
            return QString();
        };
        QCOMPARE(failure({mail.gid}),
                 QStringLiteral("Unexpected answer from the mail server: the snoozed mail is no longer in Archive"));
        QCOMPARE(failure({QStringLiteral("x")}),
                 QStringLiteral("Unexpected answer from the mail server: where the snoozed mail was archived is unknown"));
    }

    void theSentCopyIsStoredAsRead()
    {
        Async::wait(engine->appendSent(account, message("sent copy", "x")));
        QCOMPARE(uids("Sent", "SEEN").size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestIMAPSync)
#include "tst_imapsync.moc"
