// Printing a message for real: the page loads in the web engine with no script, goes to
// a printer set to a PDF file (in place of the print dialog), and pdftotext reads the
// file back. A loopback server stands for the remote images of a message.
#include "support/Programs.h"
#include "system/RemoteGate.h"
#include "system/Paper.h"
#include "system/Printer.h"
#include "system/WebPages.h"

#include "model/Fmt.h"
#include "prefs/Prefs.h"

#include <QApplication>
#include <QBuffer>
#include <QCoroTask>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Counts the requests it gets; answers each with an empty image, or never.
class ImageServer : public QTcpServer {
public:
    // No port is given, so the system picks a free one; `image()` has a usable address only after
    // `listen`.
    explicit ImageServer(bool answers) : m_answers(answers)
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // Only data that begins with a GET counts. A connection that sends nothing, or
                    // a later piece of the same request, leaves the number alone.
                    if (!socket->readAll().startsWith("GET "))
                        return;
                    ++requests;
                    // A 404 without a body is enough to end the fetch and let the page finish
                    // loading. Without an answer the socket stays open and the page keeps loading,
                    // which `laterPrints` relies on.
                    if (m_answers)
                        socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                });
            }
        });
        listen(QHostAddress::LocalHost);
    }
    QString image() const { return QStringLiteral("http://127.0.0.1:%1/picture.png").arg(serverPort()); }
    int requests = 0;

private:
    bool m_answers;
};

// The `-` sends the text to standard output. A file that is missing or unreadable gives an empty
// string.
QString pdfText(const QString &file)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Reads the number after the six characters of "Pages:", so "Pages:   3" gives 3. Without such a
// line the result is 0, which the "not a PDF" row expects.
int pdfPages(const QString &file)
{
    QProcess process;
    process.start(QStringLiteral("pdfinfo"), {file});
    process.waitForFinished(60000);
    for (const QByteArray &line : process.readAllStandardOutput().split('\n'))
        if (line.startsWith("Pages:"))
            return line.mid(6).trimmed().toInt();
    return 0;
}

// The subject doubles as the gid, and the tests look up the body by it. The angle brackets in the
// sender's name check that the printed header shows them as text.
Mail message(const QString &subject)
{
    Mail mail;
    mail.gid = subject;
    mail.account = QStringLiteral("me@home.example");
    mail.subject = subject;
    mail.fromName = QStringLiteral("Ilse <Okafor>");
    mail.fromEmail = QStringLiteral("ilse@okafor.example");
    mail.to = QStringLiteral("Team <team@print.example>");
    mail.date = QDateTime(QDate(2026, 6, 1), QTime(9, 41), QTimeZone::systemTimeZone());
    return mail;
}

} // namespace

// Each test stores a body under a subject and calls `print`. The body hook set in `initTestCase`
// supplies that HTML, the page loads, and the panel set by `print` points the printer at a PDF
// file and accepts. The tests then wait for the file and read it. The hook, the panel and the
// preferences are shared by all tests, so a test that changes one affects those after it.
class TestPrinter : public QObject {
    Q_OBJECT

    QTemporaryDir folder;
    // The body each message prints, by subject.
    QHash<QString, QString> bodies;
    // The panel's answers not given yet, when it is told to wait.
    QList<std::function<void()>> waiting;
    bool panelWaits = false;
    int files = 0;

    // A print of `subject` into a new file; the file's name.
    QString print(const QString &subject)
    {
        // A new number for each print keeps a file from an earlier print from satisfying a later
        // wait.
        const QString file = folder.filePath(QStringLiteral("print-%1.pdf").arg(++files));
        // As the dialog does: the printer takes the choices when the user accepts.
        Printer::setPanel([this, file](QPrinter &printer, std::function<void(bool)> answer) {
            // Holds the printer by reference, so a delayed answer may run only while the job that
            // owns the printer is alive. `panelWaits` is read when the panel opens, not when
            // `print` is called.
            const auto accept = [&printer, file, answer] {
                // The format and file name must be set before `answer(true)`, which lets the job
                // go on to print.
                printer.setOutputFormat(QPrinter::PdfFormat);
                printer.setOutputFileName(file);
                answer(true);
            };
            if (panelWaits)
                waiting.append(accept);
            else
                accept();
        });
        // The file may not exist yet when this returns, so callers poll for its size before
        // reading it.
        Printer::print(message(subject));
        return file;
    }

private slots:
    void initTestCase()
    {
        TIDEWICK_NEEDS("pdftotext", "poppler-utils");
        QVERIFY(folder.isValid());
        // The mail is taken by value so that the coroutine keeps its own copy. A subject without a
        // stored body gives empty HTML.
        Printer::hooks().body = [this](Mail mail) -> QCoro::Task<Opened> {
            Opened opened;
            opened.html = bodies.value(mail.subject);
            co_return opened;
        };
        // With this off, the `remoteImages` rows differ in one setting only.
        Prefs::shared().setBlockTrackers(false);
    }

    void printsHeaderAndBodyWithoutScript()
    {
        // The subject must print as text and not act as markup. A browser shows the `noscript`
        // text only when scripting is off, so its presence and the absence of "ScriptRan" together
        // show that no script ran.
        bodies[QStringLiteral("Q&A <script>")] =
            QStringLiteral("<p>The body of the message.</p><script>document.write('ScriptRan')</script>"
                           "<noscript>No script ran.</noscript>");
        const QString file = print(QStringLiteral("Q&A <script>"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(file).size() > 0, 60000);
        const QString text = pdfText(file);
        QVERIFY2(text.contains(QLatin1String("Q&A <script>")), qPrintable(text));
        QVERIFY(text.contains(QLatin1String("From: Ilse <Okafor> <ilse@okafor.example>")));
        QVERIFY(text.contains(QLatin1String("To: Team <team@print.example>")));
        // Only the date is used here, and it is the same for every subject. Formatting it with
        // `Fmt` avoids fixing a locale's spelling, and the check for an empty string keeps the
        // search below from matching a bare "Date: ".
        const QString date = Fmt::dateAndTime(message({}).date);
        QVERIFY(!date.isEmpty());
        QVERIFY2(text.contains(QStringLiteral("Date: ") + date), qPrintable(date));
        QVERIFY(text.contains(QLatin1String("The body of the message.")));
        QVERIFY(text.contains(QLatin1String("No script ran.")));
        QVERIFY(!text.contains(QLatin1String("ScriptRan")));
    }

    // Far above what a data: address carries.
    void printsALargeBodyWhole()
    {
        // The comment adds 3,145,728 characters of size but no printed text; the 400 paragraphs
        // after it show whether the end of the body arrived.
        QString body = QStringLiteral("<!--") + QString(3 * 1024 * 1024, u'x') + QStringLiteral("-->");
        for (int n = 1; n <= 400; ++n)
            body += QStringLiteral("<p>Paragraph %1 of the long message.</p>").arg(n);
        body += QStringLiteral("<p>The last line.</p>");
        bodies[QStringLiteral("Long")] = body;
        const QString file = print(QStringLiteral("Long"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(file).size() > 0, 120000);
        // A loose bound, since the exact number of pages depends on fonts and paper size.
        QVERIFY(pdfPages(file) > 5);
        const QString text = pdfText(file);
        QVERIFY(text.contains(QLatin1String("Paragraph 400 of the long message.")));
        QVERIFY(text.contains(QLatin1String("The last line.")));
    }

    void remoteImages_data()
    {
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<int>("requests");
        QTest::newRow("blocked: nothing fetched") << true << 0;
        QTest::newRow("allowed: fetched") << false << 1;
    }
    void remoteImages()
    {
        QFETCH(bool, blocked);
        QFETCH(int, requests);
        ImageServer server(true);
        Prefs::shared().setBlockRemoteImages(blocked);
        // The flag is part of the subject, so each row stores its own body with the address of its
        // own server.
        const QString subject = QStringLiteral("Pictures %1").arg(blocked);
        bodies[subject] = QStringLiteral("<p>See the picture.</p><img src=\"%1\" width=\"200\" height=\"100\">").arg(server.image());
        const QString file = print(subject);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(file).size() > 0, 60000);
        // Read only once the PDF has content: a count of 0 taken earlier could just mean that the
        // page had not loaded yet.
        QCOMPARE(server.requests, requests);
        Prefs::shared().setBlockRemoteImages(false);
    }

    // A paper printer gets each page of the page's PDF drawn over a sheet; here the printer
    // writes a file, read back by pdfinfo.
    void pagesOntoPaper_data()
    {
        QTest::addColumn<int>("pages"); // of the PDF given; 0 for bytes that are no PDF
        QTest::addColumn<QString>("failure");
        QTest::newRow("three pages") << 3 << QString();
        QTest::newRow("not a PDF") << 0 << QStringLiteral("Couldn't print this message.");
    }
    void pagesOntoPaper()
    {
        QFETCH(int, pages);
        QFETCH(QString, failure);
        QByteArray pdf("%PDF-not really");
        if (pages > 0) {
            pdf.clear();
            QBuffer out(&pdf);
            out.open(QIODevice::WriteOnly);
            // The painter, writer and buffer are destroyed in that order at the end of this block,
            // which completes the PDF in `pdf` before it is handed to the printer.
            QPdfWriter writer(&out);
            QPainter painter(&writer);
            for (int page = 1; page <= pages; ++page) {
                // A new writer already has its first page, so three pages need only two calls.
                if (page > 1)
                    writer.newPage();
                painter.drawText(QPointF(500, 500), QStringLiteral("Page %1").arg(page));
            }
        }
        const QString file = folder.filePath(QStringLiteral("paper-%1.pdf").arg(pages));
        QPrinter paper;
        paper.setOutputFormat(QPrinter::PdfFormat);
        paper.setOutputFileName(file);
        // An empty string means success. When the bytes are no PDF, the page count below must be
        // 0, the same value that selected this row.
        QCOMPARE(Paper::module().toPaper(paper, pdf), failure);
        QCOMPARE(pdfPages(file), pages);
    }

    // A print that is still loading gives way to the next; one whose panel is open stays.
    void laterPrints()
    {
        ImageServer silent(false);
        Prefs::shared().setBlockRemoteImages(false);
        bodies[QStringLiteral("First")] = QStringLiteral("<p>First message.</p><img src=\"%1\">").arg(silent.image());
        bodies[QStringLiteral("Second")] = QStringLiteral("<p>Second message.</p>");
        bodies[QStringLiteral("Third")] = QStringLiteral("<p>Third message.</p>");

        const QString first = print(QStringLiteral("First"));
        QTRY_COMPARE_WITH_TIMEOUT(silent.requests, 1, 60000); // loading, and stays so
        // The QPointer turns null when the job is deleted. Checking it straight after the second
        // `print` shows that the loading job is gone by the time that call returns, without an
        // event loop in between.
        QPointer<Printer::Job> loading = Printer::job();
        QVERIFY(loading);
        panelWaits = true;
        const QString second = print(QStringLiteral("Second"));
        QVERIFY(!loading);
        QTRY_COMPARE_WITH_TIMEOUT(waiting.size(), 1, 60000);
        // Taken while the second print's panel waits, because the third print will put another job
        // in its place.
        QPointer<Printer::Job> shown = Printer::job();
        QCOMPARE(shown->stage(), Printer::Job::Stage::panel);

        // The second panel has already opened and stored its answer, so this affects only the
        // third print.
        panelWaits = false;
        const QString third = print(QStringLiteral("Third"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(third).size() > 0, 60000);
        // The stored answer still refers to this job's printer, so the job must be alive before
        // the answer is called.
        QVERIFY(shown);
        // Accepts the second panel after the third print has finished. The answer kept its own
        // file name, so it writes to `second` although a newer panel has been set since.
        waiting.takeFirst()();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(second).size() > 0, 60000);
        QVERIFY(pdfText(second).contains(QLatin1String("Second message.")));
        QVERIFY(pdfText(third).contains(QLatin1String("Third message.")));
        QVERIFY(!QFileInfo::exists(first));
    }
};

int main(int argc, char **argv)
{
    // Kept before the QApplication, as Qt WebEngine needs settings such as custom schemes and
    // shared OpenGL contexts in place by then. `QTEST_MAIN` would leave no room for that, hence
    // the hand-written `main`.
    WebPages::prepare();
    // The loopback server plays a public one.
    RemoteGate::allowed = [](const QHostAddress &address) { return address.isLoopback() || RemoteGate::isPublic(address); };
    QApplication app(argc, argv);
    // Declared after the application, so it is destroyed first, and its temporary folder goes
    // while the application still exists.
    TestPrinter test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_printer.moc"
