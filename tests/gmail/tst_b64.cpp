/*
 * Checks the base64 encoding and decoding of bytes in both directions with Qt Test. Each test slot
 * runs once per row of its matching _data slot. Encoding has to give the URL alphabet without
 * padding, decoding has to accept the padded and the standard form as well, and malformed text has
 * to give an empty optional instead of partial bytes.
 */
#include "gmail/B64.h"

#include <QTest>

class TestB64 : public QObject {
    Q_OBJECT

private slots:
    void roundTrip_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QByteArray() << "";
        QTest::newRow("one byte drops two =") << QByteArray("a") << "YQ";
        QTest::newRow("two bytes drop one =") << QByteArray("ab") << "YWI";
        // Nine UTF-8 bytes make twelve characters; the last three bytes, ?>>, give Pz4+ in the
        // standard alphabet and Pz4- here.
        QTest::newRow("plus becomes minus") << QByteArray("héllo?>>") << "aMOpbGxvPz4-";
        QTest::newRow("slash becomes underscore") << QByteArray("\xff\xff\xff") << "____";
        QTest::newRow("html") << QByteArray("<b>hi</b>") << "PGI-aGk8L2I-";
    }
    void roundTrip()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(B64::encode(bytes), text);
        const auto back = B64::decode(text);
        QVERIFY(back.has_value());
        QCOMPARE(*back, bytes);
    }

    void decodeAcceptsPaddingAndStandardAlphabet_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("padded") << "YQ==" << QByteArray("a");
        QTest::newRow("standard alphabet") << "aMOpbGxvPz4+" << QByteArray("héllo?>>");
    }
    void decodeAcceptsPaddingAndStandardAlphabet()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(B64::decode(text), std::optional<QByteArray>(bytes));
    }

    void invalidTextGivesNothing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("stray character") << "YW*I";
        // Four characters carry three bytes; a fifth adds just six bits, too few for another byte.
        QTest::newRow("one character too many") << "YWJjZ";
        QTest::newRow("non-Latin") << "YWé";
        QTest::newRow("blank inside") << "YW I";
    }
    void invalidTextGivesNothing()
    {
        QFETCH(QString, text);
        QVERIFY(!B64::decode(text).has_value());
    }
};

QTEST_GUILESS_MAIN(TestB64)
#include "tst_b64.moc"
