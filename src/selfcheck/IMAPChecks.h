#pragma once

// The checks of the IMAP and SMTP client: the response reader, labels, folders, Undo
// records and search criteria; then the curl configuration, the server look-up and the
// XOAUTH2 answer.
void imapReaderChecks();
void smtpProviderChecks();
