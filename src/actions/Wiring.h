#pragma once

class Sync;

namespace Actions {

// Puts the mail actions and the notifications on the sync engine: label changes, Trash
// and sending reach the server through it, mail going out with the sender name and
// Reply-To of the preferences; newly arrived mail is notified; the badge follows the
// list; unsent mail is kept when the engine hears the application end.
void connect(Sync &sync);

} // namespace Actions
