#include "mailto/DefaultMail.h"

#include "BuildInfo.h"
#include "platform/SafeFile.h"

#include <QCoreApplication>
#include <QCoroProcess>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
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

// The first word of an entry's Exec line, as written: a path, or a name on the PATH.
QString execOf(const QString &entryFile)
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

// The executable an Exec word runs, by canonical path: a bare name is looked up on the
// PATH, as the desktop does. Empty when it is not there.
QString resolved(const QString &word)
{
    if (word.isEmpty())
        return {};
    const QString path = word.contains(u'/') ? word : QStandardPaths::findExecutable(word);
    return path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath();
}

// The entry an installation put in the desktop's applications folders for `program`: the
// first one named desktopId() that runs `program` by a name on the PATH. Entries we write
// ourselves always name a path, so they never count.
QString installedEntry(const QString &program)
{
    const QStringList entries = QStandardPaths::locateAll(QStandardPaths::ApplicationsLocation, desktopId());
    for (const QString &entry : entries) {
        const QString word = execOf(entry);
        if (!word.contains(u'/') && resolved(word) == program)
            return entry;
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
                          "Icon=%2\n"
                          "Terminal=false\n"
                          "Categories=Network;Email;\n"
                          "MimeType=x-scheme-handler/mailto;x-scheme-handler/vidizarirodo;\n"
                          // The window's class is the application's name (Qt's X11 window class).
                          "StartupWMClass=Tidewick\n"
                          "Keywords=mail;email;inbox;IMAP;Gmail;\n")
        .arg(quoted(program), QString::fromLatin1(BuildInfo::identifier));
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
    const QString program = resolved(execOf(entry));
    return !program.isEmpty() && program == running();
}

QCoro::Task<QString> make()
{
    const QString program = running();
    // A line break in the path would end the Exec line and start a key of its own.
    if (program.isEmpty() || program.contains(u'\n') || program.contains(u'\r'))
        co_return failed(QStringLiteral("the program's path can't be written into a desktop entry."));
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    if (folder.isEmpty())
        co_return failed(QStringLiteral("the applications folder can't be made."));
    const QString own = folder + u'/' + desktopId();
    const QString installed = installedEntry(program);
    if (!installed.isEmpty()) {
        // The user's folder comes first, so an entry we wrote on an earlier run from
        // elsewhere would hide the installed one.
        if (installed != own && QFile::exists(own) && !QFile::remove(own))
            co_return failed(QStringLiteral("the old entry %1 can't be removed.").arg(own));
    } else {
        if (!QDir().mkpath(folder))
            co_return failed(QStringLiteral("the applications folder can't be made."));
        if (const std::optional<QString> error = SafeFile::replace(own, desktopEntry(program).toUtf8()))
            co_return failed(*error);
    }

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
