// A message written in the composer card, sent by the real engine: the IMAP engine on a
// private Dovecot, SMTP to a loopback sink. It goes out once with the alias as From, the
// account's Reply-To, the signature's image inline and the attached file, and lands in
// Sent; a reply to it carries In-Reply-To and References.
#include "imap/DovecotFixture.h"
#include "support/QuickWindow.h"

#include "prefs/Prefs.h"
#include "app/Root.h"
#include "imap/IMAPConnection.h"
#include "imap/IMAPSync.h"
#include "model/MIMEParse.h"
#include "mailbox/Mailbox.h"
#include "platform/Async.h"
#include "platform/Clock.h"
#include "sync/Sync.h"
#include "views/compose/ComposeController.h"
#include "views/compose/DraftBuilders.h"
#include "views/main/Keys.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>
#include <QtQml/qqmlextensionplugin.h>

#include <optional>

// Runs the whole path of a message against servers on this machine. Keys opens a draft in the
// Mailbox, ComposeView edits it, its ComposeController sends it, the test clock is pushed past the
// undo time, and the sink writes what arrives as numbered JSON files for the checks. Incoming mail
// goes the other way: appended to INBOX over IMAP, then brought into the list by syncedRow. One
// server, sink and engine serve all the tests, so files, counts and message numbers add up across
// them and the order of the tests matters.
Q_IMPORT_QML_PLUGIN(Tidewick_ComposePlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_ListPlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_TimePlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_SettingsPlugin)

using namespace std::chrono_literals;

namespace {

// The account's own address. It is also among the To people of the appended messages, so a reply
// to all must leave it out.
const QString me = QStringLiteral("tester@example.test");
const QString alias = QStringLiteral("team@example.test");

// An 8 by 8 red PNG made in memory. It goes into the signature as a data URL, which the sent
// message must turn into an inline part referred to by its Content-ID.
QString pngDataUrl()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

// One message of a thread, as another program writes it: plain text, CR LF.
QByteArray threadMessage(const QString &subject, const QDateTime &date, const QString &id, const QString &chain,
                         const QString &text)
{
    // The display name Okafor, Ilse holds a comma and so is quoted; unquoted it would read as two
    // addresses.
    QString head = QStringLiteral("From: Priya Raman <priya@keystone.test>\r\n"
                                  "To: Tester <tester@example.test>, Bo Ek <bo@keystone.test>\r\n"
                                  "Cc: \"Okafor, Ilse\" <ilse@keystone.test>\r\nSubject: ")
                   + subject + QStringLiteral("\r\nMessage-ID: ") + id + QStringLiteral("\r\nDate: ")
                   + date.toString(Qt::RFC2822Date) + QStringLiteral("\r\n");
    // chain lists the earlier ids, oldest first, with spaces between. For the third message it
    // holds one and two: In-Reply-To gets two, and References gets both, folded onto a second line
    // that starts with a space. The first message has an empty chain and neither header.
    if (!chain.isEmpty())
        head += QStringLiteral("In-Reply-To: ") + chain.split(u' ').last() + QStringLiteral("\r\nReferences: ")
                + QString(chain).replace(u' ', QStringLiteral("\r\n ")) + QStringLiteral("\r\n");
    return (head + QStringLiteral("Content-Type: text/plain; charset=utf-8\r\n\r\n") + text).toUtf8();
}

// What Python's email package reads in a received message: the thread headers, the
// recipients as (name, address) pairs, and per text part its type and how many CRs of its
// decoded content stand without a LF after them.
const char *const readBack = R"py(
import email, email.policy, json, re, sys
message = email.message_from_bytes(open(sys.argv[1], "rb").read(), policy=email.policy.default)
parts = [[p.get_content_type(), len(re.findall(rb"\r(?!\n)", p.get_payload(decode=True))), p.get_content().replace("\r\n", "\n")]
         for p in message.walk() if p.get_content_maintype() == "text"]
people = lambda h: [[a.display_name, a.addr_spec] for a in (message[h].addresses if message[h] else [])]
print(json.dumps({"inReplyTo": str(message["In-Reply-To"]), "references": str(message["References"]).split(),
                  "to": people("To"), "cc": people("Cc"), "parts": parts}))
)py";

} // namespace

// Test functions run in the order they are declared, and these depend on it: writeSendAndReply
// expects the sink's files 1 and 2, so it has to come first.
class TestComposeE2E : public QObject {
    Q_OBJECT
    DovecotFixture m_dovecot;
    QProcess m_sink;
    QTemporaryDir m_dir;
    QTemporaryDir m_received;
    TestClock m_clock;
    std::unique_ptr<Sync> m_sync;
    std::unique_ptr<IMAPSync> m_engine;
    QuickWindow m_window;

    QStringList received() const { return QDir(m_received.path()).entryList({"*.json"}); }
    QString message(const QString &name) const
    {
        QFile file(m_received.filePath(name));
        file.open(QIODevice::ReadOnly);
        return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("data")).toString();
    }
    // Asks the server itself over a fresh connection, so the answer does not rest on what the
    // engine believes. A reply piece with MESSAGES 2 gives 2. With no match the result is -1,
    // which equals no expected count, so a QTRY check simply tries again.
    int sentCount() const
    {
        IMAPConnection admin(QStringLiteral("127.0.0.1"), m_dovecot.port);
        Async::wait(admin.open());
        Async::wait(admin.login(m_dovecot.user, m_dovecot.password));
        const IMAPReply reply = Async::wait(admin.run(QStringLiteral("STATUS Sent (MESSAGES)")));
        const QRegularExpression count(QStringLiteral("MESSAGES (\\d+)"));
        for (const IMAPLine &line : reply)
            for (const IMAPPiece &piece : line) {
                const QRegularExpressionMatch match = count.match(QString::fromLatin1(piece.bytes));
                if (match.hasMatch())
                    return match.captured(1).toInt();
            }
        return -1;
    }
    // The `n`th message the sink received: its recipients ("rcpts") and bytes ("data").
    QJsonObject envelope(qsizetype n) const
    {
        // Files are numbered from 1. One that cannot be read yields an empty object, and the
        // comparisons that follow then fail.
        QFile file(m_received.filePath(QString::number(n) + QStringLiteral(".json")));
        file.open(QIODevice::ReadOnly);
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    // What Python's email package reads in `bytes` (readBack's answer); empty when it fails.
    static QJsonObject readByPython(const QByteArray &bytes)
    {
        QTemporaryDir dir;
        QFile raw(dir.filePath(QStringLiteral("sent.eml")));
        if (!raw.open(QIODevice::WriteOnly))
            return {};
        raw.write(bytes);
        // Closed before Python starts, so that the bytes are flushed to the file the other process
        // opens.
        raw.close();
        QProcess python;
        python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(readBack), raw.fileName()});
        // After a timeout or a nonzero exit the script's error output is printed and an empty
        // object returned, which the callers check for first.
        if (!python.waitForFinished(30000) || python.exitCode() != 0) {
            qWarning("%s", python.readAllStandardError().constData());
            return {};
        }
        return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    }
    // A header's addresses as Python read them: "name|address" each.
    static QStringList pairs(const QJsonObject &read, const char *header)
    {
        // readBack gives an empty list for a header that is absent, so the result is empty too;
        // the rows without Cc people compare against that.
        QStringList out;
        for (const QJsonValue &pair : read.value(QLatin1String(header)).toArray())
            out << pair[0].toString() + u'|' + pair[1].toString();
        return out;
    }
    // Syncs the account and gives the list's row of `subject`, when it has one.
    std::optional<Mail> syncedRow(const QString &subject)
    {
        Mailbox &box = Mailbox::shared();
        // The sync has to finish before publish(), or the new mail would not be among the rows
        // searched below. The first row with exactly this subject is taken, so each test row uses
        // a subject of its own.
        Async::wait(m_engine->once(box.accounts().first()));
        Async::wait(m_sync->publish());
        const auto row = std::find_if(box.visible().cbegin(), box.visible().cend(),
                                      [&](const Mail &mail) { return mail.subject == subject; });
        if (row == box.visible().cend())
            return std::nullopt;
        return *row;
    }
    // Types text into the focused item of the window, one key at a time.
    void type(const QString &text)
    {
        // The keys go to whatever has focus, so callers wait for the right field first. toLatin1
        // limits the text to Latin-1 characters.
        for (const QChar c : text)
            QTest::keyClick(m_window.view, c.toLatin1());
    }
    // Sends the open card's draft and lets the undo window run out.
    void sendFrom(ComposeController *controller, int expected)
    {
        QVERIFY(controller->canSend());
        // Sending takes the draft out of the Mailbox at once, while the message itself waits for
        // the undo time. That is 5 seconds in initTestCase, so 6 on the test clock is enough.
        // expected is the total of deliveries in this run, not the number from this send.
        controller->send();
        QVERIFY(!Mailbox::shared().draft());
        m_clock.advance(6s);
        QTRY_COMPARE_WITH_TIMEOUT(received().size(), expected, 20000);
    }

private slots:
    void initTestCase()
    {
        Mailbox::registerQml();
        QVERIFY(m_dovecot.start());
        m_dovecot.trust(QStringLiteral("ca.pem"));
        {
            // The block ends this connection before the engine is built. Sent has to exist for the
            // copies of sent mail and for sentCount.
            IMAPConnection admin(QStringLiteral("127.0.0.1"), m_dovecot.port);
            Async::wait(admin.open());
            Async::wait(admin.login(m_dovecot.user, m_dovecot.password));
            Async::wait(admin.run(QStringLiteral("CREATE Sent")));
        }
        Account account;
        account.email = me;
        account.kind = QStringLiteral("imap");
        account.imapHost = QStringLiteral("127.0.0.1");
        account.imapPort = m_dovecot.port;
        account.smtpHost = QStringLiteral("127.0.0.1");
        account.smtpPort = m_dovecot.startSink(m_sink, m_received.path(), account.email);
        QVERIFY(account.smtpPort > 0);
        account.smtpTLS = true;

        Clock::setShared(&m_clock);
        Mailbox &box = Mailbox::shared();
        box.setDemo(false);
        box.setAccounts({account});
        box.setAliases({{me, {SendAs{alias, QStringLiteral("Team Tide"), false, QStringLiteral("accepted")}}}});
        Prefs::shared().setUndoSendSeconds(5);
        Prefs::shared().setReplyToAddress({{me, QStringLiteral("replies@example.test")}});
        Prefs::shared().setSignatureHTML({{me, QStringLiteral("<div>Ann <img src=\"") + pngDataUrl() + QStringLiteral("\"></div>")}});
        // The order is needed: the engine call fills m_sync, the composer is wired to it, and only
        // then does the window open.
        std::tie(m_sync, m_engine) = m_dovecot.engine(box, m_dir.filePath(QStringLiteral("mail.sqlite")));
        Root::wireComposer(*m_sync);
        QVERIFY(m_window.open("import QtQuick\nimport Tidewick.Compose\n", {800, 700}));
    }
    void cleanupTestCase()
    {
        // Gives events still queued half a second to run. Sync and engine then go while the clock
        // and the server are still there. The shared clock is taken back because m_clock is a
        // member and would leave a dangling pointer, and the sink is waited for so that its
        // QProcess is not destroyed while running.
        QTest::qWait(500);
        m_sync.reset();
        m_engine.reset();
        Clock::setShared(nullptr);
        m_sink.kill();
        m_sink.waitForFinished();
        m_dovecot.stop();
    }

    void writeSendAndReply()
    {
        Mailbox &box = Mailbox::shared();
        QFile file(m_dir.filePath(QStringLiteral("plan.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("the plan\n");
        file.close();

        Keys::compose(box);
        std::unique_ptr<QQuickItem> card(m_window.make("ComposeView { width: 800; height: 700 }"));
        QVERIFY(card);
        auto *controller = card->property("controller").value<ComposeController *>();
        auto *to = card->findChild<QQuickItem *>(QStringLiteral("toField"));
        QTRY_VERIFY(to->hasActiveFocus());
        type(QStringLiteral("bo@example.test"));
        controller->setSubject(QStringLiteral("Plans"));
        controller->choose(alias);
        controller->attach({QUrl::fromLocalFile(file.fileName())});
        auto *editor = card->property("editor").value<QObject *>();
        QMetaObject::invokeMethod(editor, "focus", Q_ARG(bool, true));
        QTRY_VERIFY(card->findChild<QQuickItem *>(QStringLiteral("body"))->property("area").value<QQuickItem *>()->hasActiveFocus());
        type(QStringLiteral("See you at eight."));
        // Waits until the typed text has travelled from the editor to the draft before the send.
        // The signature's text follows after a blank line and the separator.
        QTRY_VERIFY(box.draft()->body.startsWith(QLatin1String("See you at eight.\n\n-- \nAnn")));
        sendFrom(controller, 1);
        card.reset();

        const QString sent = message(QStringLiteral("1.json"));
        // Framed so that every header line, the first and last too, has a line break on both
        // sides: one is put in front, and the + 2 keeps the one before the empty line. Each check
        // can then match a whole line.
        const QString head = QStringLiteral("\r\n") + sent.left(sent.indexOf(QLatin1String("\r\n\r\n")) + 2);
        QVERIFY2(head.contains(QLatin1String("\r\nFrom: Team Tide <team@example.test>\r\n")), qPrintable(head));
        QVERIFY(head.contains(QLatin1String("\r\nReply-To: replies@example.test\r\n")));
        QVERIFY(head.contains(QLatin1String("\r\nSubject: Plans\r\n")));
        const QRegularExpression cid(QStringLiteral("Content-ID: <(img1\\.[0-9A-F]{8}@tidewick)>"));
        // The id captured here must be the one the HTML part names after cid:, which ties the
        // picture to its place in the text.
        const QRegularExpressionMatch image = cid.match(sent);
        QVERIFY2(image.hasMatch(), "no inline image part");
        const ParsedMail parsed = MIMEParse::parse(sent.toUtf8());
        QVERIFY(parsed.html && parsed.html->contains(QLatin1String("cid:") + image.captured(1)));
        QVERIFY(parsed.html->contains(QLatin1String("See you at eight.")));
        const auto part = std::find_if(parsed.attachments.cbegin(), parsed.attachments.cend(),
                                       [](const ParsedMail::Part &part) { return part.name == QLatin1String("plan.txt"); });
        QVERIFY(part != parsed.attachments.cend());
        QCOMPARE(part->data, QByteArray("the plan\n"));
        QTRY_COMPARE_WITH_TIMEOUT(sentCount(), 1, 20000);
        // A second delivery could come late, so the count is checked again after a second.
        QTest::qWait(1000);
        QCOMPARE(received().size(), 1); // once

        // A reply to the copy in Sent threads under it.
        const QRegularExpression idLine(QStringLiteral("\r\nMessage-ID: (<[^>]+>)\r\n"), QRegularExpression::CaseInsensitiveOption);
        const QString messageId = idLine.match(head).captured(1);
        QVERIFY(!messageId.isEmpty());
        // Built by hand and without the Message-ID, so the reply's thread headers have to come
        // from the stored message that the gid names, the first in Sent.
        Mail copy;
        copy.gid = QStringLiteral("1|Sent");
        copy.account = me;
        copy.thread = QStringLiteral("sent-thread");
        copy.fromEmail = alias;
        copy.subject = QStringLiteral("Plans");
        copy.to = QStringLiteral("bo@example.test");
        copy.date = QDateTime::currentDateTimeUtc();
        copy.labels = {QStringLiteral("SENT")};
        Keys::reply(box, copy, false);
        // The mail is from the user's own alias, so the reply goes to the person it was written to
        // and not back to the sender.
        QCOMPARE(box.draft()->to, QStringLiteral("bo@example.test"));
        card.reset(m_window.make("ComposeView { width: 800; height: 700 }"));
        controller = card->property("controller").value<ComposeController *>();
        sendFrom(controller, 2);
        const QString reply = message(QStringLiteral("2.json"));
        QVERIFY2(reply.contains(QLatin1String("\r\nIn-Reply-To: ") + messageId + QLatin1String("\r\n")), qPrintable(reply.left(800)));
        QVERIFY(reply.contains(QLatin1String("\r\nReferences: ") + messageId));
        QVERIFY(reply.contains(QLatin1String("\r\nSubject: Re: Plans\r\n")));
        QTRY_COMPARE_WITH_TIMEOUT(sentCount(), 2, 20000);
    }

    // Reply All to the third message of a thread of three, read back as the sink got it:
    // threaded under all three, the people with their names, no bare CR in any part, and
    // the plain-text quote as the text was written. The list dates a message by its
    // arrival, to the second: a thread that arrives within one second is still answered
    // at its third message.
    void replyAllToTheThirdOfAThread_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<int>("apart"); // seconds between the arrivals
        QTest::addColumn<QString>("third");
        // The gid starts with the message's number in INBOX. The first row appends 1 to 3 and the
        // second 4 to 6, so the third message is 3 and then 6. Another order of the rows, or mail
        // appended earlier, would break these values.
        QTest::newRow("an hour apart") << QStringLiteral("Re: Budget") << 3600 << QStringLiteral("3|INBOX");
        QTest::newRow("in one second") << QStringLiteral("Re: Rota") << 0 << QStringLiteral("6|INBOX");
    }

    void replyAllToTheThirdOfAThread()
    {
        QFETCH(QString, subject);
        QFETCH(int, apart);
        QFETCH(QString, third);
        Mailbox &box = Mailbox::shared();
        // Re: Budget gives the tag budget, which becomes part of the three ids, so the second
        // row's thread shares no id with the first.
        const QString tag = QString(subject).remove(QStringLiteral("Re: ")).toLower();
        const QStringList ids{"<one." + tag + "@keystone.test>", "<two." + tag + "@keystone.test>",
                              "<three." + tag + "@keystone.test>"};
        const QString said = QStringLiteral("Ann <ann@example.org> wrote:\r\n  if (a < b && c > d)\r\n");
        {
            const std::unique_ptr<IMAPConnection> admin = m_dovecot.signedIn();
            // Three hours back, so that even the last of the hourly messages arrives an hour ago
            // and not in the future. With apart at 0 all three share one second.
            const QDateTime first = QDateTime::currentDateTimeUtc().addSecs(-3 * 3600);
            for (int i = 0; i < 3; ++i) {
                const QDateTime arrived = first.addSecs(qint64(apart) * i);
                // IMAP wants English month names in the date, hence the C locale. Each message
                // gets the ids before it as its chain: none, then one, then one and two.
                Async::wait(admin->run(QStringLiteral("APPEND INBOX () \"")
                                           + QLocale::c().toString(arrived, u"dd-MMM-yyyy hh:mm:ss") + QStringLiteral(" +0000\""),
                                       threadMessage(subject, arrived, ids[i], QStringList(ids.mid(0, i)).join(u' '), said)));
            }
        }
        // The conversation's row in the list, answered as the window's Reply All does.
        const std::optional<Mail> row = syncedRow(subject);
        QVERIFY(row);
        // The row of a conversation stands for its last message, also when the arrival times are
        // equal.
        QCOMPARE(row->gid, third);
        const QList<Mail> conversation = box.conversation(*row);
        QCOMPARE(conversation.size(), 3);
        QCOMPARE(conversation.last().gid, third);
        box.setSelected(row->id());

        // Counted before sending: with 4 files there the reply is the fifth and lands in 5.json.
        const qsizetype before = received().size();
        Keys::hooks().reply(box, true);
        // The sender comes first, then the other To people; the user's own address is left out,
        // and the Cc stays a Cc with its quotes.
        QCOMPARE(box.draft()->to, QStringLiteral("Priya Raman <priya@keystone.test>, Bo Ek <bo@keystone.test>"));
        QCOMPARE(box.draft()->cc, QStringLiteral("\"Okafor, Ilse\" <ilse@keystone.test>"));
        // The quote may arrive after the draft is open, so it is waited for before the card is
        // made and sent. In its last line one space belongs to the quote mark and two to the
        // indent as written.
        QTRY_VERIFY_WITH_TIMEOUT(box.draft()->quote.endsWith(QLatin1String("> Ann <ann@example.org> wrote:\n>   if (a < b && c > d)")), 20000);
        std::unique_ptr<QQuickItem> card(m_window.make("ComposeView { width: 800; height: 700 }"));
        sendFrom(card->property("controller").value<ComposeController *>(), int(before) + 1);

        const QJsonObject got = envelope(before + 1);
        QCOMPARE(got.value(QStringLiteral("rcpts")).toVariant().toStringList(),
                 (QStringList{"priya@keystone.test", "bo@keystone.test", "ilse@keystone.test"}));
        const QByteArray bytes = got.value(QStringLiteral("data")).toString().toUtf8();
        // Finds a CR without a LF after it or a LF without a CR before it; the whole message must
        // have neither.
        QVERIFY(!QRegularExpression(QStringLiteral("\r(?!\n)|(?<!\r)\n")).match(QString::fromUtf8(bytes)).hasMatch());
        const QString head = QString::fromUtf8(bytes.left(bytes.indexOf("\r\n\r\n") + 2));
        QVERIFY2(head.contains(QStringLiteral("\r\nIn-Reply-To: ") + ids.last() + QStringLiteral("\r\n")), qPrintable(head));

        const QJsonObject read = readByPython(bytes);
        QVERIFY(!read.isEmpty());
        QCOMPARE(read.value(QStringLiteral("inReplyTo")).toString(), ids.last());
        // References is the answered message's own list with its id added at the end: one, two,
        // three.
        QCOMPARE(read.value(QStringLiteral("references")).toVariant().toStringList(), ids);
        QCOMPARE(pairs(read, "to"), (QStringList{"Priya Raman|priya@keystone.test", "Bo Ek|bo@keystone.test"}));
        QCOMPARE(pairs(read, "cc"), QStringList{"Okafor, Ilse|ilse@keystone.test"});
        QStringList types;
        for (const QJsonValue &part : read.value(QStringLiteral("parts")).toArray()) {
            types << part[0].toString();
            QVERIFY2(part[1].toInt() == 0, qPrintable(part[0].toString() + QStringLiteral(" has a bare CR")));
        }
        QCOMPARE(types, (QStringList{"text/plain", "text/html"}));
        const QJsonArray parts = read.value(QStringLiteral("parts")).toArray();
        QVERIFY(parts[0][2].toString().contains(QLatin1String("> Ann <ann@example.org> wrote:\n>   if (a < b && c > d)")));
        // The same two lines in HTML: the signs are escaped, each ampersand on its own, and the
        // line end becomes a break element.
        QVERIFY(parts[1][2].toString().contains(QLatin1String("&gt; Ann &lt;ann@example.org&gt; wrote:<br>&gt;   if (a &lt; b &amp;&amp; c &gt; d)")));
    }

    // A reply goes where the sender asks (RFC 5322 section 3.6.2): to the Reply-To alone;
    // a reply to all to the Reply-To and the other people, never to the user; without a
    // Reply-To, to the sender as before. Checked by whom the sink delivered to and by the
    // headers Python's email package reads.
    void replyGoesWhereTheSenderAsks_data()
    {
        QTest::addColumn<QString>("replyTo");
        QTest::addColumn<bool>("all");
        QTest::addColumn<QStringList>("rcpts");
        QTest::addColumn<QStringList>("to"); // name|address as Python reads them
        QTest::addColumn<QStringList>("cc");
        const QString desk = QStringLiteral("Shop Help <help@shop.example>");
        QTest::newRow("reply") << desk << false << QStringList{"help@shop.example"} << QStringList{"Shop Help|help@shop.example"}
                               << QStringList{};
        // The Reply-To takes the sender's place: the noreply address is neither among the
        // recipients nor in the headers.
        QTest::newRow("reply all") << desk << true << QStringList{"help@shop.example", "bo@keystone.test", "ilse@keystone.test"}
                                   << QStringList{"Shop Help|help@shop.example", "Bo Ek|bo@keystone.test"}
                                   << QStringList{"Okafor, Ilse|ilse@keystone.test"};
        QTest::newRow("reply, no Reply-To") << QString() << false << QStringList{"noreply@shop.example"}
                                            << QStringList{"Shop|noreply@shop.example"} << QStringList{};
        QTest::newRow("reply all, no Reply-To")
            << QString() << true << QStringList{"noreply@shop.example", "bo@keystone.test", "ilse@keystone.test"}
            << QStringList{"Shop|noreply@shop.example", "Bo Ek|bo@keystone.test"} << QStringList{"Okafor, Ilse|ilse@keystone.test"};
    }

    void replyGoesWhereTheSenderAsks()
    {
        QFETCH(QString, replyTo);
        QFETCH(bool, all);
        Mailbox &box = Mailbox::shared();
        // The tag makes the subject unique, and syncedRow compares whole subjects, so Order reply
        // does not find Order reply all.
        const QString subject = QStringLiteral("Order ") + QString::fromLatin1(QTest::currentDataTag());
        {
            // A random Message-ID and no thread headers, so no row's message refers to that of
            // another.
            QString head = QStringLiteral("From: Shop <noreply@shop.example>\r\n"
                                          "To: Tester <tester@example.test>, Bo Ek <bo@keystone.test>\r\n"
                                          "Cc: \"Okafor, Ilse\" <ilse@keystone.test>\r\nSubject: ")
                           + subject + QStringLiteral("\r\nMessage-ID: <") + QUuid::createUuid().toString(QUuid::WithoutBraces)
                           + QStringLiteral("@shop.example>\r\n");
            if (!replyTo.isEmpty())
                head += QStringLiteral("Reply-To: ") + replyTo + QStringLiteral("\r\n");
            const std::unique_ptr<IMAPConnection> admin = m_dovecot.signedIn();
            Async::wait(admin->run(QStringLiteral("APPEND INBOX ()"),
                                   (head + QStringLiteral("Content-Type: text/plain; charset=utf-8\r\n\r\nYour order shipped.\r\n")).toUtf8()));
        }
        const std::optional<Mail> row = syncedRow(subject);
        QVERIFY(row);
        // Checked before the reply is made, so that a Reply-To lost in the sync shows up here and
        // not as a wrong recipient further down.
        QCOMPARE(row->replyTo, replyTo);
        box.setSelected(row->id());

        const qsizetype before = received().size();
        Keys::hooks().reply(box, all);
        std::unique_ptr<QQuickItem> card(m_window.make("ComposeView { width: 800; height: 700 }"));
        sendFrom(card->property("controller").value<ComposeController *>(), int(before) + 1);

        const QJsonObject got = envelope(before + 1);
        QTEST(got.value(QStringLiteral("rcpts")).toVariant().toStringList(), "rcpts");
        const QJsonObject read = readByPython(got.value(QStringLiteral("data")).toString().toUtf8());
        QVERIFY(!read.isEmpty());
        QTEST(pairs(read, "to"), "to");
        QTEST(pairs(read, "cc"), "cc");
    }
};

QTEST_MAIN(TestComposeE2E)
#include "tst_compose_e2e.moc"
