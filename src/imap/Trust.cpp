/*
 * Reads the user's PEM file afresh on each call and adds its certificates to Qt's default TLS
 * configuration.
 */
#include "imap/Trust.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFile>

namespace Trust {

QString extraFile()
{
    return QDir(Paths::configDir()).filePath(QStringLiteral("trusted-certificates.pem"));
}

QList<QSslCertificate> extraCertificates()
{
    return QSslCertificate::fromPath(extraFile(), QSsl::Pem);
}

QSslConfiguration configuration()
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    const auto extra = extraCertificates();
    // Adding, rather than setting, the list keeps the default configuration's own authorities.
    if (!extra.isEmpty())
        config.addCaCertificates(extra);
    return config;
}

} // namespace Trust
