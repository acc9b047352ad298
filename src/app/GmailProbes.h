#pragma once

namespace Probes {
struct Hooks;
}

// The command-line probes' requests that go to Gmail on a fresh client of their own
// (GET a draft, count drafts for a query, list messages, read metadata).
namespace GmailProbes {

// Fills the Gmail members of the probes' hooks; the others stay as they are.
void fill(Probes::Hooks &hooks);

} // namespace GmailProbes
