/*
 * Turns composer drafts into storable records and back, and keeps the whole set of records as one
 * JSON value in the settings. The constructor and draft() convert between the two forms, while one
 * field table drives both JSON directions. Merging happens at two levels: the member merged()
 * combines the contents of two drafts, while mergeInto() reconciles whole maps by key and never
 * looks inside a record. load() and save() both read the stored value through storedObject(), so
 * they agree on what counts as unreadable; save() reads it afresh inside the settings update, not
 * from an earlier load.
 */
#include "model/SavedDraft.h"

#include "model/Address.h"
#include "model/Json.h"
#include "platform/Defaults.h"
#include "rich/Rich.h"

#include <QJsonDocument>
#include <QSet>
#include <QtDebug>

namespace {

std::optional<QString> unlessEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

QString escaped(const QString &text)
{
    QString out = text;
    // The ampersand has to go first: replaced later, it would hit the entities just written, and
    // "<" would end up as "&amp;lt;".
    out.replace(QLatin1Char('&'), QLatin1String("&amp;"))
        .replace(QLatin1Char('<'), QLatin1String("&lt;"))
        .replace(QLatin1Char('>'), QLatin1String("&gt;"))
        .replace(QLatin1Char('"'), QLatin1String("&quot;"))
        .replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return out;
}

} // namespace

SavedDraft::SavedDraft(const Draft &d)
    : from(d.from), to(d.to), subject(d.subject), body(d.body), quote(d.quote), thread(d.thread), gmailID(d.gmailID),
      at(QDateTime::currentDateTimeUtc()), cc(unlessEmpty(d.cc)), bcc(unlessEmpty(d.bcc)), alias(d.alias)
{
    if (!d.files.isEmpty()) {
        // Built only when there are files, so a draft without attachments keeps files absent, not
        // an empty list.
        QStringList paths;
        for (const QUrl &url : d.files)
            paths.append(url.isLocalFile() ? url.toLocalFile() : url.path());
        files = paths;
    }
    // A rich body that no longer matches the plain one would come back stale: drop it.
    if (d.richInStep())
        html = Rich::html(d.formatted(), Rich::dataURL);
}

Draft SavedDraft::draft(const std::optional<Mail> &replyTo, const std::optional<QString> &key) const
{
    Draft d;
    d.from = from;
    d.to = to;
    d.subject = subject;
    d.body = body;
    d.thread = thread;
    d.quote = quote;
    d.gmailID = gmailID;
    d.alias = alias;
    d.cc = cc.value_or(QString());
    d.bcc = bcc.value_or(QString());
    d.replyTo = replyTo;
    for (const QString &path : files.value_or(QStringList()))
        d.files.append(QUrl::fromLocalFile(path));
    // A reply is identified by the mail it answers, so a key passed along with replyTo is ignored.
    if (key && !replyTo)
        d.slot = *key;
    if (html) {
        const RichText rich = Rich::from(*html);
        const QString text = rich.string();
        // HTML that yields no text leaves the stored plain body in place. Otherwise the body is
        // taken from the rich text, so that the two hold the same words.
        if (!text.isEmpty()) {
            d.rich = rich;
            d.body = text;
        }
    }
    return d;
}

SavedDraft SavedDraft::merged(const std::optional<SavedDraft> &into) const
{
    // With nothing saved, or the same body saved, this draft replaces the other whole; joining
    // equal bodies would repeat the text.
    if (!into || into->body == body)
        return *this;
    // Starting from a copy of the saved draft is what lets it win: sender, recipient, subject,
    // quote, thread, gmailID and time stay as they were there.
    SavedDraft result = *into;
    result.body = into->body + QStringLiteral("\n\n") + body;
    result.cc = join(into->cc, cc);
    result.bcc = join(into->bcc, bcc);
    result.alias = into->alias ? into->alias : alias;
    // One formatted side is enough to need HTML for both, so the plain side is escaped. A saved
    // plain "a<b" and a new "<i>c</i>" give "a&lt;b<div><br></div><i>c</i>".
    if (into->html || html)
        result.html = into->html.value_or(escaped(into->body)) + QStringLiteral("<div><br></div>")
            + html.value_or(escaped(body));
    if (files) {
        QStringList paths = into->files.value_or(QStringList());
        for (const QString &path : *files)
            if (!paths.contains(path))
                paths.append(path);
        result.files = paths;
    }
    return result;
}

std::optional<QString> SavedDraft::join(const std::optional<QString> &first, const std::optional<QString> &second)
{
    QSet<QString> seen;
    QStringList out;
    for (const auto *text : {&first, &second})
        for (const Address::Pair &pair : Address::list(text->value_or(QString()))) {
            // Only the comparison uses lower case; the output keeps the spelling and name of the
            // first occurrence.
            const QString folded = pair.email.toLower();
            if (seen.contains(folded))
                continue;
            seen.insert(folded);
            out.append(pair.name.isEmpty() ? pair.email : pair.name + QStringLiteral(" <") + pair.email + QLatin1Char('>'));
        }
    // No addresses at all gives an absent value, as the constructor does for an empty field.
    if (out.isEmpty())
        return std::nullopt;
    return out.join(QStringLiteral(", "));
}

namespace {

// The three-way merge over any map from draft key to a stored form: what this writer
// deleted goes, what it holds wins, what only another writer added stays.
template <typename Map, typename Form>
void mergeInto(Map &disk, const SavedDraft::Drafts &old, const SavedDraft::Drafts &now, Form form)
{
    // A key in old but not in now was deleted here. With disk {a, b, c}, old {a, b} and now {b,
    // d}, a is removed, b is overwritten, d is added and c stays.
    for (auto it = old.keyBegin(); it != old.keyEnd(); ++it)
        if (!now.contains(*it))
            disk.remove(*it);
    for (auto it = now.begin(); it != now.end(); ++it)
        disk.insert(it.key(), form(it.value()));
}

} // namespace

SavedDraft::Drafts SavedDraft::merged(const Drafts &disk, const Drafts &old, const Drafts &now)
{
    Drafts result = disk;
    mergeInto(result, old, now, [](const SavedDraft &draft) { return draft; });
    return result;
}

namespace {
// The strings are the key names in stored records, so renaming one cuts off values already saved
// under it. A member missing from this table is neither written nor read.
const auto fields = std::make_tuple(
    Json::field("from", &SavedDraft::from),
    Json::field("to", &SavedDraft::to),
    Json::field("subject", &SavedDraft::subject),
    Json::field("body", &SavedDraft::body),
    Json::field("quote", &SavedDraft::quote),
    Json::field("thread", &SavedDraft::thread),
    Json::field("gmailID", &SavedDraft::gmailID),
    Json::field("files", &SavedDraft::files),
    Json::field("html", &SavedDraft::html),
    Json::field("at", &SavedDraft::at),
    Json::field("cc", &SavedDraft::cc),
    Json::field("bcc", &SavedDraft::bcc),
    Json::field("alias", &SavedDraft::alias));
} // namespace

QJsonObject SavedDraft::toJson() const
{
    return Json::encode(*this, fields);
}

std::optional<SavedDraft> SavedDraft::fromJson(const QJsonValue &value)
{
    return Json::decode<SavedDraft>(value, fields);
}

QJsonObject SavedDraft::draftsToJson(const Drafts &drafts)
{
    QJsonObject object;
    for (auto it = drafts.begin(); it != drafts.end(); ++it)
        object.insert(it.key(), it.value().toJson());
    return object;
}

SavedDraft::Drafts SavedDraft::draftsFromJson(const QJsonObject &object, int *unreadable)
{
    Drafts drafts;
    int bad = 0;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (auto draft = fromJson(it.value()))
            drafts.insert(it.key(), *draft);
        else
            ++bad;
    }
    if (unreadable)
        *unreadable = bad;
    return drafts;
}

namespace {

// The stored "drafts" value as a JSON object; none when it is there but not readable.
std::optional<QJsonObject> storedObject(const QVariant &stored)
{
    // Nothing stored yet is an empty object, not a failure, so the first save can go ahead.
    if (!stored.isValid())
        return QJsonObject();
    // save() writes a byte array, so any other type is treated as unreadable.
    if (stored.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(stored.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

} // namespace

SavedDraft::Drafts SavedDraft::load()
{
    const std::optional<QJsonObject> object = storedObject(Defaults::standard().object(key));
    if (!object) {
        qWarning("drafts: the stored drafts cannot be read");
        // The caller sees the same empty map as when nothing is stored; the value itself survives
        // because save() makes the same check and refuses to replace it.
        return {};
    }
    int unreadable = 0;
    Drafts drafts = draftsFromJson(*object, &unreadable);
    if (unreadable > 0)
        qWarning("drafts: %d stored draft(s) cannot be read and are left as they are", unreadable);
    return drafts;
}

bool SavedDraft::save(const Drafts &now, const Drafts &was)
{
    // Set only once a merged value has been produced, which tells a refusal in the callback apart
    // from the outcome of the write. Success needs both.
    bool saved = false;
    const bool written = Defaults::standard().update(key, [&](const QVariant &stored) -> std::optional<QVariant> {
        std::optional<QJsonObject> disk = storedObject(stored);
        if (!disk) {
            qWarning("drafts: the stored drafts cannot be read; not overwriting them");
            return std::nullopt;
        }
        // Merged on the stored JSON itself, so that records this build cannot read are
        // carried over untouched rather than dropped.
        mergeInto(*disk, was, now, [](const SavedDraft &draft) { return draft.toJson(); });
        saved = true;
        return QJsonDocument(*disk).toJson(QJsonDocument::Compact);
    });
    return saved && written;
}
