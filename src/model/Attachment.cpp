#include "model/Attachment.h"

#include "model/Json.h"

QString Attachment::symbol() const
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : name.mid(dot + 1).toLower();
    const auto extIn = [&](std::initializer_list<const char *> list) {
        for (const char *e : list)
            if (ext == QLatin1String(e))
                return true;
        return false;
    };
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

QJsonObject Attachment::toJson() const
{
    QJsonObject object;
    Json::write(object, QStringLiteral("name"), name);
    Json::write(object, QStringLiteral("mime"), mime);
    Json::write(object, QStringLiteral("size"), size);
    Json::write(object, QStringLiteral("id"), id);
    Json::write(object, QStringLiteral("message"), message);
    Json::write(object, QStringLiteral("account"), account);
    return object;
}

std::optional<Attachment> Attachment::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    Attachment a;
    const bool ok = Json::read(o, QStringLiteral("name"), a.name)
        && Json::read(o, QStringLiteral("mime"), a.mime)
        && Json::read(o, QStringLiteral("size"), a.size)
        && Json::read(o, QStringLiteral("id"), a.id)
        && Json::read(o, QStringLiteral("message"), a.message)
        && Json::read(o, QStringLiteral("account"), a.account);
    if (!ok)
        return std::nullopt;
    return a;
}

QJsonArray Attachment::toJson(const QList<Attachment> &list)
{
    QJsonArray array;
    for (const Attachment &a : list)
        array.append(a.toJson());
    return array;
}

std::optional<QList<Attachment>> Attachment::listFromJson(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    QList<Attachment> list;
    for (const QJsonValue &item : value.toArray()) {
        auto a = fromJson(item);
        if (!a)
            return std::nullopt;
        list.append(*a);
    }
    return list;
}
