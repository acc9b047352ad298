#pragma once

#include <QStringList>

// The demo-mailbox block's checks of the single keys, on the shared demo mailbox; `ids`
// are the inbox rows in list order, taken before the selection checks.
namespace SelfCheck {

// Right after the selection by mouse: b, the covered list, and e on two picked rows.
void keySelectionChecks(const QStringList &ids);
// Right after the bulk Undo: ! on two picked Gmail rows, then ? and the keys it holds off.
void keySpamAndShortcutChecks(const QStringList &ids);

} // namespace SelfCheck
