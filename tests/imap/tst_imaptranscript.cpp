// IMAPConnection and the engine against scripted servers: replies a real server gives only
// under rare conditions (hang-ups, alerts, literals where strings usually are, answers cut
// anywhere, refusals to make a folder).
#include "ScriptedIMAP.h"

#include "imap/IMAPConnection.h"
#include "imap/IMAPError.h"
#include "imap/IMAPParse.h"
#include "imap/IMAPSync.h"
#include "platform/Async.h"
#include "support/TestRequests.h"

#include <QTest>

#include <functional>

namespace {

// Flattens a token to text by calling itself for nested lists, so one string comparison covers a
// whole reply. Quoted strings, literals and atoms all come out as their bare bytes, which means a
// result cannot tell them apart; nor can it tell the absent value from the text NIL.
QString shown(const IMAPToken &token)
{
    switch (token.kind) {
    case IMAPToken::Kind::None:
        return QStringLiteral("NIL");
    case IMAPToken::Kind::List: {
        QStringList items;
        for (const IMAPToken &item : token.list)
            items << shown(item);
        return QLatin1Char('(') + items.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    default:
        return QString::fromUtf8(token.bytes);
    }
}

// What a run of the connection came to: its untagged lines, one per line, or its failure.
using Operation = std::function<QString(IMAPConnection &)>;

// Joins tokens with spaces and untagged lines with newlines, so a reply holding only its tagged
// line gives an empty string. A line break inside a literal looks the same as one between two
// lines.
QString lines(const IMAPReply &reply)
{
    QStringList out;
    for (const auto &tokens : IMAPParse::untagged(reply)) {
        QStringList line;
        for (const IMAPToken &token : tokens)
            line << shown(token);
        out << line.join(QLatin1Char(' '));
    }
    return out.join(QLatin1Char('\n'));
}

// The keys are the words in the "operation" column of replies_data(). A misspelt one makes value()
// return an empty function, and calling that throws std::bad_function_call, which the IMAPError
// handler in replies() does not catch.
const QHash<QString, Operation> &operations()
{
    static const QHash<QString, Operation> known{
        {QStringLiteral("login"),
         [](IMAPConnection &c) {
             // A refusal leaves here as an IMAPError, so the text below is reached only when the
             // sign-in succeeded.
             Async::wait(c.login(QStringLiteral("ann"), QStringLiteral("secret")));
             return QStringLiteral("signed in");
         }},
        {QStringLiteral("list"),
         [](IMAPConnection &c) {
             QStringList names;
             for (const auto &[name, flags] : Async::wait(c.list())) {
                 // Sorted so the expected text does not hang on the order in which the flags are
                 // handed out.
                 QStringList sorted = flags.values();
                 sorted.sort();
                 // The space is added even when there are no flags, which is why the expected
                 // "INBOX " ends in one.
                 names << name + QLatin1Char(' ') + sorted.join(QLatin1Char(','));
             }
             return names.join(QLatin1Char('\n'));
         }},
        {QStringLiteral("noop"), [](IMAPConnection &c) { return lines(Async::wait(c.run(QStringLiteral("NOOP")))); }},
        {QStringLiteral("fetch"),
         [](IMAPConnection &c) { return lines(Async::wait(c.run(QStringLiteral("UID FETCH 7 (BODY.PEEK[])")))); }},
    };
    return known;
}

} // namespace

// QtTest runs each slot once per row of the slot with the same name plus _data. Q_OBJECT in a
// source file is also why the .moc is included at the end.
class TestIMAPTranscript : public QObject {
    Q_OBJECT

private slots:
    void replies_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QString>("result");
        const QString hello = QStringLiteral("S: * OK ready");

        // {8} announces the eight bytes of "Projects", sent on the next line. The expected flags
        // are lower case although the server capitalises them, so the row also pins that folding.
        QTest::newRow("folder names as literals and escaped strings")
            << "list"
            << QStringList{hello, "C: $ LIST \"\" \"*\"", "S: * LIST (\\HasNoChildren) \"/\" {8}", "S: Projects",
                           "S: * LIST (\\Sent) \"/\" \"a \\\"quoted\\\" name\"", "S: * LIST () NIL INBOX", "S: $ OK done"}
            << "Projects \\hasnochildren\na \"quoted\" name \\sent\nINBOX ";
        QTest::newRow("unsolicited lines before the answer are part of the reply")
            << "noop"
            << QStringList{hello, "C: $ NOOP", "S: * 3 EXISTS", "S: * 1 RECENT", "S: $ OK NOOP completed"}
            << "3 EXISTS\n1 RECENT";
        // The literal is six bytes: a, CR, LF, b, space, c. Its CR LF must not end the line, and
        // the closing parenthesis follows directly after the sixth byte.
        QTest::newRow("a reply cut at every byte, literal and all")
            << "fetch"
            << QStringList{hello, "C: $ UID FETCH 7 (BODY.PEEK[])", "S: <bytewise>", "S: * 1 FETCH (UID 7 BODY[] {6}",
                           "S: a\r\nb c)", "S: $ OK done"}
            << "1 FETCH (UID 7 BODY[] a\r\nb c)";
        // The response code in brackets stays part of the error's text; only "refused: " is added
        // by replies().
        QTest::newRow("a sign-in refused with an alert gives the server's words")
            << "login"
            << QStringList{hello, "C: $ LOGIN \"ann\" \"secret\"", "S: $ NO [ALERT] Account locked by the administrator"}
            << "refused: [ALERT] Account locked by the administrator";
        QTest::newRow("BYE instead of an answer is a hang-up")
            << "noop" << QStringList{hello, "C: $ NOOP", "S: * BYE Server shutting down", "S: <close>"} << "closed";
        // The script has no client line, so the failure has to come from open(), before NOOP is
        // sent.
        QTest::newRow("a greeting that is not OK stops before anything is sent")
            << "noop" << QStringList{"S: * BYE Too many connections", "S: <close>"} << "unexpected: greeting";
    }
    void replies()
    {
        QFETCH(QString, operation);
        QFETCH(QStringList, script);
        QFETCH(QString, result);
        ScriptedIMAP server;
        // Has to come before the connection is made, which needs the server's port.
        QVERIFY2(server.start(script), qPrintable(server.departures.join(u'\n')));
        IMAPConnection connection(QStringLiteral("127.0.0.1"), server.port());
        QString got;
        try {
            Async::wait(connection.open());
            got = operations().value(operation)(connection);
        } catch (const IMAPError &e) {
            switch (e.kind()) {
            case IMAPError::Kind::Refused:
                got = QStringLiteral("refused: ") + e.text();
                break;
            case IMAPError::Kind::Unexpected:
                got = QStringLiteral("unexpected: ") + e.text();
                break;
            case IMAPError::Kind::Closed:
                got = QStringLiteral("closed");
                break;
            // Any other kind shows its description, so an unforeseen failure can be read in the
            // comparison's message.
            default:
                got = e.description();
            }
        }
        QCOMPARE(got, result);
        // The right result is not enough: the client must also have kept to the script and, below,
        // reached its end.
        QVERIFY2(server.departures.isEmpty(), qPrintable(server.departures.join(u'\n')));
        QVERIFY(server.finished());
    }

    // Trashing on an account without a Trash folder makes one first. A server that takes
    // special uses at creation may still refuse the one asked for, or find the folder
    // made meanwhile by another client: both end in a Trash to move to. A refusal of
    // the plain creation fails the change, and nothing is moved.
    void aMissingTrashIsMade_data()
    {
        // Each row holds only the talk after sign-in and listing, which aMissingTrashIsMade() puts
        // in front.
        QTest::addColumn<QStringList>("creation");
        QTest::addColumn<QString>("result");
        const QString use = QStringLiteral("C: $ CREATE \"Trash\" (USE (\\Trash))");
        const QString plain = QStringLiteral("C: $ CREATE \"Trash\"");
        // COPYUID gives the folder's UIDVALIDITY 9, the old UID 5 and the new UID 1, hence "Trash
        // 1" in the rows that end in a move.
        const QStringList moved{"C: $ SELECT \"INBOX\"", "S: * 1 EXISTS", "S: $ OK [READ-WRITE] done",
                                "C: $ UID MOVE 5 \"Trash\"", "S: $ OK [COPYUID 9 5 1] done"};
        QTest::newRow("made with its use") << QStringList{use, "S: $ OK done"} + moved << "Trash 1";
        QTest::newRow("the use refused: a plain folder")
            << QStringList{use, "S: $ NO [USEATTR] Not here", plain, "S: $ OK done"} + moved << "Trash 1";
        // No second CREATE follows: this refusal counts as having the folder, and the move goes
        // straight on.
        QTest::newRow("made meanwhile elsewhere")
            << QStringList{use, "S: $ NO [ALREADYEXISTS] Exists"} + moved << "Trash 1";
        // Leaves out the SELECT and UID MOVE lines, so the script ends with the second refusal.
        QTest::newRow("refused: nothing moves")
            << QStringList{use, "S: $ NO [USEATTR] Not here", plain, "S: $ NO [NOPERM] Not allowed"}
            << "refused: [NOPERM] Not allowed";
    }
    void aMissingTrashIsMade()
    {
        QFETCH(QStringList, creation);
        QFETCH(QString, result);
        // The listing names INBOX alone, so no Trash is known. The capabilities matter too:
        // CREATE-SPECIAL-USE allows the USE form, MOVE the UID MOVE, and UIDPLUS the COPYUID
        // answer.
        const QStringList signIn{"S: * OK ready",
                                 "C: $ LOGIN \"ann@example.test\" \"secret\"",
                                 "S: $ OK signed in",
                                 "C: $ CAPABILITY",
                                 "S: * CAPABILITY IMAP4rev1 MOVE UIDPLUS SPECIAL-USE CREATE-SPECIAL-USE",
                                 "S: $ OK done",
                                 "C: $ LIST \"\" \"*\"",
                                 "S: * LIST (\\HasNoChildren) \"/\" INBOX",
                                 "S: $ OK done"};
        ScriptedIMAP server;
        QVERIFY2(server.start(signIn + creation), qPrintable(server.departures.join(u'\n')));
        TestRequests requests;
        // Must give the same password as the LOGIN line of the script.
        requests.onPassword = [](const QString &) { return std::optional<QString>(QStringLiteral("secret")); };
        IMAPSync engine(requests);
        Account account;
        account.email = QStringLiteral("ann@example.test");
        account.kind = QStringLiteral("imap");
        account.imapHost = QStringLiteral("127.0.0.1");
        account.imapPort = server.port();
        Mail mail;
        mail.account = account.email;
        // UID 5 in INBOX, matching the SELECT and UID MOVE lines of the script.
        mail.gid = QStringLiteral("5|INBOX");
        QString got;
        try {
            Async::wait(engine.modify(account, mail, {QStringLiteral("TRASH")}, {}));
            // Asks the engine where the mail went, under the id it had before the move; the pair
            // is the folder and the new UID.
            const auto where = engine.movedTo(mail.id());
            got = where ? where->first + QLatin1Char(' ') + QString::number(where->second) : QStringLiteral("not moved");
        } catch (const IMAPError &e) {
            // Only a refusal gets the prefix, so a failure of another kind cannot pass for the
            // expected one.
            got = (e.kind() == IMAPError::Kind::Refused ? QStringLiteral("refused: ") : QString()) + e.text();
        }
        QCOMPARE(got, result);
        QVERIFY2(server.departures.isEmpty(), qPrintable(server.departures.join(u'\n')));
        QVERIFY(server.finished());
    }
};

QTEST_GUILESS_MAIN(TestIMAPTranscript)
#include "tst_imaptranscript.moc"
