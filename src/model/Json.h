#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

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
template <typename T>
void write(QJsonObject &object, const QString &key, const std::optional<T> &value)
{
    if (value)
        write(object, key, *value);
}

} // namespace Json
