// The engine's label changes and search for an IMAP account, through the IMAP engine
// against a real Dovecot: what reaches the server and what the cache and list keep.
#include "imap/DovecotFixture.h"

#include "imap/IMAPArgs.h"
#include "imap/IMAPConnection.h"
#include "imap/IMAPSync.h"
#include "mailbox/Mailbox.h"
#include "model/MIMEParse.h"
#include "model/Store.h"
#include "platform/Async.h"
#include "platform/Failure.h"
#include "sync/StandInIMAP.h"
#include "sync/Sync.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// Drives label changes, search, opening folders, reply headers and sending through Sync and
// IMAPSync against one Dovecot server started for the whole class. A slot puts mail on the server
// over a second connection, runs one pass of the engine to fill the cache, copies the cache into
// the mailbox list, then acts through Sync and counts on the server again. The slots share the
// server, the cache and the list, so they build on what earlier slots left: the Archive folder,
// for instance, has to be empty again when the second slot starts.
class TestSyncIMAP : public QObject {
    Q_OBJECT

    DovecotFixture dovecot;
    std::unique_ptr<IMAPConnection> other; // looks at the server as another client
    QTemporaryDir scratch;
    Account account;
    std::unique_ptr<Mailbox> mailbox;
    StandInIMAP counting; // the paired calls, counting deliveries
    std::unique_ptr<Sync> sync;
    std::unique_ptr<IMAPSync> engine;
    int deliveries = 0; // calls of the send hook

    // Runs one command on the second connection and waits for its reply, so the next line of a
    // test sees the finished effect. The literal carries the message bytes of an APPEND; other
    // commands leave it out.
    IMAPReply as(const QString &command, std::optional<QByteArray> literal = std::nullopt)
    {
        return Async::wait(other->run(command, literal));
    }
    // Counts messages as the server holds them now, not as the cache believes. Each untagged
    // answer holds one token besides the UIDs, so the tokens SEARCH, 4, 9 add 2 and a lone SEARCH
    // adds 0.
    int count(const QString &folder, const QString &criteria = QStringLiteral("ALL"))
    {
        as(QStringLiteral("SELECT ") + IMAPArgs::quote(folder));
        int n = 0;
        for (const auto &tokens : IMAPParse::untagged(as(QStringLiteral("UID SEARCH ") + criteria)))
            n += int(tokens.size()) - 1;
        // UNSELECT leaves the folder without expunging. CLOSE would remove messages marked
        // \Deleted, and looking would then change what is being looked at.
        as(QStringLiteral("UNSELECT"));
        return n;
    }
    void append(const QString &subject, const QString &body)
    {
        const QByteArray bytes = QStringLiteral("From: Ann <ann@example.test>\r\nTo: tester@example.test\r\nSubject: %1\r\n"
                                                "Message-ID: <%1@example.test>\r\nReferences: <root@example.test>\r\n"
                                                " <%1-parent@example.test>\r\n\r\n%2\r\n")
                                     .arg(subject, body)
                                     .toUtf8();
        as(QStringLiteral("APPEND INBOX () \"14-Nov-2026 17:21:47 -0500\""), bytes);
    }
    // Returns the first list row with this subject, or an empty Mail when there is none. Callers
    // test for absence by an empty gid, so a missing row does not fail here by itself.
    Mail listed(const QString &subject)
    {
        for (const Mail &m : mailbox->mails())
            if (m.subject == subject)
                return m;
        return {};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dovecot.start());
        dovecot.trust(QStringLiteral("ca.pem"));
        other = dovecot.signedIn();
        DovecotFixture::makeFolders(*other);

        account = dovecot.account();
        mailbox = std::make_unique<Mailbox>();
        mailbox->setAccounts({account});
        sync = std::make_unique<Sync>(*mailbox, scratch.filePath(QStringLiteral("mail.sqlite")));
        engine = std::make_unique<IMAPSync>(dovecot.requests);
        // The engine sits on the sync engine as it does in the app.
        sync->useIMAP(*engine);
        counting.behind = sync->imapApi();
        // Counts the call, then passes it on to the real engine. The account is looked up at each
        // send, so SMTP settings given to the mailbox later are the ones used, and it is read
        // before d is moved from. The sender must be one of the mailbox's accounts, as the result
        // is dereferenced unchecked.
        counting.onSend = [this](Draft d, QByteArray raw) {
            ++deliveries;
            const Account from = *mailbox->account(d.from);
            return counting.behind->send(from, std::move(d), std::move(raw), {});
        };
        sync->useIMAPApi(&counting);
    }
    void cleanupTestCase()
    {
        // Sync goes first because it was handed the engine by reference. The second connection is
        // dropped while its server still runs.
        sync.reset();
        engine.reset();
        other.reset();
        dovecot.stop();
    }

    void archiveStarSearchAndUndo()
    {
        // The searched word stands only in the body of one message, so a hit shows that the text
        // was searched and not just the subject.
        append(QStringLiteral("keep"), QStringLiteral("the quarterly figures"));
        append(QStringLiteral("other"), QStringLiteral("nothing here"));
        Async::wait(engine->once(account));
        mailbox->setMails(sync->store().all(5000));
        const Mail keep = listed(QStringLiteral("keep"));
        QVERIFY(keep.labels.contains(QStringLiteral("INBOX")));
        // The header's inbox count is the server's.
        QCOMPARE(mailbox->inboxTotal(), qint64(count(QStringLiteral("INBOX"))));
        // Pins the number itself: the comparison above would also hold if both sides were zero.
        QCOMPARE(mailbox->inboxTotal(), qint64(2));

        // Search finds the one message on the server.
        const QSet<QString> hits = Async::wait(sync->search(QStringLiteral("quarterly"), {account.email}));
        QCOMPARE(hits, QSet<QString>{keep.id()});

        // Star sets \Flagged; the list row gains the label.
        Async::wait(sync->modify(keep, {QStringLiteral("STARRED")}, {}));
        QCOMPARE(count(QStringLiteral("INBOX"), QStringLiteral("FLAGGED")), 1);
        QVERIFY(listed(QStringLiteral("keep")).labels.contains(QStringLiteral("STARRED")));

        // Archive moves it to the Archive folder; undo moves it back.
        Async::wait(sync->modify(listed(QStringLiteral("keep")), {}, {QStringLiteral("INBOX")}));
        QCOMPARE(count(QStringLiteral("Archive")), 1);
        QCOMPARE(count(QStringLiteral("INBOX")), 1);
        QVERIFY(!listed(QStringLiteral("keep")).labels.contains(QStringLiteral("INBOX")));
        // The row passed here was read before the star and the archive, so undo has to find the
        // message from labels that are out of date.
        Async::wait(sync->modify(keep, {QStringLiteral("INBOX")}, {}));
        QCOMPARE(count(QStringLiteral("Archive")), 0);
        QCOMPARE(count(QStringLiteral("INBOX")), 2);

        // Trash, then empty it: the server folder and the cached rows go.
        Async::wait(engine->once(account));
        mailbox->setMails(sync->store().all(5000));
        Async::wait(sync->modify(listed(QStringLiteral("other")), {QStringLiteral("TRASH")}, {QStringLiteral("INBOX")}));
        QCOMPARE(count(QStringLiteral("Trash")), 1);
        Async::wait(sync->emptyTrash(account.email));
        QCOMPARE(count(QStringLiteral("Trash")), 0);
        // An empty gid is what listed() gives when no row has the subject, so the trashed message
        // has left the list too.
        QVERIFY(listed(QStringLiteral("other")).gid.isEmpty());
    }

    // The account's folders come back as labels, and opening one brings its mail in.
    void foldersAsLabelsAndOpened()
    {
        append(QStringLiteral("filed"), QStringLiteral("a letter to file"));
        Async::wait(engine->once(account));
        mailbox->setMails(sync->store().all(5000));
        Async::wait(sync->modify(listed(QStringLiteral("filed")), {}, {QStringLiteral("INBOX")}));
        // Exactly one, because the archive in the slot before was undone.
        QCOMPARE(count(QStringLiteral("Archive")), 1);

        const QList<MailLabel> labels = Async::wait(sync->labels(account.email));
        QStringList names;
        for (const MailLabel &label : labels)
            names << label.name;
        QVERIFY2(names.contains(QStringLiteral("Archive")), qPrintable(names.join(QLatin1Char(','))));
        // Safe to dereference below, since the check above ends the test when the name is absent.
        // The name is what is shown; the label field is what the rows carry, hence the different
        // fields in the two comparisons.
        const auto archive = std::find_if(labels.begin(), labels.end(),
                                          [](const MailLabel &label) { return label.name == QStringLiteral("Archive"); });
        Async::wait(sync->open(*archive));
        bool found = false;
        // Reads the cache and not the list, as nothing has refilled the list since the folder was
        // opened.
        for (const Mail &mail : sync->store().all(5000))
            found = found || (mail.subject == QStringLiteral("filed") && mail.labels.contains(archive->label));
        QVERIFY(found);
    }

    // A reply answers the message's own Message-ID and continues its References, both read
    // from the server, the message still unread.
    void answeredIdsComeFromTheServer()
    {
        append(QStringLiteral("asked"), QStringLiteral("a question"));
        Async::wait(engine->once(account));
        mailbox->setMails(sync->store().all(5000));
        const Mail asked = listed(QStringLiteral("asked"));
        // Guards the last check of this slot: that no message is marked as seen says something
        // only if this one started out unread.
        QVERIFY(asked.unread());
        Draft reply;
        reply.from = account.email;
        reply.to = QStringLiteral("asker@example.test");
        reply.subject = QStringLiteral("Re: asked");
        reply.replyTo = asked;
        // raw() builds the message without sending it, which is enough to look at its headers.
        const auto headers = MIMEParse::split(Async::wait(sync->raw(reply))).headers;
        QCOMPARE(headers.value(QStringLiteral("in-reply-to")).trimmed(), QStringLiteral("<asked@example.test>"));
        // simplified() turns the folds between ids into single spaces, so the check is on the ids
        // and their order: the root, the parent, then the answered message itself.
        QCOMPARE(headers.value(QStringLiteral("references")).simplified(),
                 QStringLiteral("<root@example.test> <asked-parent@example.test> <asked@example.test>"));
        QCOMPARE(count(QStringLiteral("INBOX"), QStringLiteral("SEEN SUBJECT asked")), 0);
    }

    // Through the engine, the real curl and the SMTP sink, then the copy into Dovecot's Sent.
    void sendThroughCurlToTheSink()
    {
        // Declared before the sink process so that it is destroyed after it; the folder is still
        // there for as long as the sink may write.
        QTemporaryDir out;
        QProcess sink;
        account.smtpHost = QStringLiteral("127.0.0.1");
        account.smtpPort = dovecot.startSink(sink, out.path(), account.email);
        QVERIFY(account.smtpPort > 0);
        account.smtpTLS = true;
        // The send hook looks the account up in the mailbox, so the new SMTP settings have no
        // effect until they are set there.
        mailbox->setAccounts({account});
        // The filed copy is heard here instead of waking the account's loop.
        QStringList woken;
        // Declared after the list it fills, so it is destroyed first and takes the connection with
        // it before the captured list goes.
        QObject listening;
        QObject::disconnect(engine.get(), &IMAPSync::sentFiled, sync.get(), nullptr);
        connect(engine.get(), &IMAPSync::sentFiled, &listening, [&](const QString &address) { woken << address; });
        const int sentBefore = count(QStringLiteral("Sent"));

        Draft draft;
        draft.from = account.email;
        draft.to = QStringLiteral("Bo <bo@example.test>");
        draft.cc = QStringLiteral("cy@example.test");
        draft.bcc = QStringLiteral("hidden@example.test");
        draft.subject = QStringLiteral("Two\r\nBcc: evil@example.test");
        draft.body = QStringLiteral("x");
        Async::wait(sync->send(draft));
        // Polled, since the copy may be filed after send() has ended.
        QTRY_COMPARE(woken, QStringList{account.email});
        QCOMPARE(count(QStringLiteral("Sent")), sentBefore + 1);
        QFile sent(out.filePath(QStringLiteral("1.json")));
        QVERIFY(sent.open(QIODevice::ReadOnly));
        const QJsonObject got = QJsonDocument::fromJson(sent.readAll()).object();
        // The envelope has the hidden recipient that the headers must not show, and the display
        // name of the first address is gone.
        QCOMPARE(got.value("rcpts").toVariant().toStringList(),
                 (QStringList{"bo@example.test", "cy@example.test", "hidden@example.test"}));
        const QString data = got.value("data").toString();
        // Keeps the line break of the last header, so a pattern ending in one matches there too.
        const QString head = data.left(data.indexOf(QStringLiteral("\r\n\r\n")) + 2);
        QVERIFY2(!head.contains(QStringLiteral("\nBcc:"), Qt::CaseInsensitive), qPrintable(head));
        QVERIFY2(!head.contains(QStringLiteral("hidden@")), qPrintable(head));
        QVERIFY2(QRegularExpression(QStringLiteral("\r\nSubject: Two +Bcc: evil@example.test\r\n")).match(head).hasMatch(),
                 qPrintable(head));

        // A line break in a recipient: refused before the send hook (and so curl) runs.
        const int before = deliveries;
        // Breaks one field at a time on a fresh copy of the good draft, so that each of the three
        // is shown to be checked by itself.
        for (QString Draft::*field : {&Draft::to, &Draft::cc, &Draft::bcc}) {
            Draft broken = draft;
            broken.*field += QStringLiteral("\r\nRCPT TO:<more@example.test>");
            try {
                Async::wait(sync->send(broken));
                QFAIL("sent");
            } catch (const Failure &failure) {
                QCOMPARE(failure.description(), QStringLiteral("An address contains a line break, so the message was not sent."));
            }
        }
        // Nothing went out in three tries: the hook was not called, the sink still holds one
        // message and Sent has gained no further copy.
        QCOMPARE(deliveries, before);
        QCOMPARE(QDir(out.path()).entryList({"*.json"}).size(), 1);
        QCOMPARE(count(QStringLiteral("Sent")), sentBefore + 1);
        sink.kill();
        // Waits for the process to end, so that neither it nor the folder it writes to is
        // destroyed while it runs.
        sink.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(TestSyncIMAP)
#include "tst_syncimap.moc"
