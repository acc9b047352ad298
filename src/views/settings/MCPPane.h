#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The MCP pane's snippets for this program's executable and its server test.
class MCPPane : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // This program's executable, fixed for the pane's life (tests point it elsewhere).
    Q_PROPERTY(QString executable READ executable WRITE setExecutable NOTIFY changed)
    Q_PROPERTY(QString claudeCode READ claudeCode NOTIFY changed)
    Q_PROPERTY(QString codex READ codex NOTIFY changed)
    Q_PROPERTY(QString claudeDesktop READ claudeDesktop NOTIFY changed)
    Q_PROPERTY(QString prompt READ prompt NOTIFY changed)
    Q_PROPERTY(bool testing READ testing NOTIFY changed)
    Q_PROPERTY(bool hasOutcome READ hasOutcome NOTIFY changed)
    Q_PROPERTY(bool ok READ ok NOTIFY changed)
    Q_PROPERTY(QString outcome READ outcome NOTIFY changed)
    // How long the server may take before it is stopped.
    Q_PROPERTY(int limitMs READ limitMs WRITE setLimitMs NOTIFY changed)

public:
    explicit MCPPane(QObject *parent = nullptr);

    QString executable() const { return m_executable; }
    void setExecutable(const QString &path);
    QString claudeCode() const;
    QString codex() const;
    QString claudeDesktop() const;
    QString prompt() const;
    bool testing() const { return m_testing; }
    bool hasOutcome() const { return m_hasOutcome; }
    bool ok() const { return m_ok; }
    QString outcome() const { return m_outcome; }
    int limitMs() const { return m_limitMs; }
    void setLimitMs(int ms);

    // Starts the server as an assistant would and shows how many tools it answered.
    Q_INVOKABLE void runTest();

signals:
    void changed();

private:
    QString m_executable;
    bool m_testing = false;
    bool m_hasOutcome = false;
    bool m_ok = false;
    QString m_outcome;
    int m_limitMs;
};
