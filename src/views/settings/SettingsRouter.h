#pragma once

#include <QObject>
#include <QQuickItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The settings window's sidebar and router. The pane shown is the preference
// settingsTab itself, so any part of the program opens the window on a pane by writing it.
class SettingsRouter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString tab READ tab WRITE setTab NOTIFY tabChanged)
    // The sidebar rows of the panes this build has: id, title, symbol.
    Q_PROPERTY(QVariantList rows READ rows CONSTANT)
    // The header: the title of the row whose id is the tab, else "Settings".
    Q_PROPERTY(QString title READ title NOTIFY tabChanged)
    // The pane the tab routes to (a row's id).
    Q_PROPERTY(QString pane READ pane NOTIFY tabChanged)

public:
    struct Row {
        const char *id;
        const char *title;
        const char *symbol;
    };
    // Every pane of the window, in sidebar order.
    static const QList<Row> &table();
    // The panes this build shows; the others join the sidebar as they are built.
    static bool built(const QString &pane);
    // The pane a settingsTab value shows: its own, or the one of its other name
    // ("templates", "appearance"), falling back to Accounts.
    static QString route(const QString &tab);
    static QString title(const QString &tab);

    explicit SettingsRouter(QObject *parent = nullptr);

    QString tab() const;
    void setTab(const QString &tab);
    QVariantList rows() const;
    QString title() const { return title(tab()); }
    QString pane() const { return route(tab()); }

    // In 60 ms, takes the keyboard focus from whatever holds it in the key window, unless
    // that is the main window: a pane just shown starts with no field focused. A popup or
    // menu opened meanwhile in `popups` (the window's overlay) keeps the keys, so Escape
    // still closes it first.
    Q_INVOKABLE static void unfocus(QQuickItem *popups);

signals:
    void tabChanged();
};
