/*
 * Turns an answer into typed parts and turns those parts back into short text. parse walks the
 * answer line by line, gathers prose and fenced bodies separately, and hands each body to part,
 * which reads it as JSON and builds one part according to its type. References inside blocks go
 * through ref, which maps an id or a number counted from 1 onto the caller's `ids`, so a block can
 * name only messages from that list. Limits apply while reading, and a table's total comes from
 * the rows that were kept.
 */
#include "ask/Gen.h"

#include "assist/Assist.h"
#include "model/Address.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTextBoundaryFinder>

#include <cmath>

namespace Gen {

namespace {

// The list limits count usable entries: a reference, person or action that is skipped does not use
// up a place.
constexpr int maxIds = 12;     // message cards per block
constexpr int maxColumns = 6;  // wider tables don't fit the chat column
constexpr int maxRows = 40;
constexpr int maxPeople = 12;
constexpr int maxActions = 4;  // a row of buttons
// Names and labels are cut to their limit, while an address or a query over its limit is refused,
// since a shortened one would mean something else.
constexpr int maxName = 60;
constexpr int maxEmail = 120;
constexpr int maxLabel = 48;
constexpr int maxQuery = 200;

// The whole trimmed line must be the fence, in any letter case. A fence with another language or
// with none opens nothing and stays prose.
bool opens(const QString &line)
{
    const QString fence = Address::trimmed(line).toLower();
    return fence == QLatin1String("```tidewick") || fence == QLatin1String("```json");
}

// parse asks this only while a block is open, so a bare fence outside a block is ordinary text.
bool closes(const QString &line)
{
    return Address::trimmed(line) == QLatin1String("```");
}

// One plain address: a single "@" with text on both sides and nothing that could make it
// several addresses or a display name.
bool plainAddress(const QString &email)
{
    if (email.count(u'@') != 1 || email.startsWith(u'@') || email.endsWith(u'@') || graphemes(email) > maxEmail)
        return false;
    // Format characters are refused along with control ones because they are invisible: a
    // zero-width space would make two different addresses look alike.
    for (const QChar c : email) {
        if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
            || QStringLiteral("\"'<>,;()").contains(c))
            return false;
    }
    return true;
}

// A reference's number, range-checked as a double so huge values never reach an int.
std::optional<QString> numbered(double n, const QStringList &ids)
{
    // NaN has to go here: both range comparisons below are false for it, so it would reach the
    // index cast.
    if (!std::isfinite(n))
        return std::nullopt;
    // Truncating comes before the range test: with three ids, 3.9 names the third, while 0.5
    // becomes 0 and is refused.
    const double whole = std::trunc(n);
    if (whole < 1 || whole > double(ids.size()))
        return std::nullopt;
    return ids[qsizetype(whole) - 1];
}

// `taken` spans one people block, so the first entry with an address wins and later ones are
// dropped, whatever their letter case. A missing name is no reason to refuse the entry.
std::optional<Person> person(const QJsonObject &object, QSet<QString> &taken)
{
    const QString email = str(object.value(QLatin1String("email"))).toLower();
    if (!plainAddress(email) || taken.contains(email))
        return std::nullopt;
    taken.insert(email);
    return Person{prefix(str(object.value(QLatin1String("name"))), maxName), email};
}

std::optional<Act> action(const QJsonObject &object, const QStringList &ids)
{
    // The presence of "do" decides, not its value: an entry with an unusable "do" does not fall
    // back to "kind". The same holds for "emails" over "ids" and "email" over "id" below.
    const QJsonValue kindValue = object.contains(QLatin1String("do")) ? object.value(QLatin1String("do"))
                                                                       : object.value(QLatin1String("kind"));
    Act act{str(kindValue).toLower(), prefix(str(object.value(QLatin1String("label"))), maxLabel), {}, {}};
    if (act.kind == QLatin1String("archive") || act.kind == QLatin1String("star")) {
        act.ids = refs(object.contains(QLatin1String("emails")) ? object.value(QLatin1String("emails"))
                                                                 : object.value(QLatin1String("ids")),
                       ids);
        if (act.ids.isEmpty())
            return std::nullopt;
    } else if (act.kind == QLatin1String("reply")) {
        const auto id = ref(object.contains(QLatin1String("email")) ? object.value(QLatin1String("email"))
                                                                     : object.value(QLatin1String("id")),
                            ids);
        if (!id)
            return std::nullopt;
        act.ids = {*id};
    } else if (act.kind == QLatin1String("search")) {
        act.query = str(object.value(QLatin1String("query")));
        // str has already trimmed the query, so a line break found here lies inside it.
        if (act.query.isEmpty() || graphemes(act.query) > maxQuery || act.query.contains(u'\n'))
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    return act;
}

// toArray gives an empty array for any other type, so a missing or mistyped list yields no
// objects.
QList<QJsonObject> objects(const QJsonValue &value)
{
    QList<QJsonObject> list;
    for (const QJsonValue &entry : value.toArray())
        if (entry.isObject())
            list.append(entry.toObject());
    return list;
}

// The whole-number text of a sum too large for an integer type: its digits as a double has them.
QString wholeNumber(double value)
{
    // Format 'f' without decimals writes out every digit where the default format would switch to
    // an exponent: 1e15 gives "1000000000000000".
    return QString::number(std::round(value), 'f', 0);
}

} // namespace

// Each factory fills only the member that belongs to its kind. Equality compares all members, so a
// stray value in another one would make two otherwise equal parts differ. Text is the default kind
// and needs no assignment.
Part Part::makeText(QString text)
{
    Part part;
    part.text = std::move(text);
    return part;
}

Part Part::makeMessages(QStringList ids)
{
    Part part;
    part.kind = Kind::messages;
    part.ids = std::move(ids);
    return part;
}

Part Part::makeTable(Table table)
{
    Part part;
    part.kind = Kind::table;
    part.table = std::move(table);
    return part;
}

Part Part::makePeople(QList<Person> people)
{
    Part part;
    part.kind = Kind::people;
    part.people = std::move(people);
    return part;
}

Part Part::makeActions(QList<Act> actions)
{
    Part part;
    part.kind = Kind::actions;
    part.actions = std::move(actions);
    return part;
}

// Cutting at grapheme boundaries keeps an emoji or accented letter made of several code units
// whole. A shorter text comes back unchanged, and a count of 0 gives an empty one.
QString prefix(const QString &text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    while (seen < count) {
        if (finder.toNextBoundary() < 0)
            return text;
        ++seen;
    }
    return text.left(finder.position());
}

int graphemes(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    // The finder starts at 0 and returns -1 past the end, so each positive boundary ends one
    // grapheme and an empty text counts 0.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString str(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String: return value.toString().trimmed();
    // Booleans become digits, which amount can read. Null, arrays and objects become an empty
    // text, which total skips.
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QJsonValue::Double: {
        const double n = value.toDouble();
        // A JSON 3.0 gives "3", and 2.50 gives "2.5".
        if (n == std::trunc(n))
            return wholeNumber(n);
        return QString::number(n, 'f', QLocale::FloatingPointShortest);
    }
    default: return {};
    }
}

std::optional<QString> ref(const QJsonValue &value, const QStringList &ids)
{
    // An exact id is tried first, so an id made only of digits is not mistaken for a position.
    if (value.isString() && ids.contains(value.toString()))
        return value.toString();
    if (value.isDouble())
        return numbered(value.toDouble(), ids);
    if (!value.isString())
        return std::nullopt;
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    QString text = value.toString();
    const QString strip = QStringLiteral("[] ");
    while (!text.isEmpty() && strip.contains(text.front()))
        text.remove(0, 1);
    while (!text.isEmpty() && strip.contains(text.back()))
        text.chop(1);
    // After stripping, "[ 2 ]" is "2" and names the second id. The string "2.5" is refused here,
    // although the JSON number 2.5 is truncated to 2.
    if (!integer.match(text).hasMatch())
        return std::nullopt;
    return numbered(text.toDouble(), ids);
}

QStringList refs(const QJsonValue &value, const QStringList &ids)
{
    QStringList found;
    for (const QJsonValue &entry : value.toArray()) {
        const auto id = ref(entry, ids);
        // Repeats are compared after resolving, so 1 and "[1]" give one entry.
        if (id && !found.contains(*id))
            found.append(*id);
        if (found.size() == maxIds)
            break;
    }
    return found;
}

// The two levels of the result steer parse: an empty outer optional makes it show the body as
// prose, an empty inner one makes it drop the block. Text that is not a JSON object with a string
// "type" is the first case.
std::optional<std::optional<Part>> part(const QString &block, const QStringList &ids)
{
    const QJsonDocument document = QJsonDocument::fromJson(block.toUtf8());
    if (!document.isObject() || !document.object().value(QLatin1String("type")).isString())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QString type = object.value(QLatin1String("type")).toString().toLower();
    // Returning this fills the outer optional with an empty inner one. std::nullopt would empty
    // the outer one and turn the block into prose.
    const std::optional<Part> nothing;

    if (type == QLatin1String("messages")) {
        // "emails" wins over "items", and "items" over "ids", by presence alone.
        QJsonValue list = object.value(QLatin1String("ids"));
        if (object.contains(QLatin1String("emails")))
            list = object.value(QLatin1String("emails"));
        else if (object.contains(QLatin1String("items")))
            list = object.value(QLatin1String("items"));
        const QStringList found = refs(list, ids);
        if (found.isEmpty())
            return nothing;
        return Part::makeMessages(found);
    }
    if (type == QLatin1String("table")) {
        Table table;
        for (const QJsonValue &column : object.value(QLatin1String("columns")).toArray()) {
            if (table.columns.size() == maxColumns)
                break;
            table.columns.append(str(column));
        }
        // Without columns the block is not taken as a table and shows as prose, whereas columns
        // without usable rows drop it.
        if (table.columns.isEmpty())
            return std::nullopt;
        for (const QJsonValue &row : object.value(QLatin1String("rows")).toArray()) {
            if (!row.isArray())
                continue;
            if (table.rows.size() == maxRows)
                break;
            const QJsonArray cells = row.toArray();
            QStringList texts;
            // Every row gets exactly one text per column: with three columns, ["a"] becomes "a",
            // "", "" and a fourth cell is cut. total relies on this when it takes the width from
            // the first row.
            for (qsizetype j = 0; j < table.columns.size(); ++j)
                texts.append(j < cells.size() ? str(cells[j]) : QString());
            table.rows.append(texts);
        }
        if (table.rows.isEmpty())
            return nothing;
        // Runs after the row limit, so the sum covers only rows that are in the table.
        table.total = total(table.rows);
        return Part::makeTable(table);
    }
    if (type == QLatin1String("people")) {
        QList<Person> people;
        QSet<QString> taken;
        for (const QJsonObject &entry : objects(object.value(QLatin1String("people")))) {
            if (people.size() == maxPeople)
                break;
            if (auto one = person(entry, taken))
                people.append(*one);
        }
        if (people.isEmpty())
            return nothing;
        return Part::makePeople(people);
    }
    if (type == QLatin1String("actions")) {
        QList<Act> actions;
        for (const QJsonObject &entry : objects(object.value(QLatin1String("actions")))) {
            if (actions.size() == maxActions)
                break;
            if (auto one = action(entry, ids))
                actions.append(*one);
        }
        if (actions.isEmpty())
            return nothing;
        return Part::makeActions(actions);
    }
    return std::nullopt;
}

// A line goes to `pending` as prose or to `block` while a fence is open. Parts are appended in
// answer order, and only then are citations considered.
QList<Part> parse(const QString &answer, const QStringList &ids, bool cite)
{
    QList<Part> result;
    QStringList pending;
    std::optional<QStringList> block;
    const auto flush = [&] {
        const QString text = pending.join(u'\n').trimmed();
        if (!text.isEmpty())
            result.append(Part::makeText(text));
        pending.clear();
    };
    const auto close = [&] {
        const auto outcome = part(block->join(u'\n'), ids);
        if (!outcome) {
            // The body returns to the prose without its fence lines and joins the text around it:
            // "Hi", a fenced {"a":1} and "Bye" end up as one text part of three lines.
            pending.append(*block);
        } else if (*outcome) {
            // Prose gathered so far must be appended first, or it would land after the block it
            // precedes. A dropped block skips this, so the prose on both sides stays one part.
            flush();
            result.append(**outcome);
        }
        block.reset();
    };
    for (const QString &line : answer.split(u'\n')) {
        if (!block) {
            if (opens(line))
                block.emplace();
            else
                pending.append(line);
        } else if (closes(line)) {
            close();
        } else {
            // Another opening fence inside a block also lands here as part of the body.
            block->append(line);
        }
    }
    // An answer that ends inside a block is handled as if the fence had been closed.
    if (block)
        close();
    flush();

    const bool hasMessages = std::any_of(result.cbegin(), result.cend(),
                                         [](const Part &p) { return p.kind == Part::Kind::messages; });
    if (cite && !hasMessages) {
        QStringList texts;
        for (const Part &p : std::as_const(result))
            if (p.kind == Part::Kind::text)
                texts.append(p.text);
        QStringList cited;
        // At most six citations become cards. Indexing with n - 1 needs every number to lie
        // between 1 and the size passed in.
        for (const int n : Assist::citations(texts.join(u'\n'), int(ids.size())).mid(0, 6))
            cited.append(ids[n - 1]);
        if (!cited.isEmpty())
            result.append(Part::makeMessages(cited));
    }
    return result;
}

std::optional<double> amount(const QString &cell)
{
    QString text = cell;
    text.remove(u' ');
    // The typographic minus becomes a hyphen, so both spellings match the pattern.
    text.replace(QChar(0x2212), u'-');
    // The minus may stand before or after the currency sign. With Unicode properties on, \d also
    // matches digits of other scripts, which the loop below turns into ASCII.
    static const QRegularExpression shape(QStringLiteral("^-?[$€£¥]?-?\\d[\\d,]*(\\.\\d+)?$"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    if (!shape.match(text).hasMatch())
        return std::nullopt;
    QString number;
    for (const QChar c : std::as_const(text)) {
        if (c.isDigit())
            number += QChar(u'0' + c.digitValue());
        else if (c == u'.' || c == u'-')
            number += c;
    }
    bool ok = false;
    const double value = number.toDouble(&ok);
    // The pattern lets "-$-3" through, but it becomes "--3", which fails to convert and gives
    // none.
    if (!ok)
        return std::nullopt;
    return value;
}

// The first column holds the word "Total" and is never summed. Other columns are judged
// separately, and one that can't be summed stays blank.
std::optional<QStringList> total(const QList<QStringList> &rows)
{
    if (rows.size() < 2 || rows.first().size() < 2)
        return std::nullopt;
    const qsizetype columns = rows.first().size();
    QStringList result{QStringLiteral("Total")};
    for (qsizetype c = 1; c < columns; ++c)
        result.append(QString());
    bool any = false;
    for (qsizetype c = 1; c < columns; ++c) {
        QStringList cells;
        for (const QStringList &row : rows)
            if (!row.value(c).isEmpty())
                cells.append(row.value(c));
        // A single value needs no sum.
        if (cells.size() < 2)
            continue;
        double sum = 0;
        bool all = true;
        bool decimals = false;
        for (const QString &cell : std::as_const(cells)) {
            const auto value = amount(cell);
            // One unreadable cell, such as "n/a", disqualifies the column, since a sum of the rest
            // would mislead.
            if (!value) {
                all = false;
                break;
            }
            sum += *value;
            decimals = decimals || cell.contains(u'.');
        }
        if (!all || !std::isfinite(sum))
            continue;
        QString sign; // the first currency sign of the first non-empty cell
        for (const QChar c : cells.first())
            if (QStringLiteral("$€£¥").contains(c)) {
                sign = c;
                break;
            }
        const QString number = decimals ? QString::number(std::fabs(sum), 'f', 2) : wholeNumber(std::fabs(sum));
        // The minus goes before the currency sign, hence the absolute value above: "$1.50" and
        // "-$4" sum to -2.5 and give "-$2.50".
        result[c] = (sum < 0 ? QStringLiteral("-") : QString()) + sign + number;
        any = true;
    }
    if (!any)
        return std::nullopt;
    return result;
}

// Cards shrink to a count, people to addresses and buttons to their kinds. A table keeps its
// header and rows, as in "(table: A | B; 1 | 2)", but not its total.
QString plain(const QList<Part> &parts)
{
    QStringList lines;
    for (const Part &p : parts) {
        switch (p.kind) {
        case Part::Kind::text: lines.append(p.text); break;
        case Part::Kind::messages:
            lines.append(QStringLiteral("(showed ") + QString::number(p.ids.size()) + QStringLiteral(" email")
                         + (p.ids.size() == 1 ? QString() : QStringLiteral("s")) + u')');
            break;
        case Part::Kind::table: {
            QStringList rows{p.table.columns.join(QStringLiteral(" | "))};
            for (const QStringList &row : p.table.rows)
                rows.append(row.join(QStringLiteral(" | ")));
            lines.append(QStringLiteral("(table: ") + rows.join(QStringLiteral("; ")) + u')');
            break;
        }
        case Part::Kind::people: {
            QStringList addresses;
            for (const Person &person : p.people)
                addresses.append(person.email);
            lines.append(QStringLiteral("(people: ") + addresses.join(QStringLiteral(", ")) + u')');
            break;
        }
        case Part::Kind::actions: {
            QStringList kinds;
            for (const Act &act : p.actions)
                kinds.append(act.kind);
            lines.append(QStringLiteral("(offered: ") + kinds.join(QStringLiteral(", ")) + u')');
            break;
        }
        }
    }
    return lines.join(u'\n');
}

// Ids follow the order of the parts. A search button adds none, as action leaves its ids empty.
QStringList refs(const QList<Part> &parts)
{
    QStringList ids;
    for (const Part &p : parts) {
        if (p.kind == Part::Kind::messages)
            ids += p.ids;
        else if (p.kind == Part::Kind::actions)
            for (const Act &act : p.actions)
                ids += act.ids;
    }
    return ids;
}

} // namespace Gen
