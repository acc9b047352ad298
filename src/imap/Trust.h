#pragma once

#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>

// The certificate authorities our mail connections trust: the system's, plus any that
// the user's settings add (a PEM file in the settings folder; tests put their own CA
// there). Nothing else can widen trust: no "ignore errors" switch exists.
namespace Trust {

// The settings file that may list extra authorities, one PEM block each.
QString extraFile();
// The extra authorities named by the settings; empty when there are none.
QList<QSslCertificate> extraCertificates();
// A client configuration that verifies the peer against the system and extra authorities.
QSslConfiguration configuration();

} // namespace Trust
