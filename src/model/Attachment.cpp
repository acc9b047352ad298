/*
 * Picks an icon name for an attachment and converts attachments to and from JSON. Encoding and
 * decoding go through one shared table of keys and members, and the list versions hand whole
 * arrays to the `Json` helpers.
 */
#include "model/Attachment.h"

#include "model/Json.h"

QString Attachment::symbol() const
{
    // The part after the last dot counts, so "a.tar.gz" gives "gz"; a name without a dot gives an
    // empty extension, which matches none below.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : name.mid(dot + 1).toLower();
    const auto extIn = [&](std::initializer_list<const char *> list) {
        for (const char *e : list)
            if (ext == QLatin1String(e))
                return true;
        return false;
    };
    // The first match wins: an image type beats the extension, while "pdf" and the archive
    // extensions beat a video or audio type.
    if (mime.startsWith(QLatin1String("image/")))
        return QStringLiteral("photo");
    if (ext == QLatin1String("pdf"))
        return QStringLiteral("doc.richtext");
    if (extIn({"zip", "gz", "rar", "7z"}))
        return QStringLiteral("doc.zipper");
    if (mime.startsWith(QLatin1String("video/")))
        return QStringLiteral("film");
    if (mime.startsWith(QLatin1String("audio/")))
        return QStringLiteral("waveform");
    if (extIn({"xls", "xlsx", "csv", "numbers"}))
        return QStringLiteral("tablecells");
    return QStringLiteral("doc");
}

namespace {
// A member left out of this table is neither written nor read back.
const auto fields = std::make_tuple(
    Json::field("name", &Attachment::name),
    Json::field("mime", &Attachment::mime),
    Json::field("size", &Attachment::size),
    Json::field("id", &Attachment::id),
    Json::field("message", &Attachment::message),
    Json::field("account", &Attachment::account));
} // namespace

QJsonObject Attachment::toJson() const
{
    return Json::encode(*this, fields);
}

std::optional<Attachment> Attachment::fromJson(const QJsonValue &value)
{
    return Json::decode<Attachment>(value, fields);
}

QJsonArray Attachment::toJson(const QList<Attachment> &list)
{
    return Json::array(list);
}

std::optional<QList<Attachment>> Attachment::listFromJson(const QJsonValue &value)
{
    return Json::listFrom<Attachment>(value);
}
