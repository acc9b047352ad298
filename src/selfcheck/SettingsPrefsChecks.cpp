/*
 * Checks how the Reply-To header is written and how preferences start, persist and recover from
 * bad values. The preference check works on one randomly named settings domain and builds three
 * Prefs on it in turn: on the empty domain, around a set of writes and after values stored behind
 * the setters' back. Each stage uses what the one before left stored, so their order matters. The
 * domain is removed at the end.
 */
#include "selfcheck/SettingsPrefsChecks.h"

#include "prefs/Prefs.h"
#include "gmail/MIME.h"
#include "mailbox/PillOrder.h"
#include "model/Account.h"
#include "platform/Defaults.h"
#include "selfcheck/SelfCheck.h"

#include <QUuid>

namespace SelfCheck {

// Writes two messages, one with a Reply-To that contains a line break and one without any, and
// compares the raw header bytes.
void replyToHeaderCheck()
{
    MIME::Message letter;
    letter.from = QStringLiteral("Perrin <s@example.com>");
    letter.to = QStringLiteral("someone@example.com");
    letter.subject = QStringLiteral("Hi");
    letter.body = QStringLiteral("x");
    // Written as it stands, the line break would end the header and make "Bcc:" a header of its
    // own. It must become a space, which leaves a single Reply-To line.
    letter.replyTo = QStringLiteral("t@example.com\nBcc: u@example.com");
    const QByteArray written = MIME::message(letter);

    MIME::Message bare;
    bare.from = QStringLiteral("a");
    bare.to = QStringLiteral("b");
    check(QStringLiteral("mime: Reply-To on one line, none when not set"),
          written.contains("Reply-To: t@example.com Bcc: u@example.com\r\n")
              && written.startsWith("From: Perrin <s@example.com>\r\n")
              && !MIME::message(bare).contains("Reply-To"));
}

// Runs the stages in blocks so that each Prefs is gone before the next is built; a value read back
// then comes from the stored domain and not from the object that set it.
void settingsPrefsChecks()
{
    // The UUID gives a name no earlier run has used, so the first stage finds no stored keys and
    // sees the defaults.
    const QString suite = QStringLiteral("tidewick-settings-check-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString a = QStringLiteral("a@example.com"), b = QStringLiteral("b@example.com");
    // Doubles as the expected default order of the pills, with nothing hidden.
    const QList<Category> allPills{Category::important, Category::newsletters, Category::receipts, Category::other};
    Defaults defaults(suite);

    {
        const Prefs p(defaults);
        check(QStringLiteral("prefs: new settings start as today's behaviour"),
              p.readingPane() == ReadingPane::right && p.density() == Density::comfortable && p.showSnippets()
                  && p.showAvatars() && p.conversationView() && !p.replyAll() && p.singleKeys()
                  && p.autoAdvance() == AutoAdvance::older && p.dockBadge() == DockBadge::inbox
                  && p.inboxSort() == InboxSort::newest && !p.notifyOff() && p.blocked().isEmpty()
                  && p.cacheDays() == 0 && PillOrder::ordered(p.pillOrder(), p.hiddenPills()) == allPills);
    }

    {
        Prefs p(defaults);
        p.setReadingPane(ReadingPane::none);
        p.setDensity(Density::compact);
        p.setPaneSplit(0.6);
        p.setInboxSort(InboxSort::unread);
        p.setAutoAdvance(AutoAdvance::list);
        p.setDockBadge(DockBadge::priority);
        // Hiding the last of the four pills must leave the first three in order, which is what
        // mid(0, 3) expects below.
        p.setHiddenPills({QStringLiteral("other")});
        p.setBlocked({QStringLiteral("@example.net")});
        p.setSendAsName({{a, QStringLiteral("Perrin")}});
        // Read back in the last stage, through the sender lambda.
        p.setDefaultFrom(b);
    }
    {
        const Prefs p(defaults);
        // The split is compared exactly: 0.6 must come back as the same double, without rounding
        // on the way through the store.
        check(QStringLiteral("prefs: layout and the other new settings are saved and read back"),
              p.readingPane() == ReadingPane::none && p.density() == Density::compact && p.paneSplit() == 0.6
                  && p.inboxSort() == InboxSort::unread && p.autoAdvance() == AutoAdvance::list
                  && p.dockBadge() == DockBadge::priority
                  && PillOrder::ordered(p.pillOrder(), p.hiddenPills()) == allPills.mid(0, 3)
                  && p.blocked() == QStringList{QStringLiteral("@example.net")}
                  && p.sendAsName().value(a) == QLatin1String("Perrin"));
    }

    // Written straight to the domain, past the setters, as a damaged settings file would hold
    // them. Reading must turn the unknown name into the right-hand pane and bring 5 down to the
    // upper limit, 0.8.
    defaults.set(QStringLiteral("readingPane"), QStringLiteral("sideways"));
    defaults.set(QStringLiteral("paneSplit"), 5);
    {
        const Prefs p(defaults);
        // New mail goes out from the chosen account while it exists, else from the first.
        const auto sender = [&](const QList<Account> &accounts) {
            // The stored default is b. With both accounts present the loop finds it; with just the
            // first there is no match and a is used. An empty list gives an empty string.
            for (const Account &account : accounts)
                if (account.email == p.defaultFrom())
                    return account.email;
            return accounts.isEmpty() ? QString() : accounts.first().email;
        };
        Account first, second;
        first.email = a;
        second.email = b;
        second.tint = 1;
        check(QStringLiteral("prefs: an unknown layout falls back to the right, the split is clamped, the default account must exist"),
              p.readingPane() == ReadingPane::right && p.paneSplit() == 0.8 && sender({first, second}) == b
                  && sender({first}) == a);
    }
    Defaults::removePersistentDomain(suite);
}

} // namespace SelfCheck
