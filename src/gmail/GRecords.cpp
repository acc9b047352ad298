/*
 * Turns parsed JSON objects into typed records, each through a static fromJson(). Members are read
 * through small helpers: text() and number() give none for a missing or ill-typed value, while
 * array() gives an empty array. In a list of labels, drafts, identities or messages one entry
 * without its required members fails the whole list, so a caller doesn't get a silently shortened
 * one; GHistory instead skips entries without an id. Nothing is kept between calls. GSendAs::Item
 * can also be written back to JSON with toJson().
 */
#include "gmail/GRecords.h"

#include "platform/Numbers.h"

#include <QJsonArray>

namespace {

std::optional<QString> text(const QJsonObject &json, const QString &key)
{
    // A member of another type counts as missing, null included, while an empty text counts as
    // present.
    const QJsonValue value = json.value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

// Gmail writes 64-bit numbers such as history ids as text; accept a number too.
std::optional<QString> number(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    if (value.isDouble()) {
        // A fraction or a number past 64 bits is no id.
        const auto whole = Numbers::exactInt64(value.toDouble());
        return whole ? std::optional<QString>(QString::number(*whole)) : std::nullopt;
    }
    // Text is kept as it stands and doesn't pass through a double, which is exact only up to 2^53:
    // a longer id would lose its last digits.
    return text(json, key);
}

// A missing member or one of another type gives an empty array, so a loop over it doesn't run. A
// caller that must tell missing from empty asks contains() first.
QJsonArray array(const QJsonObject &json, const QString &key) { return json.value(key).toArray(); }

} // namespace

std::optional<GLabel> GLabel::fromJson(const QJsonObject &json)
{
    GLabel label;
    // Without the isDouble() test a missing count would read as 0, which is what toInt() falls
    // back to.
    if (json.value(QStringLiteral("messagesTotal")).isDouble())
        label.messagesTotal = json.value(QStringLiteral("messagesTotal")).toInt();
    return label;
}

std::optional<GLabels> GLabels::fromJson(const QJsonObject &json)
{
    GLabels out;
    // No "labels" member leaves the list unset, while "labels": [] gives a list that is set and
    // empty.
    if (!json.contains(QStringLiteral("labels")))
        return out;
    out.labels.emplace();
    for (const QJsonValue &value : array(json, QStringLiteral("labels"))) {
        // An entry that isn't an object becomes an empty one here and so fails the test for id and
        // name.
        const QJsonObject o = value.toObject();
        const auto id = text(o, QStringLiteral("id"));
        const auto name = text(o, QStringLiteral("name"));
        if (!id || !name)
            return std::nullopt;
        // The values go in by position. type and labelListVisibility have the same C++ type, so
        // swapping them would still compile.
        Item item{*id, *name, text(o, QStringLiteral("type")), text(o, QStringLiteral("labelListVisibility")), std::nullopt};
        if (o.value(QStringLiteral("color")).isObject())
            item.color = Item::Colour{text(o.value(QStringLiteral("color")).toObject(), QStringLiteral("backgroundColor"))};
        out.labels->append(item);
    }
    return out;
}

std::optional<GCreatedLabel> GCreatedLabel::fromJson(const QJsonObject &json)
{
    const auto id = text(json, QStringLiteral("id"));
    if (!id)
        return std::nullopt;
    return GCreatedLabel{*id, text(json, QStringLiteral("name"))};
}

std::optional<GProfile> GProfile::fromJson(const QJsonObject &json)
{
    const auto address = text(json, QStringLiteral("emailAddress"));
    const auto history = number(json, QStringLiteral("historyId"));
    if (!address || !history)
        return std::nullopt;
    return GProfile{*address, *history};
}

std::optional<GDraft> GDraft::fromJson(const QJsonObject &json)
{
    const auto id = text(json, QStringLiteral("id"));
    if (!id)
        return std::nullopt;
    return GDraft{*id};
}

std::optional<GDraft::List> GDraft::List::fromJson(const QJsonObject &json)
{
    List out;
    if (!json.contains(QStringLiteral("drafts")))
        return out;
    out.drafts.emplace();
    for (const QJsonValue &value : array(json, QStringLiteral("drafts"))) {
        const auto draft = GDraft::fromJson(value.toObject());
        if (!draft)
            return std::nullopt;
        out.drafts->append(*draft);
    }
    return out;
}

std::optional<GSendAs::Item> GSendAs::Item::fromJson(const QJsonObject &json)
{
    const auto address = text(json, QStringLiteral("sendAsEmail"));
    if (!address)
        return std::nullopt;
    Item item{*address, text(json, QStringLiteral("displayName")), std::nullopt,
              text(json, QStringLiteral("verificationStatus"))};
    // A missing flag stays none and isn't turned into false, so toJson() leaves it out again and
    // an item read back equals the one written.
    if (json.value(QStringLiteral("isPrimary")).isBool())
        item.isPrimary = json.value(QStringLiteral("isPrimary")).toBool();
    return item;
}

QJsonObject GSendAs::Item::toJson() const
{
    QJsonObject json{{QStringLiteral("sendAsEmail"), sendAsEmail}};
    if (displayName)
        json.insert(QStringLiteral("displayName"), *displayName);
    if (isPrimary)
        json.insert(QStringLiteral("isPrimary"), *isPrimary);
    if (verificationStatus)
        json.insert(QStringLiteral("verificationStatus"), *verificationStatus);
    return json;
}

std::optional<GSendAs> GSendAs::fromJson(const QJsonObject &json)
{
    GSendAs out;
    // A missing "sendAs" gives an empty list, not a failure.
    for (const QJsonValue &value : array(json, QStringLiteral("sendAs"))) {
        const auto item = Item::fromJson(value.toObject());
        if (!item)
            return std::nullopt;
        out.sendAs.append(*item);
    }
    return out;
}

std::optional<GHistory> GHistory::fromJson(const QJsonObject &json)
{
    const auto history = number(json, QStringLiteral("historyId"));
    if (!history)
        return std::nullopt;
    GHistory out;
    out.historyId = *history;
    out.nextPageToken = text(json, QStringLiteral("nextPageToken"));
    for (const QJsonValue &record : array(json, QStringLiteral("history"))) {
        const QJsonObject r = record.toObject();
        // Here the id sits on the entry itself; in the change lists below it is one level deeper,
        // under "message".
        for (const QJsonValue &m : array(r, QStringLiteral("messages"))) {
            if (const auto id = text(m.toObject(), QStringLiteral("id")))
                out.ids.insert(*id);
        }
        for (const QString &kind : {QStringLiteral("messagesAdded"), QStringLiteral("messagesDeleted"),
                                    QStringLiteral("labelsAdded"), QStringLiteral("labelsRemoved")}) {
            // A record {"labelsAdded": [{"message": {"id": "a"}}]} adds "a". If "messages" names
            // "a" too, the set still holds it once.
            for (const QJsonValue &change : array(r, kind)) {
                if (const auto id = text(change.toObject().value(QStringLiteral("message")).toObject(), QStringLiteral("id")))
                    out.ids.insert(*id);
            }
        }
    }
    return out;
}

std::optional<GMessageList> GMessageList::fromJson(const QJsonObject &json)
{
    GMessageList out;
    out.nextPageToken = text(json, QStringLiteral("nextPageToken"));
    // Gmail leaves "messages" out when nothing matches, which ends here as an empty list. The
    // order of the answer is kept.
    for (const QJsonValue &value : array(json, QStringLiteral("messages"))) {
        const auto id = text(value.toObject(), QStringLiteral("id"));
        if (!id)
            return std::nullopt;
        out.ids.append(*id);
    }
    return out;
}
