#include "model/Json.h"

#include "model/Epoch.h"

#include <cmath>
#include <limits>

namespace Json {

bool read(const QJsonObject &object, const QString &key, QString &out)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

bool read(const QJsonObject &object, const QString &key, bool &out)
{
    const QJsonValue value = object.value(key);
    if (!value.isBool())
        return false;
    out = value.toBool();
    return true;
}

bool read(const QJsonObject &object, const QString &key, double &out)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return false;
    out = value.toDouble();
    return true;
}

bool read(const QJsonObject &object, const QString &key, qint64 &out)
{
    double number = 0;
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
    out = QSet<QString>(list.begin(), list.end());
    return true;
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
