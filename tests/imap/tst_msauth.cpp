// Reading Microsoft's token endpoint answers, beyond the self-check's two cases.
#include "gmail/MailError.h"
#include "imap/MSAuth.h"

#include <QTest>

class TestMSAuth : public QObject {
    Q_OBJECT
private slots:
    void failures_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("description");
        QTest::newRow("error without description names the code")
            << QByteArray("{\"error\":\"unauthorized_client\"}") << "Microsoft sign-in failed: unauthorized_client";
        QTest::newRow("reads as Microsoft's, not Google's")
            << QByteArray("{\"error\":\"invalid_scope\",\"error_description\":\"AADSTS70011: scope\"}")
            << "Microsoft sign-in failed: AADSTS70011: scope";
        QTest::newRow("HTML error page quoted up to 300 bytes")
            << QByteArray("<html>" + QByteArray(400, 'x')) << "Unexpected answer from Microsoft's sign-in: <html>"
                   + QString(294, QLatin1Char('x'));
        QTest::newRow("token answer without expiry") << QByteArray("{\"access_token\":\"a\"}")
                                                     << "Unexpected answer from Microsoft's sign-in: {\"access_token\":\"[hidden]\"}";
        // Whatever breaks the reading, no token, secret or code reaches the window.
        QTest::newRow("expiry as text, tokens hidden")
            << QByteArray("{\"token_type\":\"Bearer\",\"expires_in\":\"3599\",\"access_token\":\"EwB4A8l6\\\"BAAU\","
                          "\"refresh_token\":\"M.C507_BAY.0.U.-Cq!x\",\"id_token\":\"eyJ0eXAi.eyJhdWQi.c2ln\","
                          "\"note\":\"eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.sig\",\"Code\": 12345}")
            << "Unexpected answer from Microsoft's sign-in: {\"token_type\":\"[hidden]\",\"expires_in\":\"3599\","
               "\"access_token\":\"[hidden]\",\"refresh_token\":\"[hidden]\",\"id_token\":\"[hidden]\","
               "\"note\":\"[hidden]\",\"Code\": \"[hidden]\"}";
    }
    void failures()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, description);
        try {
            MSAuth::parse(answer);
            QFAIL("parsed");
        } catch (const MailError &) {
            QFAIL("a Gmail-side error");
        } catch (const Failure &e) {
            QCOMPARE(e.description(), description);
        }
    }

    void refreshTokenIsOptional()
    {
        const auto tokens = MSAuth::parse("{\"access_token\":\"a\",\"expires_in\":10}");
        QCOMPARE(tokens.access_token, QStringLiteral("a"));
        QVERIFY(!tokens.refresh_token);
    }
};

QTEST_GUILESS_MAIN(TestMSAuth)
#include "tst_msauth.moc"
