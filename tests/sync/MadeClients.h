#pragma once

#include "sync/GmailApi.h"

#include <functional>
#include <memory>

// Gmail clients made by a test's function.
struct MadeClients : GmailClients {
    std::function<std::shared_ptr<GmailApi>(const QString &address)> make;
    std::shared_ptr<GmailApi> client(const QString &address) override { return make(address); }
};
