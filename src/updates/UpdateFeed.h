#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

// The update feed: one JSON object naming the newest release,
// {"version": "1.2.0", "url": "https://…/tidewick-1.2.0.tar.gz", "signature": "<base64>"}.
namespace UpdateFeed {

struct Release {
    QString version;
    QUrl url;
    QByteArray signature; // raw Ed25519 signature of UpdateSignature::statement() for this release
};

// Nothing for a feed that is not such an object, lacks a field, or names a download
// that is not https (the signature guards the bytes, https the privacy of the request).
std::optional<Release> parse(const QByteArray &json);

// Compares dotted version numbers numerically ("1.10" > "1.9"); missing parts count as 0.
int compareVersions(const QString &a, const QString &b);

} // namespace UpdateFeed
