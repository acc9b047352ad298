#pragma once

#include <QObject>
#include <QQmlEngine>

// The draft builders for views: a new message, and a reply, reply-all or forward of the
// message the reader shows (Mailbox::current). Each does nothing without one.
class Composer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE void compose();
    Q_INVOKABLE void reply(bool all);
    Q_INVOKABLE void forward();
};
