// Random damage to real responses must never crash the reader: it may only give
// lines or throw IMAPError. Runs for TIDEWICK_FUZZ_SECONDS (default 5); CI gives it a minute.
#include "imap/IMAPArgs.h"
#include "imap/IMAPError.h"
#include "imap/IMAPParse.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>

// Each round joins a few real responses, damages them and feeds them to a new reader in random
// pieces. Every line that comes out goes through the token, item, date and reply parsers. Only
// IMAPError is caught, so any other exception ends the run.
class TestIMAPFuzz : public QObject {
    Q_OBJECT
private slots:
    void readerSurvivesDamage()
    {
        const QList<QByteArray> seeds = {
            "* OK [CAPABILITY IMAP4rev1 LITERAL+] ready\r\n",
            "* 5 FETCH (UID 812 FLAGS (\\Seen \\Flagged) INTERNALDATE \"14-Nov-2026 17:21:47 -0500\" BODY[]<0> {5}\r\nhi\r\n\r\n)\r\n",
            "* LIST (\\HasNoChildren \\Sent) \"/\" \"Sent Messages\"\r\n* LIST () \"/\" {5}\r\nWo\"rk\r\n",
            "* 3 FETCH (BODY[HEADER.FIELDS (FROM TO)] {0}\r\n NIL \"a \\\"b\\\"\")\r\nA1 OK done\r\n",
            "* OK [COPYUID 9 5,7:9 90:93] Moved\r\n+ \r\nA2 NO [AUTHENTICATIONFAILED] x\r\n",
        };
        // An unset, unreadable, zero or negative value reads as 0 or less and so gives the
        // default.
        const qint64 seconds = qEnvironmentVariableIntValue("TIDEWICK_FUZZ_SECONDS") > 0
            ? qEnvironmentVariableIntValue("TIDEWICK_FUZZ_SECONDS") : 5;
        const char alphabet[] = "(){}[]\"\\ \r\n+*0123456789NILnil<>.%\x01\x80\xff";
        auto *random = QRandomGenerator::global();
        QElapsedTimer clock;
        clock.start();
        qint64 rounds = 0;
        while (clock.elapsed() < seconds * 1000) {
            QByteArray input = seeds[random->bounded(int(seeds.size()))];
            // The upper bound is excluded, so one to three seeds are added to the first.
            for (int k = random->bounded(1, 4); k > 0; --k)
                input += seeds[random->bounded(int(seeds.size()))];
            // The input can't run empty here: two seeds are at least 88 bytes, and eleven cuts of
            // up to 7 bytes take 77. So bounded() below gets a positive size each time.
            for (int k = random->bounded(1, 12); k > 0; --k) {
                const int at = random->bounded(int(input.size()));
                switch (random->bounded(3)) {
                // The size counts the closing zero byte, which is left out of the choice.
                case 0: input[at] = alphabet[random->bounded(int(sizeof alphabet - 1))]; break;
                case 1: input.remove(at, random->bounded(1, 8)); break;
                // Copies up to 15 bytes from elsewhere in the input, which doubles counts, quotes
                // and brackets.
                default: input.insert(at, input.mid(random->bounded(int(input.size())), random->bounded(1, 16))); break;
                }
            }
            IMAPParse::Reader reader;
            try {
                for (qsizetype i = 0; i < input.size();) {
                    // Pieces of 1 to 63 bytes cut through counts and line ends as a socket may.
                    const int step = random->bounded(1, 64);
                    reader.feed(input.mid(i, step));
                    i += step;
                    while (auto line = reader.next()) {
                        const auto tokens = IMAPParse::tokens(*line);
                        for (const auto &t : tokens) {
                            IMAPParse::fetchItems(t.items());
                            IMAPParse::date(t.text().value_or(QString()));
                        }
                        IMAPParse::untagged({*line});
                    }
                }
            } catch (const IMAPError &) {
            }
            // In a try of its own, so that input which stopped the reader still reaches the
            // argument builder.
            try {
                IMAPArgs::wire(QString::fromUtf8(input));
            } catch (const IMAPError &) {
            }
            ++rounds;
        }
        qInfo() << rounds << "damaged inputs read";
        QVERIFY(rounds > 0);
    }
};

QTEST_GUILESS_MAIN(TestIMAPFuzz)
#include "tst_imapfuzz.moc"
