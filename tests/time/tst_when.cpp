// The short label of a chosen time, on fixed moments in a fixed zone.
#include "time/When.h"

#include <QTest>

class TestWhen : public QObject {
    Q_OBJECT

private slots:
    void label_data()
    {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        const QTimeZone berlin("Europe/Berlin");
        // Moments are built in the Berlin zone, not the machine's, and in 2026; the new year row
        // needs 2027 and so builds its own.
        const auto at = [&](int month, int day, int hour, int minute = 0, int second = 0) {
            return QDateTime(QDate(2026, month, day), QTime(hour, minute, second), berlin);
        };
        const QDateTime wednesday = at(3, 4, 10); // Wednesday 4 March, 10:00
        QTest::newRow("earlier today") << at(3, 4, 8) << wednesday << "en_US" << "Today 8:00 AM";
        QTest::newRow("later today") << at(3, 4, 15, 30) << wednesday << "en_US" << "Today 3:30 PM";
        QTest::newRow("tomorrow") << at(3, 5, 8) << wednesday << "en_US" << "Tomorrow 8:00 AM";
        QTest::newRow("two days ahead") << at(3, 6, 9) << wednesday << "en_US" << "Fri 9:00 AM";
        // Six days are 6 * 86400 = 518400 seconds. This row and the next both fall on Tuesday 10
        // March, so the elapsed time, not the date, decides when the weekday gives way to month
        // and day.
        QTest::newRow("just under six days") << wednesday.addSecs(518399) << wednesday << "en_US" << "Tue 9:59 AM";
        QTest::newRow("six days ahead") << wednesday.addSecs(518400) << wednesday << "en_US" << "Mar 10, 10:00 AM";
        QTest::newRow("yesterday") << at(3, 3, 10) << wednesday << "en_US" << "Mar 3, 10:00 AM";
        // In UTC both moments lie on 4 March, at 22:30 and 23:30, and the label would say "Today".
        QTest::newRow("the day in Berlin, not in UTC")
            << at(3, 5, 0, 30) << at(3, 4, 23, 30) << "en_US" << "Tomorrow 12:30 AM";
        // Clocks go forward that night, so noon to noon is only 23 hours; "Tomorrow" has to come
        // from the date.
        QTest::newRow("across the clock change") << at(3, 29, 12) << at(3, 28, 12) << "en_US" << "Tomorrow 12:00 PM";
        QTest::newRow("into the new year")
            << QDateTime(QDate(2027, 1, 1), QTime(8, 0), berlin) << at(12, 31, 23) << "en_US" << "Tomorrow 8:00 AM";
        // The locale changes the form of the time and date, while the word "Tomorrow" stays
        // English.
        QTest::newRow("German time") << at(3, 5, 8) << wednesday << "de_DE" << "Tomorrow 08:00";
        QTest::newRow("German month and day") << at(3, 3, 10) << wednesday << "de_DE" << "3. März, 10:00";
    }
    void label()
    {
        QFETCH(QDateTime, date);
        QFETCH(QDateTime, now);
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QString got = When::label(date, now, QTimeZone("Europe/Berlin"), QLocale(locale));
        // Older locale data separates the time and AM/PM with a plain space.
        got.replace(QChar(0x202F), QLatin1Char(' '));
        QCOMPARE(got, text);
    }
};

QTEST_GUILESS_MAIN(TestWhen)
#include "tst_when.moc"
