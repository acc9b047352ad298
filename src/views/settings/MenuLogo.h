#pragma once

#include "platform/Async.h"

#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// The logo of a menu option's domain: asks the logo source when the domain is set or
// changes (cancelling the former request) and offers the answer as an image address.
// The source stays empty while no logo is known, so the icon keeps its placeholder.
// Main thread; lives as long as its icon, which cancels the request when it goes.
class MenuLogo : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString domain READ domain WRITE setDomain NOTIFY domainChanged)
    Q_PROPERTY(QUrl source READ source NOTIFY sourceChanged)

public:
    // The logo of a web domain, or none when it has none; installed by the composition root.
    struct Hooks {
        std::function<QCoro::Task<std::optional<QImage>>(QString domain, Async::CancelToken token)> image;
    };
    static Hooks &hooks();

    explicit MenuLogo(QObject *parent = nullptr);
    ~MenuLogo() override;

    QString domain() const { return m_domain; }
    void setDomain(const QString &domain);
    QUrl source() const { return m_source; }

    // The request's answer for `domain`.
    void answer(const QString &domain, const QImage &image);

signals:
    void domainChanged();
    void sourceChanged();

private:
    QString m_domain;
    QUrl m_source;
    Async::CancelToken m_token;
};
