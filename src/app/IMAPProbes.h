#pragma once

namespace Probes {
struct Hooks;
}

// The --imap-probe mode's connection: greeting and capabilities of an IMAP server.
namespace IMAPProbes {

// Fills the IMAP member of the probes' hooks; the others stay as they are.
void fill(Probes::Hooks &hooks);

} // namespace IMAPProbes
