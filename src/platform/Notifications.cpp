/*
 * Sends notification requests over D-Bus and routes the server's signals back to the program by
 * tag. post() holds requests until GetCapabilities has answered, then send() shapes each one to
 * what the server can do. The id in the Notify reply is stored with the request's tag in m_tags,
 * where the signal slots look it up. Calls don't block, so their answers need a running event
 * loop.
 */
#include "platform/Notifications.h"

#include "BuildInfo.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
// The action key the inline-reply extension reserves for its text field.
const QString replyKey = QStringLiteral("inline-reply");

} // namespace

Notifications &Notifications::shared()
{
    // Allocated once and never deleted, so no destructor runs while the process exits.
    static Notifications *instance = new Notifications(QDBusConnection::sessionBus());
    return *instance;
}

Notifications::Notifications(QDBusConnection bus, QObject *parent) : QObject(parent), m_bus(bus)
{
    if (!m_bus.isConnected())
        return;
    // D-Bus arguments are matched to the slot's parameter types, so the signatures in these three
    // connections must keep fitting the signals.
    m_bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(service, path, interface, QStringLiteral("NotificationReplied"), this,
                  SLOT(onReplied(uint, QString)));
    m_bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onClosed(uint, uint)));
}

void Notifications::post(const Request &request)
{
    if (!m_bus.isConnected())
        return;
    if (m_capabilities) {
        send(request);
        return;
    }
    // The first requests wait for the server's capabilities, which decide how they look.
    m_queued.append(request);
    askCapabilities();
}

void Notifications::askCapabilities()
{
    // One call serves all waiting requests: three posts before the answer queue three entries but
    // ask once.
    if (m_asking)
        return;
    m_asking = true;
    auto call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        m_asking = false;
        QDBusPendingReply<QStringList> reply = *watcher;
        // Emptied before the error check, so requests that met no server don't pile up and appear
        // late.
        const auto queued = std::exchange(m_queued, {});
        if (reply.isError())
            return; // no server: the requests go nowhere, and the next post asks again
        m_capabilities = reply.value();
        for (const auto &request : queued)
            send(request);
    });
}

void Notifications::send(const Request &request)
{
    // Needs m_capabilities to be set; both callers make sure of it.
    const auto &caps = *m_capabilities;
    QStringList actions;
    if (caps.contains(QLatin1String("actions"))) {
        // Actions travel as one flat list of key and title pairs, so a button "open" titled "Open"
        // gives: default, empty title, open, Open.
        actions << QLatin1String(defaultAction) << QString();
        for (const auto &action : request.actions)
            actions << action.key << action.title;
    }
    QVariantMap hints;
    if (!request.category.isEmpty())
        hints.insert(QStringLiteral("category"), request.category);
    hints.insert(QStringLiteral("desktop-entry"), QLatin1String(BuildInfo::identifier));
    hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-email"));
    // Tested apart from "actions": a server that offers only the reply field still gets this pair.
    if (request.reply && caps.contains(replyKey)) {
        actions << replyKey << request.reply->title;
        hints.insert(QStringLiteral("x-kde-reply-placeholder-text"), request.replyPlaceholder);
        hints.insert(QStringLiteral("x-kde-reply-submit-button-text"), request.replyButton);
    }
    // The summary is plain text for every server; the body may be read as markup.
    const QString body = caps.contains(QLatin1String("body-markup")) ? request.body.toHtmlEscaped() : request.body;

    auto call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    // The 0 asks for a new notification instead of replacing one, the empty string names no icon,
    // and -1 leaves the display time to the server.
    call << QStringLiteral("Tidewick") << uint(0) << QString() << request.summary << body << actions << hints
         << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    // Copied because the reply arrives after send() has returned, when the request may be gone.
    const QString tag = request.tag;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, tag] {
        watcher->deleteLater();
        QDBusPendingReply<uint> reply = *watcher;
        if (!reply.isError())
            m_tags.insert(reply.value(), tag);
    });
}

void Notifications::onActionInvoked(uint id, const QString &action)
{
    const auto it = m_tags.constFind(id);
    // Ids without a stored tag are ignored. The reply key is left to onReplied(), which receives
    // the typed text.
    if (it == m_tags.cend() || action == replyKey)
        return;
    emit actionInvoked(*it, action);
}

void Notifications::onReplied(uint id, const QString &text)
{
    const auto it = m_tags.constFind(id);
    if (it != m_tags.cend())
        emit replied(*it, text);
}

void Notifications::onClosed(uint id, uint)
{
    // Keeps m_tags from growing with closed notifications; a later signal for this id finds no tag
    // and is dropped.
    m_tags.remove(id);
}
