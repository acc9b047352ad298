#pragma once

// The words OCR (Debian's tesseract) reads in a picture of the window. The picture is saved
// at `path` at twice its size first: small interface text reads better enlarged.

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

// The text read, or nothing when the picture could not be saved or OCR did not finish.
inline std::optional<QString> ocrText(const QImage &image, const QString &path, const QStringList &options = {})
{
    if (!image.scaled(image.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(path))
        return std::nullopt;
    QProcess tesseract;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1")); // steadier on a busy machine
    tesseract.setProcessEnvironment(environment);
    tesseract.start(QStringLiteral("tesseract"), QStringList{path, QStringLiteral("stdout")} + options);
    if (!tesseract.waitForFinished(120000))
        return std::nullopt;
    return QString::fromUtf8(tesseract.readAllStandardOutput());
}
