#pragma once

#include <QCoroTask>
#include <QStringList>

// The shell's --imap-probe mode: connects to host:port over TLS, reads the greeting,
// asks for CAPABILITY and logs out, without signing in. Returns the lines to print:
// "greeting: …", "capabilities: …", "ok"; or, when the greeting or CAPABILITY fails,
// the lines so far and "error: " with the failure's description. Never throws.
QCoro::Task<QStringList> imapProbe(QString host, int port = 993);
