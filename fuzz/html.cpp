// HTML bodies made into text: tags stripped for snippets and search, and the readable
// plain text of a message.
#include "Bytes.h"

#include "model/MCPPlain.h"
#include "model/MIMEParse.h"
#include "model/Store.h"

TIDEWICK_FUZZ_ENTRY
{
    const QString html = QString::fromUtf8(bytesOf(data, size));
    MIMEParse::cleanSnippet(MIMEParse::stripTags(html));
    MCP::plain(html);
    Store::searchText(html);
    return 0;
}
