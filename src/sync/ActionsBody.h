#pragma once

#include "model/Mail.h"
#include "model/Opened.h"

#include <QCoroTask>

namespace Actions {

// The opened body of a message for every reader: the demo body in demo mode, else the
// sync engine's. Never fails: a failure comes back as a short grey note in `html`.
QCoro::Task<Opened> body(Mail mail);

} // namespace Actions
