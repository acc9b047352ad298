#include "prefs/Prefs.h"

#include "model/Json.h"
#include "rich/Rich.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace {

// The read rules. Each gives the stored value when it reads as the property's type and
// none otherwise (the property then keeps its default), and `store` gives the stored
// form. `keepsUnreadable`: a stored value that cannot be read is left in the domain
// instead of being replaced by the default at creation.

template <typename T>
struct Stored {
    static constexpr bool keepsUnreadable = false;
    static QVariant store(const T &value) { return QVariant::fromValue(value); }
};

// B: the domain's lenient Boolean reading; a missing key is false.
struct PlainBool : Stored<bool> {
    static std::optional<bool> read(const Defaults &d, const QString &key) { return d.boolean(key); }
};

// O: a stored Boolean, else the default.
struct Flag : Stored<bool> {
    static std::optional<bool> read(const Defaults &d, const QString &key)
    {
        const QVariant v = d.object(key);
        return v.typeId() == QMetaType::Bool ? std::optional<bool>(v.toBool()) : std::nullopt;
    }
};

// I: a stored integer (a whole floating-point number counts), else the default.
struct Whole : Stored<qint64> {
    static std::optional<qint64> read(const Defaults &d, const QString &key)
    {
        const QVariant v = d.object(key);
        if (v.typeId() == QMetaType::LongLong)
            return v.toLongLong();
        if (v.typeId() == QMetaType::Double && std::trunc(v.toDouble()) == v.toDouble() && std::fabs(v.toDouble()) < 9e15)
            return qint64(v.toDouble());
        return std::nullopt;
    }
};

// F: a stored number, else the default.
struct Number : Stored<double> {
    static std::optional<double> read(const Defaults &d, const QString &key)
    {
        const QVariant v = d.object(key);
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong)
            return v.toDouble();
        return std::nullopt;
    }
};

// F, then clamped into [Bounds::low, Bounds::high] (only when read at creation). The
// bounds come in a type: clang does not yet take a double as a template argument.
template <typename Bounds>
struct Clamped : Number {
    static std::optional<double> read(const Defaults &d, const QString &key)
    {
        const std::optional<double> value = Number::read(d, key);
        return value ? std::optional<double>(std::clamp(*value, Bounds::low, Bounds::high)) : std::nullopt;
    }
};
struct PaneSplitBounds {
    static constexpr double low = 0.2, high = 0.8;
};
struct TextScaleBounds {
    static constexpr double low = 0.85, high = 1.4;
};
using PaneSplitRange = Clamped<PaneSplitBounds>;
using TextScaleRange = Clamped<TextScaleBounds>;

// P: the domain's lenient number reading; a missing key is 0.
struct PlainDouble : Stored<double> {
    static std::optional<double> read(const Defaults &d, const QString &key) { return d.number(key); }
};

// S: a stored string, else the default.
struct Text : Stored<QString> {
    static std::optional<QString> read(const Defaults &d, const QString &key) { return d.string(key); }
};

// E: a stored string that is one of the enum's raw values, else the default.
template <typename E>
std::optional<E> enumFrom(const QString &raw)
{
    if constexpr (std::is_same_v<E, AIProvider>)
        return AIProviders::from(raw);
    else
        return ListSettings::from<E>(raw);
}
template <typename E>
QString enumRaw(E value)
{
    if constexpr (std::is_same_v<E, AIProvider>)
        return AIProviders::raw(value);
    else
        return ListSettings::raw(value);
}
template <typename E>
struct Enum {
    static constexpr bool keepsUnreadable = false;
    static std::optional<E> read(const Defaults &d, const QString &key)
    {
        const std::optional<QString> raw = d.string(key);
        return raw ? enumFrom<E>(*raw) : std::nullopt;
    }
    static QVariant store(E value) { return enumRaw(value); }
};

std::optional<QStringList> stringsOf(const QVariant &v)
{
    if (v.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList list;
    for (const QVariant &item : v.toList()) {
        if (item.typeId() != QMetaType::QString)
            return std::nullopt;
        list.append(item.toString());
    }
    return list;
}

// L: an array of strings in its order; any other element makes it empty.
struct TextList {
    static constexpr bool keepsUnreadable = false;
    static std::optional<QStringList> read(const Defaults &d, const QString &key) { return stringsOf(d.object(key)); }
    static QVariant store(const QStringList &value) { return QVariant(value).toList(); }
};

// T: read like L, then a set. Stored as an array in the set's own order.
struct TextSet {
    static constexpr bool keepsUnreadable = false;
    static std::optional<StringSet> read(const Defaults &d, const QString &key)
    {
        const std::optional<QStringList> list = stringsOf(d.object(key));
        return list ? std::optional<StringSet>(StringSet(list->begin(), list->end())) : std::nullopt;
    }
    static QVariant store(const StringSet &value) { return TextList::store(QStringList(value.begin(), value.end())); }
};

// D: a dictionary whose every value has the value type, else empty.
template <typename V>
struct Dict {
    static constexpr bool keepsUnreadable = false;
    using Map = QMap<QString, V>;
    static std::optional<Map> from(const QVariant &v)
    {
        if (v.typeId() != QMetaType::QVariantMap)
            return std::nullopt;
        const QVariantMap stored = v.toMap();
        Map map;
        for (auto it = stored.begin(); it != stored.end(); ++it) {
            if (it.value().typeId() != QMetaType::fromType<V>().id())
                return std::nullopt;
            map.insert(it.key(), it.value().value<V>());
        }
        return map;
    }
    static std::optional<Map> read(const Defaults &d, const QString &key) { return from(d.object(key)); }
    static QVariant store(const Map &value)
    {
        QVariantMap map;
        for (auto it = value.begin(); it != value.end(); ++it)
            map.insert(it.key(), QVariant::fromValue(it.value()));
        return map;
    }
};

// D for signatureHTML, falling back to the plain-text signatures of the older key, each
// turned into HTML; the keys stay.
struct Signatures : Dict<QString> {
    static std::optional<StringMap> read(const Defaults &d, const QString &key)
    {
        if (const auto html = Dict<QString>::read(d, key))
            return html;
        StringMap converted;
        const StringMap plain = Dict<QString>::read(d, QStringLiteral("signatures")).value_or(StringMap());
        for (auto it = plain.begin(); it != plain.end(); ++it)
            converted.insert(it.key(), Rich::html(Rich::plain(it.value())));
        return converted;
    }
};

// J: data holding a JSON array of records; one bad element fails the whole list. A list
// that cannot be read is kept as stored until the user changes it.
template <typename Record>
struct JsonList {
    static constexpr bool keepsUnreadable = true;
    static std::optional<QList<Record>> read(const Defaults &d, const QString &key)
    {
        const std::optional<QByteArray> data = d.data(key);
        if (!data)
            return std::nullopt;
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(*data, &error);
        if (error.error != QJsonParseError::NoError || !document.isArray())
            return std::nullopt;
        return Json::listFrom<Record>(document.array());
    }
    static QVariant store(const QList<Record> &value)
    {
        return QJsonDocument(Json::array(value)).toJson(QJsonDocument::Compact);
    }
};

// W: a stored date, else the default.
struct Date : Stored<QDateTime> {
    static std::optional<QDateTime> read(const Defaults &d, const QString &key)
    {
        const QVariant v = d.object(key);
        return v.typeId() == QMetaType::QDateTime ? std::optional<QDateTime>(v.toDateTime()) : std::nullopt;
    }
};

} // namespace

Prefs &Prefs::shared()
{
    static Prefs *prefs = [] {
        auto *made = new Prefs(Defaults::standard()); // lives as long as the process
        // Rich text reads the size of new text from here.
        Rich::setTextScale(made->textScale());
        QObject::connect(made, &Prefs::textScaleChanged, made, [made] { Rich::setTextScale(made->textScale()); });
        return made;
    }();
    return *prefs;
}

QDateTime Prefs::distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

#define TIDEWICK_PREFS_DEFAULT(Type, name, Name, fallback, Rule) , m_##name(Type(fallback))

Prefs::Prefs(const Defaults &defaults, QObject *parent)
    : QObject(parent), m_defaults(defaults) TIDEWICK_PREFS(TIDEWICK_PREFS_DEFAULT)
{
    migrate(m_defaults);
    load();
    m_loading = false;
}

void Prefs::migrate(Defaults &defaults)
{
    if (!defaults.contains(QStringLiteral("aiEnabled")))
        defaults.set(QStringLiteral("aiEnabled"), defaults.contains(QStringLiteral("accounts")));
}

#define TIDEWICK_PREFS_LOAD(Type, name, Name, fallback, Rule)                                                          \
    {                                                                                                                  \
        const QString key = QStringLiteral(#name);                                                                     \
        const std::optional<Type> value = Rule::read(m_defaults, key);                                                 \
        m_keepStored = !value && Rule::keepsUnreadable && m_defaults.contains(key);                                    \
        set##Name(value.value_or(m_##name));                                                                           \
        m_keepStored = false;                                                                                          \
    }

void Prefs::load()
{
    TIDEWICK_PREFS(TIDEWICK_PREFS_LOAD)
    // The loaded values go to the domain in one write rather than sixty-five.
    m_defaults.set(m_loaded);
    m_loaded.clear();
}

template <typename Rule, typename T>
void Prefs::stored(const QString &key, const T &value)
{
    if (m_keepStored)
        return;
    if (m_loading) {
        m_loaded.insert(key, Rule::store(value));
        return;
    }
    // A list this version cannot read (a newer one may have written it) goes aside before the
    // first rewrite, so an edit here never destroys it.
    if constexpr (Rule::keepsUnreadable)
        if (m_defaults.contains(key) && !Rule::read(m_defaults, key))
            m_defaults.set(key + QStringLiteral("Unreadable"), m_defaults.object(key));
    m_defaults.set(key, Rule::store(value));
}

void Prefs::afterSet(const QString &key)
{
    if (m_loading)
        return;
    const auto hook = m_hooks.constFind(key);
    if (hook != m_hooks.constEnd() && *hook)
        (*hook)(*this);
}

#define TIDEWICK_PREFS_SETTER(Type, name, Name, fallback, Rule)                                                        \
    void Prefs::set##Name(const Type &value)                                                                           \
    {                                                                                                                  \
        const bool differs = !(m_##name == value);                                                                     \
        m_##name = value;                                                                                              \
        if (differs)                                                                                                   \
            emit name##Changed();                                                                                      \
        stored<Rule>(QStringLiteral(#name), m_##name);                                                                 \
        afterSet(QStringLiteral(#name));                                                                               \
    }                                                                                                                  \
    void Prefs::change##Name(const std::function<void(Type &)> &edit)                                                  \
    {                                                                                                                  \
        edit(m_##name);                                                                                                \
        emit name##Changed();                                                                                          \
        stored<Rule>(QStringLiteral(#name), m_##name);                                                                 \
        afterSet(QStringLiteral(#name));                                                                               \
    }

TIDEWICK_PREFS(TIDEWICK_PREFS_SETTER)

void Prefs::setSettingsTab(const QString &tab)
{
    if (tab == m_settingsTab)
        return;
    m_settingsTab = tab;
    emit settingsTabChanged();
}

void Prefs::setHook(const QString &key, Hook hook)
{
    m_hooks.insert(key, std::move(hook));
}
