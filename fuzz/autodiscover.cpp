// Mail server settings published by a provider's configuration database.
#include "Bytes.h"

#include "imap/Autodiscover.h"

TIDEWICK_FUZZ_ENTRY
{
    if (const auto servers = Autodiscover::ispdb(bytesOf(data, size), QStringLiteral("example.org")))
        Autodiscover::summary(*servers);
    return 0;
}
