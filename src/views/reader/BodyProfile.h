#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QQuickWebEngineProfile>
class QQmlEngine;
class QJSEngine;
class BodyDocuments;
class BodyGuard;

// The one web profile every message body shares: off the record (no cookies, no disk
// cache, nothing kept after the process), documents served from memory through our
// own address scheme, and a guard that keeps documents with remote content blocked off
// the network even if their policy element were lost.
class BodyProfile : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QQuickWebEngineProfile *profile READ profile CONSTANT)

public:
    // The address scheme of message documents: "tidewick-body://b/<n>" for a document
    // with remote content blocked, "tidewick-body://a/<n>" for one allowed to load it.
    static constexpr const char *scheme = "tidewick-body";

    // Registers the scheme and readies the web engine; must run before the application
    // object is made (the executable's main and the tests that show bodies call it).
    static void prepareProcess();

    static BodyProfile *shared();
    static BodyProfile *create(QQmlEngine *, QJSEngine *);

    QQuickWebEngineProfile *profile() const { return m_profile; }

    // Keeps a document until it is withdrawn and returns its address.
    QUrl publish(const QString &document, bool blockRemote);
    void withdraw(const QUrl &address);
    // Whether requests made by the document at `firstParty` may go to the network.
    static bool remoteAllowed(const QUrl &firstParty);

private:
    BodyProfile();

    QQuickWebEngineProfile *m_profile = nullptr;
    BodyDocuments *m_documents = nullptr;
    BodyGuard *m_guard = nullptr;
    quint64 m_next = 0;
};
