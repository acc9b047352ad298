// Address-list headers of incoming mail.
#include "Bytes.h"

#include "model/Address.h"

TIDEWICK_FUZZ_ENTRY
{
    const QString text = QString::fromUtf8(bytesOf(data, size));
    for (const Address::Pair &pair : Address::list(text))
        Address::friendly(pair);
    Address::friendly(Address::parse(text));
    return 0;
}
