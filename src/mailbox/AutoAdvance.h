#pragma once

#include "model/ListSettings.h"
#include "model/Mail.h"

#include <functional>

class Mailbox;

// What opens after the open message leaves the list.
namespace AutoAdvances {

// Run just before an action takes `mail` out of the list. When it is the selected
// message: empties the multi-selection and selects the next row down (older), the next
// row up (newer) or nothing (list); with nothing selected, `closePane` closes the
// full-width message. Counts from the first row of the mail's conversation when its own
// row is not listed. Otherwise changes nothing.
void after(Mailbox &mailbox, const Mail &mail, AutoAdvance setting, const std::function<void()> &closePane = {});

} // namespace AutoAdvances
