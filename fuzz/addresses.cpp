// Address-list headers of incoming mail.
#include "Bytes.h"

#include "model/Address.h"
#include "model/Bidi.h"

#include <algorithm>
#include <cstdlib>

TIDEWICK_FUZZ_ENTRY
{
    const QString text = QString::fromUtf8(bytesOf(data, size));
    for (const Address::Pair &pair : Address::list(text))
        Address::friendly(pair);
    // A name shown as a sender never turns the text around it.
    const Address::Pair one = Address::parse(text);
    if (std::any_of(one.name.cbegin(), one.name.cend(), Bidi::isControl))
        std::abort();
    Address::friendly(one);
    return 0;
}
