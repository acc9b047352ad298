#pragma once

#include "calendar/Invite.h"
#include "model/Mail.h"

#include <QCoroTask>
#include <QDateTime>

class Cal;
class Sync;

// Answering a received invitation: the REPLY mail to the organizer, the remembered
// answer, the calendar brought in line, and a toast. Never throws.
namespace RSVP {

// "ACCEPTED" gives "Accepted", "TENTATIVE" "Maybe", "DECLINED" "Declined"; any other
// value is its own word.
QString word(const QString &answer);

// Main thread. `mail` carried the invitation; its account is the invited address.
QCoro::Task<> answer(Invite invite, QString answer, Mail mail, Sync &sync, Cal &cal);

} // namespace RSVP
