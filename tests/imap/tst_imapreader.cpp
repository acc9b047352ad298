// The response reader and the argument builder, on byte strings alone.
#include "imap/IMAPArgs.h"
#include "imap/IMAPConnection.h"
#include "imap/IMAPError.h"
#include "imap/IMAPParse.h"

#include <QElapsedTimer>
#include <QTest>

using Tokens = std::vector<IMAPToken>;
using Chunks = std::vector<QByteArray>;
// Both the data columns and QFETCH need these types registered.
Q_DECLARE_METATYPE(IMAPLine)
Q_DECLARE_METATYPE(Tokens)
Q_DECLARE_METATYPE(Chunks)

namespace {
// These short builders let the expected values below be read much like the line they come from.
IMAPToken A(const char *s) { return IMAPToken::atom(s); }
IMAPToken S(const QByteArray &s) { return IMAPToken::string(s); }
IMAPToken L(Tokens t) { return IMAPToken::makeList(std::move(t)); }
IMAPPiece T(const QByteArray &s) { return IMAPPiece::text(s); }
IMAPPiece Lit(const QByteArray &s) { return IMAPPiece::literal(s); }
} // namespace

namespace QTest {
// QCOMPARE picks up this specialization to print both sides when they differ. It has to stand in
// QTest's own namespace for that.
template <>
char *toString(const Tokens &tokens)
{
    // A std::function and not a plain lambda, because it has to call itself by name for nested
    // lists.
    std::function<QByteArray(const IMAPToken &)> show = [&](const IMAPToken &t) -> QByteArray {
        switch (t.kind) {
        case IMAPToken::Kind::Atom: return "atom:" + t.bytes;
        // Line ends and 8-bit bytes are percent-encoded, so a difference in them can be seen in
        // the printed line.
        case IMAPToken::Kind::String: return "str:" + t.bytes.toPercentEncoding();
        case IMAPToken::Kind::None: return "NIL";
        case IMAPToken::Kind::List: {
            QByteArrayList parts;
            for (const auto &i : t.list)
                parts << show(i);
            return "(" + parts.join(' ') + ")";
        }
        }
        return {};
    };
    QByteArrayList parts;
    for (const auto &t : tokens)
        parts << show(t);
    // QTest frees the returned text with delete[], and the joined array is gone after this line,
    // so the caller needs a copy of its own.
    return qstrdup(parts.join(' ').constData());
}
template <>
char *toString(const Chunks &chunks)
{
    QByteArrayList parts;
    // The argument names the characters left unencoded, which keeps commands readable while CR and
    // LF still show up as %0D and %0A.
    for (const auto &c : chunks)
        parts << c.toPercentEncoding(" {}\"\\()");
    return qstrdup(parts.join(" | ").constData());
}
} // namespace QTest

// Covers both directions. Arriving bytes go through Reader into lines of text and literal pieces,
// then through tokens() into atoms, strings and lists, and from there to fetchItems(), untagged()
// or date(). Outgoing values go through quote() into a command text, which wire() cuts into the
// chunks to send. Most tests are tables of input and expected result, so a new case is usually one
// more row.
class TestIMAPReader : public QObject {
    Q_OBJECT
private slots:
    void tokens_data()
    {
        QTest::addColumn<IMAPLine>("pieces");
        QTest::addColumn<Tokens>("expected");
        // The text says 5 but the literal holds 4 bytes. The reader has already cut the pieces
        // apart, so the tokenizer takes the next piece whole and drops the count.
        QTest::newRow("list across a literal, count not compared")
            << IMAPLine{T("5 FETCH (UID 9 BODY[]<0> {5}"), Lit("hi\r\n"), T(" FLAGS ())")}
            << Tokens{A("5"), A("FETCH"), L({A("UID"), A("9"), A("BODY[]<0>"), S("hi\r\n"), A("FLAGS"), L({})})};
        // Nothing inside a literal is parsed: its parentheses, quotes and count stay plain bytes.
        QTest::newRow("literal holding parentheses, quotes and a count")
            << IMAPLine{T("X {9}"), Lit("(\")) {3}\r\n"), T("")} << Tokens{A("X"), S("(\")) {3}\r\n")};
        QTest::newRow("count not at the end stays an atom") << IMAPLine{T("A {5} B")} << Tokens{A("A"), A("{5}"), A("B")};
        // The spaces and parentheses inside the brackets don't end the atom.
        QTest::newRow("nested brackets and parentheses in one atom")
            << IMAPLine{T("OK [PERMANENTFLAGS (\\Seen \\*)] done")}
            << Tokens{A("OK"), A("[PERMANENTFLAGS (\\Seen \\*)]"), A("done")};
        QTest::newRow("nil in any case, quoted NIL is a string")
            << IMAPLine{T("nil Nil \"NIL\"")} << Tokens{IMAPToken::none(), IMAPToken::none(), S("NIL")};
        QTest::newRow("escapes and an empty string") << IMAPLine{T("\"a\\\\b\" \"\"")} << Tokens{S("a\\b"), S("")};
        // From here on come malformed lines, which the tokenizer reads as far as it can and
        // doesn't throw.
        QTest::newRow("unterminated string runs to the end") << IMAPLine{T("\"abc")} << Tokens{S("abc")};
        QTest::newRow("stray closing parenthesis ignored") << IMAPLine{T(") A)")} << Tokens{A("A")};
        QTest::newRow("unclosed list closed at the end") << IMAPLine{T("(A (B")} << Tokens{L({A("A"), L({A("B")})})};
        QTest::newRow("8-bit string bytes kept") << IMAPLine{T("\"caf\xc3\xa9\"")} << Tokens{S("caf\xc3\xa9")};
        QTest::newRow("empty line") << IMAPLine{T("")} << Tokens{};
    }
    void tokens()
    {
        QFETCH(IMAPLine, pieces);
        QFETCH(Tokens, expected);
        QCOMPARE(IMAPParse::tokens(pieces), expected);
    }

    void textOfTokens()
    {
        QCOMPARE(S("caf\xc3\xa9").text(), std::optional<QString>(QStringLiteral("café")));
        QCOMPARE(A("X").text(), std::optional<QString>(QStringLiteral("X")));
        QVERIFY(!IMAPToken::none().text());
        // Neither NIL nor a list has a text, so a caller must be ready for an empty optional.
        QVERIFY(!L({A("X")}).text());
        // Asking a token that isn't a list for its items gives an empty list, so callers can go on
        // without checking the kind first.
        QVERIFY(A("X").items().empty());
    }

    void fetchItemsFileEverySectionUnderBody()
    {
        // Keys come out in upper case, here UID from uid, and what stands between a section's
        // brackets is dropped from the key.
        const auto items = IMAPParse::tokens({T("(uid 3 BODY[HEADER.FIELDS (FROM)] {2}"), Lit("ab"), T(" BODY (\"text\"))")});
        QCOMPARE(items.size(), size_t(1));
        const auto table = IMAPParse::fetchItems(items[0].items());
        QCOMPARE(table.value(QStringLiteral("UID")), A("3"));
        QCOMPARE(table.value(QStringLiteral("BODY[]")), S("ab"));
        // BODY without a section is the structure, not a section.
        QCOMPARE(table.value(QStringLiteral("BODY")), L({S("text")}));
    }

    void date_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("utc"); // empty: no date
        // Five hours behind UTC, so 17:21:47 becomes 22:21:47.
        QTest::newRow("negative zone") << "14-Nov-2026 17:21:47 -0500" << "2026-11-14T22:21:47Z";
        // Taking 5:30 from 01:00 lands on 19:30 of the day before.
        QTest::newRow("padded day, half-hour zone") << " 5-Jan-2026 01:00:00 +0530" << "2026-01-04T19:30:00Z";
        QTest::newRow("lower-case month") << "05-feb-2026 00:00:00 +0000" << "2026-02-05T00:00:00Z";
        QTest::newRow("no such month") << "05-Foo-2026 00:00:00 +0000" << "";
        // The text has the right shape, so only a check against the calendar can refuse it.
        QTest::newRow("no such day") << "31-Feb-2026 00:00:00 +0000" << "";
        QTest::newRow("no zone") << "05-Feb-2026 00:00:00" << "";
        QTest::newRow("empty") << "" << "";
    }
    void date()
    {
        QFETCH(QString, text);
        QFETCH(QString, utc);
        const auto parsed = IMAPParse::date(text);
        QCOMPARE(parsed.has_value(), !utc.isEmpty());
        // Compared in UTC, so the result doesn't depend on the zone the parser keeps or the
        // machine's own.
        if (parsed)
            QCOMPARE(parsed->toUTC().toString(Qt::ISODate), utc);
    }

    // However the bytes are split on arrival, the same lines come out.
    void readerIsIndifferentToSplits()
    {
        // The 13 bytes are "x" and CR LF (3), "{3}" and CR LF (5) and "abc" and CR LF (5), so the
        // inner count must not be taken for a real one. The {0} must still give a literal piece,
        // an empty one.
        const QByteArray stream = "* OK ready\r\n* 1 FETCH (BODY[] {13}\r\nx\r\n{3}\r\nabc\r\n UID 4)\r\n"
                                  "* 2 FETCH (BODY[] {0}\r\n)\r\nA1 OK done\r\n";
        const std::vector<IMAPLine> expected = {
            {T("* OK ready")},
            {T("* 1 FETCH (BODY[] {13}"), Lit("x\r\n{3}\r\nabc\r\n"), T(" UID 4)")},
            {T("* 2 FETCH (BODY[] {0}"), Lit(""), T(")")},
            {T("A1 OK done")},
        };
        // A step of 1 cuts through each CR LF and each count, and 1000 hands over the whole stream
        // at once.
        for (int step : {1, 2, 5, 7, 1000}) {
            IMAPParse::Reader reader;
            std::vector<IMAPLine> lines;
            for (qsizetype i = 0; i < stream.size(); i += step) {
                reader.feed(stream.mid(i, step));
                // One feed may complete several lines or none, so the reader is drained after
                // each.
                while (auto line = reader.next())
                    lines.push_back(*line);
            }
            QCOMPARE(lines, expected);
        }
    }

    void readerRefusesAbsurdSizes()
    {
        IMAPParse::Reader reader;
        // The number doesn't fit in 32 bits. It is refused by next() as soon as the count is read,
        // before a byte of the literal has come.
        reader.feed("* 1 FETCH (BODY[] {99999999999}\r\n");
        QVERIFY_THROWS_EXCEPTION(IMAPError, reader.next());
        IMAPParse::Reader endless;
        // No line end has arrived yet. The reader must give up on the length alone, or it would go
        // on storing text.
        endless.feed(QByteArray(IMAPParse::Reader::maxText + 1, 'x'));
        QVERIFY_THROWS_EXCEPTION(IMAPError, endless.next());
    }

    // One response may carry many literals, each under its cap; their sum has a cap too.
    void readerCapsAResponse()
    {
        QByteArray line = "* 1 FETCH (";
        for (int i = 0; i < 4; ++i)
            line += "A {300}\r\n" + QByteArray(300, 'x') + ' ';
        line += ")\r\n";
        // The response is 1,254 bytes long, 1,200 of them in literals, so it fits under 2,000 and
        // not under 1,000.
        IMAPParse::Reader roomy(2000);
        roomy.feed(line);
        QCOMPARE(roomy.next()->size(), size_t(9)); // five texts around four literals
        IMAPParse::Reader tight(1000);
        tight.feed(line);
        try {
            tight.next();
            QFAIL("read");
        } catch (const IMAPError &e) {
            QCOMPARE(e.kind(), IMAPError::Kind::Unexpected);
        }
    }

    // Many responses, each under the response cap, add up: the reply as a whole has the
    // cap too, counted again from the next reply on.
    void readerCapsAReply()
    {
        constexpr qint64 cap = 10 << 20;
        // "* OK " is 5 bytes and the line end 2, so with the 7 taken off each line is exactly 1
        // MiB.
        const QByteArray megabyte = "* OK " + QByteArray((1 << 20) - 7, 'x') + "\r\n";
        IMAPParse::Reader reader(cap);
        int read = 0;
        try {
            for (int i = 0; i < 60; ++i) {
                reader.feed(megabyte);
                while (reader.next())
                    ++read;
            }
            QFAIL("read 60 MiB as one reply");
        } catch (const IMAPError &e) {
            QCOMPARE(e.kind(), IMAPError::Kind::Unexpected);
        }
        // Filling the cap exactly is still allowed. The eleventh line is the one that throws.
        QCOMPARE(read, 10); // ten lines of text fill the cap

        IMAPParse::Reader replies(cap);
        // Each reply is a little over 6 MiB. If the count ran on, the second one would pass 10 MiB
        // and throw.
        for (int reply = 0; reply < 3; ++reply) {
            for (int i = 0; i < 6; ++i)
                replies.feed(megabyte);
            replies.feed("A1 OK done\r\n");
            for (int i = 0; i < 7; ++i)
                QVERIFY(replies.next());
            // This call starts the count anew. It comes after the tagged line has been read, since
            // that line still belongs to the reply.
            replies.replyDone();
        }
    }

    // A long line arriving in small reads is scanned once, not again on every read: 16 MiB
    // in reads of 64 bytes is well under a second's work, while rescanning all that arrived
    // on every read takes minutes, so the generous limit below only fails for a rescan.
    // (bench_hostile times it in reads of 1,460 bytes.)
    void longLineInSmallReads()
    {
        // With "* OK " and the line end the line is 93 bytes short of the cap, so its size alone
        // can't make the reader refuse it.
        const QByteArray line = "* OK " + QByteArray(IMAPParse::Reader::maxText - 100, 'x') + "\r\n";
        IMAPParse::Reader reader;
        QElapsedTimer clock;
        clock.start();
        std::optional<IMAPLine> got;
        for (qsizetype i = 0; i < line.size() && !got; i += 64) {
            reader.feed(line.mid(i, 64));
            got = reader.next();
            if (clock.elapsed() > 30000)
                QFAIL(qPrintable(QStringLiteral("still reading after %1 of %2 bytes").arg(i).arg(line.size())));
        }
        QVERIFY(got);
        // The line comes out as one piece without its CR LF.
        QCOMPARE(got->front().bytes.size(), line.size() - 2);
    }

    // A million "(" ends in the broken-server error, and a tree that deep (built by hand)
    // goes away without exhausting the stack.
    void deepNesting()
    {
        IMAPParse::Reader reader;
        reader.feed("* " + QByteArray(1000000, '(') + "\r\n");
        // The reader only cuts lines and doesn't look at nesting, so this line passes it and the
        // error comes from the parser.
        const IMAPReply reply{*reader.next()};
        try {
            IMAPParse::untagged(reply);
            QFAIL("parsed");
        } catch (const IMAPError &e) {
            QCOMPARE(e.kind(), IMAPError::Kind::Unexpected);
        }
        // A hundred levels are still accepted and come back as one token, so the limit must stay
        // above that.
        QCOMPARE(IMAPParse::tokens({T(QByteArray(100, '(') + QByteArray(100, ')'))}).size(), size_t(1));

        IMAPToken deep = A("leaf");
        for (int i = 0; i < 1000000; ++i) {
            Tokens one;
            // Moving the tree into its new parent keeps each round cheap. A copy would walk all
            // the levels built so far.
            one.push_back(std::move(deep));
            deep = IMAPToken::makeList(std::move(one));
        }
        // Assigning over the tree destroys it here, which is the step under test. One nested
        // destructor call per level would run a million deep.
        deep = IMAPToken::none();
        QCOMPARE(deep.kind, IMAPToken::Kind::None);
    }

    // What goes on the wire for a command text: values that can't travel quoted become
    // literals, so nothing a value holds can end the command or start another.
    void wire_data()
    {
        // Each expected chunk after the first starts with the bytes of a literal, and the chunk
        // before it ends in their count.
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("literal");
        QTest::addColumn<Chunks>("expected");
        QTest::newRow("plain quoted stays quoted") << "SELECT \"Sent Messages\"" << QByteArray() << Chunks{"SELECT \"Sent Messages\""};
        QTest::newRow("password with quote and backslash, escaped")
            << QString("LOGIN \"u\" " + IMAPArgs::quote("p\"w\\")) << QByteArray() << Chunks{"LOGIN \"u\" \"p\\\"w\\\\\""};
        // The value is 19 bytes: x, the quote, CR and LF make 4, and "A9 DELETE INBOX" makes 15.
        // Having announced them, the command can't be ended by the line break among them.
        QTest::newRow("search injecting a command becomes a literal")
            << QString("UID SEARCH TEXT " + IMAPArgs::quote("x\"\r\nA9 DELETE INBOX")) << QByteArray()
            << Chunks{"UID SEARCH TEXT {19}", "x\"\r\nA9 DELETE INBOX"};
        QTest::newRow("lone LF in a folder name") << QString("SELECT " + IMAPArgs::quote("a\nb")) << QByteArray()
                                                  << Chunks{"SELECT {3}", "a\nb"};
        // The count is in bytes, so "café" gives 5 and not 4. The rest of the command follows its
        // bytes in the same chunk.
        QTest::newRow("8-bit search text goes as a literal of its UTF-8 bytes")
            << QStringLiteral("UID SEARCH CHARSET UTF-8 TEXT \"café\" TEXT \"x\"") << QByteArray()
            << Chunks{"UID SEARCH CHARSET UTF-8 TEXT {5}", "caf\xc3\xa9 TEXT \"x\""};
        // The command text comes from moveCommands(), so this also shows that it quotes folder
        // names. The name is 4 bytes up to its line end and 9 after it, hence 13.
        QTest::newRow("move to a hostile folder name")
            << IMAPConnection::moveCommands({5}, "W\"\r\nA1 LOGOUT", {"MOVE"}).front() << QByteArray()
            << Chunks{"UID MOVE 5 {13}", "W\"\r\nA1 LOGOUT"};
        QTest::newRow("append message as the final literal")
            << QStringLiteral("APPEND \"Sent\" (\\Seen)") << QByteArray("Subject: x\r\n\r\nhi\r\n")
            << Chunks{"APPEND \"Sent\" (\\Seen) {18}", "Subject: x\r\n\r\nhi\r\n"};
    }
    void wire()
    {
        QFETCH(QString, command);
        QFETCH(QByteArray, literal);
        QFETCH(Chunks, expected);
        // A null array in the table means no literal at all, while an empty one that isn't null
        // would be passed on as a literal.
        QCOMPARE(IMAPArgs::wire(command, literal.isNull() ? std::nullopt : std::optional(literal)), expected);
    }

    // The personal namespace's prefix, with its separator, from a NAMESPACE answer.
    void personalPrefix_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("at the root") << QByteArray("* NAMESPACE ((\"\" \"/\")) NIL NIL") << QString();
        // Only the first of the three groups counts, so the shared prefix is ignored.
        QTest::newRow("under INBOX") << QByteArray("* NAMESPACE ((\"INBOX.\" \".\")) NIL ((\"#shared.\" \".\"))")
                                     << QStringLiteral("INBOX.");
        // The separator is added only where the prefix lacks it: "INBOX" becomes "INBOX.", while
        // "INBOX." above is left as it is.
        QTest::newRow("without its separator") << QByteArray("* NAMESPACE ((\"INBOX\" \".\")) NIL NIL") << QStringLiteral("INBOX.");
        QTest::newRow("none personal") << QByteArray("* NAMESPACE NIL NIL NIL") << QString();
    }
    void personalPrefix()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, prefix);
        QCOMPARE(IMAPConnection::personalPrefix(IMAPReply{IMAPLine{T(line)}}), prefix);
    }

    void wireRefuses_data()
    {
        QTest::addColumn<QString>("command");
        // IMAP literals can't carry a NUL either, so there is no form left in which to send this
        // value.
        QTest::newRow("NUL in a quoted value") << QString("LOGIN \"u\" " + IMAPArgs::quote(QString("a") + QChar(0) + "b"));
        // A literal can stand in only for a quoted value, so a line break in the command itself
        // has to be refused.
        QTest::newRow("bare CR LF outside quotes") << QStringLiteral("NOOP\r\nA2 DELETE INBOX");
        QTest::newRow("8-bit outside quotes") << QStringLiteral("SELECT café");
        QTest::newRow("unterminated quote") << QStringLiteral("SELECT \"abc");
    }
    void wireRefuses()
    {
        QFETCH(QString, command);
        try {
            IMAPArgs::wire(command);
            QFAIL("sent");
        } catch (const IMAPError &e) {
            QCOMPARE(e.kind(), IMAPError::Kind::Unsafe);
        }
    }

    void uidSetEdges()
    {
        // A reversed range is turned round, and the parts keep the order they were given in, so 3
        // stays last.
        QCOMPARE(IMAPConnection::uidSet("9:7,3"), (std::vector<quint32>{7, 8, 9, 3}));
        // The huge range is dropped whole and not cut short, and the x is skipped, which leaves 2.
        QCOMPARE(IMAPConnection::uidSet("1:4294967295,x,2"), (std::vector<quint32>{2}));
        QCOMPARE(IMAPConnection::uidSet(""), std::vector<quint32>{});
    }

    void newestOfSet_data()
    {
        QTest::addColumn<QByteArray>("set");
        QTest::addColumn<qsizetype>("take");
        QTest::addColumn<QList<quint32>>("numbers");
        QTest::newRow("all of it") << QByteArray("1:3,7") << qsizetype(10) << QList<quint32>{1, 2, 3, 7};
        // The set holds 1, 2, 3 and 7. The two highest are taken and come out ascending, wherever
        // they stood in the text.
        QTest::newRow("the newest") << QByteArray("7,1:3") << qsizetype(2) << QList<quint32>{3, 7};
        QTest::newRow("reversed range") << QByteArray("9:7") << qsizetype(10) << QList<quint32>{7, 8, 9};
        // Here 5 and 6 are in both ranges and 8 is listed once more, yet each number is given
        // once.
        QTest::newRow("overlaps once") << QByteArray("5:9,1:6,8") << qsizetype(100) << QList<quint32>{1, 2, 3, 4, 5, 6, 7, 8, 9};
        // A range with one end missing is junk as a whole: neither the 2 nor the 5 is taken from
        // it.
        QTest::newRow("junk skipped") << QByteArray("x,2:,4,:5") << qsizetype(10) << QList<quint32>{4};
        QTest::newRow("empty") << QByteArray() << qsizetype(10) << QList<quint32>{};
        // A server's range as long as UIDs go costs only what is taken.
        QTest::newRow("whole range") << QByteArray("1:4294967295,1:4294967295") << qsizetype(2)
                                     << QList<quint32>{4294967294u, 4294967295u};
    }

    void newestOfSet()
    {
        QFETCH(QByteArray, set);
        QFETCH(qsizetype, take);
        // QTEST compares with the value of the named column in the current row.
        QTEST(IMAPParse::newestOfSet(set, take), "numbers");
    }

    void errorTexts_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("description");
        const int refused = int(IMAPError::Kind::Refused);
        QTest::newRow("auth refusal names app passwords")
            << refused << "[AUTHENTICATIONFAILED] Authentication failed."
            << "The server refused the sign-in. iCloud, Yahoo, AOL and Fastmail need an app password, not your "
               "normal one. ([AUTHENTICATIONFAILED] Authentication failed.)";
        // No response code is given here, so the word LOGIN alone, in any case, must bring up the
        // hint.
        QTest::newRow("LOGIN in any case") << refused << "Login disabled"
                                           << "The server refused the sign-in. iCloud, Yahoo, AOL and Fastmail need an app "
                                              "password, not your normal one. (Login disabled)";
        // Any other refusal gets only the server's words, since a hint about passwords would
        // mislead.
        QTest::newRow("other refusal") << refused << "Mailbox doesn't exist: X" << "The mail server said: Mailbox doesn't exist: X";
    }
    void errorTexts()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(QString, description);
        Q_UNUSED(kind);
        QCOMPARE(IMAPError::refused(text).description(), description);
    }
};

QTEST_GUILESS_MAIN(TestIMAPReader)
#include "tst_imapreader.moc"
