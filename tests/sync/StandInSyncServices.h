#pragma once

#include "sync/Sync.h"

#include <functional>

// What the engine asks of the subsystems around it, answered by whichever members a test
// fills; every other call does nothing (or answers empty).
struct StandInSyncServices : Sync::Services {
    std::function<void(QDateTime)> onTimersStart;
    std::function<QMap<QString, QString>()> onSendAsName;
    std::function<QMap<QString, QString>()> onReplyToAddress;

    void forgetToken(const QString &) override {}
    void loadAliases(const QString &) override {}
    void pruneOffline() override {}
    void notifySetup() override {}
    void timersLoad() override {}
    void timersStart(QDateTime launch) override
    {
        if (onTimersStart)
            onTimersStart(launch);
    }
    void sendDue(std::optional<QDateTime>, QDateTime) override {}
    void keepWaiting() override {}
    std::pair<QString, QList<MIME::Inline>> htmlParts(const Draft &) override { return {}; }
    QMap<QString, QString> sendAsName() override { return onSendAsName ? onSendAsName() : QMap<QString, QString>(); }
    QMap<QString, QString> replyToAddress() override
    {
        return onReplyToAddress ? onReplyToAddress() : QMap<QString, QString>();
    }
};
