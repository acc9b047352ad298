/*
 * Creates a scratch folder of files with set ages and expects GoogleSetup::newestClientSecret to
 * pick the right one by name and modification time.
 */
#include "selfcheck/ClientFileChecks.h"

#include "selfcheck/SelfCheck.h"
#include "views/settings/GoogleSetup.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace SelfCheck {

void clientFileCheck()
{
    // A stand-in for Downloads with files of several ages; only one name fits and is newest.
    const QString folder = scratch(QStringLiteral("tidewick-dl-"));
    QDir().mkpath(folder);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Ages are seconds before now. The two newest files each break one half of the name pattern,
    // the prefix or the extension, so choosing by age alone would pick a wrong one.
    const struct {
        const char *name;
        int age;
    } files[] = {{"client_secret_old.json", 100}, {"client_secret_new.json", 10}, {"other.json", 0}, {"client_secret_x.txt", 0}};
    for (const auto &file : files) {
        QFile made(QDir(folder).filePath(QString::fromLatin1(file.name)));
        // Files made in quick succession would have nearly equal times, so each modification time
        // is set explicitly.
        if (made.open(QIODevice::WriteOnly))
            made.setFileTime(now.addSecs(-file.age), QFileDevice::FileModificationTime);
    }
    const auto found = GoogleSetup::newestClientSecret(folder);
    check(QStringLiteral("google setup: the newest client_secret_*.json in Downloads"),
          found && QFileInfo(*found).fileName() == QLatin1String("client_secret_new.json"));
}

} // namespace SelfCheck
