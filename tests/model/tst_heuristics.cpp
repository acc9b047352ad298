/*
 * Checks the rules that read meaning out of mail text and headers: names and addresses,
 * unsubscribe links, bulk mail, sent mail still waiting for an answer, and the dates shown. Tables
 * hold an input beside the expected answer, and a short test function runs each row through one
 * call. The waiting tests build mails with row(), whose ages count back from a fixed time passed
 * in as the current one; shown() gets dates made from the real clock. The date tests fix zone and
 * locale, so the machine's settings do not matter.
 */
#include "model/Address.h"
#include "model/Fmt.h"
#include "model/Mail.h"
#include "model/Unsubscribe.h"
#include "model/Waiting.h"

#include <QHash>
#include <QTest>
#include <QThread>

#include <memory>

using Pairs = QList<Address::Pair>;
Q_DECLARE_METATYPE(Address::Pair)

namespace {

const QDateTime now = QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);

// Builds a mail in account "a", so its id is "a/" and the gid. The default snippet asks a
// question, which leaves label, age and recipient to decide the result; the "no request" row
// passes a snippet of its own.
Mail row(const QString &gid, const QString &thread, const QString &label, double hoursAgo, const QString &to = {},
         const QString &snippet = QStringLiteral("Can you confirm?"))
{
    Mail m;
    m.gid = gid;
    m.account = QStringLiteral("a");
    m.thread = thread;
    m.labels = {label};
    // The hours become milliseconds before the cut to a whole number, so a fraction of an hour is
    // kept: 25 hours give 90,000,000 ms.
    m.date = now.addMSecs(qint64(-hoursAgo * 3600 * 1000));
    m.to = to;
    m.snippet = snippet;
    return m;
}

} // namespace

class TestHeuristics : public QObject {
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::newRow("quoted with comma") << " \"Okafor, Tamsin\" <t@o.org> " << "Okafor, Tamsin" << "t@o.org";
        QTest::newRow("bare") << "\tt@o.org " << "" << "t@o.org";
        // Without a closing bracket there is no address part, so the trimmed text as a whole is
        // the email.
        QTest::newRow("open only") << " Tam <t@o.org" << "" << "Tam <t@o.org";
        QTest::newRow("two brackets") << "A <x@y> <t@o.org>" << "A <x@y>" << "t@o.org";
        // The name is trimmed, but what stands between the brackets is kept with its spaces and
        // case.
        QTest::newRow("untrimmed inside") << "A < T@O.org >" << "A" << " T@O.org ";
        QTest::newRow("reversed") << "a > b < c" << "" << "a > b < c";
        // Bidi controls in a name would reorder what the window shows; each stands as U+FFFD.
        QTest::newRow("override in a name") << "Ann \u202Egnp.exe <a@o.org>" << "Ann \uFFFDgnp.exe" << "a@o.org";
        QTest::newRow("every control")
            << "\u202A\u202B\u202C\u202D\u202E\u2066\u2067\u2068\u2069x <a@o.org>" << QString(9, QChar(0xFFFD)) + "x" << "a@o.org";
        QTest::newRow("marks left alone") << "\u200Fx\u200E <a@o.org>" << "\u200Fx\u200E" << "a@o.org";
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QFETCH(QString, email);
        QCOMPARE(Address::parse(text), (Address::Pair{name, email}));
    }

    void list_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("emails");
        // A comma inside quotes or, further down, inside brackets does not separate addresses.
        QTest::newRow("three") << "\"Okafor, Tamsin R\" <t@o.org>, bob@x.org, Ilse Okafor <i@o.org>"
                               << QStringList{"t@o.org", "bob@x.org", "i@o.org"};
        QTest::newRow("empty pieces") << ", ," << QStringList{};
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("comma in brackets") << "A <a,b@x>, c@y" << QStringList{"a,b@x", "c@y"};
    }
    void list()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, emails);
        QStringList got;
        for (const Address::Pair &pair : Address::list(text))
            got.append(pair.email);
        QCOMPARE(got, emails);
    }

    void friendly_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("friendly");
        // The name is turned round at the comma and just the first word after it is used, so the
        // middle initial goes.
        QTest::newRow("last, first") << "Okafor, Tamsin R" << "x@y" << "Tamsin Okafor";
        QTest::newRow("no comma") << "Tamsin Okafor" << "x@y" << "Tamsin Okafor";
        QTest::newRow("nothing after comma") << "Okafor," << "x@y" << "Okafor,";
        QTest::newRow("dotted") << "" << "tamsin.okafor@x.org" << "Tamsin Okafor";
        QTest::newRow("mixed separators") << "" << "TAMSIN_O-K@x.org" << "Tamsin O K";
        // Nothing stands before the at sign, so the name is made from the part after it.
        QTest::newRow("leading at") << "" << "@bo.li" << "Bo Li";
        QTest::newRow("empty") << "" << "" << "";
    }
    void friendly()
    {
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(QString, friendly);
        QCOMPARE(Address::friendly({name, email}), friendly);
    }

    void unsubscribe_data()
    {
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("post");
        QTest::addColumn<QString>("https");
        QTest::addColumn<QString>("mailto");
        QTest::addColumn<bool>("oneClick");
        // The post header matches although it is lower case and starts with a space.
        QTest::newRow("both") << "<mailto:l@x.org?subject=stop>, <https://u.example/u?id=1>"
                              << " list-unsubscribe=one-click" << "https://u.example/u?id=1"
                              << "mailto:l@x.org?subject=stop" << true;
        // Plain http is not offered, and without an https link one-click stays false whatever the
        // post header says.
        QTest::newRow("http never") << "<http://u.example/u>,\t<mailto:l@x.org>" << "List-Unsubscribe=One-Click" << ""
                                    << "mailto:l@x.org" << false;
        QTest::newRow("bare link") << "https://u.example/a" << "" << "https://u.example/a" << "" << false;
        // The scheme compares without regard to case and comes out in lower case; text between the
        // bracketed links is skipped.
        QTest::newRow("first wins") << "<HTTPS://a.example/1> junk <https://b.example/2>" << "" << "https://a.example/1"
                                    << "" << false;
        QTest::newRow("empty") << "" << "List-Unsubscribe=One-Click" << "" << "" << false;
    }
    void unsubscribe()
    {
        QFETCH(QString, header);
        QFETCH(QString, post);
        QFETCH(QString, https);
        QFETCH(QString, mailto);
        QFETCH(bool, oneClick);
        const Unsubscribe::Links links = Unsubscribe::parse(header, post);
        QCOMPARE(links.https ? links.https->toString() : QString(), https);
        QCOMPARE(links.mailto ? links.mailto->toString() : QString(), mailto);
        QCOMPARE(links.oneClick, oneClick);
    }

    void mailto_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("body");
        QTest::newRow("no query") << "mailto:l@x.org" << "l@x.org" << "Unsubscribe" << "";
        QTest::newRow("upper case name") << "mailto:l@x.org?SUBJECT=stop&body=please%20go" << "l@x.org" << "stop"
                                         << "please go";
        QTest::newRow("no value") << "mailto:l@x.org?subject" << "l@x.org" << "Unsubscribe" << "";
        // The address is percent-decoded, and of two subjects the first is used.
        QTest::newRow("encoded to") << "mailto:a%2Bb@x.org?subject=x&subject=y" << "a+b@x.org" << "x" << "";
    }
    void mailto()
    {
        QFETCH(QString, url);
        QFETCH(QString, to);
        QFETCH(QString, subject);
        QFETCH(QString, body);
        const Unsubscribe::MailtoParts parts = Unsubscribe::mailto(QUrl(url));
        QCOMPARE(parts.to, to);
        QCOMPARE(parts.subject, subject);
        QCOMPARE(parts.body, body);
    }

    void isBulk_data()
    {
        QTest::addColumn<QStringList>("headers"); // name, value, name, value, ...
        QTest::addColumn<bool>("bulk");
        // The header's presence is enough, even with an empty value; Precedence and Auto-Submitted
        // are judged by what they say.
        QTest::newRow("empty List-Id") << QStringList{"List-Id", ""} << true;
        QTest::newRow("autorespond") << QStringList{"X-Autorespond", "x"} << true;
        QTest::newRow("first-class") << QStringList{"Precedence", "first-class"} << false;
        QTest::newRow("Bulk") << QStringList{"Precedence", "Bulk"} << true;
        QTest::newRow("auto_reply") << QStringList{"Precedence", "x auto_reply"} << true;
        // A value of no, in either case and with spaces around it, means the mail was not sent
        // automatically; a blank value is read the same way.
        QTest::newRow("No") << QStringList{"Auto-Submitted", "No"} << false;
        QTest::newRow("spaced no") << QStringList{"Auto-Submitted", "  no "} << false;
        QTest::newRow("blank") << QStringList{"Auto-Submitted", " "} << false;
        QTest::newRow("auto-replied") << QStringList{"Auto-Submitted", "auto-replied"} << true;
        QTest::newRow("auto-generated") << QStringList{"Auto-Submitted", "auto-generated"} << true;
        QTest::newRow("nothing") << QStringList{} << false;
    }
    void isBulk()
    {
        QFETCH(QStringList, headers);
        QFETCH(bool, bulk);
        QHash<QString, QString> table;
        // Takes the list two by two; a name left without a value at the end is ignored.
        for (int i = 0; i + 1 < headers.size(); i += 2)
            table.insert(headers[i].toLower(), headers[i + 1]);
        // Stands in for a mail's headers: names match without regard to case, and an absent header
        // gives nullopt, which isBulk() must tell from an empty value.
        const auto lookup = [&](const QString &name) -> std::optional<QString> {
            const auto it = table.constFind(name.toLower());
            return it == table.constEnd() ? std::nullopt : std::optional<QString>(*it);
        };
        QCOMPARE(Mail::isBulk(lookup), bulk);
    }

    void expectsReply_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expects");
        QTest::newRow("could you") << "Could you send the form when you get a chance." << true;
        QTest::newRow("following up") << "Following up on my note last week: does Tuesday work for you?" << true;
        QTest::newRow("talking, not hearing") << "Thank you, looking forward to talking to you next week." << false;
        QTest::newRow("closer") << "Okay I understand. Thank you for checking on it for me." << false;
        // The question belongs to the quoted mail after the "On ... wrote:" line, and a question
        // there does not count.
        QTest::newRow("question only quoted")
            << "Thanks! On Tue, Nov 10, 2026 at 4:53 PM someone wrote: Can you come in Monday?" << false;
        QTest::newRow("typographic apostrophe") << QStringLiteral("I\u2019d love to hear more") << false;
        QTest::newRow("plain apostrophe") << "I'd love to hear more" << true;
        // "on monday" occurs inside "Upon monday". It must not be taken for the start of a quote
        // line, or the question after it would be lost.
        QTest::newRow("weekday inside a word") << "Upon monday, can you call" << true;
    }
    void expectsReply()
    {
        QFETCH(QString, text);
        QFETCH(bool, expects);
        QCOMPARE(Waiting::expectsReply(text), expects);
    }

    void threads_data()
    {
        QTest::addColumn<QList<Mail>>("mails");
        QTest::addColumn<QStringList>("ids");
        // The wait must be longer than a day: 25 hours count, exactly 24 do not. By 31 days the
        // mail is too old.
        QTest::newRow("25 hours") << QList<Mail>{row("1", "t", "SENT", 25, "bo@x.org")} << QStringList{"a/1"};
        QTest::newRow("23 hours") << QList<Mail>{row("1", "t", "SENT", 23, "bo@x.org")} << QStringList{};
        QTest::newRow("exactly a day") << QList<Mail>{row("1", "t", "SENT", 24, "bo@x.org")} << QStringList{};
        QTest::newRow("31 days") << QList<Mail>{row("1", "t", "SENT", 31 * 24, "bo@x.org")} << QStringList{};
        // The newest mail of the thread decides, and here it came in.
        QTest::newRow("answered") << QList<Mail>{row("1", "t", "SENT", 48, "bo@x.org"), row("2", "t", "INBOX", 30)}
                                  << QStringList{};
        QTest::newRow("last of thread") << QList<Mail>{row("1", "t", "INBOX", 60), row("2", "t", "SENT", 48, "bo@x.org")}
                                        << QStringList{"a/2"};
        QTest::newRow("noreply only") << QList<Mail>{row("1", "t", "SENT", 48, "NoReply@x.org")} << QStringList{};
        QTest::newRow("noreply and a person")
            << QList<Mail>{row("1", "t", "SENT", 48, "noreply@x.org, Bo <bo@x.org>")} << QStringList{"a/1"};
        // An empty recipient field still counts as waiting; what excludes a mail is a list of
        // nothing but noreply addresses.
        QTest::newRow("bcc only") << QList<Mail>{row("1", "t", "SENT", 48)} << QStringList{"a/1"};
        QTest::newRow("no request") << QList<Mail>{row("1", "t", "SENT", 48, "bo@x.org", "Thanks.")} << QStringList{};
        // With equal dates the mail that comes first in the list is taken as the newest.
        QTest::newRow("same date, first wins")
            << QList<Mail>{row("1", "t", "SENT", 48, "bo@x.org"), row("2", "t", "INBOX", 48)} << QStringList{"a/1"};
    }
    void threads()
    {
        QFETCH(QList<Mail>, mails);
        QFETCH(QStringList, ids);
        QCOMPARE(Waiting::threads(mails, now), QSet<QString>(ids.begin(), ids.end()));
    }

    void shownDropsDismissed()
    {
        const QList<Mail> mails{row("1", "t", "SENT", 0), row("2", "u", "SENT", 0)};
        QList<Mail> aged = mails;
        // shown() is given no time here, so the dates from row() would make the result depend on
        // the day the test runs; two days before the real clock falls inside the waiting period.
        for (Mail &m : aged)
            m.date = QDateTime::currentDateTimeUtc().addSecs(-2 * 86400);
        QCOMPARE(Waiting::shown(aged, {QStringLiteral("a/1")}), QSet<QString>{QStringLiteral("a/2")});
    }

    void rowDates_data()
    {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QDateTime>("at");
        QTest::addColumn<QString>("text");
        const QTimeZone berlin("Europe/Berlin");
        const QDateTime seen(QDate(2026, 1, 1), QTime(9, 30), berlin);
        QTest::newRow("just after midnight") << QDateTime(QDate(2026, 1, 1), QTime(0, 1), berlin) << seen << "12:01\u202FAM";
        QTest::newRow("yesterday") << QDateTime(QDate(2026, 1, 1), QTime(0, 1), berlin) << seen.addDays(1)
                                   << "Jan 1";
        QTest::newRow("last year") << QDateTime(QDate(2025, 12, 31), QTime(23, 0), berlin) << seen << "Dec 31, 2025";
        // 00:30 in Berlin is 23:30 UTC on December 31, while the viewing time is 22:00 UTC on
        // January 1. Compared in UTC the days would differ and a date would be shown instead of
        // the time.
        QTest::newRow("same day in Berlin, not in UTC")
            << QDateTime(QDate(2026, 1, 1), QTime(0, 30), berlin) << QDateTime(QDate(2026, 1, 1), QTime(23, 0), berlin)
            << "12:30\u202FAM";
    }
    void rowDates()
    {
        QFETCH(QDateTime, date);
        QFETCH(QDateTime, at);
        QFETCH(QString, text);
        QString got = Fmt::date(date, at, QTimeZone("Europe/Berlin"), QLocale(QLocale::English, QLocale::UnitedStates));
        // Older locale data separates the time and AM/PM with a plain space.
        got.replace(QLatin1Char(' '), QChar(0x202F));
        // The expected text gets the same change, so the ordinary spaces in "Jan 1" still match.
        text.replace(QLatin1Char(' '), QChar(0x202F));
        QCOMPARE(got, text);
    }

    // The printed header's date: the long date and the short time, no weekday.
    void printedDate()
    {
        const QTimeZone berlin("Europe/Berlin");
        QString got = Fmt::dateAndTime(QDateTime(QDate(2026, 6, 1), QTime(9, 41), berlin), berlin,
                                       QLocale(QLocale::English, QLocale::UnitedStates));
        got.replace(QChar(0x202F), QLatin1Char(' '));
        QCOMPARE(got, QStringLiteral("June 1, 2026 at 9:41 AM"));
    }

    // Each zone, locale and pattern keeps its own text however the calls interleave, on
    // this thread and on another.
    void formatsFollowTheirInputs()
    {
        // 07:05 UTC on June 1 is 9:05 in Berlin and 21:05 on May 31 in Honolulu, so a mixed-up
        // zone shows in the time and in the day.
        const QDateTime at(QDate(2026, 6, 1), QTime(7, 5), QTimeZone::utc());
        const QLocale us(QLocale::English, QLocale::UnitedStates), de(QLocale::German, QLocale::Germany);
        const QTimeZone berlin("Europe/Berlin"), honolulu("Pacific/Honolulu");
        struct Case {
            QTimeZone zone;
            QLocale locale;
            const char *skeleton;
            QString text;
        };
        // Cases overlap in zone, locale or pattern, so a result kept under too few of the three
        // would come back for the wrong case. A null pattern gives the time alone.
        const QList<Case> cases{
            {berlin, us, nullptr, "9:05 AM"},  {honolulu, us, nullptr, "9:05 PM"},
            {berlin, de, nullptr, "09:05"},    {berlin, us, "MMMd", "Jun 1"},
            {honolulu, us, "MMMd", "May 31"},  {berlin, de, "MMMd", "1. Juni"},
            {honolulu, us, "yMMMd", "May 31, 2026"},
        };
        const auto texts = [&] {
            QStringList out;
            for (const Case &each : cases)
                out << Fmt::format(at, each.zone, each.locale, each.skeleton).replace(QChar(0x202F), QLatin1Char(' '));
            out << Fmt::dateAndTime(at, honolulu, us).replace(QChar(0x202F), QLatin1Char(' '));
            return out;
        };
        QStringList expected;
        for (const Case &each : cases)
            expected << each.text;
        expected << QStringLiteral("May 31, 2026 at 9:05 PM");
        QCOMPARE(texts(), expected);
        // The second pass meets whatever the first left behind and must still give the same texts.
        QCOMPARE(texts(), expected);
        QStringList elsewhere;
        std::unique_ptr<QThread> other(QThread::create([&] { elsewhere = texts(); }));
        other->start();
        // The other thread writes elsewhere by reference; it is read after wait() has returned, so
        // the two do not touch it at once.
        QVERIFY(other->wait(60000));
        QCOMPARE(elsewhere, expected);
    }
};

QTEST_GUILESS_MAIN(TestHeuristics)
#include "tst_heuristics.moc"
