/*
 * Runs Prefs, the shared Mailbox and the Selection helpers on fixed inputs and hands the verdicts
 * to check() under readable names. The preference checks write to a randomly named Defaults suite,
 * build another Prefs over the same suite to see what was stored, and delete the suite at the end.
 * The demo stretch is one long sequence on Mailbox::shared(), where clicks, renames and account
 * changes build on the state left by earlier steps, so its order matters. The range and toggle
 * checks need none of that state, as they work on plain lists and sets.
 */
#include "selfcheck/MailboxChecks.h"

#include "selfcheck/ComposeChecks.h"
#include "selfcheck/DemoActionChecks.h"
#include "selfcheck/KeyChecks.h"
#include "prefs/Prefs.h"
#include "mailbox/Selection.h"
#include "mailbox/Mailbox.h"
#include "platform/Defaults.h"
#include "selfcheck/RecordChecks.h"
#include "selfcheck/SelfCheck.h"

#include <QUuid>

namespace SelfCheck {

namespace {

// The random UUID gives each call its own settings domain, so values left by an earlier run can't
// leak in. Callers have to keep the result, because a second call returns a different name and the
// domain is removed by name.
QString suiteName(const QString &prefix)
{
    return prefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// A set makes comparisons with picked() independent of row order; a repeated id counts once.
QSet<QString> set(const QStringList &list)
{
    return QSet<QString>(list.begin(), list.end());
}

// The demo accounts by role.
const QString gmailAccount = QStringLiteral("you@gmail.com");
const QString schoolAccount = QStringLiteral("you@school.example.edu");

} // namespace

void notificationPrefsChecks()
{
    const QString name = suiteName(QStringLiteral("tidewick-check-"));
    {
        // The inner scope ends this Prefs before its domain is removed below.
        Prefs prefs{Defaults(name)};
        prefs.setQuietHours(true);
        prefs.setQuietStart(22);
        prefs.setQuietEnd(7);
        // The moment and the zone are both UTC, so the machine's own time zone can't shift the
        // hour under test.
        const auto notifies = [&](int hour) {
            return prefs.shouldNotify(mail(QStringLiteral("1"), QStringLiteral("t"), {}, 0),
                                      QDateTime(QDate(2026, 1, 5), QTime(hour, 30), Qt::UTC), QTimeZone::utc());
        };
        // With start 22 above end 7 the quiet span crosses midnight: 22:30, 23:30, 0:30 and 6:30
        // are silent, 7:30 and 21:30 notify. The start hour belongs to the span, the end hour
        // doesn't.
        check(QStringLiteral("prefs: quiet hours wrap past midnight"),
              !notifies(22) && !notifies(23) && !notifies(0) && !notifies(6) && notifies(7) && notifies(21));
    }
    Defaults::removePersistentDomain(name);

    // Three copies change one thing at a time: p1 has neither a category nor a sender address and
    // counts as important, p2 gets a no-reply address and doesn't, and p3 keeps that address but
    // its category wins over it.
    const Mail p1 = mail(QStringLiteral("1"), QStringLiteral("t"), {}, 0);
    Mail p2 = p1;
    p2.fromEmail = QStringLiteral("no-reply@x.com");
    Mail p3 = p2;
    p3.category = QStringLiteral("important");
    check(QStringLiteral("prefs: important is the sorter's verdict, else a person's address"),
          Prefs::important(p1) && !Prefs::important(p2) && Prefs::important(p3));
}

void demoMailboxChecks()
{
    Mailbox &box = Mailbox::shared();
    box.loadDemo();
    const QString suite = suiteName(QStringLiteral("tidewick-check-"));
    // Each call loads a new Prefs from the same suite, which stands for a relaunch: it can know
    // just what was stored there.
    const auto fresh = [&] { return std::make_unique<Prefs>(Defaults(suite)); };
    const QByteArray emptyAccounts;

    check(QStringLiteral("prefs: a fresh install starts with AI off"), !fresh()->aiEnabled());

    // The accounts key arrives after a Prefs has already loaded from this suite, as it does when
    // someone signs in on a fresh install.
    Defaults(suite).set(QStringLiteral("accounts"), emptyAccounts);
    check(QStringLiteral("prefs: and it stays off after signing in and relaunching"), !fresh()->aiEnabled());

    // Clearing the suite and storing accounts before the next Prefs loads turns the order round:
    // this is how an existing user looks, and here AI has to come up on.
    Defaults::removePersistentDomain(suite);
    Defaults(suite).set(QStringLiteral("accounts"), emptyAccounts);
    Defaults(suite).set(QStringLiteral("signatures"),
                        QVariantMap{{gmailAccount, QStringLiteral("Perrin  Okafor\n-- Acme <Ltd>")}});
    const auto p3 = fresh();
    check(QStringLiteral("prefs: someone who already had accounts keeps AI on, through ChatGPT"),
          p3->aiEnabled() && p3->provider(AIFeatures::all.front()) == AIProvider::chatgpt && p3->showsUsage());
    // The line break splits the text into two divs, the second of the two spaces becomes &nbsp; so
    // HTML doesn't collapse it, and the angle brackets are escaped.
    check(QStringLiteral("prefs: plain-text signatures become HTML, spaces and brackets kept"),
          p3->signatureHTML().value(gmailAccount) == QStringLiteral("<div>Perrin &nbsp;Okafor</div><div>-- Acme &lt;Ltd&gt;</div>"));

    Template thanks;
    thanks.name = QStringLiteral("Thanks");
    thanks.html = QStringLiteral("<div>Thanks!</div>");
    const QString signature = QStringLiteral("<div><b>Perrin</b></div>");
    p3->setAiCheck(AIProvider::anthropic);
    p3->setTextScale(1.2);
    p3->setSignatureHTML({{gmailAccount, signature}});
    p3->setTemplates({thanks});
    // p5 loads while p3 still exists, so the setters must already have written to the suite. The
    // last three conditions cover settings not set here, which must show their defaults.
    const auto p5 = fresh();
    check(QStringLiteral("prefs: saved under their names and read back"),
          p5->aiCheck() == AIProvider::anthropic && p5->textScale() == 1.2
              && p5->signatureHTML().value(gmailAccount) == signature && p5->templates() == p3->templates()
              && !p5->blockRemoteImages() && p5->undoSendSeconds() == 10 && !p5->mcpAllowSend());

    p5->setAiEnabled(false);
    check(QStringLiteral("prefs: AI off means every job is off and no usage card"),
          std::all_of(AIFeatures::all.begin(), AIFeatures::all.end(),
                      [&](AIFeature job) { return p5->provider(job) == AIProvider::off; })
              && !p5->showsUsage());

    // Writing to the suite directly goes round setTextScale(), so the limit has to hold on loading
    // too: a stored 9 comes back as 1.4.
    Defaults(suite).set(QStringLiteral("textScale"), qint64(9));
    check(QStringLiteral("prefs: text size is clamped"), fresh()->textScale() == 1.4);

    {
        const auto prefs = fresh();
        // This is a copy, so clearing the category leaves the demo message in the mailbox as it
        // was.
        Mail demo1 = box.mails().first();
        demo1.category.clear();
        const QDateTime now = QDateTime::currentDateTime();
        const QTimeZone zone = QTimeZone::systemTimeZone();
        prefs->setNotifyAccounts({{demo1.account, false}});
        const bool silenced = !prefs->shouldNotify(demo1, now, zone);
        prefs->setNotifyAccounts({{demo1.account, true}});
        prefs->setQuietHours(true);
        // Start and end both at 0 make an empty quiet span, not a whole day. That lets the check
        // pass at whatever hour it runs, although it uses the current time.
        prefs->setQuietStart(0);
        prefs->setQuietEnd(0);
        check(QStringLiteral("prefs: notifications per account and quiet hours"),
              silenced && prefs->shouldNotify(demo1, now, zone));
    }

    demoActionChecks();
    demoSendLaterChecks();
    demoOutboxChecks();
    sendAsCheck();
    demoFollowUpChecks();

    // Selection by mouse, over the inbox (demo1 to demo8, newest first).
    QStringList ids;
    // The ids are taken once, after the action checks have run, and serve the checks below. At
    // least four rows must be visible, as ids[3] is used.
    for (const Mail &row : box.visible())
        ids.append(row.id());
    // The two flags are ⌘ and ⇧. This plain click sets the anchor at row 0, from which the ⇧-click
    // on row 2 picks rows 0 to 2.
    box.click(ids[0], false, false);
    box.click(ids[2], false, true);
    check(QStringLiteral("selection: ⇧-click picks the range from the last click"), box.picked() == set(ids.mid(0, 3)));
    box.click(ids[1], true, false);
    check(QStringLiteral("selection: ⌘-click takes one out"), box.picked() == set({ids[0], ids[2]}));
    // Rows 0 and 2 are picked at this point. Taking out row 0 leaves one, so the picked set
    // empties and row 2 becomes the open message, which the next ⌘-click on row 3 starts from.
    box.click(ids[0], true, false);
    check(QStringLiteral("selection: down to one, it simply opens"), box.picked().isEmpty() && box.selected() == ids[2]);
    box.click(ids[3], true, false);
    check(QStringLiteral("selection: the first ⌘-click starts from the open message"),
          box.picked() == set({ids[2], ids[3]}));
    keySelectionChecks(ids);

    box.selectAll();
    check(QStringLiteral("selection: ⌘A picks every row"), box.picked().size() == ids.size() && ids.size() > 2);

    demoBulkChecks(ids);
    demoLabelChecks();
    demoDraftChecks();

    // Account pills.
    Account added;
    added.email = QStringLiteral("work@gmail.com");
    added.tint = 3;
    // The new account shares gmail.com with the demo one, so the domain can't tell them apart and
    // the label falls back to "you". The school account is alone on its domain and keeps "school".
    box.changeAccounts([&](QList<Account> &accounts) { accounts.append(added); });
    const std::optional<Account> gmail = box.account(gmailAccount);
    const std::optional<Account> school = box.account(schoolAccount);
    check(QStringLiteral("accounts: two on one domain are told apart by the part before the @"),
          gmail && school && box.label(*gmail) == QStringLiteral("you") && box.label(*school) == QStringLiteral("school"));
    // removeLast() takes away the account appended above, so it relies on nothing else being added
    // in between.
    box.changeAccounts([](QList<Account> &accounts) { accounts.removeLast(); });

    box.rename(gmailAccount, QStringLiteral("Personal"));
    // The result is kept before the second rename, which would otherwise overwrite the name being
    // tested.
    const bool named = box.account(gmailAccount)->shortName() == QStringLiteral("Personal");
    box.rename(gmailAccount, QString());
    check(QStringLiteral("accounts: a renamed pill shows its name; empty goes back to the domain"),
          named && box.account(gmailAccount)->shortName() == QStringLiteral("gmail"));

    Defaults::removePersistentDomain(suite);
}

void aiJobsCheck()
{
    const QString suite = suiteName(QStringLiteral("tidewick-ai-check-"));
    const QString addressP = QStringLiteral("pat@example.org");
    bool passed = false;
    {
        Prefs first{Defaults(suite)};
        first.setAiEnabled(true);
        first.setAiSort(AIProvider::claude);
        // Skips the first three entries of AIFeatures::all and expects the rest to be off although
        // AI and sorting are on. The offset ties this check to the order of that list.
        const bool a = std::all_of(AIFeatures::all.begin() + 3, AIFeatures::all.end(),
                                   [&](AIFeature job) { return first.provider(job) == AIProvider::off; });
        // The job and its provider are stored as plain strings, so both spellings must be ones
        // that provider() understands when the second Prefs reads them.
        first.changeAiJobs([](StringMap &jobs) { jobs.insert(QStringLiteral("tasks"), QStringLiteral("claude")); });
        first.setBriefingDay(QStringLiteral("2026-11-14"));
        first.setUnsubDismissed({addressP});
        Prefs second{Defaults(suite)};
        // The ask job was not picked, so it must stay off even though tasks, in the same map, is
        // now on.
        const bool b = second.provider(AIFeature::ask) == AIProvider::off
                       && second.provider(AIFeature::tasks) == AIProvider::claude
                       && second.briefingDay() == QStringLiteral("2026-11-14")
                       && second.unsubDismissed() == QSet<QString>{addressP};
        passed = a && b;
    }
    check(QStringLiteral("prefs: new AI jobs stay off until picked (sorting on doesn't opt them in), and are saved"), passed);
    Defaults::removePersistentDomain(suite);
}

void selectionChecks()
{
    const QStringList list{"a", "b", "c", "d", "e"};
    const QStringList bcd{"b", "c", "d"};
    // Running from d back to b still gives b, c, d, and a range from a row to itself is that one
    // row.
    check(QStringLiteral("selection: a range runs either way, in list order"),
          Selection::range(list, QStringLiteral("b"), QStringLiteral("d")) == bcd
              && Selection::range(list, QStringLiteral("d"), QStringLiteral("b")) == bcd
              && Selection::range(list, QStringLiteral("c"), QStringLiteral("c")) == QStringList{"c"});
    // The two arguments fail differently: an unknown or absent anchor falls back to the clicked
    // row, while an unknown row yields an empty list.
    check(QStringLiteral("selection: no anchor in the list is just the row; a row not in the list is nothing"),
          Selection::range(list, QStringLiteral("zz"), QStringLiteral("b")) == QStringList{"b"}
              && Selection::range(list, std::nullopt, QStringLiteral("e")) == QStringList{"e"}
              && Selection::range(list, QStringLiteral("a"), QStringLiteral("zz")).isEmpty());
    const QString a = QStringLiteral("a");
    // With nothing picked, the open message a joins the clicked c, giving a and c. Clicking c
    // again leaves a, and without an open message the clicked row stands alone.
    check(QStringLiteral("selection: ⌘ toggles, starting from the open message"),
          Selection::toggle({}, a, QStringLiteral("c")) == set({"a", "c"})
              && Selection::toggle(set({"a", "c"}), a, QStringLiteral("c")) == set({"a"})
              && Selection::toggle({}, std::nullopt, QStringLiteral("b")) == set({"b"}));
}

} // namespace SelfCheck
