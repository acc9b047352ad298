#pragma once

#include "ai/AI.h"
#include "model/AIFeature.h"
#include "model/AIProvider.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class Prefs;

// The AI pane's decisions: which provider does each job, which providers are ready, which
// set-up panels are open, and the titles, last flags and buttons of its rows. Readiness is
// read from the key chain and the tool folders by refresh(); until that first answers,
// every provider counts as ready.
class AIPane : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *prefs READ prefsObject WRITE setPrefs NOTIFY prefsChanged)
    // The seven jobs: {title, detail}. Constant, so their rows are made once.
    Q_PROPERTY(QVariantList jobs READ jobs CONSTANT)
    // The providers of the Providers group (all but off): {id, title}.
    Q_PROPERTY(QVariantList providers READ providers CONSTANT)
    // The provider whose set-up is open in the Providers group, or "".
    Q_PROPERTY(QString editing READ editing WRITE setEditing NOTIFY changed)
    // Every menu's options: {value, title, icon}, " · Needs setup" after those not ready.
    Q_PROPERTY(QVariantList options READ options NOTIFY changed)
    // Bumped on every change, for bindings that call the readers below.
    Q_PROPERTY(int revision READ revision NOTIFY changed)

public:
    explicit AIPane(QObject *parent = nullptr);

    Prefs &prefs() const;
    QObject *prefsObject() const;
    void setPrefs(QObject *prefs);

    QVariantList jobs() const;
    QVariantList providers() const;
    QVariantList options() const;
    QString editing() const { return m_editing; }
    void setEditing(const QString &provider);
    int revision() const { return m_revision; }

    // The readiness of a provider as the pane shows it: "ready", "needsKey", "needsURL",
    // "notInstalled".
    Q_INVOKABLE QString status(const QString &provider) const;
    ProviderStatus status(AIProvider provider) const;
    // The provider that does job `index` (0 to 6) and the choice of another.
    Q_INVOKABLE QString provider(int job) const;
    Q_INVOKABLE void choose(int job, const QString &provider);
    // A job whose provider is not ready opens that provider's set-up under its row.
    Q_INVOKABLE bool opensPanel(int job) const;
    Q_INVOKABLE bool jobLast(int job) const;
    // Opens the provider's set-up in the Providers group, or closes it when open.
    Q_INVOKABLE void toggle(const QString &provider);
    Q_INVOKABLE bool providerLast(const QString &provider) const;
    // The row's button: {title, symbol, spoken}.
    Q_INVOKABLE QVariantMap button(const QString &provider) const;
    // Reads the eight key-chain items and looks for the three tools; the answers replace
    // the statuses once all are in, unless a newer refresh has started since.
    Q_INVOKABLE void refresh();

    static QString title(AIProvider provider);
    static QString statusName(ProviderStatus status);

signals:
    void prefsChanged();
    void changed();
    // A refresh's answers have replaced the statuses (tests wait on it).
    void refreshed();

private:
    void follow();
    void bump();

    QPointer<Prefs> m_prefs;
    QList<QMetaObject::Connection> m_connections;
    QHash<AIProvider, ProviderStatus> m_statuses;
    QString m_editing;
    int m_revision = 0;
    int m_generation = 0;
};
