#pragma once

// The checks of the IMAP and SMTP client: the response reader, labels, folders, Undo
// records and search criteria; then the curl configuration, the server look-up, the
// XOAUTH2 answer and old account records.
void imapReaderChecks();
void smtpProviderChecks();
// The last check of that group; the Microsoft token checks go between the two.
void accountServerChecks();
