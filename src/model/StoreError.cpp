/*
 * Builds the failure's text from the detail message alone, leaving out the numeric code.
 */
#include "model/StoreError.h"

QString StoreError::description() const
{
    return QStringLiteral("Couldn't use the mail cache: %1").arg(m_detail);
}
