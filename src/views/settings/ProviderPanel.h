#pragma once

#include "model/AIProvider.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class Prefs;

// The set-up panel of one AI provider: its API key in the key chain (saved, replaced,
// removed), its model name, where its command-line tool is, and one test request.
class ProviderPanel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *prefs READ prefsObject WRITE setPrefs NOTIFY changed)
    Q_PROPERTY(QString provider READ provider WRITE setProvider NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool usesAPI READ usesAPI NOTIFY changed)
    Q_PROPERTY(QString key READ key WRITE setKey NOTIFY keyChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY keyChanged)
    Q_PROPERTY(bool hasKey READ hasKey NOTIFY changed)
    // Why the key chain refused the last Save or Remove, or "".
    Q_PROPERTY(QString keyError READ keyError NOTIFY changed)
    Q_PROPERTY(QString model READ model WRITE setModel NOTIFY changed)
    Q_PROPERTY(QString modelPlaceholder READ modelPlaceholder NOTIFY changed)
    // The command-line tool's path, or "" when it is not installed (read when asked).
    Q_PROPERTY(QString toolPath READ toolPath NOTIFY changed)
    Q_PROPERTY(QString toolHelp READ toolHelp NOTIFY changed)
    Q_PROPERTY(bool testing READ testing NOTIFY changed)
    Q_PROPERTY(bool hasResult READ hasResult NOTIFY changed)
    Q_PROPERTY(bool resultOk READ resultOk NOTIFY changed)
    Q_PROPERTY(QString resultText READ resultText NOTIFY changed)

public:
    explicit ProviderPanel(QObject *parent = nullptr);

    Prefs &prefs() const;
    QObject *prefsObject() const;
    void setPrefs(QObject *prefs);
    QString provider() const { return AIProviders::raw(m_provider); }
    void setProvider(const QString &raw);
    QString title() const;
    bool usesAPI() const { return AIProviders::usesAPI(m_provider); }
    QString key() const { return m_key; }
    void setKey(const QString &key);
    bool canSave() const;
    bool hasKey() const { return m_hasKey; }
    QString keyError() const { return m_keyError; }
    QString model() const;
    void setModel(const QString &model);
    QString modelPlaceholder() const { return AIProviders::builtInModel(m_provider); }
    QString toolPath() const;
    QString toolHelp() const;
    bool testing() const { return m_testing; }
    bool hasResult() const { return m_hasResult; }
    bool resultOk() const { return m_resultOk; }
    QString resultText() const { return m_resultText; }

    // Reads whether a key is stored (when the panel is shown).
    Q_INVOKABLE void load();
    Q_INVOKABLE void save();
    Q_INVOKABLE void remove();
    Q_INVOKABLE void test();

signals:
    void changed();
    void keyChanged();
    // A key was saved or removed: the pane reads every provider's readiness again.
    void stored();
    // A key-chain read or write has ended, or a test (tests wait on them).
    void settled();

private:
    void setHasKey(bool hasKey);
    void finishTest(bool ok, const QString &text);

    QPointer<Prefs> m_prefs;
    AIProvider m_provider = AIProvider::off;
    QString m_key;
    bool m_hasKey = false;
    QString m_keyError;
    bool m_testing = false;
    bool m_hasResult = false;
    bool m_resultOk = false;
    QString m_resultText;
};
