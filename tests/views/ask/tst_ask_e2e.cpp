// The Ask tab as a user meets it in `tidewick --demo` on a real X display (Xvfb): Ctrl+L
// opens it on its start page, a typed question and Return play the demo's answer, and the
// finished answer shows its steps, its text and its footer. Read back by OCR.
#include "support/Ocr.h"
#include "support/Programs.h"
#include "support/XWindow.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTest>

namespace {

using XWindow::run;

// The words OCR reads in the window now; `shot` keeps the picture.
QString readWindow(const QRect &window, const QString &shot)
{
    const QImage image = QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(window);
    return ocrText(image, shot).value_or(QString()).simplified();
}

} // namespace

class AskE2ETest : public QObject {
    Q_OBJECT

    QProcess app;
    QRect window;
    QString folder = QStringLiteral(TIDEWICK_ARTEFACTS);

    void key(const QString &keys) { run(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}); }

    // Waits until OCR reads `text` in the window; the last picture stays in the artefacts.
    bool waitToRead(const QString &text, const QString &name, int ms, QString *read = nullptr)
    {
        QString seen;
        const bool found = QTest::qWaitFor(
            [&] {
                seen = readWindow(window, folder + u'/' + name);
                return seen.contains(text, Qt::CaseInsensitive);
            },
            ms);
        if (read)
            *read = seen;
        if (!found)
            qWarning().noquote() << "OCR read:" << seen;
        return found;
    }

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X display");
        TIDEWICK_NEEDS("xwininfo", "x11-utils");
        TIDEWICK_NEEDS("xdotool", "xdotool");
        TIDEWICK_NEEDS("tesseract", "tesseract-ocr");
        QDir().mkpath(folder);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(qEnvironmentVariable("TIDEWICK_BINARY"), {QStringLiteral("--demo")});
        QVERIFY(app.waitForStarted());
        window = XWindow::waitForWindow(30000);
        QVERIFY(window.isValid());
        // The demo inbox has drawn.
        QVERIFY(waitToRead(QStringLiteral("UX feedback"), QStringLiteral("inbox.png"), 30000));
        // There is no window manager: give the window the keyboard, and wait until X says it
        // has it, or a busy start could drop the first keys.
        run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                        QStringLiteral("^Tidewick$"), QStringLiteral("windowfocus"), QStringLiteral("--sync")});
    }

    void cleanupTestCase()
    {
        if (app.state() != QProcess::NotRunning) {
            app.terminate();
            app.waitForFinished(10000);
        }
    }

    void ctrlLOpensTheStartPage()
    {
        key(QStringLiteral("ctrl+l"));
        QString read;
        QVERIFY(waitToRead(QStringLiteral("Answers come from your cached mail"), QStringLiteral("start.png"), 20000, &read));
        QVERIFY2(read.contains(QStringLiteral("What needs a reply from me?")), qPrintable(read));
        QVERIFY2(read.contains(QStringLiteral("New chat")), qPrintable(read));
    }

    void aQuestionPlaysTheDemoAnswer()
    {
        // The field has the keys: typing goes there, Return sends.
        run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                                        QStringLiteral("Who is waiting on me?")});
        key(QStringLiteral("Return"));
        QString read;
        QVERIFY(waitToRead(QStringLiteral("Done"), QStringLiteral("answer.png"), 40000, &read));
        // The transcript follows the answer to its end; the question stays in the header.
        for (const QString &text : {QStringLiteral("Who is waiting on me?"),
                                    QStringLiteral("Searched mail"), QStringLiteral("Read message"),
                                    QStringLiteral("Two people are waiting on you"), QStringLiteral("2 steps")})
            QVERIFY2(read.contains(text, Qt::CaseInsensitive), qPrintable(text + QStringLiteral(" in: ") + read));
        // The answer's stars are styling, not text.
        QVERIFY2(!read.contains(QStringLiteral("**")), qPrintable(read));
    }
};

QTEST_MAIN(AskE2ETest)
#include "tst_ask_e2e.moc"
