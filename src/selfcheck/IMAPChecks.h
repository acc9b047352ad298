#pragma once

// The checks of the IMAP and SMTP client: the response reader, labels, folders, Undo
// records and search criteria; then the curl configuration, the server look-up, the
// XOAUTH2 answer and Microsoft's token answers.
void imapReaderChecks();
void smtpProviderChecks();
