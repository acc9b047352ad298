/*
 * Checks the parsing, merging and loading of the app's records: addresses, unsubscribe headers,
 * drafts, accounts, waiting threads and migrated settings. The checks build their input in memory,
 * mostly from literals, and report through check(). mail() and referenceTime() are also available
 * to other checks, and both depend on the reference time that waitingChecks() sets. Settings are
 * touched in two places: one key of the standard defaults, removed again, and two randomly named
 * domains for the migration.
 */
#include "selfcheck/RecordChecks.h"

#include "prefs/Migration.h"
#include "prefs/Prefs.h"
#include "model/Account.h"
#include "model/Address.h"
#include "model/SavedDraft.h"
#include "model/Unsubscribe.h"
#include "model/Waiting.h"
#include "platform/Defaults.h"
#include "selfcheck/SelfCheck.h"

#include <QJsonDocument>
#include <QUuid>

namespace SelfCheck {

namespace {

// Invalid until waitingChecks() sets it, and until then referenceTime() reads the clock on every
// call. Afterwards it stays put, so mail() counts its ages back from that one instant for the rest
// of the run.
QDateTime reference;

Draft draft(const QString &body)
{
    Draft d;
    d.from = QStringLiteral("a");
    d.body = body;
    return d;
}

// Text that isn't valid JSON turns into an empty object here, so it is SavedDraft::fromJson() that
// decides whether a draft comes back.
std::optional<SavedDraft> decoded(const char *json)
{
    return SavedDraft::fromJson(QJsonDocument::fromJson(json).object());
}

QString upperUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

QDateTime referenceTime()
{
    return reference.isValid() ? reference : QDateTime::currentDateTimeUtc();
}

// The age is in hours and may be a fraction: 48 sets the date back 172,800,000 ms, 0.5 sets it
// back 1,800,000. Fields not set here, such as the sender and category, keep their defaults and
// are filled in by the caller.
Mail mail(const QString &gid, const QString &thread, const QSet<QString> &labels, double hoursAgo)
{
    Mail m;
    m.gid = gid;
    m.account = QStringLiteral("a");
    m.thread = thread;
    m.labels = labels;
    m.date = referenceTime().addMSecs(qint64(-hoursAgo * 3600 * 1000));
    return m;
}

void sharedSettingsCheck()
{
    // The key is stored before Prefs::shared() is called so that a first load finds it, and
    // removed at the end so that the check doesn't leave AI switched on.
    Defaults::standard().set(QStringLiteral("aiEnabled"), true);
    const bool on = Prefs::shared().aiEnabled();
    check(QStringLiteral("prefs: the shared settings load with AI on without touching themselves"), on);
    Defaults::standard().remove(QStringLiteral("aiEnabled"));
}

void addressChecks()
{
    const Address::Pair quoted = Address::parse(QStringLiteral("\"Marisol from Zell\" <marisol@zell.com>"));
    check(QStringLiteral("address: quoted name and email"),
          quoted.name == QLatin1String("Marisol from Zell") && quoted.email == QLatin1String("marisol@zell.com"));
    // Without a display name the name stays empty; the address is not copied into it.
    const Address::Pair bare = Address::parse(QStringLiteral("bo@z.io"));
    check(QStringLiteral("address: bare email"), bare.name.isEmpty() && bare.email == QLatin1String("bo@z.io"));
}

void draftChecks()
{
    {
        const QString https = QStringLiteral("https://t.test/u?id=1");
        const Unsubscribe::Links links = Unsubscribe::parse(
            QStringLiteral("<mailto:out@l.io?subject=stop>, <") + https + QLatin1Char('>'),
            QStringLiteral("List-Unsubscribe=One-Click"));
        // The test for links.mailto has to come first, as the block below dereferences it.
        bool ok = links.https && links.https->toString() == https && links.mailto && links.oneClick;
        if (ok) {
            const Unsubscribe::MailtoParts parts = Unsubscribe::mailto(*links.mailto);
            // The subject comes from the query part of the mailto link, and a body that the link
            // doesn't give is empty.
            ok = parts.to == QLatin1String("out@l.io") && parts.subject == QLatin1String("stop") && parts.body.isEmpty();
        }
        check(QStringLiteral("unsubscribe: https and mailto pairs, one-click"), ok);
    }
    {
        // The header offers one-click, but its web link is plain http and is not accepted, so
        // one-click must be off as well. The mailto link has no subject and gets the default one.
        const Unsubscribe::Links links = Unsubscribe::parse(QStringLiteral("<http://t.test/u>,\t<mailto:no@m.io>"),
                                                            QStringLiteral("List-Unsubscribe=One-Click"));
        check(QStringLiteral("unsubscribe: no one-click without an https link"),
              !links.https && !links.oneClick && links.mailto
                  && Unsubscribe::mailto(*links.mailto).subject == QLatin1String("Unsubscribe"));
    }
    {
        struct Swap {
            const char *body, *old, *fresh, *result;
        };
        // Row by row: a matching signature is replaced; "Perrin!" no longer equals the old
        // signature, so the body stays as it is; an empty new signature takes the separator and
        // blank lines with it; and an empty old one means the new block is appended.
        const Swap swaps[] = {
            {"Hi\n\n-- \nPerrin", "Perrin", "Perrin\nAcme", "Hi\n\n-- \nPerrin\nAcme"},
            {"Hi\n\n-- \nPerrin!", "Perrin", "X", "Hi\n\n-- \nPerrin!"},
            {"Hi\n\n-- \nPerrin", "Perrin", "", "Hi"},
            {"Hi", "", "X", "Hi\n\n-- \nX"},
        };
        bool ok = true;
        for (const Swap &s : swaps)
            ok = ok
                && Draft::swapSignature(QString::fromUtf8(s.body), QString::fromUtf8(s.old), QString::fromUtf8(s.fresh))
                    == QString::fromUtf8(s.result);
        check(QStringLiteral("signature: swapped when From changes, kept when edited, added when there was none"), ok);
    }
    const QString perrin = QStringLiteral("Perrin");
    // isEmpty() is given the signature so that it can discount the block. With that block alone
    // the draft is empty, but with "Hi" above it there is something to keep.
    check(QStringLiteral("signature: a draft with only the signature is empty"),
          draft(Draft::signatureBlock(perrin)).isEmpty(perrin)
              && !draft(QStringLiteral("Hi\n\n-- \nPerrin")).isEmpty(perrin)
              && draft(QStringLiteral("x")).written() == QLatin1String("x"));
    // Text below the signature counts as written too, otherwise the draft would be thrown away
    // with it. White space alone doesn't count.
    check(QStringLiteral("signature: text typed below the signature keeps the draft"),
          !draft(Draft::signatureBlock(perrin) + QStringLiteral("\n\nPS call me")).isEmpty(perrin)
              && draft(QStringLiteral(" \n")).isEmpty(perrin));

    Draft withFile = draft(QStringLiteral("x"));
    withFile.files = {QUrl::fromLocalFile(QStringLiteral("/tmp/a b.pdf"))};
    const SavedDraft sa(withFile);
    // Not const, because the merge check gives it HTML after the plain-text case has been tested.
    SavedDraft sb(draft(QStringLiteral("half")));
    const SavedDraft sc(draft(QStringLiteral("a<b")));
    Draft withRecipients = draft(QStringLiteral("x"));
    withRecipients.to = QStringLiteral("b@b.io");
    withRecipients.cc = QStringLiteral("c@c.io");
    withRecipients.bcc = QStringLiteral("d@d.io");
    const SavedDraft ss(withRecipients);
    {
        // The stored draft's text comes first, then a blank line, then the newer text. Neither
        // side has formatting yet, so the result must have none.
        const SavedDraft plain = sc.merged(sb);
        bool ok = plain.body == QLatin1String("half\n\na<b") && !plain.html;
        sb.html = QStringLiteral("<b>half</b>");
        // Once one side has HTML the result needs it too: the plain side is escaped, so a<b
        // becomes a&lt;b, and an empty div stands for the blank line.
        ok = ok && sc.merged(sb).html == QStringLiteral("<b>half</b><div><br></div>a&lt;b");
        ok = ok && sc.merged(std::nullopt) == sc;
        const SavedDraft copy = sc;
        // Merging with an equal draft must not double the text, which would otherwise grow each
        // time the same draft is stored.
        ok = ok && sc.merged(copy) == sc;
        ok = ok && sa.merged(sb).files == sa.files;
        check(QStringLiteral("drafts: storing over a different draft keeps both (text and formatting); none or the same simply stores"),
              ok);
    }
    {
        const Draft reopened = sa.draft(std::nullopt, std::nullopt);
        // The space in the file name must survive the trip through the saved form, hence the fully
        // decoded path. The JSON has no files entry and must still decode.
        const bool ok = !reopened.files.isEmpty()
            && reopened.files.first().path(QUrl::FullyDecoded) == QLatin1String("/tmp/a b.pdf")
            && decoded(R"({"from":"a","to":"","subject":"","body":"","quote":""})");
        check(QStringLiteral("drafts: attachments kept with a closed draft"), ok);
    }
    {
        // The JSON has neither cc nor bcc. Both must read as empty instead of making the whole
        // draft fail to decode.
        const std::optional<SavedDraft> j2 = decoded(R"({"from":"a","to":"b@b.io","subject":"s","body":"x","quote":""})");
        bool ok = j2.has_value();
        if (ok) {
            const Draft old = j2->draft(std::nullopt, std::nullopt);
            const Draft recipients = ss.draft(std::nullopt, std::nullopt);
            ok = old.cc.isEmpty() && old.bcc.isEmpty() && recipients.to == QLatin1String("b@b.io")
                && recipients.cc == QLatin1String("c@c.io") && recipients.bcc == QLatin1String("d@d.io");
        }
        check(QStringLiteral("drafts: Cc and Bcc kept; a draft saved before them decodes with both empty"), ok);
    }
}

void waitingChecks()
{
    // Has to come before the calls to mail(), so that the rows' ages and the time passed to
    // Waiting::threads() are measured from the same instant.
    reference = QDateTime::currentDateTimeUtc();
    const QSet<QString> sent{QStringLiteral("SENT")};
    // Thread t1 was sent 48 hours ago and has no answer, so it waits. In t2 a received message
    // from 2 hours ago follows the sent one, and t3 is just 3 hours old, so neither waits.
    QList<Mail> rows{mail(QStringLiteral("1"), QStringLiteral("t1"), sent, 48),
                     mail(QStringLiteral("2"), QStringLiteral("t2"), sent, 48),
                     mail(QStringLiteral("3"), QStringLiteral("t2"), {QStringLiteral("INBOX")}, 2),
                     mail(QStringLiteral("4"), QStringLiteral("t3"), sent, 3)};
    // All rows get the same question, so the wording can't be what separates them.
    for (Mail &row : rows)
        row.snippet = QStringLiteral("Can you confirm?");
    // Waiting On holds message ids (account "/" gid): t1's last message is row 1.
    check(QStringLiteral("waiting: you wrote last over a day ago; not after a reply, not within a day"),
          Waiting::threads(rows, reference) == QSet<QString>{rows[0].id()});

    struct Text {
        const char *text;
        bool expects;
    };
    // The second text asks for something without a question mark and still waits. In the last one
    // the question stands in the quoted message after "wrote:", so it isn't the writer's own and
    // must not count.
    const Text texts[] = {
        {"Following up on my note last week: does Tuesday work for you?", true},
        {"Could you send the form when you get a chance. Best, Perrin", true},
        {"Hi Dr. Velden, Thank you, looking forward to talking to you next week. Best, Perrin", false},
        {"Okay I understand. Thank you for checking on it for me.", false},
        {"Thanks! On Tue, Nov 10, 2026 at 4:53 PM Tobrin wrote: Can you come in Monday?", false},
    };
    bool ok = true;
    for (const Text &t : texts)
        ok = ok && Waiting::expectsReply(QString::fromUtf8(t.text)) == t.expects;
    check(QStringLiteral("waiting: a question or request waits; a thank-you or closer doesn't"), ok);
}

void addressListChecks()
{
    // Splitting at every comma would give four entries here; the one inside the quotes belongs to
    // the first name.
    const QList<Address::Pair> list =
        Address::list(QStringLiteral("\"Okafor, Tamsin R Jr\" <d@d.io>, bob@e.io, Ilse Okafor <f@f.io>"));
    check(QStringLiteral("address lists: commas inside quoted names don't split"),
          list.size() == 3 && list[0].email == QLatin1String("d@d.io") && list[1].email == QLatin1String("bob@e.io")
              && list[2].email == QLatin1String("f@f.io"));
    // "Okafor, Tamsin R Jr" is turned round and loses its initial and suffix. Without a name, the
    // part before the @ is used, with dots as spaces and capitals added. The size is tested again
    // because list[1] would otherwise be read from a list that may be too short.
    check(QStringLiteral("address: a friendly name for rows"),
          list.size() == 3 && Address::friendly(list[0]) == QLatin1String("Tamsin Okafor")
              && Address::friendly(list[1]) == QLatin1String("Bob")
              && Address::friendly({QString(), QStringLiteral("tamsin.okafor@x.io")}) == QLatin1String("Tamsin Okafor"));
}

void draftMergeCheck()
{
    const SavedDraft p(draft(QStringLiteral("app")));
    const SavedDraft q(draft(QStringLiteral("mcp")));
    // The arguments are the drafts on disk, those this process last knew of, and those it holds
    // now. "old" was known and is gone, so it was deleted here and is dropped; "mcp" was not
    // known, so another process wrote it and it stays; "new" is added.
    const SavedDraft::Drafts result = SavedDraft::merged({{QStringLiteral("old"), p}, {QStringLiteral("mcp"), q}},
                                                         {{QStringLiteral("old"), p}}, {{QStringLiteral("new"), p}});
    check(QStringLiteral("drafts: a save keeps what another process put on disk and drops only what this one deleted"),
          result.keys() == QStringList{QStringLiteral("mcp"), QStringLiteral("new")}
              && result.value(QStringLiteral("mcp")).body == QLatin1String("mcp"));
}

void oldAccountCheck()
{
    // The record names a kind but no hosts or ports, so servers() has to fill in the iCloud ones,
    // with 993 for IMAP and 587 for SMTP.
    const std::optional<Account> account = Account::fromJson(
        QJsonDocument::fromJson(R"({"email":"old@icloud.com","tint":1,"kind":"imap"})").object());
    const MailServers expected{MailServers::icloudImapHost, 993, MailServers::icloudSmtpHost, 587, false,
                               QStringLiteral("guess"), std::nullopt, std::nullopt};
    check(QStringLiteral("accounts: saved before ports existed, an IMAP account keeps iCloud's servers"),
          account && account->servers() == expected && account->provider() == QLatin1String("iCloud")
              && !account->isOutlook());
}

void migrationChecks()
{
    // Random names keep both domains apart from the real settings and from other runs.
    const QString oldName = QStringLiteral("tidewick-selfcheck-old-") + upperUuid();
    const QString newName = QStringLiteral("tidewick-selfcheck-new-") + upperUuid();
    Defaults old(oldName);
    Defaults target(newName);
    // Without two usable stores there is nothing to compare, so the function returns before any
    // check is reported.
    if (!old.isValid() || !target.isValid())
        return;
    old.set(QVariantMap{{QStringLiteral("accounts"), QByteArray("[1]")},
                        {QStringLiteral("theme"), QStringLiteral("dark")},
                        {QStringLiteral("drafts"), QByteArray("{}")}});
    // The source is passed by name, so the migration reads what has been stored under that domain
    // and not the object above.
    Migration::run(target, oldName);
    check(QStringLiteral("migration: copies the old domain's settings once and marks it"),
          target.data(QStringLiteral("accounts")) == QByteArray("[1]")
              && target.string(QStringLiteral("theme")) == QStringLiteral("dark")
              && target.data(QStringLiteral("drafts")).has_value()
              && target.string(QStringLiteral("migratedFrom")) == oldName);

    // Both changes would show a second copy: the theme would turn light, and the removed accounts
    // would come back. The migratedFrom mark set by the first run has to prevent that.
    old.set(QStringLiteral("theme"), QStringLiteral("light"));
    target.remove(QStringLiteral("accounts"));
    Migration::run(target, oldName);
    check(QStringLiteral("migration: never runs twice"),
          target.string(QStringLiteral("theme")) == QStringLiteral("dark") && !target.contains(QStringLiteral("accounts")));
    // Both domains are stored under names that no later run will use again, so they have to be
    // removed here.
    Defaults::removePersistentDomain(oldName);
    Defaults::removePersistentDomain(newName);
}

} // namespace SelfCheck
