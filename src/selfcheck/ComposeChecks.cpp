/*
 * Checks who receives a reply to all and which sender addresses are offered when writing. The
 * first check works on a Mail built on the spot. The second works on the shared Mailbox: it swaps
 * in its own aliases, compares the menu choices, the From text and a saved draft, and puts the
 * earlier aliases back afterwards.
 */
#include "selfcheck/ComposeChecks.h"

#include "prefs/Prefs.h"
#include "mailbox/Identity.h"
#include "mailbox/Mailbox.h"
#include "selfcheck/SelfCheck.h"
#include "views/compose/DraftBuilders.h"
#include "views/compose/FromMenu.h"

#include <algorithm>

namespace SelfCheck {

void replyAllCheck()
{
    const QString u = QStringLiteral("me@u.io");
    const QString u2 = QStringLiteral("me@v.io");
    const QString s = QStringLiteral("sal@s.io");
    const QString w = QStringLiteral("will@w.io");
    const QString e = QStringLiteral("ilse@e.io");
    Mail r;
    r.gid = QStringLiteral("1");
    r.account = u;
    r.thread = QStringLiteral("t");
    r.fromEmail = s;
    r.subject = QStringLiteral("s");
    r.date = QDateTime::currentDateTimeUtc();
    // The recipients mix traps: the user's own address in capitals, a quoted name with a comma, a
    // guest repeated in Cc with a different case, and the user's second account. What must remain
    // is the sender and one guest in To, and one address in Cc.
    r.to = QStringLiteral("Me <ME@u.io>, ") + w;
    r.cc = QStringLiteral("\"Okafor, Ilse\" <") + e + QStringLiteral(">, ") + u + QStringLiteral(", Will@w.io, ") + u2;
    const Keys::Recipients got = Keys::replyAll(r, {u, u2});
    check(QStringLiteral("reply all: sender and To in To, Cc in Cc, each once and never you"),
          got.to == QStringList{s, w} && got.cc == QStringList{e});
}

void sendAsCheck()
{
    Mailbox &box = Mailbox::shared();
    const QString gmail = QStringLiteral("you@gmail.com");
    const QString company = QStringLiteral("you@work.example.com");
    const QString t = QStringLiteral("team@example.com");
    const QString g = QStringLiteral("gone@example.com");
    const Aliases kept = box.aliases();
    // The team address is an alias of both accounts but may be listed only once, under the first.
    // The company address is an alias and also an account, so it must appear only as itself.
    box.setAliases({{gmail, {SendAs{t, QStringLiteral("Team X"), std::nullopt, std::nullopt},
                             SendAs{company, std::nullopt, std::nullopt, std::nullopt}}},
                    {company, {SendAs{t, std::nullopt, std::nullopt, std::nullopt}}}});
    QStringList written;
    for (const FromMenu::Choice &choice : FromMenu::choices(box, true))
        written.append(choice.address + QLatin1Char('>') + choice.account.email);
    const auto beginning = [&](const QString &address) {
        QStringList found;
        for (const QString &line : written)
            if (line.startsWith(address + QLatin1Char('>')))
                found.append(line);
        return found;
    };
    // An alias that is no longer listed must give the same From text as no alias at all, which is
    // what the last-named address tests.
    const auto from = [&](const std::optional<QString> &alias) {
        return Identity::from(gmail, alias, box.aliases(), Prefs::shared().sendAsName());
    };
    Draft s;
    s.from = gmail;
    s.to = QStringLiteral("b@example.com");
    s.alias = t;
    // Saving and reopening the draft must keep the chosen alias, or the mail would go out under
    // the account's own address.
    const Draft back = SavedDraft(s).draft(std::nullopt, std::nullopt);
    const bool passed = written.contains(t + QLatin1Char('>') + gmail) && beginning(t).size() == 1
                        && beginning(company) == QStringList{company + QLatin1Char('>') + company}
                        && FromMenu::choices(box, false).size() == box.accounts().size()
                        && from(t) == QStringLiteral("Team X <") + t + QLatin1Char('>') && from(g) == from(std::nullopt)
                        && back.alias == std::optional<QString>(t);
    check(QStringLiteral("send as: Gmail aliases listed under their account (no accounts, no repeats), From line uses the alias and its name"),
          passed);
    // Aliases belong to the shared mailbox, so they are restored for whatever runs next.
    box.setAliases(kept);
    box.setDrafts({});
}

} // namespace SelfCheck
