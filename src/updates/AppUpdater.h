#pragma once

#include <QDateTime>
#include <QObject>

class Updater;

// The one updater of the process, mirrored for the views: whether a check can start
// now, when the last one ran, and the two automatic settings. Made on first use; the
// framework under it starts only when the build carries a feed address and a key.
class AppUpdater : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheck READ canCheck NOTIFY canCheckChanged)
    // Whether the build can check at all; without it the automatic check reads off.
    Q_PROPERTY(bool configured READ isConfigured CONSTANT)
    Q_PROPERTY(QDateTime lastChecked READ lastChecked NOTIFY lastCheckedChanged)
    Q_PROPERTY(QString lastCheckedText READ lastCheckedText NOTIFY lastCheckedChanged)
    Q_PROPERTY(bool automaticallyChecks READ automaticallyChecks WRITE setAutomaticallyChecks NOTIFY settingsChanged)
    Q_PROPERTY(bool automaticallyDownloads READ automaticallyDownloads WRITE setAutomaticallyDownloads NOTIFY settingsChanged)

public:
    static AppUpdater &shared();
    // Makes sure the shared updater exists; nothing else.
    static void start();
    // Whether the build carries both the feed address and the public key.
    static bool isConfigured();

    Updater &updater() { return *m_updater; }
    bool canCheck() const { return m_canCheck; }
    QDateTime lastChecked() const { return m_lastChecked; }
    QString lastCheckedText() const { return lastCheckedText(m_lastChecked, QDateTime::currentDateTimeUtc()); }
    static QString lastCheckedText(const QDateTime &lastChecked, const QDateTime &now);

    bool automaticallyChecks() const;
    void setAutomaticallyChecks(bool on);
    bool automaticallyDownloads() const;
    void setAutomaticallyDownloads(bool on);

    // A user-initiated check; the outcome comes as `message`.
    Q_INVOKABLE void checkNow();

signals:
    void canCheckChanged();
    void lastCheckedChanged();
    void settingsChanged();
    // What the framework shows the user after a user-initiated check.
    void message(const QString &text);

private:
    AppUpdater();
    void mirror();

    Updater *m_updater;
    bool m_canCheck = false;
    QDateTime m_lastChecked;
};
