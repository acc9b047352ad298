#include "mailto/DefaultMail.h"

#include "BuildInfo.h"

#include <QCoreApplication>
#include <QCoroProcess>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

namespace DefaultMail {

namespace {

const QString mailtoType = QStringLiteral("x-scheme-handler/mailto");
const QString tool = QStringLiteral("xdg-mime");

QString running()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
}

// The first word of an Exec value (after the value string's own escapes are undone): up
// to the first blank, or a double-quoted word in which a backslash takes the next
// character as it is.
QString firstWord(const QString &exec)
{
    if (!exec.startsWith(u'"'))
        return exec.section(u' ', 0, 0, QString::SectionSkipEmpty);
    QString word;
    for (qsizetype i = 1; i < exec.size(); ++i) {
        if (exec[i] == u'\\' && i + 1 < exec.size())
            word += exec[++i];
        else if (exec[i] == u'"')
            return word;
        else
            word += exec[i];
    }
    return {}; // an unclosed quote
}

// The program an entry runs: the first word of its Exec line.
QString programOf(const QString &entryFile)
{
    QFile file(entryFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'['))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.startsWith(QLatin1String("Exec="))) {
            QString exec = line.mid(5);
            exec.replace(QLatin1String("\\\\"), QLatin1String("\\"));
            return firstWord(exec);
        }
    }
    return {};
}

// An Exec argument: bare when it holds only plain path characters (the form xdg-mime
// reads), otherwise in double quotes with the characters the desktop entry format reserves
// inside quotes escaped, then the value string's own escape of the backslash.
QString quoted(const QString &program)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9/._+-]+$"));
    if (plain.match(program).hasMatch())
        return program;
    QString inner;
    for (const QChar c : program) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            inner += u'\\';
        inner += c;
    }
    inner.replace(u'\\', QLatin1String("\\\\"));
    return u'"' + inner + u'"';
}

QString failed(const QString &why)
{
    return QStringLiteral("Couldn't change it: ") + why;
}

} // namespace

QString desktopId()
{
    return QString::fromLatin1(BuildInfo::identifier) + QStringLiteral(".desktop");
}

QString desktopEntry(const QString &program)
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Tidewick\n"
                          "GenericName=Mail Client\n"
                          "Comment=Read, sort and write mail\n"
                          "Exec=%1 %u\n"
                          "Terminal=false\n"
                          "Categories=Network;Email;\n"
                          "MimeType=x-scheme-handler/mailto;x-scheme-handler/vidizarirodo;\n")
        .arg(quoted(program));
}

bool isDefault()
{
    QProcess query;
    query.setStandardInputFile(QProcess::nullDevice());
    query.start(tool, {QStringLiteral("query"), QStringLiteral("default"), mailtoType});
    if (!query.waitForFinished(10000) || query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
        return false;
    const QString name = QString::fromUtf8(query.readAllStandardOutput()).trimmed();
    // A name with a path in it is no desktop file id.
    if (name.isEmpty() || name.contains(u'/'))
        return false;
    const QString entry = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, name);
    if (entry.isEmpty())
        return false;
    const QString program = QFileInfo(programOf(entry)).canonicalFilePath();
    return !program.isEmpty() && program == running();
}

QCoro::Task<QString> make()
{
    const QString program = running();
    // A line break in the path would end the Exec line and start a key of its own.
    if (program.isEmpty() || program.contains(u'\n') || program.contains(u'\r'))
        co_return failed(QStringLiteral("the program's path can't be written into a desktop entry."));
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        co_return failed(QStringLiteral("the applications folder can't be made."));
    QSaveFile entry(folder + u'/' + desktopId());
    if (!entry.open(QIODevice::WriteOnly) || entry.write(desktopEntry(program).toUtf8()) < 0 || !entry.commit())
        co_return failed(entry.errorString());

    QProcess xdg;
    xdg.setStandardInputFile(QProcess::nullDevice());
    xdg.start(tool, {QStringLiteral("default"), desktopId(), mailtoType});
    if (!co_await qCoro(xdg).waitForStarted())
        co_return failed(QStringLiteral("xdg-mime could not be started (%1).").arg(xdg.errorString()));
    co_await qCoro(xdg).waitForFinished(std::chrono::milliseconds(30000));
    if (xdg.state() != QProcess::NotRunning) {
        xdg.kill();
        xdg.waitForFinished(1000);
        co_return failed(QStringLiteral("xdg-mime did not finish."));
    }
    if (xdg.exitStatus() != QProcess::NormalExit || xdg.exitCode() != 0) {
        const QString said = QString::fromUtf8(xdg.readAllStandardError()).trimmed();
        co_return failed(said.isEmpty() ? QStringLiteral("xdg-mime ended with status %1.").arg(xdg.exitCode()) : said);
    }
    // xdg-mime reports success even when it could not write its list: ask again.
    if (!isDefault())
        co_return failed(QStringLiteral("the desktop still opens email links with another app."));
    co_return QStringLiteral("Done: email links open in Tidewick.");
}

} // namespace DefaultMail
