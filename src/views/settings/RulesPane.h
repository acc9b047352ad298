#pragma once

#include "model/MailRule.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class Prefs;

// The Rules & Blocked pane's state and actions: the rules edited in place, Run Now, and
// the blocked senders with what may be added to them.
class RulesPane : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *prefs READ prefsObject WRITE setPrefs NOTIFY changed)
    // The rule ids in list order; changes only when a rule comes or goes.
    Q_PROPERTY(QStringList ids READ ids NOTIFY idsChanged)
    Q_PROPERTY(QStringList blocked READ blocked NOTIFY changed)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(QString result READ result NOTIFY runningChanged)
    Q_PROPERTY(int revision READ revision NOTIFY changed)

public:
    explicit RulesPane(QObject *parent = nullptr);

    Prefs &prefs() const;
    QObject *prefsObject() const;
    void setPrefs(QObject *prefs);

    QStringList ids() const;
    QStringList blocked() const;
    bool running() const { return m_running; }
    QString result() const { return m_result; }
    int revision() const { return m_revision; }

    // {field, text, action, value} of a rule, by case name; empty for an unknown id.
    Q_INVOKABLE QVariantMap rule(const QString &id) const;
    Q_INVOKABLE void setField(const QString &id, const QString &field);
    Q_INVOKABLE void setText(const QString &id, const QString &text);
    // A new action starts its value over: Important for a category, empty otherwise.
    Q_INVOKABLE void setAction(const QString &id, const QString &action);
    Q_INVOKABLE void setValue(const QString &id, const QString &value);
    Q_INVOKABLE void addRule();
    Q_INVOKABLE void removeRule(const QString &id);
    Q_INVOKABLE void runNow();

    // The entry typed text would add, or empty when it is not an address with text on
    // both sides of its "@" or a domain with a dot between two non-empty labels: "@com"
    // or ".com" would otherwise block every sender under a whole top-level domain.
    static QString entryFor(const QString &typed);
    Q_INVOKABLE bool canBlock(const QString &typed) const { return !entryFor(typed).isEmpty(); }
    // Adds the entry (once); true when the field is to be emptied.
    Q_INVOKABLE bool block(const QString &typed);
    Q_INVOKABLE void unblock(const QString &entry);

signals:
    void changed();
    void idsChanged();
    void runningChanged();

private slots:
    void prefsChanged();

private:
    void edit(const QString &id, const std::function<void(MailRule &)> &change);

    QPointer<Prefs> m_prefs;
    QMetaObject::Connection m_rulesConnection;
    QMetaObject::Connection m_blockedConnection;
    QStringList m_ids;
    bool m_running = false;
    QString m_result;
    int m_revision = 0;
};
