#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QQuickWebEngineProfile>
class QQmlEngine;
class QJSEngine;
namespace WebPages {
class Documents;
class Guard;
} // namespace WebPages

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
    // Registers the scheme and readies the web engine; must run before the application
    // object is made (the executable's main and the tests that show bodies call it).
    static void prepareProcess();

    static BodyProfile *shared();
    static BodyProfile *create(QQmlEngine *, QJSEngine *);

    QQuickWebEngineProfile *profile() const { return m_profile; }

    // Keeps a document until it is withdrawn and returns its address.
    QUrl publish(const QString &document, bool blockRemote);
    void withdraw(const QUrl &address);

private:
    BodyProfile();

    QQuickWebEngineProfile *m_profile = nullptr;
    WebPages::Documents *m_documents = nullptr;
    WebPages::Guard *m_guard = nullptr;
    quint64 m_next = 0;
};
