#pragma once

namespace SelfCheck {

// Step 10, before the cache checks: the newest downloaded Google client file is found.
void clientFileCheck();

} // namespace SelfCheck
