#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

// Typed user defaults: named domains of key/value settings, one JSON file per domain in
// Paths::configDir() ("<domain>.json"). A value keeps its type — Boolean, integer,
// floating-point number, string, data, date, array or dictionary (QVariant with bool,
// qint64, double, QString, QByteArray, QDateTime, QVariantList, QVariantMap) — because
// the readers decide by type: a number stored as text reads differently.
//
// The window and the `--mcp` process write the same domain. Every write therefore takes
// the domain's lock file, re-reads the file, changes only its own keys and replaces the
// file atomically, so keys written by the other process survive. Every read re-reads the
// file when it changed on disk since it was last read. One object is used from one
// thread at a time (the main thread in the program).
//
// A write that fails (a full disk) leaves the file as it was, returns false and is
// announced by Defaults::events(), so the window can say that a setting was not kept.
class DefaultsEvents;

class Defaults {
public:
    // The standard domain of this build (BuildInfo::identifier).
    static Defaults &standard();
    // Any domain by name (a "suite"). A name that cannot be a file name of the config
    // folder (empty, with a slash, or starting with a dot) gives an invalid domain that
    // reads nothing and writes nowhere.
    explicit Defaults(const QString &domain);

    QString domain() const { return m_domain; }
    bool isValid() const;
    // The domain's file (empty for an invalid domain); follows Paths::redirect.
    QString path() const;

    // The stored value, or an invalid QVariant when the key is absent.
    QVariant object(const QString &key) const;
    bool contains(const QString &key) const { return object(key).isValid(); }
    // The stored value when it is of that type; none otherwise.
    std::optional<QString> string(const QString &key) const;
    std::optional<QByteArray> data(const QString &key) const;
    // Lenient readings: a Boolean, a non-zero number or a text such as "YES", "true" or
    // "1" reads true; anything else (a missing key included) false.
    bool boolean(const QString &key) const;
    // A number, a Boolean (1 or 0) or a numeric text; 0 otherwise.
    double number(const QString &key) const;
    // Every key and value of the domain.
    QVariantMap all() const;

    // Writes through at once. An invalid QVariant removes the key. False when the file
    // could not be written (it keeps what it held; lastError() says why).
    bool set(const QString &key, const QVariant &value);
    bool set(const QVariantMap &values);
    bool remove(const QString &key);
    // Read-merge-write of one key under the domain's lock: `change` gets the value stored
    // now and returns the value to store, or none to leave the key as it is. False as set().
    bool update(const QString &key, const std::function<std::optional<QVariant>(const QVariant &stored)> &change);
    // Why the last write of this object failed; empty after one that succeeded.
    QString lastError() const { return m_lastError; }

    // Announces every failed write of any domain; lives as long as the process.
    static DefaultsEvents &events();

    // Another domain read or removed by name, as the standard defaults can.
    static QVariantMap persistentDomain(const QString &name);
    static void removePersistentDomain(const QString &name);

    // The file form of one value ({"string": "x"}, {"int": 3}, {"date": 1.7e9}, ...) and back.
    static QJsonValue encode(const QVariant &value);
    static QVariant decode(const QJsonValue &json);

private:
    QJsonObject read() const;
    bool write(const std::function<void(QJsonObject &)> &change);

    QString m_domain;
    QString m_lastError;
    mutable QJsonObject m_cache;
    mutable QByteArray m_stamp; // identity of the file version in m_cache
};

class DefaultsEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    // The file of `domain` could not be written and kept its old contents; `error` says
    // why ("No space left on device").
    void notKept(const QString &domain, const QString &error);
};
