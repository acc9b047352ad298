#pragma once

#include "platform/Async.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// One avatar's logo lookup: follows `email`, cancels the lookup of the former address,
// and offers the logo as an image address once it has loaded. Lives as long as its
// avatar; the earlier logo stays while the new address is of the same organisation, and
// goes at once when it is not.
class LogoLookup : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QUrl source READ source NOTIFY sourceChanged)

public:
    explicit LogoLookup(QObject *parent = nullptr);
    ~LogoLookup() override;

    QString email() const { return m_email; }
    void setEmail(const QString &email);
    QUrl source() const { return m_source; }

    // The image provider's name; "image://tidewick-logos/<domain>" serves a loaded logo.
    static QString provider();
    // The lookup's answer: the logo of this (plain) domain is loaded.
    void found(const QString &domain);

signals:
    void emailChanged();
    void sourceChanged();

private:
    QString m_email;
    QUrl m_source;
    Async::CancelToken m_token;
};
