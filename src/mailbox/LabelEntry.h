#pragma once

#include "mailbox/MailLabel.h"

#include <QVariantMap>

// A label as the views draw it: {id, name, icon: {kind, name, color}}.
QVariantMap labelEntry(const MailLabel &label);
