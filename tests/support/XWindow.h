#pragma once

// The window of `tidewick` as the X server (Xvfb) lists it, for the tests that drive the
// real program through xdotool, xwininfo and friends.

#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTest>

namespace XWindow {

// A program's output, and whether it stopped short on an X error: the X tools quit with
// BadWindow when a window goes away while they walk the tree (the web view makes and
// drops some at start), and what they printed until then may lack a window that is there.
struct Output {
    QString text;
    bool xError = false;
};

// A busy machine may take its time.
inline Output look(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    return {QString::fromUtf8(process.readAllStandardOutput()), process.readAllStandardError().contains("X Error")};
}

// The program's output.
inline QString run(const QString &program, const QStringList &arguments)
{
    return look(program, arguments).text;
}

// The geometry of the top-level window named exactly "Tidewick" that belongs to the
// program, from the X server's own list; invalid while there is none.
inline QRect windowGeometry()
{
    static const QRegularExpression line(
        QStringLiteral("\"Tidewick\": \\(\"tidewick\" \"Tidewick\"\\)\\s+(\\d+)x(\\d+)\\+(-?\\d+)\\+(-?\\d+)"));
    const QRegularExpressionMatch match =
        line.match(run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")}));
    if (!match.hasMatch())
        return {};
    return QRect(match.captured(3).toInt(), match.captured(4).toInt(), match.captured(1).toInt(), match.captured(2).toInt());
}

// Waits up to `ms` for the window and returns its geometry, invalid if it never showed.
// Ask once per look: `xwininfo -tree` can stop short with BadWindow when a window goes away
// while it walks the tree (the web view makes and drops some at start), so asking again to
// check an answer can miss a window that is there.
inline QRect waitForWindow(int ms)
{
    QRect found;
    (void)QTest::qWaitFor([&] { return (found = windowGeometry()).isValid(); }, ms);
    return found;
}

} // namespace XWindow
