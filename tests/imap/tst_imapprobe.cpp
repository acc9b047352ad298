#include "DovecotFixture.h"

#include <QProcess>
#include <QTcpSocket>
#include <QTest>

// `tidewick --imap-probe HOST` as a user runs it: the real binary against a private
// Dovecot on port 993 (the probe always uses that port), trusting the test CA through
// the settings folder the binary shares with this test.
class TestIMAPProbe : public QObject {
    Q_OBJECT

    DovecotFixture dovecot;

    QStringList probe(const QString &host)
    {
        QProcess process;
        process.start(qEnvironmentVariable("TIDEWICK_BINARY"), {QStringLiteral("--imap-probe"), host});
        if (!process.waitForFinished(60000))
            return {QStringLiteral("timed out")};
        return QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private slots:
    void initTestCase()
    {
        QTcpSocket busy;
        busy.connectToHost(QStringLiteral("127.0.0.1"), 993);
        if (busy.waitForConnected(500))
            QSKIP("port 993 is taken by another server on this machine");
        QVERIFY(dovecot.start(993));
    }
    void cleanupTestCase() { dovecot.stop(); }

    void printsGreetingAndCapabilities()
    {
        dovecot.trust(QStringLiteral("ca.pem"));
        const QStringList lines = probe(QStringLiteral("127.0.0.1"));
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines[0].startsWith(QLatin1String("greeting: ")), qPrintable(lines.join('\n')));
        QVERIFY2(lines[1].startsWith(QLatin1String("capabilities: ")) && lines[1].contains(QLatin1String("IMAP4rev1")),
                 qPrintable(lines[1]));
        QCOMPARE(lines[2], QStringLiteral("ok"));
    }

    void untrustedServerIsAnErrorLine()
    {
        QFile::remove(Trust::extraFile());
        const QStringList lines = probe(QStringLiteral("127.0.0.1"));
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].startsWith(QLatin1String("error: ")), qPrintable(lines.join('\n')));
    }
};

QTEST_GUILESS_MAIN(TestIMAPProbe)
#include "tst_imapprobe.moc"
