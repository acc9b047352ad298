#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QUrl>

class QNetworkAccessManager;

// Our software-update framework, the least the shell needs: a feed reader and a
// signed-download check. It can be made without starting and started later; it reports
// whether a check can start now and when the last one ran; two automatic settings
// decide whether it checks once a day and whether it downloads what it finds.
class Updater : public QObject {
    Q_OBJECT

public:
    struct Config {
        QUrl feed;
        QByteArray publicKey;  // raw Ed25519 key
        QString settingsFile;  // where the two settings and the last-check date live
        QString downloadFolder;
    };

    explicit Updater(Config config, QObject *parent = nullptr);

    // Starts the daily schedule and allows checks. A second call does nothing.
    void start();
    bool isStarted() const { return m_started; }

    bool canCheck() const { return m_started && !m_checking; }
    QDateTime lastChecked() const;

    bool automaticallyChecks() const;
    void setAutomaticallyChecks(bool on);
    bool automaticallyDownloads() const;
    void setAutomaticallyDownloads(bool on);

    // One check: reads the feed (with the extra parameters), and when it names a newer
    // version, downloads it (user-initiated, or with automatic downloads on) and checks
    // its signature. Reports its outcome through `finished`.
    QCoro::Task<> check(bool userInitiated);

    // The extra query items of the feed request.
    static QList<std::pair<QString, QString>> feedParameters();

signals:
    void canCheckChanged();
    void lastCheckedChanged();
    // A sentence for the user: up to date, downloaded, or what failed.
    void finished(const QString &message, bool userInitiated);

private:
    QCoro::Task<QByteArray> fetch(QUrl url);
    void setChecking(bool checking);

    Config m_config;
    QNetworkAccessManager *m_network = nullptr;
    bool m_started = false;
    bool m_checking = false;
};
