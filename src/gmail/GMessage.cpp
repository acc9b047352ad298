#include "gmail/GMessage.h"

#include "gmail/B64.h"
#include "model/Address.h"
#include "model/MIMEParse.h"
#include "platform/Numbers.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace {

std::optional<QString> stringAt(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// The first part in tree order of this type that is a body, not a file.
const GPart *first(const GPart &part, const QString &type)
{
    if (part.mimeType.compare(type, Qt::CaseInsensitive) == 0 && part.filename.isEmpty() && part.body.data)
        return &part;
    for (const GPart &child : part.parts) {
        if (const GPart *found = first(child, type))
            return found;
    }
    return nullptr;
}

QString escaped(QString text)
{
    return text.replace(u'&', QStringLiteral("&amp;")).replace(u'<', QStringLiteral("&lt;"));
}

} // namespace

GPart GPart::fromJson(const QJsonObject &json)
{
    GPart part;
    part.mimeType = json.value(QStringLiteral("mimeType")).toString();
    part.filename = json.value(QStringLiteral("filename")).toString();
    for (const QJsonValue &h : json.value(QStringLiteral("headers")).toArray())
        part.headers.append({h.toObject().value(QStringLiteral("name")).toString(), h.toObject().value(QStringLiteral("value")).toString()});
    const QJsonObject body = json.value(QStringLiteral("body")).toObject();
    part.body = {stringAt(body, QStringLiteral("data")), stringAt(body, QStringLiteral("attachmentId")),
                 Numbers::clampedInt64(body.value(QStringLiteral("size")).toDouble(), 0)};
    for (const QJsonValue &child : json.value(QStringLiteral("parts")).toArray())
        part.parts.append(fromJson(child.toObject()));
    return part;
}

std::optional<QString> GPart::header(const QString &name) const
{
    for (const Header &h : headers) {
        if (h.name.compare(name, Qt::CaseInsensitive) == 0)
            return h.value;
    }
    return std::nullopt;
}

QString GPart::text() const
{
    const auto bytes = B64::decode(body.data.value_or(QString()));
    if (!bytes)
        return {};
    const auto type = MIMEParse::params(header(QStringLiteral("Content-Type")).value_or(QString()));
    const auto charset = type.params.constFind(QStringLiteral("charset"));
    return MIMEParse::string(*bytes, charset == type.params.constEnd() ? std::nullopt : std::optional<QString>(*charset));
}

std::optional<GMessage> GMessage::fromJson(const QJsonObject &json)
{
    const auto id = stringAt(json, QStringLiteral("id"));
    const auto thread = stringAt(json, QStringLiteral("threadId"));
    if (!id || !thread)
        return std::nullopt;
    GMessage message{*id, *thread, std::nullopt, stringAt(json, QStringLiteral("snippet")),
                     stringAt(json, QStringLiteral("internalDate")), std::nullopt};
    if (json.value(QStringLiteral("labelIds")).isArray()) {
        message.labelIds.emplace();
        for (const QJsonValue &label : json.value(QStringLiteral("labelIds")).toArray())
            message.labelIds->append(label.toString());
    }
    if (json.value(QStringLiteral("payload")).isObject())
        message.payload = GPart::fromJson(json.value(QStringLiteral("payload")).toObject());
    return message;
}

std::optional<QString> GMessage::header(const QString &name) const
{
    return payload ? payload->header(name) : std::nullopt;
}

QString GMessage::html() const
{
    if (payload) {
        if (const GPart *html = first(*payload, QStringLiteral("text/html")))
            return html->text();
        if (const GPart *plain = first(*payload, QStringLiteral("text/plain")))
            return QStringLiteral("<pre>") + escaped(plain->text()) + QStringLiteral("</pre>");
    }
    return QStringLiteral("<pre>") + escaped(snippetText()) + QStringLiteral("</pre>");
}

std::optional<QString> GMessage::calendar() const
{
    if (!payload)
        return std::nullopt;
    if (const GPart *part = first(*payload, QStringLiteral("text/calendar")))
        return part->text();
    return std::nullopt;
}

namespace {

void collectFiles(const GPart &part, const QString &message, const QString &account, QList<Attachment> &into)
{
    if (!part.filename.isEmpty() && part.body.attachmentId)
        into.append({part.filename, part.mimeType, part.body.size, *part.body.attachmentId, message, account});
    for (const GPart &child : part.parts)
        collectFiles(child, message, account, into);
}

} // namespace

Mail GMessage::mail(const QString &account) const
{
    Mail row;
    row.gid = id;
    row.account = account;
    row.thread = threadId;
    const Address::Pair sender = Address::parse(header(QStringLiteral("From")).value_or(QString()));
    row.fromName = sender.name;
    row.fromEmail = sender.email;
    row.subject = header(QStringLiteral("Subject")).value_or(QString());
    row.to = header(QStringLiteral("To")).value_or(QString());
    row.cc = header(QStringLiteral("Cc")).value_or(QString());
    row.snippet = MIMEParse::cleanSnippet(snippetText());
    bool ok = false;
    const qint64 millis = internalDate.value_or(QString()).toLongLong(&ok);
    row.date = QDateTime::fromMSecsSinceEpoch(ok ? millis : 0, Qt::UTC);
    for (const QString &label : labelIds.value_or(QStringList()))
        row.labels.insert(label);
    row.bulk = Mail::isBulk([this](const QString &name) { return header(name); });
    return row;
}

QList<Attachment> GMessage::attachments(const QString &account) const
{
    QList<Attachment> out;
    if (payload)
        collectFiles(*payload, id, account, out);
    return out;
}

QString GMessage::snippetText() const { return decodeEntities(snippet.value_or(QString())); }

QString decodeEntities(const QString &text)
{
    static const QRegularExpression reference(QStringLiteral("&(#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[a-zA-Z]{2,8});"));
    static const QHash<QString, QString> named{
        {QStringLiteral("amp"), QStringLiteral("&")},   {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},    {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")},  {QStringLiteral("nbsp"), QString(QChar(0xa0))},
        {QStringLiteral("hellip"), QString(QChar(0x2026))}, {QStringLiteral("mdash"), QString(QChar(0x2014))},
        {QStringLiteral("ndash"), QString(QChar(0x2013))},  {QStringLiteral("rsquo"), QString(QChar(0x2019))},
        {QStringLiteral("lsquo"), QString(QChar(0x2018))},  {QStringLiteral("rdquo"), QString(QChar(0x201d))},
        {QStringLiteral("ldquo"), QString(QChar(0x201c))},  {QStringLiteral("copy"), QString(QChar(0xa9))},
        {QStringLiteral("reg"), QString(QChar(0xae))},      {QStringLiteral("euro"), QString(QChar(0x20ac))},
    };
    QString out;
    qsizetype last = 0;
    for (auto it = reference.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        const QString name = match.captured(1);
        QString replacement = match.captured(0);
        if (name.startsWith(u'#')) {
            bool ok = false;
            const uint code = name.at(1).toLower() == u'x' ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
            if (ok && code > 0 && code <= 0x10ffff && !(code >= 0xd800 && code <= 0xdfff)) {
                const char32_t c = code;
                replacement = QString::fromUcs4(&c, 1);
            }
        } else if (named.contains(name)) {
            replacement = named.value(name);
        }
        out += QStringView(text).mid(last, match.capturedStart() - last);
        out += replacement;
        last = match.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}
