// Label lists, colours, Move to / Label as sets, batch deletes, the mute rule and the
// demo labels.
#include "mailbox/Labels.h"
#include "mailbox/Demo.h"
#include "model/MailRule.h"

#include <QJsonArray>
#include <QLocale>
#include <QTest>

using Set = QSet<QString>;

namespace {

// Shaped like the Gmail client's decoded label list, to show Labels::gmail takes it as is.
struct Answer {
    // Labels::gmail can't name this local type, so it has to work on the member names and
    // optionals. Renaming one here breaks that match.
    struct Item {
        struct Colour {
            // Optional inside an optional colour: an item may lack the colour object, or have one
            // with no background. Both have to end up as a label without colour.
            std::optional<QString> backgroundColor;
        };
        QString id, name;
        std::optional<QString> type, labelListVisibility;
        std::optional<Colour> color;
    };
    std::optional<QList<Item>> labels;
};

// Builds a label of account "a" with no colour. An empty name falls back to the id, so tests that
// don't care about names can leave it out.
MailLabel label(const QString &id, const QString &name = {}, std::optional<QString> folder = {})
{
    return {QStringLiteral("a"), id, name.isEmpty() ? id : name, std::nullopt, folder};
}

// Reduces a list to its label ids, so one comparison checks both which labels are present and
// their order.
QStringList values(const QList<MailLabel> &labels)
{
    QStringList out;
    for (const MailLabel &l : labels)
        out.append(l.label);
    return out;
}

} // namespace

class TestLabels : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the other tests. It fixes the default locale so that steps which follow it,
    // such as name collation, don't vary with the machine's settings.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void gmailList()
    {
        Answer answer;
        // INBOX is dropped as a system label, Label_4 because it is hidden, and Label_6 because
        // its type is "User" and case counts. The other three user labels are sorted by name:
        // Clients/Acme, shown if unread, zeta. Spam and Trash always close the list, so TRASH
        // appears although the answer has none, and SPAM appears once.
        answer.labels = QList<Answer::Item>{
            {"INBOX", "INBOX", "system", {}, {}},
            {"Label_9", "zeta", "user", {}, {}},
            {"Label_3", "Clients/Acme", "user", {}, Answer::Item::Colour{"#4a86e8"}},
            {"Label_4", "hidden", "user", "labelHide", {}},
            {"Label_5", "shown if unread", "user", "labelShowIfUnread", Answer::Item::Colour{}},
            {"Label_6", "Odd type", "User", {}, {}},
            {"SPAM", "SPAM", "system", {}, {}},
        };
        const QList<MailLabel> labels = Labels::gmail(answer, QStringLiteral("a"));
        QCOMPARE(values(labels), (QStringList{"Label_3", "Label_5", "Label_9", "SPAM", "TRASH"}));
        QCOMPARE(labels[0].color, std::optional<QString>("#4a86e8"));
        QCOMPARE(labels[0].icon().kind, MenuIcon::Kind::dot);
        QCOMPARE(labels[0].icon().color, QColor(0x4a, 0x86, 0xe8));
        QVERIFY(!labels[1].color);
        QCOMPARE(labels[2].icon(), MenuIcon::named("tag"));
        // The entry has its own display name, not the SPAM that the server sent.
        QCOMPARE(labels[3].name, QStringLiteral("Spam"));
        QCOMPARE(labels[4].icon(), MenuIcon::named("trash"));
        for (const MailLabel &l : labels)
            QVERIFY(l.account == QLatin1String("a") && !l.folder);
        // An answer without any label list still yields the two fixed entries.
        QCOMPARE(values(Labels::gmail(Answer{}, QStringLiteral("a"))), (QStringList{"SPAM", "TRASH"}));
    }

    void imapList()
    {
        // INBOX is left out in any letter case, so Inbox goes too, as do the Sent and Drafts
        // folders and the two that can't be opened. Junk and Deleted Messages return as SPAM and
        // TRASH at the end. Lower-case junk is another folder than Junk and stays, and so does
        // Archive despite its attribute.
        const Labels::FolderList folders{
            {"INBOX", {}}, {"Sent Messages", {"\\sent"}}, {"Drafts", {"\\drafts"}}, {"Junk", {"\\junk"}},
            {"Deleted Messages", {"\\trash"}}, {"Work", {"\\haschildren"}}, {"Archive", {"\\archive"}},
            {"Parent", {"\\noselect"}}, {"Gone", {"\\nonexistent"}}, {"receipts", {}}, {"Inbox", {}},
            {"junk", {}}, {"Folder 10", {}}, {"Folder 2", {}}};
        const Labels::Special special{"INBOX", "Sent Messages", "Drafts", "Junk", "Deleted Messages"};
        const QList<MailLabel> labels = Labels::imap(folders, QStringLiteral("a"), special);
        // Sorting ignores case, so receipts comes before Work, and compares digits as numbers, so
        // Folder 2 comes before Folder 10.
        QCOMPARE(values(labels), (QStringList{"Archive", "Folder 2", "Folder 10", "junk", "receipts", "Work", "SPAM", "TRASH"}));
        // The id is fixed but the folder keeps the server's own name, which differs between
        // servers.
        QCOMPARE(labels[6].folder, std::optional<QString>("Junk"));
        QCOMPARE(labels[7].folder, std::optional<QString>("Deleted Messages"));
        QCOMPARE(labels[0].icon(), MenuIcon::named("folder"));
        QCOMPARE(labels[6].icon(), MenuIcon::named("xmark.octagon"));
        // No Junk or Trash on the server: no Spam or Trash entry.
        QCOMPARE(values(Labels::imap({{"Work", {}}}, QStringLiteral("a"), special)), QStringList{"Work"});
    }

    void sortedKeepsEqualNamesInOrder()
    {
        // "b" and "B" compare as equal, so only a stable sort keeps 1 ahead of 2. The colour given
        // to the second must not influence the order.
        QList<MailLabel> labels{label("1", "b"), label("2", "B"), label("3", "a")};
        labels[1].color = QStringLiteral("#000000");
        const QList<MailLabel> out = Labels::sorted(labels);
        QCOMPARE(values(out), (QStringList{"3", "1", "2"}));
    }

    // Only a # followed by exactly six hex digits counts, in either case. QColor's own parser also
    // takes names and shorter forms such as red and #fff, so the text has to be checked before it
    // gets there.
    void color_data()
    {
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<QColor>("expected"); // invalid = none
        QTest::newRow("red") << std::optional<QString>("#ff0000") << QColor(255, 0, 0);
        QTest::newRow("upper") << std::optional<QString>("#4A86E8") << QColor(0x4a, 0x86, 0xe8);
        QTest::newRow("lower") << std::optional<QString>("#4a86e8") << QColor(0x4a, 0x86, 0xe8);
        QTest::newRow("name") << std::optional<QString>("red") << QColor();
        QTest::newRow("five digits") << std::optional<QString>("#12345") << QColor();
        QTest::newRow("three digits") << std::optional<QString>("#fff") << QColor();
        // This has the right length and the leading #, and a number parser would accept the sign,
        // so each character has to be a hex digit.
        QTest::newRow("sign") << std::optional<QString>("#+12345") << QColor();
        QTest::newRow("not hex") << std::optional<QString>("#12345g") << QColor();
        QTest::newRow("no hash") << std::optional<QString>("1234567") << QColor();
        QTest::newRow("absent") << std::optional<QString>() << QColor();
    }
    void color()
    {
        QFETCH(std::optional<QString>, text);
        QFETCH(QColor, expected);
        const auto got = Labels::color(text);
        // Compares presence first. An invalid QColor in the table stands for no result, and the
        // colour checks below only run when there is one.
        QCOMPARE(got.has_value(), expected.isValid());
        if (got) {
            QCOMPARE(got->rgb(), expected.rgb());
            // rgb() leaves out the alpha channel, so opacity needs its own check.
            QCOMPARE(got->alphaF(), 1.0f);
        }
    }

    // The icon is chosen by the fixed ids first: INBOX, SPAM and TRASH keep their symbols even
    // when a folder or a colour is set. Among the rest, a readable colour gives a dot, as
    // gmailList shows, a folder gives the folder symbol, and a label with neither gives the tag.
    void icon_data()
    {
        QTest::addColumn<MailLabel>("label");
        QTest::addColumn<QString>("symbol");
        MailLabel inboxFolder = label("INBOX", "Inbox", QStringLiteral("INBOX"));
        inboxFolder.color = QStringLiteral("#ff0000");
        QTest::newRow("inbox with folder") << inboxFolder << "tray";
        QTest::newRow("junk") << label("SPAM", "Spam", QStringLiteral("Junk")) << "xmark.octagon";
        QTest::newRow("trash") << label("TRASH") << "trash";
        // A colour that can't be parsed counts as none, so this label gets the tag and not a dot.
        MailLabel bad = label("Label_1");
        bad.color = QStringLiteral("blue");
        QTest::newRow("malformed colour") << bad << "tag";
        QTest::newRow("folder") << label("Work", "Work", QStringLiteral("Work")) << "folder";
        QTest::newRow("plain") << label("Label_2") << "tag";
    }
    void icon()
    {
        // From here on the local variable hides the label() helper of the same name.
        QFETCH(MailLabel, label);
        QFETCH(QString, symbol);
        QCOMPARE(label.icon(), MenuIcon::named(symbol));
    }

    // Label as only adds. A move adds the target and removes INBOX and the label the mail is
    // viewed under. A move to the inbox instead removes SPAM and TRASH whatever the source, since
    // mail in either place would not show up in the inbox.
    void change_data()
    {
        QTest::addColumn<MailLabel>("to");
        QTest::addColumn<bool>("labelAs");
        QTest::addColumn<std::optional<MailLabel>>("from");
        QTest::addColumn<Set>("add");
        QTest::addColumn<Set>("remove");
        const MailLabel x = label("Label_3"), l = label("Label_7"), inbox = label("INBOX"), spam = label("SPAM"),
                        trash = label("TRASH");
        using O = std::optional<MailLabel>;
        QTest::newRow("label as") << x << true << O() << Set{"Label_3"} << Set{};
        QTest::newRow("label as, viewing") << x << true << O(l) << Set{"Label_3"} << Set{};
        QTest::newRow("move") << x << false << O() << Set{"Label_3"} << Set{"INBOX"};
        QTest::newRow("move from L") << x << false << O(l) << Set{"Label_3"} << Set{"INBOX", "Label_7"};
        // The target must not appear in the remove set as well, or one request would both add and
        // remove Label_3.
        QTest::newRow("move from itself") << x << false << O(x) << Set{"Label_3"} << Set{"INBOX"};
        QTest::newRow("inbox") << inbox << false << O() << Set{"INBOX"} << Set{"SPAM", "TRASH"};
        QTest::newRow("inbox from spam") << inbox << false << O(spam) << Set{"INBOX"} << Set{"SPAM", "TRASH"};
        QTest::newRow("inbox from L") << inbox << false << O(l) << Set{"INBOX"} << Set{"SPAM", "TRASH", "Label_7"};
        QTest::newRow("spam from L") << spam << false << O(l) << Set{"SPAM"} << Set{"INBOX", "Label_7"};
        QTest::newRow("trash from L") << trash << false << O(l) << Set{"TRASH"} << Set{"INBOX", "Label_7"};
        // Leaving the trash needs no special rule: TRASH is removed here as the label being
        // viewed.
        QTest::newRow("X from trash") << x << false << O(trash) << Set{"Label_3"} << Set{"INBOX", "TRASH"};
    }
    void change()
    {
        QFETCH(MailLabel, to);
        QFETCH(bool, labelAs);
        QFETCH(std::optional<MailLabel>, from);
        QFETCH(Set, add);
        QFETCH(Set, remove);
        const Labels::Change got = Labels::change(to, labelAs, from);
        QCOMPARE(got.add, add);
        QCOMPARE(got.remove, remove);
    }

    // A body holds at most 1000 ids, so 1001 leaves one for a second body and 2500 gives 1000,
    // 1000 and 500. No ids give no body at all, not one with an empty list.
    void batchDelete_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("sizes");
        QTest::newRow("none") << 0 << QList<int>{};
        QTest::newRow("one") << 1 << QList<int>{1};
        QTest::newRow("exactly 1000") << 1000 << QList<int>{1000};
        QTest::newRow("1001") << 1001 << QList<int>{1000, 1};
        QTest::newRow("2500") << 2500 << QList<int>{1000, 1000, 500};
    }
    void batchDelete()
    {
        QFETCH(int, count);
        QFETCH(QList<int>, sizes);
        QStringList ids;
        // The ids are all different, so the final comparison notices one that is lost, repeated or
        // moved across a batch border.
        for (int i = 0; i < count; ++i)
            ids.append(QString::number(i));
        QStringList joined;
        QList<int> got;
        for (const QJsonObject &body : Labels::batchDelete(ids)) {
            QCOMPARE(body.keys(), QStringList{"ids"});
            const QJsonArray list = body.value("ids").toArray();
            got.append(int(list.size()));
            for (const QJsonValue &v : list)
                joined.append(v.toString());
        }
        QCOMPARE(got, sizes);
        QCOMPARE(joined, ids); // every id once, in order
    }

    // Only a from rule that archives can mute. Its text is compared whole, after case is ignored
    // and spaces and tabs at the ends are dropped. A line break at the end is kept and prevents
    // the match, and the address itself isn't trimmed.
    void mutes_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("mutes");
        QTest::newRow("trimmed, any case") << "from" << " \tPerrin@Example.com " << "archive" << "perrin@example.com" << true;
        QTest::newRow("other action") << "from" << "perrin@example.com" << "read" << "perrin@example.com" << false;
        QTest::newRow("other field") << "to" << "perrin@example.com" << "archive" << "perrin@example.com" << false;
        QTest::newRow("line break kept") << "from" << "perrin@example.com\n" << "archive" << "perrin@example.com" << false;
        QTest::newRow("address not trimmed") << "from" << "perrin@example.com" << "archive" << " perrin@example.com" << false;
        QTest::newRow("another address") << "from" << "erin@example.com" << "archive" << "perrin@example.com" << false;
    }
    void mutes()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, action);
        QFETCH(QString, address);
        QFETCH(bool, mutes);
        MailRule rule;
        // The result is dereferenced unchecked, so the table may only use field and action names
        // that MailRule knows.
        rule.field = *MailRule::fieldFrom(field);
        rule.text = text;
        rule.action = *MailRule::actionFrom(action);
        // Archiving has no use for a value, and a leftover one must not stop the rule from muting.
        rule.value = "x";
        QCOMPARE(rule.mutes(address), mutes);
    }

    void ruleJson()
    {
        MailRule rule;
        rule.field = MailRule::Field::subject;
        // The outer spaces must survive writing and reading, or the round trip below would not
        // compare equal. Trimming belongs to matching, not to storage.
        rule.text = QStringLiteral(" Invoice ");
        rule.action = MailRule::Action::label;
        rule.value = QStringLiteral(" Money ");
        const QJsonObject object = rule.toJson();
        // QJsonObject returns its keys in alphabetical order, whatever order they were inserted
        // in.
        QCOMPARE(object.keys(), (QStringList{"action", "field", "id", "text", "value"}));
        QCOMPARE(object.value("id").toString(), rule.id.toString(QUuid::WithoutBraces).toUpper());
        QCOMPARE(object.value("field").toString(), QStringLiteral("subject"));
        QCOMPARE(object.value("action").toString(), QStringLiteral("label"));
        QCOMPARE(MailRule::fromJson(object), std::optional(rule));
        QVERIFY(MailRule{} != rule);
    }

    // Each row replaces, adds or removes one key of an otherwise readable object, so a refusal can
    // only come from that key.
    void ruleRead_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value"); // undefined: the key is left out
        QTest::addColumn<bool>("readable");
        QTest::newRow("as written") << "text" << QJsonValue("x") << true;
        QTest::newRow("unknown key ignored") << "extra" << QJsonValue(1) << true;
        // Ids are written in upper case but read in either.
        QTest::newRow("lower-case id") << "id" << QJsonValue("e621e1f8-c36c-495a-93fc-0c247a3e6e5f") << true;
        QTest::newRow("id not a UUID") << "id" << QJsonValue("rule-1") << false;
        // QUuid would parse the braced form too, so the reader has to refuse it by a check of its
        // own.
        QTest::newRow("id with braces") << "id" << QJsonValue("{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}") << false;
        QTest::newRow("sixth action") << "action" << QJsonValue("forward") << false;
        QTest::newRow("action in other case") << "action" << QJsonValue("Archive") << false;
        QTest::newRow("unknown field") << "field" << QJsonValue("cc") << false;
        QTest::newRow("text not a string") << "text" << QJsonValue(3) << false;
        // The key is required even for actions that need no value. An empty string, as in the base
        // object below, is enough.
        QTest::newRow("value missing") << "value" << QJsonValue(QJsonValue::Undefined) << false;
    }
    void ruleRead()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(bool, readable);
        QJsonObject object{{"id", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"}, {"field", "from"}, {"text", "ann"},
                           {"action", "star"}, {"value", ""}};
        if (value.isUndefined())
            object.remove(key);
        else
            object.insert(key, value);
        QCOMPARE(MailRule::fromJson(object).has_value(), readable);
    }

    void ruleRawValues()
    {
        // The loops prove only that raw and the reading functions undo each other, for the cases
        // listed in allFields and allActions. A renamed text would still pass them, though rules
        // already saved under the old one would no longer load, so two texts are also checked
        // literally.
        for (const MailRule::Field field : MailRule::allFields)
            QCOMPARE(MailRule::fieldFrom(MailRule::raw(field)), std::optional(field));
        for (const MailRule::Action action : MailRule::allActions)
            QCOMPARE(MailRule::actionFrom(MailRule::raw(action)), std::optional(action));
        QCOMPARE(MailRule::raw(MailRule::Field::attachment), QStringLiteral("attachment"));
        QCOMPARE(MailRule::raw(MailRule::Action::category), QStringLiteral("category"));
        // Reading is exact: neither case nor outer spaces are forgiven.
        QCOMPARE(MailRule::fieldFrom("From"), std::nullopt);
        QCOMPARE(MailRule::actionFrom(" read"), std::nullopt);
    }

    void identityAndHash()
    {
        const MailLabel a = label("Label_1", "One");
        MailLabel b = a;
        // The optional now holds a null string, which differs from holding nothing.
        b.color = QString();
        QVERIFY(a != b); // absent is not empty
        QCOMPARE(a.id(), QStringLiteral("a|Label_1"));
        // The repeated a collapses into one entry, which needs equal labels to hash alike, while b
        // stays separate.
        QSet<MailLabel> set{a, b, a};
        QCOMPARE(set.size(), 2);
    }

    void demoLabels()
    {
        // The list has the same shape as a real Gmail one: user labels in name order, then Spam
        // and Trash.
        const QList<MailLabel> labels = Demo::labels(QStringLiteral("d@x"));
        QCOMPARE(values(labels), (QStringList{"Label_1", "Label_2", "SPAM", "TRASH"}));
        QCOMPARE(labels[0].name, QStringLiteral("Clients"));
        QCOMPARE(labels[1].color, std::optional<QString>("#16a765"));
        // A dot appears only for a colour that parses, so this also shows that Clients has one.
        QCOMPARE(labels[0].icon().kind, MenuIcon::Kind::dot);
    }
};

QTEST_GUILESS_MAIN(TestLabels)
#include "tst_labels.moc"
