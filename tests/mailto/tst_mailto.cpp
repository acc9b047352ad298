// Reading mailto links into recipients, subject and body.
#include "mailto/Mailto.h"

#include <QTest>

using Fields = Mailto::Fields;
// QTest keeps each table cell under its meta type, so a type used in addColumn, in a row's << and
// in QFETCH has to be declared here and spelled the same in all three places.
Q_DECLARE_METATYPE(Fields)
Q_DECLARE_METATYPE(std::optional<Fields>)
Q_DECLARE_METATYPE(std::optional<QString>)

class TestMailto : public QObject {
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<std::optional<Fields>>("expected");
        // Returns the optional itself, so that << sees exactly the column's type. Arguments left
        // out stand for fields the link doesn't set; a null QString compares equal to an empty
        // one.
        const auto fields = [](QStringList to, QStringList cc = {}, QStringList bcc = {}, QString subject = {},
                               QString body = {}) {
            return std::optional<Fields>(Fields{to, cc, bcc, subject, body});
        };
        QTest::newRow("upper-case scheme") << "MAILTO:a@example.com" << fields({"a@example.com"});
        QTest::newRow("bare") << "mailto:" << fields({});
        QTest::newRow("query only") << "mailto:?to=g@example.com&subject=" << fields({"g@example.com"});
        QTest::newRow("web link") << "https://example.com/?to=a@example.com" << std::optional<Fields>();
        QTest::newRow("all fields")
            << "mailto:a@example.com,%22Corvin%20B%22%20%3Cb@example.com%3E?cc=c@example.com&BCC=d@example.com"
               "&subject=Hi%20there%20%26%20a+b&body=Line%201%0D%0ALine%202&to=e@example.com&x-y=1"
            << fields({"a@example.com", "\"Corvin B\" <b@example.com>", "e@example.com"}, {"c@example.com"},
                      {"d@example.com"}, "Hi there & a+b", "Line 1\nLine 2");
        // Outside the body, CR and LF each become a space: "Hi%0D%0ABcc:" gives "Hi", two spaces,
        // "Bcc:". The text stays inside the subject and the bcc list stays empty.
        QTest::newRow("encoded line breaks")
            << "mailto:a@example.com%0Ab@example.com?subject=Hi%0D%0ABcc:%20i@example.com"
            << fields({"a@example.com b@example.com"}, {}, {}, "Hi  Bcc: i@example.com");
        QTest::newRow("other line breaks")
            << "mailto:?subject=a%0Bb%0Cc%C2%85d%E2%80%A8e%E2%80%A9f" << fields({}, {}, {}, "a b c d e f");
        QTest::newRow("control characters become spaces")
            << "mailto:a%00b@example.com?subject=x%00y%1Bz%7F&cc=c%09d@example.com"
            << fields({"a b@example.com"}, {"c d@example.com"}, {}, "x y z ");
        // Only the CR LF pair is folded to \n in a body; a lone CR or LF is kept as it came, and
        // two pairs in a row leave an empty line.
        QTest::newRow("body keeps lone breaks")
            << "mailto:?body=a%0Db%0Ac%0D%0A%0D%0Ad" << fields({}, {}, {}, {}, "a\rb\nc\n\nd");
        // Repeated "to" fields add up, while for subject and body the last one wins.
        QTest::newRow("duplicate fields")
            << "mailto:?to=a@example.com&to=b@example.com&subject=one&subject=two&body=x&body=y"
            << fields({"a@example.com", "b@example.com"}, {}, {}, "two", "y");
        // An encoded comma in the path belongs to the address, but in a "to" field it separates
        // two addresses.
        QTest::newRow("encoded comma")
            << "mailto:x%2Cy@example.com?to=a@example.com%2Cb@example.com"
            << fields({"x,y@example.com", "a@example.com", "b@example.com"});
        QTest::newRow("unknown fields and attach ignored")
            << "mailto:a@example.com?attach=/etc/passwd&Attachment=file:///x&in-reply-to=%3Cm%3E&=x&&"
            << fields({"a@example.com"});
        // A name without "=" counts as an empty value, and being the last subject it replaces "x".
        QTest::newRow("name without value") << "mailto:?subject=x&subject" << fields({});
        QTest::newRow("later = and ? belong to the value")
            << "mailto:?subject=a=b?c&to=%20,%20a@example.com%20," << fields({"a@example.com"}, {}, {}, "a=b?c");
        // One bad escape leaves the whole value undecoded, so even the good %25 and %20 stay.
        // %E2%28 has well-formed escapes but isn't valid UTF-8, and is kept too.
        QTest::newRow("malformed escape kept as written")
            << "mailto:?subject=100%25%20off%zz&body=%E2%28" << fields({}, {}, {}, "100%25%20off%zz", "%E2%28");
        QTest::newRow("plus stays, case of the rest kept")
            << "mailto:Ann+Tag@Example.com?Subject=A+B" << fields({"Ann+Tag@Example.com"}, {}, {}, "A+B");
        QTest::newRow("non-ASCII text") << "mailto:?subject=caf%C3%A9%20%E2%9C%93" << fields({}, {}, {}, "café ✓");
        // U+202E would show the text after it reversed, so "fdp.exe" would read as "exe.pdf". It
        // and U+2066 each turn into U+FFFD, which leaves a visible mark.
        QTest::newRow("bidi controls neutralised")
            << "mailto:?subject=invoice%E2%80%AEfdp.exe%E2%81%A6" << fields({}, {}, {}, "invoice\uFFFDfdp.exe\uFFFD");
    }
    void parse()
    {
        QFETCH(QString, link);
        QFETCH(std::optional<Fields>, expected);
        const std::optional<Fields> parsed = Mailto::parse(link);
        QCOMPARE(parsed.has_value(), expected.has_value());
        // Both sides are empty here, as the comparison above has passed, so there are no fields to
        // read.
        if (!parsed)
            return;
        QCOMPARE(parsed->to, expected->to);
        QCOMPARE(parsed->cc, expected->cc);
        QCOMPARE(parsed->bcc, expected->bcc);
        QCOMPARE(parsed->subject, expected->subject);
        QCOMPARE(parsed->body, expected->body);
    }

    // Who a link's draft comes from, and what the draft holds.
    void sender_data()
    {
        QTest::addColumn<std::optional<QString>>("filter");
        QTest::addColumn<QString>("defaultFrom");
        QTest::addColumn<QStringList>("accounts");
        QTest::addColumn<QString>("expected");
        const QStringList two{"a@x.com", "b@x.com"};
        QTest::newRow("the filtered account") << std::optional<QString>("b@x.com") << "a@x.com" << two << "b@x.com";
        QTest::newRow("the default From") << std::optional<QString>() << "b@x.com" << two << "b@x.com";
        QTest::newRow("default From in another case") << std::optional<QString>() << "B@x.com" << two << "a@x.com";
        QTest::newRow("no default: the first") << std::optional<QString>() << "" << two << "a@x.com";
        QTest::newRow("no account") << std::optional<QString>() << "b@x.com" << QStringList{} << "";
    }
    void sender()
    {
        QFETCH(std::optional<QString>, filter);
        QFETCH(QString, defaultFrom);
        QFETCH(QStringList, accounts);
        QFETCH(QString, expected);
        QList<Account> list;
        for (const QString &email : accounts) {
            Account account;
            account.email = email;
            list.append(account);
        }
        QCOMPARE(Mailto::sender(filter, defaultFrom, list), expected);
    }
    void draftFromLink()
    {
        // Dereferenced unchecked, since a mailto link is expected to parse.
        const Fields fields = *Mailto::parse(QStringLiteral("mailto:a@x.org,b@x.org?cc=c@x.org&subject=Hi&body=Text"));
        const Draft one = Mailto::draft(fields, QStringLiteral("me@x.com"));
        // Made from the same fields and sender, so that a differing slot and id can only come from
        // the draft call itself.
        const Draft two = Mailto::draft(fields, QStringLiteral("me@x.com"));
        QCOMPARE(one.from, QStringLiteral("me@x.com"));
        QCOMPARE(one.to, QStringLiteral("a@x.org, b@x.org"));
        QCOMPARE(one.cc, QStringLiteral("c@x.org"));
        QCOMPARE(one.subject, QStringLiteral("Hi"));
        QVERIFY(one.body.isEmpty() && !one.thread && !one.gmailID);
        QVERIFY(one.slot.startsWith(QLatin1String("new-")));
        QVERIFY(one.slot != two.slot && one.id != two.id);
    }
};

// No application object is created, so code tested here can't rely on an event loop.
QTEST_APPLESS_MAIN(TestMailto)
#include "tst_mailto.moc"
