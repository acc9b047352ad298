#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The General pane's default-mail row: whether mail links open here, and making it so.
class GeneralPane : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isDefault READ isDefault NOTIFY changed)
    // The sentence of the last attempt; empty before one.
    Q_PROPERTY(QString result READ result NOTIFY changed)
    // The row's detail: the result, else what the desktop does with mail links now.
    Q_PROPERTY(QString detail READ detail NOTIFY changed)

public:
    explicit GeneralPane(QObject *parent = nullptr);

    bool isDefault() const { return m_isDefault; }
    QString result() const { return m_result; }
    QString detail() const;

    // Reads afresh whether this program handles mail links (on every appearance).
    Q_INVOKABLE void reread();
    Q_INVOKABLE void makeDefault();

signals:
    void changed();

private:
    bool m_isDefault = false;
    QString m_result;
};
