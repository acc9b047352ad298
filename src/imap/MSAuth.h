#pragma once

#include "gmail/Auth.h"

#include <QByteArray>

// Microsoft sign-in for Outlook accounts. Only the reading of the token endpoint's
// answers is built so far; the browser flow comes with the Outlook account form.
namespace MSAuth {

// A token endpoint answer to tokens. "invalid_grant" throws MailError::signedOut; any
// other error throws a failure reading "Microsoft sign-in failed: " and Microsoft's
// error_description (else its code); an answer of neither shape throws a failure that
// quotes its first 300 bytes.
Auth::Tokens parse(const QByteArray &answer);

} // namespace MSAuth
