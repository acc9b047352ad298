#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The program's keyboard shortcuts as the Shortcuts pane and the main window's "?" sheet
// list them: three groups of (action, keys) rows, a constant. It describes the keys; the
// menus, the window and the composer handle them.
class ShortcutTable : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // [{ title, rows: [{ action, keys }] }], keys as this desktop writes them.
    Q_PROPERTY(QVariantList groups READ groupList CONSTANT)
public:
    struct Row {
        QString action;
        QString keys; // several keys separated by two spaces
    };
    struct Group {
        QString title;
        QList<Row> rows;
    };
    static const QList<Group> &groups();

    using QObject::QObject;
    static ShortcutTable *create(QQmlEngine *, QJSEngine *);
    QVariantList groupList() const;
};
