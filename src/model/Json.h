#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QUuid>

#include <concepts>
#include <optional>
#include <tuple>

// Reading the stored JSON records field by field. A required key that is missing or holds
// the wrong JSON type makes the whole record unreadable; an optional key may be missing
// (or null) but, when present, must hold the right type. Every reader returns false when
// the record cannot be read, so a decoder reads as a chain of `&&`.
namespace Json {

bool read(const QJsonObject &object, const QString &key, QString &out);
bool read(const QJsonObject &object, const QString &key, bool &out);
// Integers accept a JSON number only when it is whole.
bool read(const QJsonObject &object, const QString &key, int &out);
bool read(const QJsonObject &object, const QString &key, qint64 &out);
bool read(const QJsonObject &object, const QString &key, double &out);
// Dates are numbers of seconds since 1 January 2001 (Epoch::fromReference).
bool read(const QJsonObject &object, const QString &key, QDateTime &out);
bool read(const QJsonObject &object, const QString &key, QStringList &out);
bool read(const QJsonObject &object, const QString &key, QSet<QString> &out);
// A UUID in its 36-character text form (any letter case).
bool read(const QJsonObject &object, const QString &key, QUuid &out);

// Records with a JSON form of their own (toJson, and fromJson giving none when
// unreadable) nest inside other records, alone or as a list.
template <typename T>
concept Record = requires(const T &record, const QJsonValue &value) {
    { record.toJson() } -> std::convertible_to<QJsonObject>;
    { T::fromJson(value) } -> std::same_as<std::optional<T>>;
};

template <Record T>
bool read(const QJsonObject &object, const QString &key, T &out)
{
    std::optional<T> record = T::fromJson(object.value(key));
    if (!record)
        return false;
    out = std::move(*record);
    return true;
}

// A JSON array of records; one unreadable element makes the whole list unreadable.
template <Record T>
std::optional<QList<T>> listFrom(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    QList<T> list;
    for (const QJsonValue &item : value.toArray()) {
        std::optional<T> record = T::fromJson(item);
        if (!record)
            return std::nullopt;
        list.append(std::move(*record));
    }
    return list;
}

template <Record T>
QJsonArray array(const QList<T> &list)
{
    QJsonArray array;
    for (const T &record : list)
        array.append(record.toJson());
    return array;
}

template <Record T>
bool read(const QJsonObject &object, const QString &key, QList<T> &out)
{
    std::optional<QList<T>> list = listFrom<T>(object.value(key));
    if (!list)
        return false;
    out = std::move(*list);
    return true;
}

template <typename T>
bool read(const QJsonObject &object, const QString &key, std::optional<T> &out)
{
    out.reset();
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    T inner{};
    if (!read(object, key, inner))
        return false;
    out = std::move(inner);
    return true;
}

// Writing: optional fields are left out when absent.
void write(QJsonObject &object, const QString &key, const QDateTime &date);
template <typename T>
void write(QJsonObject &object, const QString &key, const T &value)
{
    object.insert(key, value);
}
void write(QJsonObject &object, const QString &key, const QStringList &list);
void write(QJsonObject &object, const QString &key, const QSet<QString> &set);
// Upper case, without braces.
void write(QJsonObject &object, const QString &key, const QUuid &uuid);
template <Record T>
void write(QJsonObject &object, const QString &key, const T &record)
{
    object.insert(key, record.toJson());
}
template <Record T>
void write(QJsonObject &object, const QString &key, const QList<T> &list)
{
    object.insert(key, array(list));
}
template <typename T>
void write(QJsonObject &object, const QString &key, const std::optional<T> &value)
{
    if (value)
        write(object, key, *value);
}

// A record's JSON form from one list of its fields: each field's name is its key.
//   const auto fields = std::make_tuple(Json::field("gid", &Mail::gid), ...);
//   Json::encode(mail, fields); Json::decode<Mail>(value, fields);
template <typename R, typename T>
struct Field {
    const char *key;
    T R::*member;
};
template <typename R, typename T>
constexpr Field<R, T> field(const char *key, T R::*member)
{
    return {key, member};
}

template <typename R, typename... F>
QJsonObject encode(const R &record, const std::tuple<F...> &fields)
{
    QJsonObject object;
    std::apply([&](const auto &...f) { (write(object, QLatin1String(f.key), record.*(f.member)), ...); }, fields);
    return object;
}

// None when the value is no object, or any field is missing (when required) or mistyped.
template <typename R, typename... F>
std::optional<R> decode(const QJsonValue &value, const std::tuple<F...> &fields)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    R record;
    const bool ok = std::apply(
        [&](const auto &...f) { return (read(object, QLatin1String(f.key), record.*(f.member)) && ...); }, fields);
    if (!ok)
        return std::nullopt;
    return record;
}

} // namespace Json
