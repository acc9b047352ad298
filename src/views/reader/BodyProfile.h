#pragma once

#include "system/WebEngine.h"

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The one web profile every message body shares: off the record (no cookies, no disk
// cache, nothing kept after the process), documents served from memory through our
// own address scheme, and a guard that keeps documents with remote content blocked off
// the network even if their policy element were lost.
class BodyProfile : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // A QQuickWebEngineProfile, made by the web module (system/WebEngine.h).
    Q_PROPERTY(QObject *profile READ profile CONSTANT)

public:
    // Readies the process for the web engine, whose module loads later; must run before
    // the application object is made (the executable's main and the tests that show
    // bodies call it).
    static void prepareProcess();

    static BodyProfile *shared();
    static BodyProfile *create(QQmlEngine *, QJSEngine *);

    QObject *profile() const { return m_profile; }

    // Keeps a document until it is withdrawn and returns its address.
    QUrl publish(const QString &document, bool blockRemote);
    void withdraw(const QUrl &address);

private:
    BodyProfile();

    WebEngine::Documents m_documents;
    QObject *m_profile = nullptr;
    quint64 m_next = 0;
};
