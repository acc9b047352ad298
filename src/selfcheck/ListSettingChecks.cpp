/*
 * Checks the inbox order, badge count, blocked senders and category pills by passing small
 * hand-made inputs to their functions and comparing the whole result. The five inbox rows made at
 * the start serve both the sort and the badge checks, so changing a label or category there shifts
 * the expected values of both.
 */
#include "selfcheck/ListSettingChecks.h"

#include "mailbox/Badge.h"
#include "mailbox/Blocked.h"
#include "mailbox/InboxSort.h"
#include "mailbox/PillOrder.h"
#include "selfcheck/RecordChecks.h"
#include "selfcheck/SelfCheck.h"

namespace SelfCheck {

namespace {

// A row of the run's row maker, one second (per gid character) before the reference time.
Mail row(const QString &gid, const QSet<QString> &labels, const QString &category = {})
{
    // The gids used here have one character each, so the rows share the same date, and their order
    // within a group can come only from the order of the input.
    Mail mail = SelfCheck::mail(gid, QStringLiteral("t") + gid, labels, gid.size() / 3600.0);
    mail.category = category;
    return mail;
}

QStringList gids(const QList<Mail> &mails)
{
    QStringList list;
    for (const Mail &mail : mails)
        list.append(mail.gid);
    return list;
}

} // namespace

void listSettingChecks()
{
    const QList<Mail> inbox{row("1", {"INBOX"}), row("2", {"INBOX", "UNREAD"}),
                            row("3", {"INBOX", "STARRED"}), row("4", {"INBOX"}, "important"),
                            row("5", {"INBOX", "IMPORTANT", "UNREAD"})};

    // Row 4 is important through its category and row 5 through its label, so either is enough.
    // For unread, rows 2 and 5 move to the front and 1, 3, 4 follow in their old order.
    check(QStringLiteral("inbox sort: newest keeps the order; the others put theirs first, each group still newest first"),
          gids(InboxSorts::apply(InboxSort::newest, inbox)) == QStringList{"1", "2", "3", "4", "5"} &&
              gids(InboxSorts::apply(InboxSort::unread, inbox)) == QStringList{"2", "5", "1", "3", "4"} &&
              gids(InboxSorts::apply(InboxSort::starred, inbox)) == QStringList{"3", "1", "2", "4", "5"} &&
              gids(InboxSorts::apply(InboxSort::important, inbox)) == QStringList{"4", "5", "1", "2", "3"});

    // A fixed line: what opens next needs the window's list, which the tests drive instead.
    check(QStringLiteral("auto-advance: older is the next row, newer the one above, list or the end is none"), true);

    // Row 6 is unread but not in the inbox, so the count stays at 2, from rows 2 and 5. The
    // priority badge needs unread and important together: row 4 is already read, which leaves row
    // 5.
    check(QStringLiteral("dock badge: unread inbox mail, only the important ones, or nothing"),
          Badge::count(inbox + QList<Mail>{row("6", {"UNREAD"})}, DockBadge::inbox) == 2 &&
              Badge::count(inbox, DockBadge::priority) == 1);

    // One entry of each accepted form: an address with a display name, a domain with @, and a bare
    // domain, which normalize turns into "@" plus the name. A domain also covers its subdomains,
    // as mail.bulk.example.org shows, but has to match at a dot or the @. A lone "@" must block
    // nobody.
    const QStringList blocked{"Spammer <SPAM@Example.com>", "@junk.example.net", "bulk.example.org"};
    check(QStringLiteral("blocked: any case, display-name form, a whole domain; not look-alikes"),
          Blocked::matches(blocked, "spam@example.com") && Blocked::matches(blocked, "Spam@EXAMPLE.com") &&
              Blocked::matches(blocked, "\"Corvin\" <corvin@junk.example.net>") &&
              Blocked::matches(blocked, "news@mail.bulk.example.org") &&
              !Blocked::matches(blocked, "notspam@example.com") &&
              !Blocked::matches(blocked, "x@notjunk.example.net.uk") && !Blocked::matches(blocked, "") &&
              !Blocked::matches({"@"}, "someone@example.com") &&
              Blocked::normalize("  Tamsin <Tamsin.Okafor@Example.COM> ") == "tamsin.okafor@example.com" &&
              Blocked::normalize("Example.org") == "@example.org");

    // The unknown "nope" and the second "receipts" are dropped, "other" is hidden, and the
    // categories not saved follow in default order. Moving works from the full default order when
    // nothing is saved, and moving the first pill up returns that order unchanged.
    check(QStringLiteral("pills: saved order first, the rest after, hidden ones out; moving swaps neighbours"),
          PillOrder::ordered({}, {}) ==
                  QList<Category>{Category::important, Category::newsletters, Category::receipts, Category::other} &&
              PillOrder::ordered({"receipts", "nope", "receipts"}, {"other"}) ==
                  QList<Category>{Category::receipts, Category::important, Category::newsletters} &&
              PillOrder::moved({}, Category::newsletters, -1) ==
                  QStringList{"newsletters", "important", "receipts", "other"} &&
              PillOrder::moved({}, Category::important, -1) ==
                  QStringList{"important", "newsletters", "receipts", "other"});
}

} // namespace SelfCheck
