#pragma once

// The self-check's checks of the message body's text side: remote content and tracking
// images. Each function is one stretch of the run order.
namespace SelfCheck {

// Step 7, before the Gmail record checks:
// "remote images: found in img, CSS and background; not in links or cid images".
void remoteImageCheck();
// Step 12: tracking images removed, real ones kept (after "rules: saved and read back").
void trackerCheck();

} // namespace SelfCheck
