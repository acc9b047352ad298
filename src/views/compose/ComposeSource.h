#pragma once

#include "model/Attachment.h"
#include "model/Contacts.h"
#include "model/Draft.h"
#include "model/Mail.h"
#include "model/Opened.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>

// What the composer asks of the mail engine: bodies to quote, attachments to forward and
// people to suggest. The composition root hands one in; without it a quote keeps the
// snippet, a forward gets no files and only cached people are suggested.
class ComposeSource {
public:
    virtual ~ComposeSource() = default;
    // The opened body from memory, the cache or the server; throws when it cannot be had.
    virtual QCoro::Task<Opened> body(Mail mail) = 0;
    // A local file holding the attachment (downloaded on first use); throws on failure.
    virtual QCoro::Task<QUrl> file(Attachment attachment) = 0;
    // Up to 6 people found on the servers for the typed text; never throws.
    virtual QCoro::Task<QList<Contact>> people(QString text) = 0;
};

// The answer of a check with AI: nothing to fix, a corrected body with its reason, or
// the one sentence saying why the check failed.
struct CheckAnswer {
    enum class Kind { fine, fix, failed };
    Kind kind = Kind::fine;
    QString text; // the corrected body (fix) or the failure's sentence (failed)
    QString why;  // the reason of a fix; may be empty
};

// The AI check of a draft. Never throws: failures come back as `failed`.
class DraftChecker {
public:
    virtual ~DraftChecker() = default;
    virtual QCoro::Task<CheckAnswer> check(Draft draft) = 0;
};

namespace Composing {
// Installed once by the composition root; none until then.
void setSource(ComposeSource *source);
ComposeSource *source();
void setChecker(DraftChecker *checker);
DraftChecker *checker();
} // namespace Composing
