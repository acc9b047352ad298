#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QQmlEngine;
class QJSEngine;

// What happens before a file dialog of any window opens (FilePicker.qml). The dialog runs
// in the platform's or Qt's dialog code, outside ours: the open draft is saved first, so a
// dialog that takes the process down costs no typed text.
class Dialogs : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    struct Hooks {
        std::function<void()> keepDraft; // Actions::keepOpenDraft
    };
    static Hooks &hooks();

    using QObject::QObject;
    static Dialogs *create(QQmlEngine *, QJSEngine *);

    Q_INVOKABLE void opening() const;
};
