#pragma once

#include "imap/Autodiscover.h"
#include "model/MailServers.h"

#include <QCoroTask>
#include <QString>

class Mailbox;

// What every way of adding an account shares.
namespace AccountFlows {

// Turns the sample mailbox off before a real account arrives: demo off, and no sample
// accounts, rows or totals left. Returns whether it was on.
bool leaveDemo(Mailbox &box);
// After a failed add: the sample mail comes back when the add began in demo mode and no
// account arrived meanwhile.
void restoreDemo(Mailbox &box, bool wasDemo);

// The server look-up's settings: the public database, or the one stored under
// "autoconfigEndpoint" in the standard settings (a stand-in on loopback in tests).
Autodiscover::Lookup lookup();

// What the forms ask of the engines to add and remove accounts. The composition root
// hands one in; without one every add fails visibly.
class Engine {
public:
    virtual ~Engine() = default;
    // Google sign-in in the browser, then the account is added and woken.
    virtual QCoro::Task<> addGmail() = 0;
    // Signs in once to check the password and servers, then stores and adds the account.
    virtual QCoro::Task<> addIMAP(QString address, QString password, MailServers servers) = 0;
    // Microsoft sign-in, then the account is added.
    virtual QCoro::Task<> addOutlook(QString address) = 0;
    // Stops the account and forgets everything kept about it.
    virtual void remove(const QString &address) = 0;
};
// Hands in the engine (nullptr: none); the caller keeps it alive.
void useEngine(Engine *engine);
Engine &engine();

} // namespace AccountFlows
