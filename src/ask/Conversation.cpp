/*
 * Turns a conversation into compact JSON and back, and gathers the message ids it mentions.
 * Writing goes down from the conversation through its turns to their parts and steps, and reading
 * mirrors that path with one reader for each writer, so key names and shapes must change on both
 * sides together. The readers check types as they go and throw on the first mismatch. The throw
 * unwinds to the entry point, which then returns nothing, so a caller gets a whole conversation or
 * none.
 */
#include "ask/Conversation.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace {

// Reading fails as a whole: any violation throws this and the chat is skipped.
struct Unreadable {};

QJsonArray strings(const QStringList &list)
{
    return QJsonArray::fromStringList(list);
}

// Wraps the payload in two objects: the outer has one key naming the kind, the inner one key "_0".
// A text part "Hi" becomes {"text":{"_0":"Hi"}}. readPart accepts no other shape.
QJsonObject partObject(const Gen::Part &part)
{
    QJsonValue payload;
    QString name;
    // Each kind sets both name and payload. A new kind needs a case here and a branch in readPart,
    // or one stored part of that kind makes its whole chat unreadable.
    switch (part.kind) {
    case Gen::Part::Kind::text:
        name = QStringLiteral("text");
        payload = part.text;
        break;
    case Gen::Part::Kind::messages:
        name = QStringLiteral("messages");
        payload = strings(part.ids);
        break;
    case Gen::Part::Kind::table: {
        name = QStringLiteral("table");
        QJsonArray rows;
        for (const QStringList &row : part.table.rows)
            rows.append(strings(row));
        QJsonObject table{{QStringLiteral("columns"), strings(part.table.columns)}, {QStringLiteral("rows"), rows}};
        // An unset total is left out, not written as null: maybe() takes a missing key as unset
        // but throws on a null.
        if (part.table.total)
            table.insert(QStringLiteral("total"), strings(*part.table.total));
        payload = table;
        break;
    }
    case Gen::Part::Kind::people: {
        name = QStringLiteral("people");
        QJsonArray people;
        for (const Gen::Person &person : part.people)
            people.append(QJsonObject{{QStringLiteral("name"), person.name}, {QStringLiteral("email"), person.email}});
        payload = people;
        break;
    }
    case Gen::Part::Kind::actions: {
        name = QStringLiteral("actions");
        QJsonArray actions;
        for (const Gen::Act &act : part.actions)
            actions.append(QJsonObject{{QStringLiteral("kind"), act.kind},
                                       {QStringLiteral("label"), act.label},
                                       {QStringLiteral("ids"), strings(act.ids)},
                                       {QStringLiteral("query"), act.query}});
        payload = actions;
        break;
    }
    }
    return QJsonObject{{name, QJsonObject{{QStringLiteral("_0"), payload}}}};
}

QJsonObject stepObject(const Step &step)
{
    QJsonObject input;
    for (auto it = step.input.cbegin(); it != step.input.cend(); ++it)
        input.insert(it.key(), it.value());
    QJsonObject object{{QStringLiteral("id"), step.id},     {QStringLiteral("kind"), Steps::raw(step.kind)},
                       {QStringLiteral("text"), step.text}, {QStringLiteral("tool"), step.tool},
                       {QStringLiteral("input"), input},    {QStringLiteral("ids"), strings(step.ids)},
                       {QStringLiteral("title"), step.title}};
    // Unset optionals are expressed by a missing key. For ok this keeps three states apart:
    // missing, false and true.
    if (step.parent)
        object.insert(QStringLiteral("parent"), *step.parent);
    if (step.ok)
        object.insert(QStringLiteral("ok"), *step.ok);
    return object;
}

QJsonObject turnObject(const Turn &turn)
{
    QJsonArray parts;
    for (const Gen::Part &part : turn.parts)
        parts.append(partObject(part));
    QJsonObject object{{QStringLiteral("id"), uuidText(turn.id)},
                       {QStringLiteral("question"), turn.question},
                       {QStringLiteral("parts"), parts},
                       {QStringLiteral("provider"), turn.provider},
                       {QStringLiteral("pending"), turn.pending}};
    if (turn.error)
        object.insert(QStringLiteral("error"), *turn.error);
    // No steps and an empty list of steps are stored differently: the first has no key, the second
    // is "steps":[]. readTurn restores the same difference.
    if (turn.steps) {
        QJsonArray steps;
        for (const Step &step : *turn.steps)
            steps.append(stepObject(step));
        object.insert(QStringLiteral("steps"), steps);
    }
    if (turn.seconds)
        object.insert(QStringLiteral("seconds"), *turn.seconds);
    return object;
}

// ---- reading ----

QJsonValue need(const QJsonObject &object, const char *key, QJsonValue::Type type)
{
    // A missing key yields a value of type Undefined, so this one type check rejects absent fields
    // as well as wrongly typed ones.
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.type() != type)
        throw Unreadable{};
    return value;
}

// Only absence counts as unset. A key that is present must have the right type, so an explicit
// null throws as well.
std::optional<QJsonValue> maybe(const QJsonObject &object, const char *key, QJsonValue::Type type)
{
    if (!object.contains(QLatin1String(key)))
        return std::nullopt;
    return need(object, key, type);
}

QString text(const QJsonObject &object, const char *key)
{
    return need(object, key, QJsonValue::String).toString();
}

// Callers pass object.value(...) without checking that the key exists. A missing key arrives as
// Undefined, which is no array, so list fields are required even when the list is empty.
QStringList stringList(const QJsonValue &value)
{
    if (!value.isArray())
        throw Unreadable{};
    QStringList list;
    for (const QJsonValue &entry : value.toArray()) {
        if (!entry.isString())
            throw Unreadable{};
        list.append(entry.toString());
    }
    return list;
}

QList<QJsonObject> objectList(const QJsonValue &value)
{
    if (!value.isArray())
        throw Unreadable{};
    QList<QJsonObject> list;
    for (const QJsonValue &entry : value.toArray()) {
        if (!entry.isObject())
            throw Unreadable{};
        list.append(entry.toObject());
    }
    return list;
}

// Malformed text parses to the null id, so one test rejects both bad text and a stored null id.
QUuid uuid(const QJsonObject &object)
{
    const QUuid id = QUuid::fromString(text(object, "id"));
    if (id.isNull())
        throw Unreadable{};
    return id;
}

int whole(const QJsonValue &value)
{
    const double n = value.toDouble();
    if (n != double(int(n)))
        throw Unreadable{};
    return int(n);
}

Gen::Part readPart(const QJsonObject &object)
{
    // The single key is what selects the kind, so two keys would be ambiguous. The check must also
    // come before constBegin() is dereferenced, which an empty object doesn't allow.
    if (object.size() != 1)
        throw Unreadable{};
    const QString name = object.constBegin().key();
    if (!object.constBegin().value().isObject())
        throw Unreadable{};
    const QJsonObject box = object.constBegin().value().toObject();
    if (name == QLatin1String("text"))
        return Gen::Part::makeText(text(box, "_0"));
    if (name == QLatin1String("messages"))
        return Gen::Part::makeMessages(stringList(box.value(QLatin1String("_0"))));
    if (name == QLatin1String("table")) {
        const QJsonObject table = need(box, "_0", QJsonValue::Object).toObject();
        Gen::Table read{stringList(table.value(QLatin1String("columns"))), {}, {}};
        for (const QJsonValue &row : need(table, "rows", QJsonValue::Array).toArray())
            read.rows.append(stringList(row));
        if (const auto total = maybe(table, "total", QJsonValue::Array))
            read.total = stringList(*total);
        return Gen::Part::makeTable(read);
    }
    if (name == QLatin1String("people")) {
        QList<Gen::Person> people;
        for (const QJsonObject &person : objectList(box.value(QLatin1String("_0"))))
            people.append({text(person, "name"), text(person, "email")});
        return Gen::Part::makePeople(people);
    }
    if (name == QLatin1String("actions")) {
        QList<Gen::Act> actions;
        for (const QJsonObject &act : objectList(box.value(QLatin1String("_0"))))
            actions.append({text(act, "kind"), text(act, "label"), stringList(act.value(QLatin1String("ids"))),
                            text(act, "query")});
        return Gen::Part::makeActions(actions);
    }
    // An unknown kind rejects the whole chat instead of dropping just this part.
    throw Unreadable{};
}

// The words compared here must stay the ones Steps::raw writes. Apart from parent and ok, every
// field is required, even if it is an empty string or list.
Step readStep(const QJsonObject &object)
{
    Step step;
    step.id = text(object, "id");
    const QString kind = text(object, "kind");
    if (kind == QLatin1String("text"))
        step.kind = Step::Kind::text;
    else if (kind == QLatin1String("tool"))
        step.kind = Step::Kind::tool;
    else if (kind == QLatin1String("thinking"))
        step.kind = Step::Kind::thinking;
    else
        throw Unreadable{};
    step.text = text(object, "text");
    step.tool = text(object, "tool");
    const QJsonObject input = need(object, "input", QJsonValue::Object).toObject();
    for (auto it = input.constBegin(); it != input.constEnd(); ++it) {
        if (!it.value().isString())
            throw Unreadable{};
        step.input.insert(it.key(), it.value().toString());
    }
    if (const auto parent = maybe(object, "parent", QJsonValue::String))
        step.parent = parent->toString();
    if (const auto ok = maybe(object, "ok", QJsonValue::Bool))
        step.ok = ok->toBool();
    step.ids = stringList(object.value(QLatin1String("ids")));
    step.title = text(object, "title");
    return step;
}

Turn readTurn(const QJsonObject &object)
{
    Turn turn;
    turn.id = uuid(object);
    turn.question = text(object, "question");
    for (const QJsonObject &part : objectList(object.value(QLatin1String("parts"))))
        turn.parts.append(readPart(part));
    if (const auto error = maybe(object, "error", QJsonValue::String))
        turn.error = error->toString();
    turn.provider = text(object, "provider");
    turn.pending = need(object, "pending", QJsonValue::Bool).toBool();
    if (const auto steps = maybe(object, "steps", QJsonValue::Array)) {
        // Made before the loop so that a stored empty array comes back as a present, empty list
        // and not as unset.
        turn.steps.emplace();
        for (const QJsonObject &step : objectList(*steps))
            turn.steps->append(readStep(step));
    }
    // JSON has a single number type, so this asks for Double and leaves it to whole() to refuse
    // fractions.
    if (const auto seconds = maybe(object, "seconds", QJsonValue::Double))
        turn.seconds = whole(*seconds);
    return turn;
}

} // namespace

// These words are part of the stored format. Changing one makes readStep reject chats saved with
// the old word.
QString Steps::raw(Step::Kind kind)
{
    switch (kind) {
    case Step::Kind::text: return QStringLiteral("text");
    case Step::Kind::tool: return QStringLiteral("tool");
    case Step::Kind::thinking: return QStringLiteral("thinking");
    }
    return {};
}

// The stored form of ids is upper case without braces, 36 characters with the hyphens. The uuid()
// reader parses hex digits in either case.
QString uuidText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// Lists each id once, in order of first appearance, with a turn's steps before its parts. Steps
// naming a and b, parts naming b and c, then a second turn naming a and d give a, b, c, d.
QStringList Conversation::known() const
{
    QStringList ids;
    QSet<QString> seen;
    // The set answers whether an id was seen without scanning the list, and the list keeps the
    // order, which a QSet doesn't.
    const auto add = [&ids, &seen](const QStringList &more) {
        for (const QString &id : more)
            if (!seen.contains(id)) {
                seen.insert(id);
                ids.append(id);
            }
    };
    for (const Turn &turn : turns) {
        if (turn.steps)
            for (const Step &step : *turn.steps)
                add(step.ids);
        add(Gen::refs(turn.parts));
    }
    return ids;
}

QByteArray Conversation::json() const
{
    QJsonArray list;
    for (const Turn &turn : turns)
        list.append(turnObject(turn));
    QJsonObject object{{QStringLiteral("id"), uuidText(id)}, {QStringLiteral("turns"), list}};
    if (session)
        object.insert(QStringLiteral("session"), *session);
    if (sessionTool)
        object.insert(QStringLiteral("sessionTool"), *sessionTool);
    // Qt writes "/" as it is: the cache finds an account's chats by `"address/`.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Unknown keys on the chat, a turn or a step are ignored, while a part tolerates no extra key. A
// field added later should be read with maybe(): need() would reject every chat stored before it
// existed.
std::optional<Conversation> Conversation::from(const QByteArray &json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // A top-level array parses without error, so the object test is needed too. Empty input
    // already fails as a parse error.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    try {
        const QJsonObject object = document.object();
        Conversation chat;
        chat.id = uuid(object);
        for (const QJsonObject &turn : objectList(object.value(QLatin1String("turns"))))
            chat.turns.append(readTurn(turn));
        if (const auto session = maybe(object, "session", QJsonValue::String))
            chat.session = session->toString();
        if (const auto tool = maybe(object, "sessionTool", QJsonValue::String))
            chat.sessionTool = tool->toString();
        return chat;
    } catch (const Unreadable &) {
        // The half-filled chat is local to the try block and is discarded here, so no partial
        // result gets out. Other exception types pass through to the caller.
        return std::nullopt;
    }
}
