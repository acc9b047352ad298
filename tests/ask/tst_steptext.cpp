/*
 * Checks the words the user gets for an agent's work. A Step is built from a tool name, its input
 * and an outcome; Agent::describe turns it into a card and Agent::spoken into one sentence, and
 * both are checked for the same step. Other tests cover the readable form of a tool's result, the
 * footer under a finished answer and how much of a text is shown while it is still arriving.
 */
#include "ask/Agent.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Lets a whole Step be a column of the data table.
Q_DECLARE_METATYPE(Step)

namespace {

// A tool step: `ok` -1 running, 0 failed, 1 done.
Step tool(const QString &name, const QMap<QString, QString> &input, int ok, int found = 0)
{
    Step step;
    step.id = u"x"_s;
    step.kind = Step::Kind::tool;
    step.tool = name;
    step.input = input;
    // A negative value leaves step.ok unset, which is how a running step differs from a failed
    // one.
    if (ok >= 0)
        step.ok = ok == 1;
    // Makes ids a/0, a/1 and so on; the cards only use how many there are.
    for (int i = 0; i < found; ++i)
        step.ids.append(u"a/"_s + QString::number(i));
    return step;
}

} // namespace

// How a tool step reads on its card and to a screen reader, and the answer's footer.
class StepTextTest : public QObject {
    Q_OBJECT

private slots:
    void cards_data()
    {
        QTest::addColumn<Step>("step");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<int>("count"); // -1 none
        QTest::addColumn<QString>("spoken");
        // The card puts the query in curly quotes, while the spoken sentence leaves them out and
        // adds the state.
        QTest::newRow("search running") << tool(u"search_mail"_s, {{u"query"_s, u"invoice"_s}}, -1) << u"magnifyingglass"_s
                                        << u"Searching mail"_s << u"\u201Cinvoice\u201D"_s << -1
                                        << u"Searching mail for invoice, running"_s;
        // A finished step changes to the past tense, and one hit is spoken as "1 result", not "1
        // results".
        QTest::newRow("search found one") << tool(u"search_mail"_s, {{u"query"_s, u"invoice"_s}}, 1, 1) << u"magnifyingglass"_s
                                          << u"Searched mail"_s << u"\u201Cinvoice\u201D"_s << 1
                                          << u"Searched mail for invoice, 1 result"_s;
        // A count of 0 is shown, unlike no count at all, and an empty detail leaves no stray "for"
        // in the sentence.
        QTest::newRow("search without a query") << tool(u"search_mail"_s, {}, 1, 0) << u"magnifyingglass"_s
                                                << u"Searched mail"_s << QString() << 0 << u"Searched mail, 0 results"_s;
        // The step has two ids, but a failed step shows no count.
        QTest::newRow("search failed") << tool(u"search_mail"_s, {{u"query"_s, u"q"_s}}, 0, 2) << u"magnifyingglass"_s
                                       << u"Searched mail"_s << u"\u201Cq\u201D"_s << -1
                                       << u"Searched mail for q, failed"_s;
        // The message id is of no use to a reader, so the detail stays empty.
        QTest::newRow("read failed") << tool(u"read_message"_s, {{u"id"_s, u"a/1"_s}}, 0) << u"envelope.open"_s
                                     << u"Read message"_s << QString() << -1 << u"Read message, failed"_s;
        // Without a folder the title says inbox.
        QTest::newRow("list inbox of an account")
            << tool(u"list_messages"_s, {{u"account"_s, u"me@x.example"_s}}, -1) << u"tray"_s << u"Listing inbox"_s
            << u"me@x.example"_s << -1 << u"Listing inbox, me@x.example, running"_s;
        // The account and the unread filter share the detail, joined by a middle dot.
        QTest::newRow("list all unread")
            << tool(u"list_messages"_s, {{u"folder"_s, u"all"_s}, {u"unread_only"_s, u"true"_s}, {u"account"_s, u"me"_s}}, 1, 3)
            << u"tray"_s << u"Listed All Mail"_s << u"me · unread only"_s << 3
            << u"Listed All Mail, me · unread only, 3 results"_s;
        QTest::newRow("accounts running") << tool(u"list_accounts"_s, {}, -1) << u"person.2"_s << u"Checking accounts"_s
                                          << QString() << -1 << u"Checking accounts, running"_s;
        // A finished account check has neither a count nor a state, so title and sentence are the
        // same.
        QTest::newRow("accounts done") << tool(u"list_accounts"_s, {}, 1) << u"person.2"_s << u"Checked accounts"_s
                                       << QString() << -1 << u"Checked accounts"_s;
        // QMap sorts its keys, so "id" comes before "read" although it is written second here, and
        // the detail is a/1. The title is the tool's name with a space for the underscore and a
        // capital first letter.
        QTest::newRow("other tool: the first key's value")
            << tool(u"mark_read"_s, {{u"read"_s, u"true"_s}, {u"id"_s, u"a/1"_s}}, 1) << u"wrench"_s << u"Mark read"_s
            << u"a/1"_s << -1 << u"Mark read, a/1"_s;
        QTest::newRow("a label tool") << tool(u"remove_label"_s, {}, 1) << u"tag"_s << u"Remove label"_s << QString() << -1
                                      << u"Remove label"_s;
    }
    void cards()
    {
        QFETCH(Step, step);
        QFETCH(QString, symbol);
        QFETCH(QString, title);
        QFETCH(QString, detail);
        QFETCH(int, count);
        QFETCH(QString, spoken);
        const Agent::Card card = Agent::describe(step);
        QCOMPARE(card.symbol, symbol);
        QCOMPARE(card.title, title);
        QCOMPARE(card.detail, detail);
        // -1 stands for no count, which keeps it apart from a real 0.
        QCOMPARE(card.count.value_or(-1), count);
        QCOMPARE(Agent::spoken(step), spoken);
    }

    void readable_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // In the raw string \n is a JSON escape, so the shown body has a real line break.
        QTest::newRow("a read message's body") << u"read_message"_s << uR"({"id":"a/1","body":"Hello\nthere"})"_s
                                               << u"Hello\nthere"_s;
        // If the JSON has no body, or the text is no JSON at all as in the next row, the text is
        // shown unchanged.
        QTest::newRow("read without a body") << u"read_message"_s << uR"({"id":"a/1"})"_s << uR"({"id":"a/1"})"_s;
        QTest::newRow("read error text") << u"read_message"_s << u"No cached message"_s << u"No cached message"_s;
        // Only read_message is unpacked; another tool's result keeps its JSON even when it has a
        // body key.
        QTest::newRow("other tools as they are") << u"search_mail"_s << uR"({"body":"x"})"_s << uR"({"body":"x"})"_s;
    }
    void readable()
    {
        QFETCH(QString, tool);
        QFETCH(QString, text);
        QFETCH(QString, shown);
        // The fetched QString named tool hides the helper function, so the call needs the leading
        // colons.
        Step step = ::tool(tool, {}, 1);
        step.text = text;
        QCOMPARE(Agent::readable(step), shown);
    }

    void footer()
    {
        Step text;
        text.id = u"t0"_s;
        QCOMPARE(Agent::footer({text}, std::nullopt), u"Done"_s);
        // The text step is not counted, which leaves 1 step, and 65 seconds are 1 minute and 5
        // seconds.
        QCOMPARE(Agent::footer({text, tool(u"x"_s, {}, 1)}, 65), u"Done · 1 step · 1m 5s"_s);
        QCOMPARE(Agent::footer({}, 59), u"Done · 59s"_s);
        // Minutes begin at exactly 60 seconds, and the zero seconds are still written.
        QCOMPARE(Agent::footer({}, 60), u"Done · 1m 0s"_s);
    }

    void shown_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("live");
        QTest::addColumn<QString>("shown");
        // While the answer is live, the text is cut at the opening fence, so half-written JSON
        // never shows. The line break before it stays.
        QTest::newRow("open block held back") << u"Hi\n```tidewick\n{\"type\""_s << true << u"Hi\n"_s;
        // The cut is at the backticks, so the indentation in front of them remains.
        QTest::newRow("indented fence counts") << u"Hi\n  \t```json\n{"_s << true << u"Hi\n  \t"_s;
        QTest::newRow("closed block whole") << u"Hi\n```tidewick\n{}\n```"_s << true << u"Hi\n```tidewick\n{}\n```"_s;
        QTest::newRow("not live: nothing cut") << u"Hi\n```tidewick\n{"_s << false << u"Hi\n```tidewick\n{"_s;
        // A fence has to start its line, with at most blanks before it; otherwise prose that
        // mentions backticks would be cut.
        QTest::newRow("a fence inside a line is no fence") << u"use ``` here"_s << true << u"use ``` here"_s;
    }
    void shown()
    {
        QFETCH(QString, text);
        QFETCH(bool, live);
        QFETCH(QString, shown);
        QCOMPARE(Agent::shown(text, live), shown);
    }
};

// Unlike the other test programs here, this one creates the application object that fits the Qt
// modules it is built with, which may be a GUI one.
QTEST_MAIN(StepTextTest)
#include "tst_steptext.moc"
