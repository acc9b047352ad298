#include "updates/UpdateFeed.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace UpdateFeed {

std::optional<Release> parse(const QByteArray &json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue version = object.value(QLatin1String("version"));
    const QJsonValue url = object.value(QLatin1String("url"));
    const QJsonValue signature = object.value(QLatin1String("signature"));
    if (!version.isString() || !url.isString() || !signature.isString())
        return std::nullopt;
    Release release{version.toString(), QUrl(url.toString(), QUrl::StrictMode),
                    QByteArray::fromBase64(signature.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors)};
    if (release.version.isEmpty() || !release.url.isValid() || release.url.scheme() != QLatin1String("https")
        || release.signature.isEmpty())
        return std::nullopt;
    return release;
}

int compareVersions(const QString &a, const QString &b)
{
    const QStringList left = a.split(QLatin1Char('.')), right = b.split(QLatin1Char('.'));
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const int x = i < left.size() ? left.at(i).toInt() : 0;
        const int y = i < right.size() ? right.at(i).toInt() : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

} // namespace UpdateFeed
