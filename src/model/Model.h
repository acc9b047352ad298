#pragma once

// The mail model: records every subsystem passes around, the cache, the MIME reader,
// the search language and recipient completion. Include the header of the type you use.
