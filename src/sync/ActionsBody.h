#pragma once

#include "model/Mail.h"
#include "model/Opened.h"

#include <QCoroTask>

class Sync;

namespace Actions {

// The opened body of a message for every reader: the demo body in demo mode, else the
// engine's. Never fails: a failure comes back as a short grey note in `html`.
QCoro::Task<Opened> body(Sync &sync, Mail mail);

} // namespace Actions
