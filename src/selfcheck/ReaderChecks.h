#pragma once

// The self-check's checks of the message body's text side: remote content and tracking
// images. Each function is one stretch of the run order.
namespace SelfCheck {

// Step 7: remote content in img, CSS and background attributes, not in links or cid
// images (first of the step, before the Gmail record checks).
void remoteImageCheck();
// Step 12: tracking images removed, real ones kept (after the print check of the MCP
// group).
void trackerCheck();

} // namespace SelfCheck
