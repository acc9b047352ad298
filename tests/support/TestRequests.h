#pragma once

#include "imap/IMAPSync.h"

#include <functional>

// The IMAP engine's requests as a test answers them. A request the test leaves unset goes
// to `behind` when there is one (the program's own), else does nothing: no password,
// nothing stored, deleted or registered.
struct TestRequests : IMAPSync::Requests {
    std::function<std::optional<QString>(const QString &address)> onPassword;
    std::function<QCoro::Task<>(QString address, QString password)> onStorePassword;
    std::function<void(const QString &address)> onDeleteSecrets;
    std::function<void(const QString &address, const MailServers &servers, std::optional<QString> auth)> onRegister;
    IMAPSync::Requests *behind = nullptr;

    QCoro::Task<std::optional<QString>> password(QString address) override
    {
        if (onPassword)
            return answer(onPassword(address));
        return behind ? behind->password(address) : answer(std::nullopt);
    }
    QCoro::Task<> storePassword(QString address, QString password) override
    {
        if (onStorePassword)
            return onStorePassword(address, password);
        return behind ? behind->storePassword(address, password) : done();
    }
    void deleteSecrets(const QString &address) override
    {
        if (onDeleteSecrets)
            onDeleteSecrets(address);
        else if (behind)
            behind->deleteSecrets(address);
    }
    void registerAccount(const QString &address, const MailServers &servers, std::optional<QString> auth) override
    {
        if (onRegister)
            onRegister(address, servers, auth);
        else if (behind)
            behind->registerAccount(address, servers, auth);
    }

private:
    static QCoro::Task<std::optional<QString>> answer(std::optional<QString> password) { co_return password; }
    static QCoro::Task<> done() { co_return; }
};
