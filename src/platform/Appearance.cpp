/*
 * Keeps the desktop's colour scheme, contrast and motion settings current over D-Bus. start()
 * subscribes to the portal's change signal and sends three Read calls; replies and signals both
 * end in take(), which unwraps the value, updates the field that group and key select and emits
 * changed() if it differs. m_waiting counts the reads in flight, so settled() follows the last
 * answer, error or not.
 */
#include "platform/Appearance.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {
const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
const QString interface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString interfaceGroup = QStringLiteral("org.gnome.desktop.interface");
const QString schemeKey = QStringLiteral("color-scheme");
const QString contrastKey = QStringLiteral("contrast");
const QString animationsKey = QStringLiteral("enable-animations");

// The portal's Read wraps the value in one variant more than ReadOne does; the signal
// carries it bare. Unwrap whatever nesting arrives.
QVariant unwrap(QVariant value)
{
    while (value.canConvert<QDBusVariant>() && value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

std::optional<uint> whole(const QVariant &value)
{
    bool ok = false;
    const uint number = value.toUInt(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}
} // namespace

Appearance &Appearance::shared()
{
    // Never deleted, so no destructor runs during static teardown, when the application object may
    // already be gone.
    static Appearance *instance = new Appearance;
    return *instance;
}

Appearance::Appearance(QObject *parent) : QObject(parent) {}

void Appearance::start(const QDBusConnection &bus, bool paletteDark)
{
    m_bus = bus;
    if (m_paletteDark != paletteDark) {
        m_paletteDark = paletteDark;
        emit changed();
    }
    // Without a bus settled() is emitted inside start() itself, so listeners have to be connected
    // before the call.
    if (!m_bus.isConnected()) {
        emit settled();
        return;
    }
    qRegisterMetaType<QDBusVariant>();
    // Subscribing before reading means that a change made while the reads are under way still
    // arrives as a signal.
    m_bus.connect(service, path, interface, QStringLiteral("SettingChanged"), this,
                  SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    read(appearanceGroup, schemeKey);
    read(appearanceGroup, contrastKey);
    read(interfaceGroup, animationsKey);
}

// Read is the call every portal version has; no answer (no portal, or no such key)
// leaves the fallback in place.
void Appearance::read(const QString &group, const QString &key)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Read"));
    call << group << key;
    ++m_waiting;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, group, key](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *w;
        // A failed reply skips take() but still counts down below, otherwise settled() would never
        // come.
        if (!reply.isError())
            take(group, key, reply.value().variant());
        if (--m_waiting == 0)
            emit settled();
    });
}

void Appearance::onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    take(group, key, value.variant());
}

void Appearance::take(const QString &group, const QString &key, const QVariant &raw)
{
    const QVariant value = unwrap(raw);
    if (group == appearanceGroup && key == schemeKey) {
        const std::optional<uint> scheme = whole(value);
        // An absent scheme and a stored 0 both leave the choice to the palette, yet they differ
        // here, so going from one to the other emits changed() with the same colours.
        if (scheme == m_scheme)
            return;
        m_scheme = scheme;
    } else if (group == appearanceGroup && key == contrastKey) {
        // Only 1 means increased; 0, 2 or a value that is no number gives standard contrast.
        const bool high = whole(value).value_or(0) == 1;
        if (high == m_contrast)
            return;
        m_contrast = high;
    } else if (group == interfaceGroup && key == animationsKey) {
        // The type is tested first because toBool() turns an empty string into false, which would
        // wrongly count as animations being off.
        const bool reduce = value.metaType() == QMetaType::fromType<bool>() && !value.toBool();
        if (reduce == m_reduceMotion)
            return;
        m_reduceMotion = reduce;
    } else {
        return;
    }
    emit changed();
}

bool Appearance::systemDark() const
{
    if (m_scheme == preferDark)
        return true;
    if (m_scheme == preferLight)
        return false;
    // No preference, or no portal: the desktop palette decides.
    return m_paletteDark;
}

void Appearance::setForced(std::optional<bool> dark)
{
    if (dark == m_forced)
        return;
    m_forced = dark;
    emit changed();
}
