// Hostile inputs that once took time growing with the square of their length, timed
// against the goals they must meet on this machine. Run by hand: build/bench/bench_hostile
// (exits 1 when a goal is missed).
#include "gmail/MIME.h"
#include "imap/IMAPError.h"
#include "imap/IMAPParse.h"
#include "model/MIMEParse.h"
#include "model/SearchQuery.h"

#include <QElapsedTimer>

#include <cstdio>
#include <functional>

namespace {

// The best of three runs, in milliseconds.
double best(const std::function<void()> &run)
{
    double fastest = 1e18;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer clock;
        clock.start();
        run();
        fastest = std::min(fastest, clock.nsecsElapsed() / 1e6);
    }
    return fastest;
}

bool report(const char *what, double ms, double goal)
{
    std::printf("%-58s %9.2f ms  (goal %g ms)%s\n", what, ms, goal, ms <= goal ? "" : "  MISSED");
    return ms <= goal;
}

} // namespace

int main()
{
    bool ok = true;

    // A 100,000-character boundary over a 4 MB body.
    const QByteArray boundary = "Content-Type: multipart/mixed; boundary=\"" + QByteArray(100000, 'a') + "\"\r\n\r\n"
        + QByteArray(4'000'000, 'a');
    ok &= report("MIME: 4 MB body under a 100,000-character boundary", best([&] { MIMEParse::parse(boundary); }), 100);

    // The longest boundary allowed, over 4 MB of lines that each nearly hold it.
    QByteArray near = "Content-Type: multipart/mixed; boundary=\"" + QByteArray(70, 'a') + "\"\r\n\r\n";
    while (near.size() < 4'000'000)
        near += "--" + QByteArray(69, 'a') + "b\r\n";
    ok &= report("MIME: 4 MB of near-delimiters of a 70-character boundary", best([&] { MIMEParse::parse(near); }), 100);

    // The same body split by a real boundary on every line.
    QByteArray parts = "Content-Type: multipart/mixed; boundary=b\r\n\r\n";
    while (parts.size() < 4'000'000)
        parts += "--b\r\nContent-Type: text/plain\r\n\r\n" + QByteArray(200, 'a') + "\r\n";
    ok &= report("MIME: 4 MB of small parts", best([&] { MIMEParse::parse(parts); }), 1000);

    // A References token of 200,000 "@".
    MIME::Message reply;
    reply.from = QStringLiteral("a@example.org");
    reply.to = QStringLiteral("b@example.org");
    reply.inReplyTo = QStringLiteral("<m@x>");
    reply.references = QStringLiteral("<") + QString(200000, u'@') + QStringLiteral(">x");
    ok &= report("MIME writer: References of 200,000 \"@\"", best([&] { MIME::message(reply); }), 50);

    // 20,000 ORs in one search.
    const QString chain = QStringLiteral("a OR ").repeated(20000) + QStringLiteral("b");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    ok &= report("search: IMAP criteria of 20,000 ORs",
                 best([&] { SearchQuery(chain).imap(QStringLiteral("me@example.org"), now); }), 100);

    // A reply line of 1,000,000 "(".
    const QByteArray nested = "* " + QByteArray(1000000, '(') + "\r\n";
    ok &= report("IMAP: a line of 1,000,000 \"(\"", best([&] {
                     IMAPParse::Reader reader;
                     reader.feed(nested);
                     try {
                         IMAPParse::untagged({*reader.next()});
                     } catch (const IMAPError &) {
                     }
                 }),
                 100);

    // A line of 16 MiB arriving in reads of one TCP segment (1,460 bytes).
    const QByteArray endless = "* OK " + QByteArray(IMAPParse::Reader::maxText - 100, 'x') + "\r\n";
    ok &= report("IMAP: a 16 MiB line in 1,460-byte reads", best([&] {
                     IMAPParse::Reader reader;
                     for (qsizetype i = 0; i < endless.size(); i += 1460) {
                         reader.feed(endless.mid(i, 1460));
                         reader.next();
                     }
                 }),
                 200);
    return ok ? 0 : 1;
}
