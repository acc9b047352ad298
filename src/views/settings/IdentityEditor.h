#pragma once

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The identity section of the Accounts pane: per account its sender name and Reply-To
// (entries of two preference maps keyed by the address exactly as stored), its colour,
// and the default sending account.
class IdentityEditor : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // One map per account: email, tint (colour index).
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    // The address the default-account menu shows: the stored one when it is an account,
    // else the first account's.
    Q_PROPERTY(QString defaultFrom READ defaultFrom WRITE setDefaultFrom NOTIFY changed)
    Q_PROPERTY(int maxLength READ maxLength CONSTANT)

public:
    explicit IdentityEditor(QObject *parent = nullptr);

    QVariantList rows() const;
    QString defaultFrom() const;
    void setDefaultFrom(const QString &address);
    int maxLength() const;

    Q_INVOKABLE QString name(const QString &address) const;
    Q_INVOKABLE QString replyTo(const QString &address) const;
    Q_INVOKABLE void setName(const QString &address, const QString &text);
    Q_INVOKABLE void setReplyTo(const QString &address, const QString &text);
    // Gives the account the palette colour `index`; saved unless the demo is shown.
    Q_INVOKABLE void setTint(const QString &address, int index);

signals:
    void changed();
};
