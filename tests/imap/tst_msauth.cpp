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
        // Nothing of any other answer is echoed: it may hold tokens in any spelling, and
        // the sentence reaches the window and the last-error file.
        const QString unexpected = QStringLiteral("Unexpected answer from Microsoft's sign-in.");
        QTest::newRow("HTML error page") << QByteArray("<html>" + QByteArray(400, 'x')) << unexpected;
        QTest::newRow("token answer without expiry") << QByteArray("{\"access_token\":\"a\"}") << unexpected;
        // Everything needed is present, but expires_in is the text "3599" rather than a number,
        // and the answer is turned down. refreshTokenIsOptional passes the number 10 and parses.
        QTest::newRow("expiry as text")
            << QByteArray("{\"token_type\":\"Bearer\",\"expires_in\":\"3599\",\"access_token\":\"EwB4A8l6\",\"refresh_token\":\"M.C507\"}")
            << unexpected;
        QTest::newRow("form-encoded") << QByteArray("access_token=EwB4A8l6&refresh_token=M.C507_BAY&expires_in=3599") << unexpected;
        QTest::newRow("escaped key") << QByteArray("{\"access_\\u0074oken\":\"EwB4A8l6\",\"refresh_\\u0074oken\":\"M.C507\"}")
                                     << unexpected;
        QTest::newRow("error beside tokens names only the error")
            << QByteArray("{\"error\":\"invalid_request\",\"refresh_token\":\"M.C507\",\"error_description\":\"AADSTS9002313\"}")
            << "Microsoft sign-in failed: AADSTS9002313";
    }
    void failures()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, description);
        try {
            MSAuth::parse(answer);
            QFAIL("parsed");
        } catch (const MailError &) {
            // Caught ahead of Failure, so that a MailError cannot land in the handler below and
            // pass on its text alone.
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
