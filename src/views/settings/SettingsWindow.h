#pragma once

struct Mail;

namespace SettingsWindow {

// "Filter Messages Like This…": appends a rule that archives new mail from the row's
// sender and opens the settings window on its rules, where the user can refine it.
void filterLike(const Mail &mail);

} // namespace SettingsWindow
