/*
 * Turns Gmail's JSON message records into mail rows, HTML bodies, calendar text and attachment
 * lists. fromJson() builds a tree of GPart; html(), calendar() and attachments() each walk that
 * tree anew through a Reader, which feeds its leaves to the MIME reader. A leaf is known by its
 * index in one list, and that index, written as text, is the path that leads from a parsed part
 * back to its GPart. The list holds pointers into the payload, so the message must stay unchanged
 * while a reading is in use.
 */
#include "gmail/GMessage.h"

#include "gmail/B64.h"
#include "model/Address.h"
#include "model/HTMLEntities.h"
#include "model/MIMEParse.h"
#include "platform/Numbers.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace {

// None for a missing key and for a value of another type, so callers can tell absence from empty
// text.
std::optional<QString> stringAt(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// A part's headers as the MIME reader keeps them: lower-case names, the first of each.
MIMEParse::Headers headersOf(const GPart &part)
{
    MIMEParse::Headers headers;
    for (const GPart::Header &h : part.headers) {
        const QString key = h.name.toLower();
        if (!headers.contains(key))
            headers.insert(key, h.value);
    }
    return headers;
}

// A message's part tree read by the MIME reader's rules. The path of each part read is
// its index in `leaves`.
class Reader {
public:
    // Forwarded messages add to this same list, so an index is unique across the whole tree: with
    // a text at 0 and a forwarded message at 1, a file inside it gets 2 or more, and its path
    // still works in the outer attachment list.
    QList<const GPart *> leaves;

    // One message: the payload, or the unfolded root of a forwarded message.
    ParsedMail message(const GPart &root, int forwards)
    {
        ParsedMail message;
        message.headers = headersOf(root);
        // walk() must come first: it fills `leaves` and m_forwards, which the callback below looks
        // up by the part's path.
        walk(root, {}, forwards, message);
        MIMEParse::showForwarded(message, [&](const ParsedMail::Part &part) -> std::optional<ParsedMail> {
            const qsizetype index = part.path.toLongLong();
            if (const auto read = m_forwards.constFind(index); read != m_forwards.cend())
                return *read;
            // No full reading exists, as when the depth limit stopped walk(); the headers of the
            // unfolded root are then all that is given.
            const GPart *forwarded = leaves.at(index);
            if (forwarded->parts.isEmpty())
                return std::nullopt;
            ParsedMail headersOnly;
            headersOnly.headers = headersOf(forwarded->parts.first());
            return headersOnly;
        });
        return message;
    }

private:
    // The forwarded messages read, by the index of their part; each is read once.
    QHash<qsizetype, ParsedMail> m_forwards;

    void walk(const GPart &part, MIMEParse::Branch branch, int forwards, ParsedMail &into)
    {
        const QString mime = part.mimeType.toLower();
        if (mime.startsWith(u"multipart/")) {
            // A multipart node takes no index; its children get its type and their place in it
            // through the branch.
            for (qsizetype i = 0; i < part.parts.size(); ++i)
                walk(part.parts.at(i), branch.child(mime, i), forwards, into);
            return;
        }
        const qsizetype index = leaves.size();
        leaves.append(&part);
        MIMEParse::Leaf leaf;
        leaf.path = QString::number(index);
        // The header gives the charset; Gmail's own field gives the type, as it reads it.
        leaf.type = MIMEParse::params(part.header(QStringLiteral("Content-Type")).value_or(QString()));
        leaf.type.value = mime;
        leaf.disposition = MIMEParse::params(part.header(QStringLiteral("Content-Disposition")).value_or(QString())).value;
        if (!part.filename.isEmpty())
            leaf.filename = part.filename;
        leaf.contentId = part.header(QStringLiteral("Content-ID")).has_value();
        // Gmail serves a part with a file name as an attachment, fetched by its id when wanted.
        leaf.atHand = part.body.data && part.filename.isEmpty();
        // Data that fails to decode counts as empty bytes at hand. leaf.data hands out `bytes` by
        // reference, so it works only while this call runs.
        const QByteArray bytes = leaf.atHand ? B64::decode(*part.body.data).value_or(QByteArray()) : QByteArray();
        leaf.data = [&bytes]() -> const QByteArray & { return bytes; };
        MIMEParse::read(leaf, branch, into);

        // Gmail unfolds a forwarded message into its parts; when it keeps no file of the
        // whole message, the files inside are offered one by one.
        if (mime == u"message/rfc822" && !part.parts.isEmpty() && forwards < MIMEParse::maxForwards) {
            // message() finishes, with its own inserts into m_forwards, before this insert()
            // starts, so the recursion can't invalidate `inner`. The depth rises by one with each
            // forwarded message, up to maxForwards.
            const ParsedMail &inner = *m_forwards.insert(index, message(part.parts.first(), forwards + 1));
            if (!part.body.attachmentId)
                into.attachments += inner.attachments;
        }
    }
};

struct Reading {
    ParsedMail parsed;
    QList<const GPart *> leaves;
};

// No payload gives an empty reading. The leaves point into `payload`, which must outlive the
// result.
Reading readPayload(const std::optional<GPart> &payload)
{
    Reader reader;
    ParsedMail parsed;
    if (payload)
        parsed = reader.message(*payload, 0);
    return {parsed, reader.leaves};
}

} // namespace

// Missing fields become empty text or lists, but the body's data and attachmentId keep their
// absence, on which walk() and attachments() decide.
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
    // Without a charset in the Content-Type, none is passed and MIMEParse::string() chooses how to
    // read the bytes.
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
        // Set before the loop, so an empty array stays distinct from a missing one.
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
    ParsedMail parsed = readPayload(payload).parsed;
    // The snippet stands in only when neither kind of text was read.
    if (!parsed.text && !parsed.html)
        parsed.text = snippetText();
    return parsed.shownHtml();
}

std::optional<QString> GMessage::calendar() const
{
    return readPayload(payload).parsed.calendar;
}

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
    row.replyTo = header(QStringLiteral("Reply-To")).value_or(QString());
    row.snippet = MIMEParse::cleanSnippet(snippetText());
    bool ok = false;
    const qint64 millis = internalDate.value_or(QString()).toLongLong(&ok);
    // A missing or non-numeric internalDate gives the start of 1970 rather than an invalid date;
    // "86400000" gives one day later, in UTC.
    row.date = QDateTime::fromMSecsSinceEpoch(ok ? millis : 0, Qt::UTC);
    for (const QString &label : labelIds.value_or(QStringList()))
        row.labels.insert(label);
    // isBulk() gets a lookup instead of a fixed set of headers, so it can ask by name for those it
    // needs.
    row.bulk = Mail::isBulk([this](const QString &name) { return header(name); });
    return row;
}

QList<Attachment> GMessage::attachments(const QString &account) const
{
    const Reading reading = readPayload(payload);
    QList<Attachment> out;
    // toInt() undoes the QString::number() of walk(), so `source` is the very GPart the attachment
    // was read from.
    for (const ParsedMail::Part &part : reading.parsed.attachments) {
        // Only what Gmail can hand over later is listed.
        const GPart *source = reading.leaves.at(part.path.toInt());
        if (source->body.attachmentId)
            out.append({part.name, part.mime, source->body.size, *source->body.attachmentId, id, account});
    }
    return out;
}

// Both html() and mail() read the snippet through here and so start from decoded text.
QString GMessage::snippetText() const { return HTMLEntities::decode(snippet.value_or(QString())); }

