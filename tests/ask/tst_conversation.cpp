/*
 * Pins down the stored form of a chat: one sample conversation must be written as an exact text
 * and read back as an equal value. Further tests send every kind of part through writing and
 * reading, and feed the reader texts with a single fault each, which it must refuse whole. The
 * last test covers known(), which gathers message ids across the turns. A change to the golden
 * text means that chats already stored may no longer read.
 */
#include "ask/Conversation.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The stored chat text against golden texts, and the strict reader.
class ConversationTest : public QObject {
    Q_OBJECT

    static Conversation sample()
    {
        Conversation chat;
        // Given in lower case on purpose: the golden text has it in upper case, so the writer must
        // convert it.
        chat.id = QUuid::fromString(u"7c9e6679-7425-40de-944b-e07fc1f90ae7"_s);
        // A turn answered in one go has no steps, seconds or error, and these keys are left out of
        // the text.
        Turn oneGo;
        oneGo.id = QUuid::fromString(u"8C9E6679-7425-40DE-944B-E07FC1F90AE7"_s);
        oneGo.question = u"Receipts?"_s;
        oneGo.provider = u"Claude"_s;
        oneGo.parts = {Gen::Part::makeText(u"Two."_s), Gen::Part::makeMessages({u"me@x.org/12|Work/Clients"_s})};
        Turn agent;
        agent.id = QUuid::fromString(u"9C9E6679-7425-40DE-944B-E07FC1F90AE7"_s);
        agent.question = u"More?"_s;
        agent.provider = u"ChatGPT"_s;
        agent.error = u"Stopped."_s;
        // Steps are optional, so the list has to be created before a step can be appended.
        agent.steps = QList<Step>{};
        Step tool;
        tool.id = u"tu1"_s;
        tool.kind = Step::Kind::tool;
        tool.tool = u"search_mail"_s;
        // The slash checks that it is written plainly, not as an escaped slash.
        tool.input = {{u"query"_s, u"a/b"_s}};
        tool.ok = true;
        tool.ids = {u"me@x.org/7"_s};
        agent.steps->append(tool);
        agent.seconds = 4;
        chat.turns = {oneGo, agent};
        chat.session = u"s-1"_s;
        chat.sessionTool = u"claude"_s;
        return chat;
    }

    static QByteArray golden()
    {
        // One line without spaces, with the keys of each object in alphabetical order. An unset
        // field is left out, while an empty string or list is written, as with the tool step's
        // text and title.
        return R"({"id":"7C9E6679-7425-40DE-944B-E07FC1F90AE7","session":"s-1","sessionTool":"claude","turns":[)"
               R"({"id":"8C9E6679-7425-40DE-944B-E07FC1F90AE7","parts":[{"text":{"_0":"Two."}},{"messages":{"_0":["me@x.org/12|Work/Clients"]}}],"pending":false,"provider":"Claude","question":"Receipts?"},)"
               R"({"error":"Stopped.","id":"9C9E6679-7425-40DE-944B-E07FC1F90AE7","parts":[],"pending":false,"provider":"ChatGPT","question":"More?","seconds":4,)"
               R"("steps":[{"id":"tu1","ids":["me@x.org/7"],"input":{"query":"a/b"},"kind":"tool","ok":true,"text":"","title":"","tool":"search_mail"}]}]})";
    }

private slots:
    void writesTheGoldenText()
    {
        QCOMPARE(sample().json(), golden());
        QCOMPARE(Conversation::from(golden()), sample());
    }

    void partsRoundTrip()
    {
        Conversation chat;
        Turn turn;
        turn.question = u"q"_s;
        // Two tables, one with a total row and one without, since the total is optional and must
        // come back in the same state.
        turn.parts = {Gen::Part::makeTable({{u"A"_s, u"B"_s}, {{u"x"_s, u"1"_s}, {u"y"_s, u"2"_s}}, QStringList{u"Total"_s, u"3"_s}}),
                      Gen::Part::makeTable({{u"A"_s}, {{u"x"_s}}, std::nullopt}),
                      Gen::Part::makePeople({{u"T"_s, u"t@x.org"_s}}),
                      Gen::Part::makeActions({{u"search"_s, u"L"_s, {}, u"from:x"_s}})};
        turn.steps = QList<Step>{};
        chat.turns = {turn};
        const QByteArray text = chat.json();
        // An empty list of steps is not the same as no steps: it is written out and so survives
        // the round trip.
        QVERIFY(text.contains(R"("steps":[])"));
        // The missing total has to be left out rather than written as null.
        QVERIFY(!text.contains("null"));
        QCOMPARE(Conversation::from(text), chat);
    }

    void strictReading_data()
    {
        QTest::addColumn<QByteArray>("text");
        // Stops inside the open parts array, so a row adds one part and then closes the array, the
        // turn, the turns and the chat. The step row closes the parts first and goes on with
        // steps.
        const QByteArray head = R"({"id":"7C9E6679-7425-40DE-944B-E07FC1F90AE7","turns":[{"id":"8C9E6679-7425-40DE-944B-E07FC1F90AE7","question":"q","provider":"","pending":false,"parts":[)";
        QTest::newRow("a part with two keys") << head + R"({"text":{"_0":"a"},"messages":{"_0":[]}}]}]})";
        QTest::newRow("an unknown part") << head + R"({"chart":{"_0":"a"}}]}]})";
        QTest::newRow("a part without _0") << head + R"({"text":{}}]}]})";
        QTest::newRow("a table without rows") << head + R"({"table":{"_0":{"columns":[]}}}]}]})";
        QTest::newRow("an unknown step kind") << head + R"(],"steps":[{"id":"x","kind":"plan","text":"","tool":"","input":{},"ids":[],"title":""}]}]})";
        // Spelled out in full because head already contains the pending key.
        QTest::newRow("a turn without pending")
            << QByteArray(R"({"id":"7C9E6679-7425-40DE-944B-E07FC1F90AE7","turns":[{"id":"8C9E6679-7425-40DE-944B-E07FC1F90AE7","question":"q","provider":"","parts":[]}]})");
        QTest::newRow("no UUID") << QByteArray(R"({"id":"x","turns":[]})");
        QTest::newRow("not JSON") << QByteArray("{");
    }
    void strictReading()
    {
        QFETCH(QByteArray, text);
        // One bad part or step rejects the whole chat; nothing is read in part.
        QVERIFY(!Conversation::from(text));
    }

    void knownListsEachIdOnceAtItsFirstPlace()
    {
        Conversation chat;
        Turn first;
        Step found;
        found.id = u"tu1"_s;
        found.kind = Step::Kind::tool;
        found.ids = {u"a/1"_s, u"a/2"_s};
        first.steps = QList<Step>{found};
        first.parts = {Gen::Part::makeMessages({u"a/3"_s})};
        Turn second;
        second.parts = {Gen::Part::makeActions({{u"archive"_s, {}, {u"a/2"_s, u"a/4"_s}, {}}})};
        chat.turns = {first, second};
        // Within a turn the steps come before the parts: a/1 and a/2 from the search, then a/3
        // from the cards. The second turn repeats a/2, which keeps its first place, and adds a/4.
        QCOMPARE(chat.known(), (QStringList{u"a/1"_s, u"a/2"_s, u"a/3"_s, u"a/4"_s}));
    }
};

QTEST_GUILESS_MAIN(ConversationTest)
#include "tst_conversation.moc"
