#pragma once

// The label record lives with the label functions; the mailbox state keeps lists of it.
#include "mailbox/MailLabel.h"
