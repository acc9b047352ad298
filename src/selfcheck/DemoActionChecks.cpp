/*
 * Drives mail actions, timers, drafts, labels and search on the shared demo mailbox and reports
 * the outcomes through check(). The functions keep no state of their own: they work on
 * Mailbox::shared(), so the labels, schedule, drafts and open folder one leaves are what the next
 * one finds. A step looks its row up by gid, acts through Actions or Timers, then reads labels,
 * the visible list or the toast back. Undo is tested by running the closure held in the current
 * toast, so it has to come before another action puts up its own toast.
 */
#include "selfcheck/DemoActionChecks.h"

#include "actions/Actions.h"
#include "time/Timers.h"
#include "mailbox/Demo.h"
#include "mailbox/Mailbox.h"
#include "mailbox/QueryFilter.h"
#include "mailbox/Visible.h"
#include "selfcheck/KeyChecks.h"
#include "views/main/Keys.h"
#include "selfcheck/SelfCheck.h"

#include <QCoreApplication>
#include <QUuid>

namespace SelfCheck {

namespace {

const QString gmailAccount = QStringLiteral("you@gmail.com");
const QString schoolAccount = QStringLiteral("you@school.example.edu");
const QString companyAccount = QStringLiteral("you@work.example.com");
const QString inbox = QStringLiteral("INBOX");
const QString trash = QStringLiteral("TRASH");
const QString starred = QStringLiteral("STARRED");

// The first row with the gid; the demo data guarantees it.
Mail row(const QString &gid)
{
    // Searches all mail, not the visible list, so a row is still found once it is archived,
    // trashed or snoozed. The result is a copy that later label changes don't reach, which is why
    // the checks call row() again after an action.
    for (const Mail &mail : Mailbox::shared().mails())
        if (mail.gid == gid)
            return mail;
    // An unknown gid gives a default-constructed Mail instead of an error.
    return {};
}

// Reads the labels at the moment of the call, so it shows what the last action did.
QSet<QString> labels(const QString &gid)
{
    return row(gid).labels;
}

// Does nothing when no toast is up or the toast offers no Undo; the check after it then fails on
// the unchanged labels.
void undo()
{
    // A local copy keeps the closure alive even if running it replaces the mailbox's toast.
    const std::optional<Toast> toast = Mailbox::shared().toast();
    if (toast && toast->undo)
        toast->undo();
}

// Without a toast this is a null string, which never equals the non-empty texts the checks expect.
QString toastText()
{
    const std::optional<Toast> toast = Mailbox::shared().toast();
    return toast ? toast->text : QString();
}

// Keeps list order, so comparing two results compares the order of the rows too; demoBulkChecks()
// relies on that after its Undo.
QStringList visibleIds()
{
    QStringList ids;
    for (const Mail &mail : Mailbox::shared().visible())
        ids.append(mail.id());
    return ids;
}

// The same rows by gid, for checks that spell out a fixed name such as demo4.
QStringList visibleGids()
{
    QStringList gids;
    for (const Mail &mail : Mailbox::shared().visible())
        gids.append(mail.gid);
    return gids;
}


// Counts the drafts whose key starts with "new" and passes over the rest. The slots hold random
// ids, so the order of two new drafts isn't fixed: the checks compare a count or a list of one.
QStringList newDraftBodies()
{
    QStringList bodies;
    const SavedDraft::Drafts &drafts = Mailbox::shared().drafts();
    for (auto entry = drafts.cbegin(); entry != drafts.cend(); ++entry)
        if (entry.key().startsWith(QStringLiteral("new")))
            bodies.append(entry.value().body);
    return bodies;
}

// Sets no recipient; a caller that sends or schedules the draft fills in `to` itself.
Draft demoDraft(const QString &subject, const QString &body)
{
    Draft draft;
    // The prefix is what newDraftBodies() looks for, and the fresh UUID keeps two drafts from
    // sharing a slot.
    draft.slot = QStringLiteral("new-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    draft.from = gmailAccount;
    draft.subject = subject;
    draft.body = body;
    return draft;
}

} // namespace

// Puts demo1 to demo4 each through an action and then takes it back, by Undo or by repeating it,
// which leaves the inbox ready for the stretches that follow.
void demoActionChecks()
{
    Mailbox &box = Mailbox::shared();
    const QString demo1 = row(QStringLiteral("demo1")).id();
    // Selected first, because archiving has to move the selection off demo1 and Undo has to bring
    // it back.
    box.setSelected(demo1);
    Actions::archive(row(QStringLiteral("demo1")));
    check(QStringLiteral("actions: archive takes it out of the inbox and moves the selection on"),
          !labels(QStringLiteral("demo1")).contains(inbox) && box.selected() != demo1
              && toastText() == QStringLiteral("Archived"));
    undo();
    check(QStringLiteral("actions: undo puts it back and reopens it"),
          labels(QStringLiteral("demo1")).contains(inbox) && box.selected() == demo1);

    // The same action twice takes back the first.
    const auto twice = [](const std::function<void(Mail)> &action, const QString &label) {
        // demo2 must start without the label: otherwise the first call would take it off, `on`
        // would be false and the check would fail. The second call gets a freshly read row, which
        // carries the label the first one set.
        action(row(QStringLiteral("demo2")));
        const bool on = labels(QStringLiteral("demo2")).contains(label);
        action(row(QStringLiteral("demo2")));
        return on && !labels(QStringLiteral("demo2")).contains(label);
    };
    // The lambda fixes the one-argument call, since star() is also called with a list and an
    // optional in demoBulkChecks().
    check(QStringLiteral("actions: star, unstar"),
          twice([](Mail mail) { Actions::star(mail); }, starred));
    check(QStringLiteral("actions: mark unread, mark read"),
          twice(&Actions::toggleRead, QStringLiteral("UNREAD")));

    // Trash changes two labels, TRASH on and INBOX off, so both are tested here and again after
    // the Undo.
    Actions::trash(row(QStringLiteral("demo3")));
    check(QStringLiteral("actions: trash"),
          labels(QStringLiteral("demo3")).contains(trash) && !labels(QStringLiteral("demo3")).contains(inbox));
    undo();
    check(QStringLiteral("actions: undo trash"),
          !labels(QStringLiteral("demo3")).contains(trash) && labels(QStringLiteral("demo3")).contains(inbox));

    // An hour ahead, so the snooze can't come due while the checks run.
    Timers::snooze(row(QStringLiteral("demo4")), QDateTime::currentDateTimeUtc().addSecs(3600));
    box.setFolder(Folder::snoozed);
    check(QStringLiteral("snooze: out of the inbox, listed in Snoozed with its wake time"),
          !labels(QStringLiteral("demo4")).contains(inbox) && visibleGids() == QStringList{QStringLiteral("demo4")}
              && toastText().startsWith(QStringLiteral("Snoozed until")));
    // The Snoozed folder is still open here, so an empty visible list shows that the row left it.
    undo();
    check(QStringLiteral("snooze: undo puts it back and forgets the snooze"),
          labels(QStringLiteral("demo4")).contains(inbox) && box.snoozed().isEmpty() && box.visible().isEmpty());
    // The later stretches read visible() as the inbox.
    box.setFolder(Folder::inbox);
}

// A message here is either in box.scheduled() or in box.drafts(), and the checks look at both to
// see that it is neither lost nor doubled. The lists are cleared where a leftover would be
// counted; the last check goes on with the message the one before it leaves.
void demoSendLaterChecks()
{
    Mailbox &box = Mailbox::shared();
    // Each call makes a draft with a slot of its own, so scheduling again doesn't reuse an earlier
    // one.
    const auto later = [] {
        Draft draft = demoDraft(QStringLiteral("Later"), QStringLiteral("hi"));
        draft.to = QStringLiteral("tamsin@example.com");
        return draft;
    };
    const auto subjects = [] {
        QStringList found;
        const SavedDraft::Drafts &drafts = Mailbox::shared().drafts();
        for (auto entry = drafts.cbegin(); entry != drafts.cend(); ++entry)
            if (entry.key().startsWith(QStringLiteral("new")))
                found.append(entry.value().subject);
        return found;
    };
    // 86400 seconds is one day, so nothing scheduled here falls due during the run.
    const QDateTime tomorrow = QDateTime::currentDateTimeUtc().addSecs(86400);
    Timers::schedule(later(), tomorrow);
    // The size is tested before first() is called, which needs an element.
    const bool scheduled = box.scheduled().size() == 1 && !box.draft();
    if (scheduled)
        Timers::cancel(box.scheduled().first());
    check(QStringLiteral("send later: scheduled, then cancelling keeps it as a draft"),
          scheduled && box.scheduled().isEmpty() && subjects() == QStringList{QStringLiteral("Later")});

    // Removes the "Later" draft that the cancel kept, so the count of two below comes from this
    // part alone.
    box.setDrafts({});
    Timers::schedule(later(), tomorrow);
    // A second new message, written while the first one waits in the schedule. Cancelling must put
    // the first beside it, not in its place.
    const Draft half = demoDraft(QString(), QStringLiteral("half written"));
    box.changeDrafts([&](SavedDraft::Drafts &drafts) { drafts.insert(half.key(), SavedDraft(half)); });
    if (!box.scheduled().isEmpty())
        Timers::cancel(box.scheduled().first());
    // Counted before the Undo: 2, for "hi" and "half written". The Undo then takes "hi" back into
    // the schedule and leaves one draft body and one scheduled message.
    const qsizetype both = newDraftBodies().size();
    undo();
    check(QStringLiteral("send later: cancelling never replaces a different draft (both kept), Undo restores the schedule"),
          both == 2 && newDraftBodies() == QStringList{QStringLiteral("half written")} && box.scheduled().size() == 1);

    box.setScheduled({});
    box.setDrafts({});
    Timers::schedule(later(), tomorrow);
    bool opened = false;
    if (box.scheduled().size() == 1) {
        // A copy, because its id is compared after edit() has had the chance to change the list.
        const ScheduledMail record = box.scheduled().first();
        Timers::edit(record);
        // The composer's draft points to its waiting record through scheduledID, and the record
        // must stay in the schedule meanwhile.
        opened = box.scheduled().size() == 1 && box.draft() && box.draft()->scheduledID == record.id;
    }
    if (opened) {
        Draft edited = *box.draft();
        edited.body = QStringLiteral("hi there");
        // Clears `rich`, so nothing set there before the edit goes along with the new plain body.
        edited.rich.reset();
        Actions::close(edited);
    }
    check(QStringLiteral("send later: opening a scheduled message keeps it scheduled; closing keeps the changes"),
          opened && !box.draft() && box.scheduled().size() == 1
              && box.scheduled().first().draft.body == QStringLiteral("hi there") && newDraftBodies().isEmpty());

    // Reopens the message the previous part left scheduled, then discards it while it is open.
    if (!box.scheduled().isEmpty())
        Timers::edit(box.scheduled().first());
    if (box.draft())
        Actions::discard(*box.draft(), true);
    check(QStringLiteral("send later: discarding the open scheduled message unschedules it"), box.scheduled().isEmpty());
}

// Queues one message and runs the sending pass twice: the first must send it and say so, the
// second must find nothing and stay silent.
void demoOutboxChecks()
{
    Mailbox &box = Mailbox::shared();
    // One pass of the minute timer: two overlapping sending runs, as a tick and the
    // application becoming active may be.
    const auto tick = [] {
        // Both coroutines add to this by reference, so the lambda may not return before the count
        // is 2.
        int finished = 0;
        const auto run = [&finished]() -> QCoro::Task<> {
            co_await Timers::sendDue(std::nullopt, QDateTime::currentDateTimeUtc());
            ++finished;
        };
        // A QCoro task starts running when it is called, so the second run begins while the first
        // may still be waiting.
        auto first = run();
        auto second = run();
        // The checks are plain functions and can't co_await, so the event loop is turned by hand
        // until both runs are through.
        while (finished < 2)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    box.setScheduled({});
    box.setDrafts({});
    Draft offline = demoDraft(QStringLiteral("Offline"), QStringLiteral("hi"));
    offline.to = QStringLiteral("tamsin@example.com");
    Timers::outbox(offline);
    const bool queued = box.scheduled().size() == 1 && box.scheduled().first().outbox == true;
    // Cleared before each pass, so a toast seen afterwards comes from that pass. If the second
    // pass sent the message again, its toast would show it.
    box.setToast(std::nullopt);
    tick();
    const bool sent = box.scheduled().isEmpty() && toastText() == QStringLiteral("Back online: sent 1 message from the Outbox");
    box.setToast(std::nullopt);
    tick();
    check(QStringLiteral("outbox: queued, then sent exactly once by the next tick"), queued && sent && !box.toast());
}

void demoFollowUpChecks()
{
    Mailbox &box = Mailbox::shared();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    FollowUp reminder;
    reminder.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    reminder.account = companyAccount;
    reminder.thread = QStringLiteral("t9");
    reminder.subject = QStringLiteral("Partnership");
    // Sent 25 hours ago, due one hour ago and already fired, so the reminder counts at once and no
    // timer has to run.
    reminder.sent = now.addSecs(-90000);
    reminder.due = now.addSecs(-3600);
    reminder.fired = true;
    box.setFollowUps({reminder});
    const QList<Mail> &shown = box.visible();
    check(QStringLiteral("follow-up: a due reminder puts the sent conversation at the top of the inbox with its badge"),
          !shown.isEmpty() && shown.first().gid == QStringLiteral("demo9")
              && box.followUpKeys() == QSet<QString>{companyAccount + QStringLiteral("/t9")});

    Timers::settle(row(QStringLiteral("demo9")));
    const QList<Mail> &after = box.visible();
    // An empty inbox passes as well; that test comes first because first() needs an element.
    check(QStringLiteral("follow-up: archiving settles it"),
          box.followUps().isEmpty() && (after.isEmpty() || after.first().gid != QStringLiteral("demo9")));
}

// Needs at least two ids, since the star part reads ids[0] and ids[1].
void demoBulkChecks(const QStringList &ids)
{
    Mailbox &box = Mailbox::shared();
    // Works on the rows picked at this moment, and the toast gives their number: eight ids must
    // read "Moved 8 to Trash".
    Actions::trashPicked();
    check(QStringLiteral("bulk: trash empties the inbox, clears the selection, offers Undo"),
          box.visible().isEmpty() && box.picked().isEmpty()
              && toastText() == QStringLiteral("Moved %1 to Trash").arg(ids.size())
              && labels(QStringLiteral("demo1")).contains(trash));
    undo();
    check(QStringLiteral("bulk: undo brings every one back"),
          visibleIds() == ids && !labels(QStringLiteral("demo1")).contains(trash));
    // Runs on the inbox that the Undo has just restored to `ids`.
    keySpamAndShortcutChecks(ids);

    const QSet<QString> two{ids[0], ids[1]};
    // Goes through all mail, so the answer doesn't depend on the picks or the open folder.
    const auto allStarred = [&](bool wanted) {
        for (const Mail &mail : box.mails())
            if (two.contains(mail.id()) && mail.labels.contains(starred) != wanted)
                return false;
        return true;
    };
    box.setPicked(two);
    // The same call twice: the first must star both rows, the second must see them starred and
    // take the stars off. pickedRows() is called again so that the second call gets the new
    // labels.
    Actions::star(Actions::pickedRows(), std::nullopt);
    const bool on = allStarred(true);
    Actions::star(Actions::pickedRows(), std::nullopt);
    check(QStringLiteral("bulk: star all, then unstar all"), on && allStarred(false));
    box.setPicked({});
}

void demoLabelChecks()
{
    Mailbox &box = Mailbox::shared();
    // Held in a local list, because the two references below point into it.
    const QList<MailLabel> demoLabels = Demo::labels(gmailAccount);
    const MailLabel &clients = demoLabels[0];
    const MailLabel &travel = demoLabels[1];
    const auto moveDemo1 = [](const MailLabel &to, const std::optional<MailLabel> &from) {
        Actions::move({row(QStringLiteral("demo1"))}, to, false, from);
    };

    moveDemo1(clients, std::nullopt);
    check(QStringLiteral("move: Gmail Move to… labels it and takes it out of the inbox"),
          labels(QStringLiteral("demo1")).contains(clients.label) && !labels(QStringLiteral("demo1")).contains(inbox));

    // The label's view stays open for the move back to the inbox, after which it must be empty.
    Actions::open(clients);
    check(QStringLiteral("labels: the label's view lists its mail"),
          visibleGids() == QStringList{QStringLiteral("demo1")} && box.placeTitle() == QStringLiteral("Clients"));

    // Puts the inbox in the form of a MailLabel, so that it can be the target of a move like other
    // labels.
    const MailLabel inboxLabel{gmailAccount, inbox, QStringLiteral("Inbox"), std::nullopt, inbox};
    moveDemo1(inboxLabel, std::nullopt);
    check(QStringLiteral("move: back to the inbox from a label drops the label"),
          labels(QStringLiteral("demo1")).contains(inbox) && !labels(QStringLiteral("demo1")).contains(clients.label)
              && box.visible().isEmpty());

    moveDemo1(clients, std::nullopt);
    Actions::open(clients);
    // Remembers the open label before the view closes, as a drag does. With no label open any
    // more, the move learns from `from` which label to take off.
    Actions::dragSource() = box.label();
    box.setLabel(std::nullopt);
    moveDemo1(travel, Actions::dragSource());
    // The drag source outlives this function, so it is cleared for later moves.
    Actions::dragSource().reset();
    check(QStringLiteral("drag: rows dragged from one label onto another move (the first label goes)"),
          labels(QStringLiteral("demo1")).contains(travel.label)
              && !labels(QStringLiteral("demo1")).contains(clients.label));

    // Edits the labels directly, with no action, to put demo1 back in the inbox without the travel
    // label.
    const auto editDemo1 = [&](const std::function<void(QSet<QString> &)> &edit) {
        box.changeMails([&](QList<Mail> &mails) {
            for (Mail &mail : mails)
                if (mail.gid == QStringLiteral("demo1")) {
                    edit(mail.labels);
                    break;
                }
        });
    };
    editDemo1([&](QSet<QString> &set) { set.remove(travel.label); });
    editDemo1([](QSet<QString> &set) { set.insert(inbox); });
    // The two hits come from different accounts, so the search runs over all mail.
    box.setFolder(Folder::all);

    // The search filter: an IMAP server's hit must still pass the operators here.
    const auto unstarredIn = [&](const QString &account) -> std::optional<Mail> {
        for (const Mail &mail : box.mails())
            if (mail.account == account && !mail.labels.contains(starred))
                return mail;
        return std::nullopt;
    };
    const std::optional<Mail> a = unstarredIn(schoolAccount);
    const std::optional<Mail> b = unstarredIn(gmailAccount);
    if (!a || !b)
        check(QStringLiteral("search: demo has unstarred mail in both kinds of account"), false);
    const auto setSchoolKind = [&](std::optional<QString> kind) {
        box.changeAccounts([&](QList<Account> &accounts) {
            for (Account &account : accounts)
                if (account.email == schoolAccount)
                    account.kind = kind;
        });
    };
    // The app installs the search language; the run brings it where nobody has.
    const bool ownFilter = !box.hooks.search;
    if (ownFilter)
        box.hooks.search = &QueryFilter::make;
    setSchoolKind(QStringLiteral("imap"));
    box.setSearch(QStringLiteral("is:starred"));
    // Both hits lack a star, so neither fits is:starred. The school row, whose account now counts
    // as IMAP, must be dropped here, while the Gmail row is kept on the server's word.
    box.setSearchHits({a->id(), b->id()});
    // Read while the search, the account kind and the hook are in place; the next lines take them
    // back.
    const QStringList found = visibleIds();
    box.setSearch(QString());
    setSchoolKind(std::nullopt);
    if (ownFilter)
        box.hooks.search = {};
    check(QStringLiteral("search: an IMAP hit that fails an operator (is:starred) is dropped; a Gmail hit stays"),
          !found.contains(a->id()) && found.contains(b->id()));
    box.setFolder(Folder::inbox);
    box.setLabel(std::nullopt);
}

void demoDraftChecks()
{
    Mailbox &box = Mailbox::shared();
    // The list of new drafts must be empty before this, as "hello" is expected to be the only one.
    Actions::close(demoDraft(QString(), QStringLiteral("hello")));
    const bool kept = newDraftBodies() == QStringList{QStringLiteral("hello")};
    // Compose has to reopen the kept message, not start a blank one.
    Keys::compose(box);
    check(QStringLiteral("drafts: closing keeps it, compose brings it back"),
          kept && box.draft() && box.draft()->body == QStringLiteral("hello"));
    if (box.draft())
        Actions::discard(*box.draft(), true);
    check(QStringLiteral("drafts: discard removes it"), newDraftBodies().isEmpty() && !box.draft());

    // Three spaces, with no subject and no recipient, count as empty.
    Actions::close(demoDraft(QString(), QStringLiteral("   ")));
    check(QStringLiteral("drafts: an empty draft isn't kept"), newDraftBodies().isEmpty());

    Actions::close(demoDraft(QString(), QStringLiteral("new message")));
    // Has a slot of its own, so discarding it must leave the new message closed just before.
    const Draft forward = demoDraft(QStringLiteral("Fwd: x"), QStringLiteral("forward"));
    Actions::close(forward);
    Actions::discard(forward, true);
    check(QStringLiteral("drafts: a forward closed and discarded never touches the kept new message"),
          newDraftBodies() == QStringList{QStringLiteral("new message")});
    box.setDrafts({});
}

} // namespace SelfCheck
