/*
 * Stores settings as one JSON file per domain in the configuration directory, each value wrapped
 * in an object with a single type tag so that a bool, a number, text and bytes stay apart. Getters
 * go through read(), which parses the file again only when its stamp has changed, and then through
 * decode(). Setters go through write(), which takes a lock file, rereads the stored object,
 * applies the change and replaces the whole file, so changes made by other processes to other keys
 * survive. A failed save is kept in m_lastError and announced through events().
 */
#include "platform/Defaults.h"

#include "BuildInfo.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLockFile>
#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <sys/stat.h>

namespace {

// The largest integer a JSON number holds exactly; larger ones are written as text.
constexpr double exactLimit = 9007199254740992.0;

// What identifies one version of the file: every save replaces it by a new file (new
// inode), and the modification time and size catch anything else.
QByteArray stampOf(const QString &path)
{
    // An empty stamp means that stat() failed, as it does before the first save; read() then
    // treats the domain as empty.
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return QByteArray::number(qulonglong(info.st_ino)) + ':' + QByteArray::number(qlonglong(info.st_mtim.tv_sec)) + ':'
        + QByteArray::number(qlonglong(info.st_mtim.tv_nsec)) + ':' + QByteArray::number(qlonglong(info.st_size));
}

// The name becomes a file name: a slash would lead into another directory, a leading dot would
// hide the file, and a null character would cut the path short in system calls.
bool validName(const QString &domain)
{
    return !domain.isEmpty() && !domain.startsWith(QLatin1Char('.')) && !domain.contains(QLatin1Char('/'))
        && !domain.contains(QChar(0));
}

// An invalid domain gives an empty path, which callers must test for before they touch the disk; a
// domain "mail" gives mail.json.
QString fileOf(const QString &domain)
{
    return validName(domain) ? QDir(Paths::configDir()).filePath(domain + QStringLiteral(".json")) : QString();
}

// Reads a domain file. A file that is not a JSON object reads as empty; `corrupt` says so.
QJsonObject load(const QString &path, bool *corrupt = nullptr)
{
    if (corrupt)
        *corrupt = false;
    // A missing file is not corrupt, only empty, so write() sets nothing aside on the first save.
    // A file of zero bytes does count as corrupt, since it holds no object.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        if (corrupt)
            *corrupt = true;
        return {};
    }
    return document.object();
}

} // namespace

Defaults &Defaults::standard()
{
    static Defaults defaults(QString::fromLatin1(BuildInfo::identifier));
    return defaults;
}

Defaults::Defaults(const QString &domain)
    : m_domain(domain)
{
}

bool Defaults::isValid() const
{
    return validName(m_domain);
}

QString Defaults::path() const
{
    return fileOf(m_domain);
}

QJsonObject Defaults::read() const
{
    const QString file = path();
    if (file.isEmpty())
        return {};
    // The stamp is taken before the file is loaded. If a save lands in between, newer content is
    // cached under the older stamp and the next read simply loads again; the other order could
    // keep old content under the new stamp.
    const QByteArray stamp = stampOf(file);
    if (stamp.isEmpty()) {
        m_cache = {};
        m_stamp.clear();
    } else if (stamp != m_stamp) {
        m_cache = load(file);
        m_stamp = stamp;
    }
    return m_cache;
}

// Runs `change` on the stored object while the lock is held, so `change` must not save to the same
// domain itself: that inner call would wait for the lock this one holds. Returns false when the
// domain is invalid or the file could not be replaced.
bool Defaults::write(const std::function<void(QJsonObject &)> &change)
{
    const QString file = path();
    if (file.isEmpty())
        return false;
    Paths::makePrivate(QFileInfo(file).absolutePath());
    // The lock is a file of its own because the settings file is replaced by a new one on each
    // save.
    QLockFile lock(file + QStringLiteral(".lock"));
    lock.setStaleLockTime(10000); // no writer holds it longer than one file write
    if (!lock.lock())
        qWarning("settings: the lock of %s could not be taken; writing without it", qPrintable(file));

    bool corrupt = false;
    // Loaded from disk and not taken from m_cache, since another process may have saved after the
    // last read().
    QJsonObject stored = load(file, &corrupt);
    if (corrupt) {
        // Keep what could not be read beside the new file instead of losing it.
        const QString aside = file + QStringLiteral(".unreadable-") + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmsszzz"));
        // After an unreadable file `stored` is empty, so the new file will hold only what `change`
        // puts in; the old content lives on in this copy. The milliseconds in its name keep copies
        // apart.
        QFile::copy(file, aside);
        qWarning("settings: %s could not be read; kept as %s", qPrintable(file), qPrintable(aside));
    }
    change(stored);

    // An error text means failure and an empty optional means success. On failure the cache and
    // stamp stay as they were, so getters go on answering from what the disk holds.
    if (const std::optional<QString> error = SafeFile::replace(file, QJsonDocument(stored).toJson(QJsonDocument::Indented),
                                                               QFile::ReadOwner | QFile::WriteOwner)) {
        qWarning("settings: %s could not be written: %s", qPrintable(file), qPrintable(*error));
        m_lastError = *error;
        emit events().notKept(m_domain, *error);
        return false;
    }
    m_lastError.clear();
    m_cache = stored;
    // Still under the lock, so no other writer that holds to it can slip in between the
    // replacement and this stamp. Updating both fields spares the next read() from parsing what
    // was just written.
    m_stamp = stampOf(file);
    return true;
}

// All instances share this one object, temporary ones included, which is why notKept carries the
// domain.
DefaultsEvents &Defaults::events()
{
    static auto *events = new DefaultsEvents; // lives as long as the process
    return *events;
}

// A missing key and a value that cannot be decoded both come back as an invalid QVariant.
QVariant Defaults::object(const QString &key) const
{
    return decode(read().value(key));
}

// Does not convert: a stored number 5 gives nullopt here, not "5". data() is equally strict, while
// boolean() and number() accept other types.
std::optional<QString> Defaults::string(const QString &key) const
{
    const QVariant value = object(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

std::optional<QByteArray> Defaults::data(const QString &key) const
{
    const QVariant value = object(key);
    if (value.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return value.toByteArray();
}

bool Defaults::boolean(const QString &key) const
{
    const QVariant value = object(key);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::LongLong:
        return value.toLongLong() != 0;
    case QMetaType::Double:
        return value.toDouble() != 0;
    case QMetaType::QString: {
        const QString text = value.toString().trimmed().toLower();
        // Text counts as true for "yes", "true" or a whole number other than zero, whatever the
        // case and outer spaces: " YES " and "12" are true, "on" and "0.5" are false.
        return text == QLatin1String("yes") || text == QLatin1String("true") || text.toLongLong() != 0;
    }
    default:
        return false;
    }
}

double Defaults::number(const QString &key) const
{
    const QVariant value = object(key);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::LongLong:
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QString: {
        // Text may spell "nan" or "inf", which no caller can use as a number.
        const double number = value.toString().trimmed().toDouble();
        return std::isfinite(number) ? number : 0;
    }
    default:
        return 0;
    }
}

QVariantMap Defaults::all() const
{
    QVariantMap map;
    const QJsonObject stored = read();
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        const QVariant value = decode(it.value());
        // Entries that do not decode are left out instead of appearing as invalid values.
        if (value.isValid())
            map.insert(it.key(), value);
    }
    return map;
}

bool Defaults::set(const QString &key, const QVariant &value)
{
    return set(QVariantMap{{key, value}});
}

bool Defaults::set(const QVariantMap &values)
{
    // What the file holds already is not written again: every start stores each setting
    // it read back, and a write takes a lock and flushes the file to the disk, which the
    // window would wait for before it shows.
    const QJsonObject now = read();
    // Values are compared in encoded form, so the type counts too: with 5 stored as an int,
    // setting the int 5 skips the write but setting the double 5.0 does not. A value that encodes
    // to nothing asks for removal and matches when the key is already absent.
    const bool same = std::all_of(values.keyValueBegin(), values.keyValueEnd(), [&](const auto &entry) {
        const QJsonValue json = encode(entry.second);
        return json.isUndefined() ? !now.contains(entry.first) : now.value(entry.first) == json;
    });
    if (same) {
        m_lastError.clear();
        return true;
    }
    // All keys go into one write, so they are saved together or not at all.
    return write([&](QJsonObject &stored) {
        for (auto it = values.begin(); it != values.end(); ++it) {
            const QJsonValue json = encode(it.value());
            if (json.isUndefined())
                stored.remove(it.key());
            else
                stored.insert(it.key(), json);
        }
    });
}

bool Defaults::remove(const QString &key)
{
    // An invalid QVariant encodes to Undefined, which set() turns into removal; removing an absent
    // key succeeds without a write.
    return set(key, QVariant());
}

// The current value is read under the lock, so counters do not lose steps: two processes that each
// add one to 4 end at 6. `change` returns nullopt to leave the key alone, an invalid QVariant to
// remove it, or the new value.
bool Defaults::update(const QString &key, const std::function<std::optional<QVariant>(const QVariant &)> &change)
{
    return write([&](QJsonObject &stored) {
        const std::optional<QVariant> next = change(decode(stored.value(key)));
        if (!next)
            return;
        const QJsonValue json = encode(*next);
        if (json.isUndefined())
            stored.remove(key);
        else
            stored.insert(key, json);
    });
}

QVariantMap Defaults::persistentDomain(const QString &name)
{
    return Defaults(name).all();
}

void Defaults::removePersistentDomain(const QString &name)
{
    const QString file = fileOf(name);
    if (file.isEmpty())
        return;
    // Takes the same lock as write(), so the file is not removed in the middle of another
    // process's read and replace. Existing Defaults objects notice at their next read(), when the
    // stamp comes back empty.
    QLockFile lock(file + QStringLiteral(".lock"));
    lock.setStaleLockTime(10000);
    lock.lock();
    QFile::remove(file);
    lock.unlock();
}

// Wraps a value under its type tag, so 42 becomes {"int": 42}. The tags have to match those in
// decode(), and files already saved depend on them.
QJsonValue Defaults::encode(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return QJsonObject{{QStringLiteral("bool"), value.toBool()}};
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        const qint64 number = value.toLongLong();
        // At the limit neighbouring integers share one double: 9007199254740993 turns into
        // 9007199254740992.0, fails this test and is stored as the text "9007199254740993".
        if (std::fabs(double(number)) < exactLimit)
            return QJsonObject{{QStringLiteral("int"), number}};
        return QJsonObject{{QStringLiteral("int"), QString::number(number)}};
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return QJsonObject{{QStringLiteral("double"), value.toDouble()}};
    case QMetaType::QString:
        return QJsonObject{{QStringLiteral("string"), value.toString()}};
    case QMetaType::QByteArray:
        return QJsonObject{{QStringLiteral("data"), QString::fromLatin1(value.toByteArray().toBase64())}};
    case QMetaType::QDateTime:
        // Seconds since 1970 with the milliseconds as a fraction, so 1500 ms is stored as 1.5. The
        // time zone is not kept; decode() returns UTC.
        return QJsonObject{{QStringLiteral("date"), double(value.toDateTime().toMSecsSinceEpoch()) / 1000.0}};
    case QMetaType::QStringList:
    // A string list is stored like any list, each item with its own tag, and so comes back as a
    // QVariantList. Items that cannot be encoded are dropped, which moves later ones up.
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant &item : value.toList()) {
            const QJsonValue json = encode(item);
            if (!json.isUndefined())
                array.append(json);
        }
        return QJsonObject{{QStringLiteral("array"), array}};
    }
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) {
            const QJsonValue json = encode(it.value());
            if (!json.isUndefined())
                object.insert(it.key(), json);
        }
        return QJsonObject{{QStringLiteral("dict"), object}};
    }
    default:
        // Undefined is the mark for "nothing to store": set() and update() remove the key for it,
        // and lists and maps skip the item.
        return QJsonValue(QJsonValue::Undefined);
    }
}

QVariant Defaults::decode(const QJsonValue &json)
{
    if (!json.isObject())
        return {};
    const QJsonObject tagged = json.toObject();
    // Exactly one member is expected, the tag. A stored map with a key named "bool" is not
    // mistaken for a tagged bool, because maps sit inside their own "dict" tag.
    if (tagged.size() != 1)
        return {};
    const QString tag = tagged.begin().key();
    const QJsonValue inner = tagged.begin().value();
    if (tag == QLatin1String("bool") && inner.isBool())
        return inner.toBool();
    if (tag == QLatin1String("int")) {
        if (inner.isDouble()) {
            const auto whole = Numbers::exactInt64(inner.toDouble());
            return whole ? QVariant(*whole) : QVariant();
        }
        bool ok = false;
        // Text is the form encode() uses for large integers. Anything that is neither number nor
        // string yields an empty text here, which fails to parse and gives an invalid result.
        const qint64 number = inner.toString().toLongLong(&ok);
        return ok ? QVariant(number) : QVariant();
    }
    if (tag == QLatin1String("double") && inner.isDouble())
        return inner.toDouble();
    if (tag == QLatin1String("string") && inner.isString())
        return inner.toString();
    if (tag == QLatin1String("data") && inner.isString())
        return QByteArray::fromBase64(inner.toString().toLatin1());
    // Dates within 100 million days of 1970, the range QDateTime computes without overflow.
    constexpr qint64 latestDate = qint64(8.64e15);
    // Rounded because a decimal fraction of a second is seldom exact in binary, and cutting it off
    // could lose a millisecond.
    if (tag == QLatin1String("date") && inner.isDouble())
        return QDateTime::fromMSecsSinceEpoch(Numbers::clampedInt64(std::round(inner.toDouble() * 1000.0), -latestDate, latestDate), Qt::UTC);
    if (tag == QLatin1String("array") && inner.isArray()) {
        QVariantList list;
        for (const QJsonValue &item : inner.toArray()) {
            const QVariant value = decode(item);
            // One item that cannot be decoded makes the whole list invalid, so callers do not get
            // a shortened list; maps follow the same rule.
            if (!value.isValid())
                return {};
            list.append(value);
        }
        return list;
    }
    if (tag == QLatin1String("dict") && inner.isObject()) {
        QVariantMap map;
        const QJsonObject object = inner.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QVariant value = decode(it.value());
            if (!value.isValid())
                return {};
            map.insert(it.key(), value);
        }
        return map;
    }
    return {};
}
