/*
 * Reads and writes single fields of JSON records, one overload per C++ type. The basic readers
 * check the JSON type before converting, and the stricter ones build on them: int on qint64,
 * qint64 on double, and sets on string lists. A false result tells the caller to give up the
 * record, and some readers have by then already changed `out`.
 */
#include "model/Json.h"

#include "model/Epoch.h"

#include <cmath>
#include <limits>

namespace Json {

namespace {

// A value of one JSON type, converted; false for any other type (a missing key included).
template <typename T>
bool readAs(const QJsonObject &object, const QString &key, T &out, bool (QJsonValue::*is)() const,
            T (*convert)(const QJsonValue &))
{
    // A missing key gives an undefined value, which fails every type test, so `out` keeps its old
    // value.
    const QJsonValue value = object.value(key);
    if (!(value.*is)())
        return false;
    out = convert(value);
    return true;
}

} // namespace

bool read(const QJsonObject &object, const QString &key, QString &out)
{
    return readAs<QString>(object, key, out, &QJsonValue::isString, [](const QJsonValue &v) { return v.toString(); });
}

bool read(const QJsonObject &object, const QString &key, bool &out)
{
    return readAs<bool>(object, key, out, &QJsonValue::isBool, [](const QJsonValue &v) { return v.toBool(); });
}

bool read(const QJsonObject &object, const QString &key, double &out)
{
    return readAs<double>(object, key, out, &QJsonValue::isDouble, [](const QJsonValue &v) { return v.toDouble(); });
}

bool read(const QJsonObject &object, const QString &key, qint64 &out)
{
    double number = 0;
    // Doubles hold every whole number only up to 2^53, the limit here. Checking before the cast
    // also matters because converting an out-of-range double to an integer is undefined. 3.0
    // passes, 3.5 does not.
    if (!read(object, key, number) || !std::isfinite(number) || std::trunc(number) != number
        || std::fabs(number) > 9007199254740992.0)
        return false;
    out = qint64(number);
    return true;
}

bool read(const QJsonObject &object, const QString &key, int &out)
{
    qint64 number = 0;
    if (!read(object, key, number) || number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        return false;
    out = int(number);
    return true;
}

bool read(const QJsonObject &object, const QString &key, QDateTime &out)
{
    double seconds = 0;
    if (!read(object, key, seconds) || !std::isfinite(seconds))
        return false;
    out = Epoch::fromReference(seconds);
    return true;
}

bool read(const QJsonObject &object, const QString &key, QStringList &out)
{
    const QJsonValue value = object.value(key);
    if (!value.isArray())
        return false;
    out.clear();
    for (const QJsonValue &item : value.toArray()) {
        // Elements before a wrong one are already in `out`: ["a", 1] returns false and leaves "a"
        // there.
        if (!item.isString())
            return false;
        out.append(item.toString());
    }
    return true;
}

bool read(const QJsonObject &object, const QString &key, QSet<QString> &out)
{
    QStringList list;
    if (!read(object, key, list))
        return false;
    // Repeated strings collapse into one entry. `out` is replaced only after the whole list has
    // been read.
    out = QSet<QString>(list.begin(), list.end());
    return true;
}

bool read(const QJsonObject &object, const QString &key, QUuid &out)
{
    QString text;
    // The length test turns away the braced form, which QUuid::fromString would accept.
    if (!read(object, key, text) || text.size() != 36)
        return false;
    out = QUuid::fromString(text);
    // A null result means either malformed text or the nil UUID itself, so the text is compared to
    // tell them apart.
    return !out.isNull() || text == QLatin1String("00000000-0000-0000-0000-000000000000");
}

void write(QJsonObject &object, const QString &key, const QUuid &uuid)
{
    object.insert(key, uuid.toString(QUuid::WithoutBraces).toUpper());
}

void write(QJsonObject &object, const QString &key, const QDateTime &date)
{
    object.insert(key, Epoch::toReference(date));
}

void write(QJsonObject &object, const QString &key, const QStringList &list)
{
    object.insert(key, QJsonArray::fromStringList(list));
}

void write(QJsonObject &object, const QString &key, const QSet<QString> &set)
{
    QStringList list(set.begin(), set.end());
    list.sort(); // stable output; the order carries no meaning
    write(object, key, list);
}

} // namespace Json
