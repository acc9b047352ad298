#pragma once

// The self-check's checks of the Gmail client: base64url, the OAuth redirect reader, the
// message writer, the upload body, Gmail message records and the retry rule. Each
// function is one stretch of the run order.
namespace SelfCheck {

// Step 2: base64url, the loopback redirect and the MIME writer, read back by the MIME
// reader (after the address checks).
void writerChecks();
// Step 5: the body of a Gmail multipart upload, "gmail: upload body is the JSON then the message".
void uploadCheck();
// Step 5: which recipient headers the writer puts in a message (after the draft checks).
void recipientHeaderCheck();
// Step 7: a Gmail message record read into a row and its HTML (before the waiting checks).
void gmailRecordChecks();
// Step 10: which refusals the Gmail client retries (after the cache's delete check).
void retryRuleCheck();

} // namespace SelfCheck
