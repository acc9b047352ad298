// The From and Reply-To values of outgoing mail.
#include "mailbox/Identity.h"

#include <QTest>

class TestIdentity : public QObject {
    Q_OBJECT

private slots:
    // A name takes one of three forms: bare when it holds only spaces and characters allowed in an
    // atom, quoted with backslash escapes for other ASCII, or base64 encoded words once a
    // non-ASCII character is left.
    void header_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("expected");
        const QString e = QStringLiteral("p@x.org");
        QTest::newRow("plain") << "Perrin Okafor 2" << e << "Perrin Okafor 2 <p@x.org>";
        // Nothing remains after trimming, so the address stands alone without angle brackets.
        QTest::newRow("blank") << "  \n\r\t" << e << "p@x.org";
        QTest::newRow("empty") << "" << e << "p@x.org";
        // The line feed and carriage return each turn into a space, hence the two spaces. The rest
        // stays inside the quoted name and can't begin a header line of its own.
        QTest::newRow("inner line break") << "Perrin\r\nBcc: evil@x.org" << e << "\"Perrin  Bcc: evil@x.org\" <p@x.org>";
        // These separators are replaced before the form is chosen, so the name ends up as plain
        // ASCII and needs no encoding. The last one becomes a trailing space and is trimmed.
        QTest::newRow("unicode line breaks") << QStringLiteral("A\u2028B\u0085C\vD\u2029") << e << "A B C D <p@x.org>";
        QTest::newRow("atext only") << "a!#$%&'*+-/=?^_`{|}~z" << e << "a!#$%&'*+-/=?^_`{|}~z <p@x.org>";
        QTest::newRow("comma and quotes") << "Okafor, Perrin \"Rin\"" << e << "\"Okafor, Perrin \\\"Rin\\\"\" <p@x.org>";
        QTest::newRow("backslash") << "a\\b" << e << "\"a\\\\b\" <p@x.org>";
        QTest::newRow("full stop") << "P. Okafor" << e << "\"P. Okafor\" <p@x.org>";
        QTest::newRow("at sign") << "p@home" << e << "\"p@home\" <p@x.org>";
        QTest::newRow("non-ASCII with comma") << "Ondë, P" << e
                                              << "=?UTF-8?B?" + QString::fromLatin1(QStringLiteral("Ondë, P").toUtf8().toBase64()) + "?= <p@x.org>";
        // 45 bytes a word: 15 "€" each, so every word stays within 75 characters.
        const QString word = "=?UTF-8?B?" + QString::fromLatin1(QString(15, QChar(0x20AC)).toUtf8().toBase64()) + "?=";
        // Forty signs split into 15, 15 and 10, so no three-byte character is cut between words. A
        // full word is 60 base64 characters plus 12 of framing, 72 in all.
        QTest::newRow("long non-ASCII name") << QString(40, QChar(0x20AC)) << e
                                             << word + " " + word + " =?UTF-8?B?" + QString::fromLatin1(QString(10, QChar(0x20AC)).toUtf8().toBase64()) + "?= <p@x.org>";
        // The address gets the same replacement, but is neither quoted nor encoded.
        QTest::newRow("address line break") << "P" << "p@x.org\r\nBcc: q@y" << "P <p@x.org  Bcc: q@y>";
    }
    void header()
    {
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(QString, expected);
        const QString got = Identity::header(name, email);
        QCOMPARE(got, expected);
        QVERIFY(!got.contains(QLatin1Char('\r')) && !got.contains(QLatin1Char('\n')));
    }

    void from()
    {
        // The second alias has no name, and its row below shows that the account's own name isn't
        // borrowed for it.
        const QMap<QString, QList<SendAs>> aliases{
            {"me@x.org", {{"alias@x.org", "Alias Name", false, "accepted"}, {"bare@x.org", std::nullopt, false, {}}}}};
        const QMap<QString, QString> names{{"me@x.org", "Me Myself"}};
        QCOMPARE(Identity::from("me@x.org", std::nullopt, aliases, names), QStringLiteral("Me Myself <me@x.org>"));
        QCOMPARE(Identity::from("me@x.org", QStringLiteral("alias@x.org"), aliases, names), QStringLiteral("Alias Name <alias@x.org>"));
        QCOMPARE(Identity::from("me@x.org", QStringLiteral("bare@x.org"), aliases, names), QStringLiteral("bare@x.org"));
        // Case counts: an alias spelled otherwise falls back to the account.
        QCOMPARE(Identity::from("me@x.org", QStringLiteral("Alias@x.org"), aliases, names), QStringLiteral("Me Myself <me@x.org>"));
        QCOMPARE(Identity::from("other@x.org", QStringLiteral("alias@x.org"), aliases, names), QStringLiteral("other@x.org"));
    }

    void replyTo_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("trimmed") << "  r@x.org \n" << std::optional<QString>("r@x.org");
        QTest::newRow("spaces") << "   " << std::optional<QString>();
        QTest::newRow("no at") << "nobody" << std::optional<QString>();
        // Trimming can't reach an inner break, and the whole setting is then refused, unlike a
        // name, where breaks become spaces.
        QTest::newRow("inner line break") << "r@x.org\nBcc: q@y" << std::optional<QString>();
        QTest::newRow("inner separator") << QStringLiteral("r@x.org\u2028q") << std::optional<QString>();
    }
    void replyTo()
    {
        QFETCH(QString, setting);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(Identity::replyTo("me@x.org", {{"me@x.org", setting}}), expected);
        // An account without a setting of its own yields no value, even when another account's is
        // valid.
        QCOMPARE(Identity::replyTo("none@x.org", {{"me@x.org", setting}}), std::optional<QString>());
    }
};

QTEST_GUILESS_MAIN(TestIdentity)
#include "tst_identity.moc"
