#pragma once

#include "model/Mail.h"

#include <QDateTime>
#include <QSet>
#include <QString>

// The self-check's checks of the mail records, addresses, drafts, waiting-for-reply, the
// preferences and the settings migration, each function one stretch of the run order.
namespace SelfCheck {

// Step 1: the shared preferences load with AI on.
void sharedSettingsCheck();
// Step 2: address parsing (before base64url).
void addressChecks();
// Step 5: unsubscribe links, signatures and saved drafts (after the Gmail upload check).
void draftChecks();
// Step 7: takes the run's reference time, then the waiting-for-reply checks.
void waitingChecks();
// Step 10: address lists and friendly names (after the contacts checks).
void addressListChecks();
// Step 10: the three-way merge of saved drafts (after the rule-patch check).
void draftMergeCheck();
// Step 10: an account saved before ports existed (after the Microsoft sign-in checks).
void oldAccountCheck();
// Step 13: the settings migration on two throwaway domains.
void migrationChecks();

// The run's reference time (taken by waitingChecks) and its row maker: a row of account
// "a" dated `hoursAgo` hours before the reference time, every text empty.
QDateTime referenceTime();
Mail mail(const QString &gid, const QString &thread, const QSet<QString> &labels, double hoursAgo);

} // namespace SelfCheck
