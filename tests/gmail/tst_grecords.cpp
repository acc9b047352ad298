#include "gmail/B64.h"
#include "gmail/GMessage.h"
#include "gmail/GRecords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <limits>

namespace {

QJsonObject part(const QString &type, const QByteArray &data, const QString &filename = {}, const QString &contentType = {})
{
    QJsonObject body{{QStringLiteral("data"), B64::encode(data)}, {QStringLiteral("size"), data.size()}};
    QJsonObject p{{QStringLiteral("mimeType"), type}, {QStringLiteral("filename"), filename}, {QStringLiteral("body"), body}};
    if (!contentType.isEmpty())
        p.insert(QStringLiteral("headers"), QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("Content-Type")}, {QStringLiteral("value"), contentType}}});
    return p;
}

QJsonObject file(const QString &type, const QString &name, const QString &attachmentId, int size)
{
    return {{QStringLiteral("mimeType"), type}, {QStringLiteral("filename"), name},
            {QStringLiteral("body"), QJsonObject{{QStringLiteral("attachmentId"), attachmentId}, {QStringLiteral("size"), size}}}};
}

QJsonObject record(const QJsonArray &parts, const QJsonArray &headers = {}, const QString &snippet = QStringLiteral("We&#39;re"))
{
    return {{QStringLiteral("id"), QStringLiteral("1")},
            {QStringLiteral("threadId"), QStringLiteral("t")},
            {QStringLiteral("snippet"), snippet},
            {QStringLiteral("internalDate"), QStringLiteral("1700000000000")},
            {QStringLiteral("labelIds"), QJsonArray{QStringLiteral("INBOX"), QStringLiteral("UNREAD")}},
            {QStringLiteral("sizeEstimate"), 1234},
            {QStringLiteral("payload"), QJsonObject{{QStringLiteral("mimeType"), QStringLiteral("multipart/mixed")},
                                                   {QStringLiteral("headers"), headers}, {QStringLiteral("parts"), parts}}}};
}

QJsonObject header(const QString &name, const QString &value)
{
    return {{QStringLiteral("name"), name}, {QStringLiteral("value"), value}};
}

} // namespace

class TestGRecords : public QObject {
    Q_OBJECT

private slots:
    void messageToMail()
    {
        const auto message = GMessage::fromJson(record({part(QStringLiteral("text/plain"), "plain")},
                                                       {header(QStringLiteral("from"), QStringLiteral("Dorian <d@x.org>")),
                                                        header(QStringLiteral("Subject"), QStringLiteral("Hi")),
                                                        header(QStringLiteral("To"), QStringLiteral("me@y.org")),
                                                        header(QStringLiteral("List-Id"), QStringLiteral("<news.x.org>"))}));
        QVERIFY(message);
        const Mail mail = message->mail(QStringLiteral("me@y.org"));
        QCOMPARE(mail.gid, QStringLiteral("1"));
        QCOMPARE(mail.thread, QStringLiteral("t"));
        QCOMPARE(mail.account, QStringLiteral("me@y.org"));
        QCOMPARE(mail.fromName, QStringLiteral("Dorian"));
        QCOMPARE(mail.fromEmail, QStringLiteral("d@x.org"));
        QCOMPARE(mail.subject, QStringLiteral("Hi"));
        QCOMPARE(mail.to, QStringLiteral("me@y.org"));
        QCOMPARE(mail.snippet, QStringLiteral("We're"));
        QCOMPARE(mail.date, QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC));
        QCOMPARE(mail.labels, (QSet<QString>{QStringLiteral("INBOX"), QStringLiteral("UNREAD")}));
        QCOMPARE(mail.bulk, std::optional<bool>(true));
    }

    void html_data()
    {
        QTest::addColumn<QJsonArray>("parts");
        QTest::addColumn<QString>("snippet");
        QTest::addColumn<QString>("html");
        QTest::newRow("the HTML part wins")
            << QJsonArray{part(QStringLiteral("text/plain"), "plain"), part(QStringLiteral("text/html"), "<b>hi</b>")} << "x" << "<b>hi</b>";
        QTest::newRow("plain text escaped")
            << QJsonArray{part(QStringLiteral("text/plain"), "a < b & c")} << "x" << "<pre>a &lt; b &amp; c</pre>";
        QTest::newRow("an attached HTML file is not the body")
            << QJsonArray{part(QStringLiteral("text/html"), "<i>file</i>", QStringLiteral("f.html")), part(QStringLiteral("text/plain"), "body")}
            << "x" << "<pre>body</pre>";
        QTest::newRow("charset of the part")
            << QJsonArray{part(QStringLiteral("text/html"), "caf\xe9", {}, QStringLiteral("text/html; charset=\"ISO-8859-1\""))} << "x" << "café";
        QTest::newRow("snippet when there is no text") << QJsonArray{} << "a&amp;b &lt;" << "<pre>a&amp;b &lt;</pre>";
        QTest::newRow("nothing at all") << QJsonArray{} << "" << "<pre></pre>";
    }
    void html()
    {
        QFETCH(QJsonArray, parts);
        QFETCH(QString, snippet);
        QFETCH(QString, html);
        QCOMPARE(GMessage::fromJson(record(parts, {}, snippet))->html(), html);
    }

    void attachmentsAndCalendarInTreeOrder()
    {
        const QJsonObject nested{{QStringLiteral("mimeType"), QStringLiteral("multipart/alternative")},
                                 {QStringLiteral("parts"), QJsonArray{part(QStringLiteral("text/plain"), "x"),
                                                                      part(QStringLiteral("text/calendar"), "BEGIN:VCALENDAR"),
                                                                      file(QStringLiteral("image/png"), QStringLiteral("b.png"), QStringLiteral("att-b"), 7)}}};
        const auto message = GMessage::fromJson(record({file(QStringLiteral("application/pdf"), QStringLiteral("a.pdf"), QStringLiteral("att-a"), 3), nested,
                                                        part(QStringLiteral("text/plain"), "inline name, no id", QStringLiteral("c.txt"))}));
        const QList<Attachment> files = message->attachments(QStringLiteral("me"));
        QCOMPARE(files.size(), 2);
        QCOMPARE(files.at(0), (Attachment{QStringLiteral("a.pdf"), QStringLiteral("application/pdf"), 3, QStringLiteral("att-a"), QStringLiteral("1"), QStringLiteral("me")}));
        QCOMPARE(files.at(1).id, QStringLiteral("att-b"));
        QCOMPARE(message->calendar(), std::optional<QString>(QStringLiteral("BEGIN:VCALENDAR")));
    }

    void requiredMembers_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("valid");
        QTest::newRow("only id and thread") << QByteArray("{\"id\":\"1\",\"threadId\":\"t\"}") << true;
        QTest::newRow("no thread") << QByteArray("{\"id\":\"1\"}") << false;
        QTest::newRow("id as number") << QByteArray("{\"id\":1,\"threadId\":\"t\"}") << false;
    }
    void requiredMembers()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, valid);
        QCOMPARE(GMessage::fromJson(QJsonDocument::fromJson(json).object()).has_value(), valid);
    }

    void entities_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("decoded");
        QTest::newRow("numeric") << "We&#39;re &#x263A;" << "We're ☺";
        QTest::newRow("named") << "&quot;a&quot; &amp;&lt;&gt; &hellip;" << "\"a\" &<> …";
        QTest::newRow("unknown stays") << "&bogus; &#0; & a" << "&bogus; &#0; & a";
        QTest::newRow("no double decoding") << "&amp;lt;" << "&lt;";
    }
    void entities()
    {
        QFETCH(QString, text);
        QFETCH(QString, decoded);
        QCOMPARE(decodeEntities(text), decoded);
    }

    void labels()
    {
        const auto labels = GLabels::fromJson(QJsonDocument::fromJson("{\"labels\":[{\"id\":\"Label_1\",\"name\":\"Work\",\"type\":\"user\",\"color\":{\"backgroundColor\":\"#16a765\",\"textColor\":\"#fff\"},\"extra\":1},{\"id\":\"INBOX\",\"name\":\"INBOX\",\"type\":\"system\",\"labelListVisibility\":\"labelHide\"}]}").object());
        QVERIFY(labels && labels->labels);
        QCOMPARE(labels->labels->size(), 2);
        QCOMPARE(labels->labels->at(0).color->backgroundColor, std::optional<QString>(QStringLiteral("#16a765")));
        QCOMPARE(labels->labels->at(1).labelListVisibility, std::optional<QString>(QStringLiteral("labelHide")));
        QVERIFY(!labels->labels->at(1).color);
        QVERIFY(!GLabels::fromJson(QJsonObject())->labels);
    }

    void sendAsLeavesAbsentFieldsOut()
    {
        const GSendAs::Item item{QStringLiteral("a@x"), std::nullopt, false, std::nullopt};
        QCOMPARE(item.toJson(), (QJsonObject{{QStringLiteral("sendAsEmail"), QStringLiteral("a@x")}, {QStringLiteral("isPrimary"), false}}));
        QCOMPARE(GSendAs::Item::fromJson(item.toJson()), std::optional<GSendAs::Item>(item));
    }

    // Numbers past 64 bits from the server: a size is clamped, an id refused; neither is
    // converted out of range (the sanitizer build checks that).
    void outOfRangeNumbers()
    {
        QJsonObject huge = file(QStringLiteral("application/pdf"), QStringLiteral("a.pdf"), QStringLiteral("att"), 1);
        QJsonObject body = huge.value(QStringLiteral("body")).toObject();
        body.insert(QStringLiteral("size"), 1e57);
        huge.insert(QStringLiteral("body"), body);
        QJsonObject negative = huge;
        body.insert(QStringLiteral("size"), -1e300);
        negative.insert(QStringLiteral("body"), body);
        const auto message = GMessage::fromJson(record({huge, negative}));
        QVERIFY(message);
        const auto files = message->attachments(QStringLiteral("me@x"));
        QCOMPARE(files.size(), 2);
        QCOMPARE(files.at(0).size, std::numeric_limits<qint64>::max());
        QCOMPARE(files.at(1).size, qint64(0));
        for (const char *id : {"1e300", "-1e300", "1.5", "9223372036854775808"})
            QVERIFY(!GHistory::fromJson(QJsonDocument::fromJson("{\"historyId\":" + QByteArray(id) + "}").object()));
        QCOMPARE(GHistory::fromJson(QJsonDocument::fromJson("{\"historyId\":4096}").object())->historyId, QStringLiteral("4096"));
    }

    void historyNamesEveryKind()
    {
        const auto page = GHistory::fromJson(QJsonDocument::fromJson("{\"historyId\":\"99\",\"history\":[{\"id\":\"1\",\"messages\":[{\"id\":\"a\",\"threadId\":\"t\"}],\"labelsAdded\":[{\"message\":{\"id\":\"b\"},\"labelIds\":[\"X\"]}]},{\"id\":\"2\",\"messagesDeleted\":[{\"message\":{\"id\":\"c\"}}]}]}").object());
        QVERIFY(page);
        QCOMPARE(page->ids, (QSet<QString>{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
        QCOMPARE(page->historyId, QStringLiteral("99"));
        QVERIFY(!page->nextPageToken);
    }
};

QTEST_GUILESS_MAIN(TestGRecords)
#include "tst_grecords.moc"
