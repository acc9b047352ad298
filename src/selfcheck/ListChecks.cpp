/*
 * Compares the logo domain of sample addresses and the spoken text of one sample row with exact
 * expected strings. The row checks reuse a single Mail and clear fields between them, so their
 * order matters.
 */
#include "selfcheck/ListChecks.h"

#include "selfcheck/SelfCheck.h"
#include "views/list/Logos.h"
#include "views/list/RowText.h"

#include <QDateTime>

namespace SelfCheck {

void logoDomainCheck()
{
    // "co.uk" is a two-part ending, so three parts must remain there where "lumenride.com" keeps
    // two. Text without an @ gives no domain.
    check(QStringLiteral("logos: the brand's domain, not the mail subdomain"),
          Logos::domain(QStringLiteral("offers@email.lumenride.com")) == QStringLiteral("lumenride.com")
              && Logos::domain(QStringLiteral("hello@news.tarnbooks.co.uk")) == QStringLiteral("tarnbooks.co.uk")
              && !Logos::domain(QStringLiteral("bob")));
}

void rowLabelChecks()
{
    Mail mail;
    mail.gid = QStringLiteral("1");
    mail.account = QStringLiteral("a");
    mail.thread = QStringLiteral("t");
    mail.fromName = QStringLiteral("Kestrel");
    mail.fromEmail = QStringLiteral("rides@kestrel.example");
    mail.subject = QStringLiteral("Trips that are short");
    mail.snippet = QStringLiteral("Request rides on demand\u2026");
    mail.date = QDateTime::currentDateTimeUtc();
    mail.labels = {QStringLiteral("UNREAD"), QStringLiteral("STARRED")};
    mail.category = QStringLiteral("newsletters");

    // The time is the caller's text, not taken from mail.date. The snippet already ends in an
    // ellipsis and gets no extra full stop.
    check(QStringLiteral("row label: only the parts that apply, as sentences"),
          MailRow::spoken(mail, QStringLiteral("Kestrel"), false, QStringLiteral("4:45 PM"), 3, true)
              == QStringLiteral("Unread. Starred. From Kestrel. Trips that are short. Request rides on demand\u2026 "
                                "4:45 PM. Newsletters. 3 messages."));
    check(QStringLiteral("row label: no category while AI sorting is off"),
          !MailRow::spoken(mail, QStringLiteral("Kestrel"), false, QString(), 1, false)
               .contains(QStringLiteral("Newsletters")));

    // Without labels the row is read and unstarred. The third argument now puts "Draft." in front
    // and drops "From", and a count of 1 adds no message count.
    mail.labels.clear();
    mail.subject.clear();
    mail.category.clear();
    check(QStringLiteral("row label: read, no subject, sent"),
          MailRow::spoken(mail, QStringLiteral("To: Tamsin"), true, QStringLiteral("June 2"), 1, true)
              == QStringLiteral("Draft. To: Tamsin. Request rides on demand\u2026 June 2."));
}

} // namespace SelfCheck
