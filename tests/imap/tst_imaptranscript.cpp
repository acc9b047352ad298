// IMAPConnection against scripted servers: replies a real server gives only under rare
// conditions (hang-ups, alerts, literals where strings usually are, answers cut anywhere).
#include "ScriptedIMAP.h"

#include "imap/IMAPConnection.h"
#include "imap/IMAPError.h"
#include "imap/IMAPParse.h"
#include "platform/Async.h"

#include <QTest>

#include <functional>

namespace {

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

const QHash<QString, Operation> &operations()
{
    static const QHash<QString, Operation> known{
        {QStringLiteral("login"),
         [](IMAPConnection &c) {
             Async::wait(c.login(QStringLiteral("ann"), QStringLiteral("secret")));
             return QStringLiteral("signed in");
         }},
        {QStringLiteral("list"),
         [](IMAPConnection &c) {
             QStringList names;
             for (const auto &[name, flags] : Async::wait(c.list())) {
                 QStringList sorted = flags.values();
                 sorted.sort();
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

class TestIMAPTranscript : public QObject {
    Q_OBJECT

private slots:
    void replies_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QString>("result");
        const QString hello = QStringLiteral("S: * OK ready");

        QTest::newRow("folder names as literals and escaped strings")
            << "list"
            << QStringList{hello, "C: $ LIST \"\" \"*\"", "S: * LIST (\\HasNoChildren) \"/\" {8}", "S: Projects",
                           "S: * LIST (\\Sent) \"/\" \"a \\\"quoted\\\" name\"", "S: * LIST () NIL INBOX", "S: $ OK done"}
            << "Projects \\hasnochildren\na \"quoted\" name \\sent\nINBOX ";
        QTest::newRow("unsolicited lines before the answer are part of the reply")
            << "noop"
            << QStringList{hello, "C: $ NOOP", "S: * 3 EXISTS", "S: * 1 RECENT", "S: $ OK NOOP completed"}
            << "3 EXISTS\n1 RECENT";
        QTest::newRow("a reply cut at every byte, literal and all")
            << "fetch"
            << QStringList{hello, "C: $ UID FETCH 7 (BODY.PEEK[])", "S: <bytewise>", "S: * 1 FETCH (UID 7 BODY[] {6}",
                           "S: a\r\nb c)", "S: $ OK done"}
            << "1 FETCH (UID 7 BODY[] a\r\nb c)";
        QTest::newRow("a sign-in refused with an alert gives the server's words")
            << "login"
            << QStringList{hello, "C: $ LOGIN \"ann\" \"secret\"", "S: $ NO [ALERT] Account locked by the administrator"}
            << "refused: [ALERT] Account locked by the administrator";
        QTest::newRow("BYE instead of an answer is a hang-up")
            << "noop" << QStringList{hello, "C: $ NOOP", "S: * BYE Server shutting down", "S: <close>"} << "closed";
        QTest::newRow("a greeting that is not OK stops before anything is sent")
            << "noop" << QStringList{"S: * BYE Too many connections", "S: <close>"} << "unexpected: greeting";
    }
    void replies()
    {
        QFETCH(QString, operation);
        QFETCH(QStringList, script);
        QFETCH(QString, result);
        ScriptedIMAP server;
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
            default:
                got = e.description();
            }
        }
        QCOMPARE(got, result);
        QVERIFY2(server.departures.isEmpty(), qPrintable(server.departures.join(u'\n')));
        QVERIFY(server.finished());
    }
};

QTEST_GUILESS_MAIN(TestIMAPTranscript)
#include "tst_imaptranscript.moc"
