/*
 * Gives the account forms their shared steps: clearing the demo mailbox before an add, bringing it
 * back after a failure, and reaching the engine that does the work. A caller keeps the result of
 * leaveDemo() and passes it to restoreDemo() if the add fails.
 */
#include "views/settings/AccountFlows.h"

#include "gmail/Endpoints.h"
#include "mailbox/Mailbox.h"
#include "platform/Failure.h"

namespace AccountFlows {

bool leaveDemo(Mailbox &box)
{
    if (!box.demo())
        return false;
    box.setDemo(false);
    box.setAccounts({});
    box.setMails({});
    box.setTotals({});
    return true;
}

void restoreDemo(Mailbox &box, bool wasDemo)
{
    if (wasDemo && box.accounts().isEmpty())
        box.loadDemo();
}

Autodiscover::Lookup lookup()
{
    Autodiscover::Lookup lookup;
    Endpoints::fromSettings(lookup.database, "autoconfigEndpoint");
    return lookup;
}

namespace {

// Without the engines (a mode that has no window) an add says so instead of doing nothing.
class NoEngine final : public Engine {
public:
    QCoro::Task<> addGmail() override { co_await missing(); }
    QCoro::Task<> addIMAP(QString, QString, MailServers) override { co_await missing(); }
    QCoro::Task<> addOutlook(QString) override { co_await missing(); }
    void remove(const QString &) override {}

private:
    // The co_return makes this a coroutine, so the exception is stored in the task and reaches
    // whoever awaits it.
    static QCoro::Task<> missing() { throw TextFailure(QStringLiteral("Accounts can't be added here.")); co_return; }
};

// Returns a reference to the pointer itself, so useEngine() can assign through it.
Engine *&installed()
{
    static Engine *engine = nullptr;
    return engine;
}

} // namespace

void useEngine(Engine *engine)
{
    installed() = engine;
}

Engine &engine()
{
    static NoEngine none;
    return installed() ? *installed() : none;
}

} // namespace AccountFlows
