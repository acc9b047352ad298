#include "views/settings/AccountFlows.h"

#include "gmail/Endpoints.h"
#include "mailbox/Mailbox.h"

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

} // namespace AccountFlows
