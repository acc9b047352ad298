// Dates found in mail, the link back to a message, and meeting links.
#include "calendar/Meeting.h"
#include "calendar/Moments.h"

#include <QTest>
#include <QTimeZone>

// The current time is fixed and passed in, so words such as "tomorrow" give the same dates on any
// day and in any system time zone.
class TestMoments : public QObject {
    Q_OBJECT
    // Saturday 14 November 2026, 09:00 local.
    const QDateTime now{QDate(2026, 11, 14), QTime(9, 0), QTimeZone("Europe/Berlin")};

private slots:
    // The two lists run in step, one start and one length in seconds for each moment found. A date
    // without a time of day is expected at noon, and one without an end lasts 3600 seconds.
    void finds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<QDateTime>>("starts");
        QTest::addColumn<QList<double>>("durations");
        const QTimeZone zone("Europe/Berlin");
        const auto at = [&](int m, int d, int h, int min = 0) { return QDateTime(QDate(2026, m, d), QTime(h, min), zone); };
        // March 2 lies before the fixed November day and is left out; the December date, named
        // twice, comes out once.
        QTest::newRow("past and repeated dates")
            << "We met on March 2, 2026. Can we talk on December 3, 2026 at 3:00 PM? Or December 3, 2026 at 3:00 PM again."
            << QList<QDateTime>{at(12, 3, 15)} << QList<double>{3600};
        // The fixed day is a Saturday, so the coming Friday is six days later, November 20.
        QTest::newRow("before a weekday") << "Feedback before Friday's review, please." << QList<QDateTime>{at(11, 20, 12)}
                                          << QList<double>{3600};
        // The first time has no AM or PM of its own. From 12:30 to 14:30 is 7200 seconds.
        QTest::newRow("a range on one day") << "Lunch on Dec 1 from 12:30 to 2:30 PM?" << QList<QDateTime>{at(12, 1, 12, 30)}
                                            << QList<double>{7200};
        // Five dates are named, and the first three in the order of the text are kept.
        QTest::newRow("at most three")
            << "Nov 20, Nov 21, Nov 22, Nov 23 and Nov 24 are all free."
            << QList<QDateTime>{at(11, 20, 12), at(11, 21, 12), at(11, 22, 12)} << QList<double>{3600, 3600, 3600};
        // December 3, 2027 is more than a year after November 14, 2026, so nothing is found.
        QTest::newRow("more than a year ahead") << "See you on December 3, 2027." << QList<QDateTime>{} << QList<double>{};
        QTest::newRow("tomorrow") << "Call tomorrow at 4pm" << QList<QDateTime>{at(11, 15, 16)} << QList<double>{3600};
        QTest::newRow("may the verb") << "We may 5 times over" << QList<QDateTime>{} << QList<double>{};
    }
    void finds()
    {
        QFETCH(QString, text);
        QFETCH(QList<QDateTime>, starts);
        QFETCH(QList<double>, durations);
        const QList<Moments::Moment> got = Moments::find(text, now);
        // The sizes are compared first because the loop indexes the expected lists by the position
        // in got.
        QCOMPARE(got.size(), starts.size());
        for (qsizetype i = 0; i < got.size(); ++i) {
            QCOMPARE(got[i].start, starts[i]);
            QCOMPARE(got[i].duration, durations[i]);
        }
    }

    void readsOnlyTheHead()
    {
        // The same phrase is found in the first row of finds(), so the 20000 characters ahead of
        // it are what keeps it from being read.
        const QString text = QString(20000, QLatin1Char('x')) + QStringLiteral(" December 3, 2026 at 3:00 PM");
        QVERIFY(Moments::find(text, now).isEmpty());
    }

    void linkRoundTrip_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("imap") << "perrin@icloud.com/812|Sent Messages";
        // These characters have a meaning of their own in a URL, so the id survives just when
        // link() escapes them and id() undoes it.
        QTest::newRow("delimiters") << "a@b.c/x&id=y+z%20#frag";
    }
    void linkRoundTrip()
    {
        QFETCH(QString, id);
        QCOMPARE(Moments::id(Moments::link(id)), std::optional<QString>(id));
    }

    void foreignLinks()
    {
        // In turn: a foreign scheme, the right scheme with another host although an id is there,
        // and the right host without an id.
        QVERIFY(!Moments::id(QUrl(QStringLiteral("mailto:a@b.c"))));
        QVERIFY(!Moments::id(QUrl(QStringLiteral("vidizarirodo://other?id=x"))));
        QVERIFY(!Moments::id(QUrl(QStringLiteral("vidizarirodo://message?x=1"))));
    }

    void meetingLinks_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("link");
        // The comma after the link belongs to the sentence and is cut off, while the query stays.
        QTest::newRow("zoom with comma") << QStringList{"Join https://us02web.zoom.us/j/1?pwd=a, thanks"} << "https://us02web.zoom.us/j/1?pwd=a";
        QTest::newRow("third text") << QStringList{"nothing", "https://example.com/a", "https://teams.live.com/meet/9"}
                                    << "https://teams.live.com/meet/9";
        // The host ends in the letters of a known one but has no dot before them, so it is a
        // different domain.
        QTest::newRow("no dot boundary") << QStringList{"https://notzoom.us/j/1"} << "";
        QTest::newRow("plain http") << QStringList{"http://zoom.us/j/1"} << "";
        QTest::newRow("capital scheme") << QStringList{"HTTPS://zoom.us/j/1"} << "";
    }
    void meetingLinks()
    {
        QFETCH(QStringList, texts);
        QFETCH(QString, link);
        QList<std::optional<QString>> in;
        for (const QString &t : texts)
            in.append(t);
        const std::optional<QUrl> got = Meeting::link(in);
        // No link found is compared as an empty string, which is how the rows write it.
        QCOMPARE(got ? got->toString() : QString(), link);
    }
};

QTEST_GUILESS_MAIN(TestMoments)
#include "tst_moments.moc"
