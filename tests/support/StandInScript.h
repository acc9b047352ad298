#pragma once

// A small shell script standing in for a program the code under test starts.

#include <QFile>
#include <QString>
#include <QTemporaryDir>

// Writes "#!/bin/sh" and `body` as an executable file `name` in `dir`; returns its path.
inline QString standInScript(const QTemporaryDir &dir, const QString &name, const QByteArray &body)
{
    QFile file(dir.filePath(name));
    if (file.open(QIODevice::WriteOnly)) {
        file.write("#!/bin/sh\n" + body);
        file.close();
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }
    return file.fileName();
}
