#pragma once

// The self-check's checks of the message list: the logo domain of an address and the
// spoken sentence of a row, each function one stretch of the run order.
namespace SelfCheck {

// Step 10: the brand's domain of an address (after the Gmail retry rule).
void logoDomainCheck();
// Step 15 (after the palette checks): "row label: only the parts that apply, as sentences",
// "row label: no category while AI sorting is off" and "row label: read, no subject, sent".
void rowLabelChecks();

} // namespace SelfCheck
