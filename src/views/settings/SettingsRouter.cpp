/*
 * Decides which settings pane is shown and what the sidebar and header say about it. One fixed
 * table gives each pane its id, title and symbol, and a second list says which of those ids have a
 * view. The router holds no tab of its own: it reads and writes the shared Prefs and passes that
 * object's change signal on, so separate routers agree. The pane is worked out afresh from the raw
 * tab at each read.
 */
#include "views/settings/SettingsRouter.h"

#include "prefs/Prefs.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

const QList<SettingsRouter::Row> &SettingsRouter::table()
{
    static const QList<Row> rows = {
        {"accounts", "Accounts", "person.2.fill"},
        {"general", "General", "gearshape.fill"},
        {"layout", "Inbox & Layout", "rectangle.split.2x1.fill"},
        {"labels", "Labels", "tag.fill"},
        {"rules", "Rules & Blocked", "line.3.horizontal.decrease"},
        {"notifications", "Notifications", "bell.fill"},
        {"reading", "Reading & Writing", "doc.text.fill"},
        {"ai", "AI", "text.bubble.fill"},
        {"mcp", "MCP", "point.3.connected.trianglepath.dotted"},
        {"privacy", "Privacy", "lock.fill"},
        {"shortcuts", "Shortcuts", "keyboard.fill"},
        {"advanced", "Advanced", "slider.horizontal.3"},
    };
    return rows;
}

// Ids must match the table exactly, case included. An id missing from this list loses its sidebar
// row and title, and its route falls back.
bool SettingsRouter::built(const QString &pane)
{
    // Add a pane's id here when its view lands in this module.
    static const QStringList panes{QStringLiteral("accounts"), QStringLiteral("general"),   QStringLiteral("layout"),
                                   QStringLiteral("labels"),   QStringLiteral("rules"),     QStringLiteral("notifications"),
                                   QStringLiteral("reading"),  QStringLiteral("privacy"),   QStringLiteral("shortcuts"),
                                   QStringLiteral("advanced"), QStringLiteral("ai"),        QStringLiteral("mcp")};
    return panes.contains(pane);
}

QString SettingsRouter::route(const QString &tab)
{
    QString pane = tab;
    if (tab == QLatin1String("templates"))
        pane = QStringLiteral("reading");
    else if (tab == QLatin1String("appearance"))
        pane = QStringLiteral("layout");
    // The check runs on the translated name: "templates" has become "reading" and passes, while an
    // unknown or empty tab ends on "accounts".
    bool known = false;
    for (const Row &row : table())
        known = known || pane == QLatin1String(row.id);
    return known && built(pane) ? pane : QStringLiteral("accounts");
}

QString SettingsRouter::title(const QString &tab)
{
    // Other names are not translated here, so "templates" gives "Settings" even though its pane is
    // "reading".
    for (const Row &row : table())
        if (tab == QLatin1String(row.id) && built(tab))
            return QString::fromUtf8(row.title);
    return QStringLiteral("Settings");
}

SettingsRouter::SettingsRouter(QObject *parent) : QObject(parent)
{
    connect(&Prefs::shared(), &Prefs::settingsTabChanged, this, &SettingsRouter::tabChanged);
}

QString SettingsRouter::tab() const { return Prefs::shared().settingsTab(); }

void SettingsRouter::setTab(const QString &tab) { Prefs::shared().setSettingsTab(tab); }

QVariantList SettingsRouter::rows() const
{
    QVariantList rows;
    for (const Row &row : table())
        if (built(QString::fromLatin1(row.id)))
            rows << QVariantMap{{QStringLiteral("id"), QString::fromLatin1(row.id)},
                                {QStringLiteral("title"), QString::fromUtf8(row.title)},
                                {QStringLiteral("symbol"), QString::fromLatin1(row.symbol)}};
    return rows;
}

void SettingsRouter::unfocus(QQuickItem *popups)
{
    // The QPointer turns null if the overlay is destroyed during the wait.
    QTimer::singleShot(60, qApp, [popups = QPointer<QQuickItem>(popups)] {
        auto *window = qobject_cast<QQuickWindow *>(QGuiApplication::focusWindow());
        if (!window || window->objectName().startsWith(QLatin1String("main")))
            return;
        // isAncestorOf does not count the item itself, hence the separate comparison.
        QQuickItem *focused = window->activeFocusItem();
        if (focused && popups && (focused == popups || popups->isAncestorOf(focused)))
            return;
        // Clearing the item's own focus first keeps its focus scope from remembering it and
        // handing the keys back.
        if (focused)
            focused->setFocus(false);
        if (QQuickItem *root = window->contentItem())
            root->forceActiveFocus();
    });
}
