/*
 * Runs fixed label lists, folder lists, rules and names through the label, IMAP and identity
 * helpers and compares the results with written-out answers. Nothing here contacts a server:
 * Gmail's answer is a JSON literal decoded by gmailItems, and IMAP commands are compared as text.
 * The folders chosen by IMAPSync::pick are passed on to Labels::imap, so a wrong choice there also
 * shows up in the IMAP label list.
 */
#include "selfcheck/LabelChecks.h"

#include "imap/IMAPConnection.h"
#include "imap/IMAPSync.h"
#include "mailbox/Identity.h"
#include "mailbox/Labels.h"
#include "model/MailRule.h"
#include "selfcheck/SelfCheck.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace SelfCheck {

namespace {

// Gmail's label list answer, read the way the client decodes it: a list that does not
// decode counts as empty.
QList<Labels::GmailItem> gmailItems(const QByteArray &json)
{
    QList<Labels::GmailItem> items;
    // Each step of this chain gives an empty value when the one before it failed, so broken JSON
    // or a missing "labels" key ends as an empty array without a separate error path.
    const QJsonArray list = QJsonDocument::fromJson(json).object().value(QStringLiteral("labels")).toArray();
    // Keeps a missing field apart from an empty string: anything that is not a JSON string becomes
    // nullopt. A label without "color" passes through an empty object and also ends as nullopt.
    const auto optional = [](const QJsonValue &v) { return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt; };
    for (const QJsonValue &value : list) {
        const QJsonObject o = value.toObject();
        items.append({o.value(QStringLiteral("id")).toString(), o.value(QStringLiteral("name")).toString(),
                      optional(o.value(QStringLiteral("type"))), optional(o.value(QStringLiteral("labelListVisibility"))),
                      optional(o.value(QStringLiteral("color")).toObject().value(QStringLiteral("backgroundColor")))});
    }
    return items;
}

QStringList labelValues(const QList<MailLabel> &labels)
{
    QStringList values;
    for (const MailLabel &label : labels)
        values.append(label.label);
    return values;
}

// Sets just the three fields that matter to the mute check; the others keep the defaults of
// MailRule.
MailRule rule(MailRule::Field field, const QString &text, MailRule::Action action)
{
    MailRule made;
    made.field = field;
    made.text = text;
    made.action = action;
    return made;
}

} // namespace

void labelChecks()
{
    const QByteArray gmailList = R"({"labels": [
        {"id": "INBOX", "name": "INBOX", "type": "system"},
        {"id": "Label_9", "name": "zeta", "type": "user"},
        {"id": "Label_3", "name": "Clients/Acme", "type": "user", "color": {"backgroundColor": "#4a86e8", "textColor": "#ffffff"}},
        {"id": "Label_4", "name": "hidden", "type": "user", "labelListVisibility": "labelHide"},
        {"id": "SPAM", "name": "SPAM", "type": "system"}]})";
    const QString gmailAccount = QStringLiteral("a@gmail.com");
    const QList<MailLabel> gmail = Labels::gmail(gmailItems(gmailList), gmailAccount);
    // Label_3 comes before Label_9 because the order follows the names, "Clients/Acme" before
    // "zeta", not the ids or the order of the answer. TRASH is expected although the answer does
    // not list it, so the two closing entries do not depend on the server naming them. The id list
    // is compared first, which makes the indexing after it valid. A label with a colour must have
    // an icon other than the plain tag.
    check(QStringLiteral("labels: Gmail's user labels by name with colours, hidden and system ones out, then Spam and Trash"),
          labelValues(gmail) == QStringList{"Label_3", "Label_9", "SPAM", "TRASH"} && gmail[0].name == QLatin1String("Clients/Acme")
              && gmail[0].color == QLatin1String("#4a86e8") && gmail[0].icon() != MenuIcon::named(QStringLiteral("tag"))
              && gmail[1].icon() == MenuIcon::named(QStringLiteral("tag"))
              && std::all_of(gmail.begin(), gmail.end(), [&](const MailLabel &l) { return l.account == gmailAccount && !l.folder; }));

    // The last case has five digits after the #, so a leading # alone is not enough.
    check(QStringLiteral("labels: hex colours"),
          Labels::color(QStringLiteral("#ff0000")).has_value() && !Labels::color(QStringLiteral("red"))
              && !Labels::color(QStringLiteral("#12345")));

    // Flags are written in lower case with their backslash. "Work" carries a flag that must not
    // exclude it, while "[Gmail]" cannot be selected and has to go.
    const Labels::FolderList folders{
        {"INBOX", {}}, {"Sent Messages", {"\\sent"}}, {"Drafts", {"\\drafts"}}, {"Junk", {"\\junk"}},
        {"Deleted Messages", {"\\trash"}}, {"Work", {"\\haschildren"}}, {"Archive", {"\\archive"}},
        {"[Gmail]", {"\\noselect"}}, {"receipts", {}}};
    const IMAPSync::Folders special = IMAPSync::pick(folders);
    const QList<MailLabel> imap = Labels::imap(folders, QStringLiteral("someone@icloud.com"), special);
    // Three steps of the choice: the \junk flag, then a folder called "Spam" without flags, then
    // the name "Junk" when there are no folders at all.
    check(QStringLiteral("labels: IMAP Junk found by its flag, or by name"),
          special.junk == QLatin1String("Junk") && IMAPSync::pick({{QStringLiteral("Spam"), {}}}).junk == QLatin1String("Spam")
              && IMAPSync::pick({}).junk == QLatin1String("Junk"));
    QStringList imapFolders;
    for (const MailLabel &label : imap)
        imapFolders.append(label.folder.value_or(QString()));
    // "receipts" stands between "Archive" and "Work", so the sort ignores case; by character code
    // the lower-case name would come last. Junk and Deleted Messages appear under the fixed labels
    // SPAM and TRASH but keep their real folder names, which a move needs.
    check(QStringLiteral("labels: IMAP folders by name without Inbox, Sent, Drafts or unselectable ones, then Spam and Trash with their folders"),
          labelValues(imap) == QStringList{"Archive", "receipts", "Work", "SPAM", "TRASH"}
              && imapFolders == QStringList{"Archive", "receipts", "Work", "Junk", "Deleted Messages"}
              && imap[0].icon() == MenuIcon::named(QStringLiteral("folder")));

    const MailLabel work{QStringLiteral("a"), QStringLiteral("Label_3"), QStringLiteral("Work"), std::nullopt, std::nullopt};
    const MailLabel inbox{QStringLiteral("a"), QStringLiteral("INBOX"), QStringLiteral("Inbox"), std::nullopt, QStringLiteral("INBOX")};
    const MailLabel spam{QStringLiteral("a"), QStringLiteral("SPAM"), QStringLiteral("Spam"), std::nullopt, std::nullopt};
    using Set = QSet<QString>;
    // The second argument tells the two actions apart: true adds the label and removes nothing,
    // false also removes INBOX. In Change the set to add comes first, then the set to remove.
    check(QStringLiteral("move: Label as only adds; Move to also leaves the inbox"),
          Labels::change(work, true, std::nullopt) == Labels::Change{Set{"Label_3"}, Set{}}
              && Labels::change(work, false, std::nullopt) == Labels::Change{Set{"Label_3"}, Set{"INBOX"}});
    // Going back to the inbox removes TRASH along with SPAM, even though the mail came from Spam.
    // Moving from Work to Spam removes INBOX as well as the label it was opened from.
    check(QStringLiteral("move: Not spam goes back to the inbox; moving out of a label drops it"),
          Labels::change(inbox, false, spam) == Labels::Change{Set{"INBOX"}, Set{"SPAM", "TRASH"}}
              && Labels::change(spam, false, work) == Labels::Change{Set{"SPAM"}, Set{"INBOX", "Label_3"}});

    QStringList ids;
    for (int i = 0; i < 2500; ++i)
        ids.append(QString::number(i));
    // 2,500 ids split into 1,000, 1,000 and 500, so the third body shows that the remainder is
    // kept. An empty list must give no body at all, not one with an empty id array.
    const QList<QJsonObject> bodies = Labels::batchDelete(ids);
    check(QStringLiteral("empty trash: batchDelete in bodies of 1,000 ids"),
          bodies.size() == 3 && bodies[2].value(QStringLiteral("ids")).toArray().size() == 500
              && bodies[0].value(QStringLiteral("ids")).toArray().first().toString() == QLatin1String("0")
              && Labels::batchDelete({}).isEmpty());

    const QSet<QString> none;
    // The copy comes before the \Deleted flag, so the message exists in the target folder before
    // the original is marked. UID EXPUNGE names the UIDs to remove; plain EXPUNGE takes out
    // whatever in the folder is flagged \Deleted, which is why it is the last resort. The folder
    // name is quoted because it may contain a space.
    check(QStringLiteral("move: IMAP UID MOVE, else COPY + \\Deleted + expunge (only those UIDs with UIDPLUS)"),
          IMAPConnection::moveCommands({5, 7}, QStringLiteral("My Work"), {QStringLiteral("MOVE")})
                  == QStringList{QStringLiteral("UID MOVE 5,7 \"My Work\"")}
              && IMAPConnection::moveCommands({5}, QStringLiteral("A"), {QStringLiteral("UIDPLUS")})
                  == QStringList{QStringLiteral("UID COPY 5 \"A\""), QStringLiteral("UID STORE 5 +FLAGS.SILENT (\\Deleted)"),
                                 QStringLiteral("UID EXPUNGE 5")}
              && IMAPConnection::moveCommands({5}, QStringLiteral("A"), none).last() == QLatin1String("EXPUNGE"));
    check(QStringLiteral("empty trash: IMAP flags everything \\Deleted, then expunges"),
          IMAPSync::emptyTrashCommands()
              == QStringList{QStringLiteral("UID STORE 1:* +FLAGS.SILENT (\\Deleted)"), QStringLiteral("EXPUNGE")});

    const QString w = QStringLiteral("perrin@example.com");
    // A leading space and different capitals in the rule's text still match. The same address with
    // another action or another field must not count as a mute.
    check(QStringLiteral("mute sender: the rule it makes is recognised, and only that one"),
          rule(MailRule::Field::from, QStringLiteral(" Perrin@Example.com"), MailRule::Action::archive).mutes(w)
              && !rule(MailRule::Field::from, w, MailRule::Action::read).mutes(w)
              && !rule(MailRule::Field::to, w, MailRule::Action::archive).mutes(w));
}

void fromLineCheck()
{
    const QString s = QStringLiteral("p@example.com");
    const QString bracketed = QStringLiteral(" <p@example.com>");
    const QString nick = QStringLiteral("Okafor, Perrin \"Rin\"");
    const QString onde = QStringLiteral("Ondë");
    // A comma or quote in a name would break the address syntax, so such a name is put in quotes
    // with its inner quotes escaped. A non-ASCII name becomes a base64 encoded word: "Ondë" gives
    // =?UTF-8?B?T25kw6s=?=. A name of nothing but white space leaves the bare address, without
    // angle brackets.
    check(QStringLiteral("from line: a plain name, a quoted one, an encoded one, none"),
          Identity::header(QStringLiteral("Perrin Okafor"), s) == QStringLiteral("Perrin Okafor") + bracketed
              && Identity::header(nick, s) == QStringLiteral("\"Okafor, Perrin \\\"Rin\\\"\"") + bracketed
              && Identity::header(onde, s)
                     == QStringLiteral("=?UTF-8?B?") + QString::fromLatin1(onde.toUtf8().toBase64()) + QStringLiteral("?=") + bracketed
              && Identity::header(QStringLiteral(" \n"), s) == s);
}

} // namespace SelfCheck
