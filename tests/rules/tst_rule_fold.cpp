// Matching one rule against a message, folding all rules into one effect, patching a row.
#include "model/MailRule.h"
#include "rules/Rules.h"

#include <QTest>

using Effect = MailRule::Effect;
using Labels = QSet<QString>;

namespace {
// Fills the four members that the tables vary and leaves the rest of MailRule at its defaults. The
// rows of matches_data omit the action because matching looks only at the field and the text;
// value matters only to category and label rules.
MailRule rule(MailRule::Field field, const QString &text, MailRule::Action action = MailRule::Action::archive,
              const QString &value = {})
{
    MailRule made;
    made.field = field;
    made.text = text;
    made.action = action;
    made.value = value;
    return made;
}

// The message that both tables start from. Each searched part holds a word the other parts lack:
// "zeller" is only in the name, "acme" only in To, "boss" only in Cc, "newsletter" only in the
// snippet. A hit or a miss therefore tells which part was searched, so keep the words apart when
// changing the text.
Mail zell()
{
    Mail mail;
    mail.account = QStringLiteral("me@example.com");
    mail.gid = QStringLiteral("1");
    mail.fromName = QStringLiteral("Joanna Zeller");
    mail.fromEmail = QStringLiteral("jz@shop.example");
    mail.to = QStringLiteral("Team <team@acme.example>");
    mail.cc = QStringLiteral("boss@corp.example");
    mail.subject = QStringLiteral("Your Invoice");
    mail.snippet = QStringLiteral("newsletter inside");
    mail.labels = {QStringLiteral("INBOX"), QStringLiteral("UNREAD")};
    return mail;
}
} // namespace

// QTest::addColumn and QFETCH carry values through QVariant, which needs these types declared as
// metatypes. The declarations have to stand outside any namespace and ahead of their first use;
// QList<MailRule> then works without one of its own.
Q_DECLARE_METATYPE(MailRule)
Q_DECLARE_METATYPE(Mail)
Q_DECLARE_METATYPE(Effect)

class TestRuleFold : public QObject {
    Q_OBJECT

private slots:
    void matches_data()
    {
        QTest::addColumn<MailRule>("rule");
        QTest::addColumn<bool>("hasAttachment");
        QTest::addColumn<bool>("expected");
        using F = MailRule::Field;
        QTest::newRow("name alone, other case") << rule(F::from, "ZELLER") << false << true;
        QTest::newRow("address alone") << rule(F::from, "shop.example") << false << true;
        QTest::newRow("across name and address") << rule(F::from, "zeller jz@") << false << true;
        QTest::newRow("substring of a word") << rule(F::from, "ann") << false << true;
        // The needle ends in a no-break space, so trimming has to remove Unicode spaces as well as
        // blanks and tabs.
        QTest::newRow("trimmed needle") << rule(F::from, " \t zeller\u00a0") << false << true;
        // The text is looked for whole, comma included. If it were split at the comma, "zeller"
        // would hit and the row would fail.
        QTest::newRow("comma is not an alternative") << rule(F::from, "zeller,nobody") << false << false;
        QTest::newRow("to list") << rule(F::to, "acme") << false << true;
        QTest::newRow("cc is not looked at") << rule(F::to, "boss") << false << false;
        QTest::newRow("subject") << rule(F::subject, "invoice") << false << true;
        QTest::newRow("snippet is not looked at") << rule(F::subject, "newsletter") << false << false;
        // Trimming leaves nothing here, and every string contains the empty string, so without a
        // check of its own such a rule would act on all mail.
        QTest::newRow("blank text never matches") << rule(F::from, "   ") << false << false;
        QTest::newRow("empty subject text") << rule(F::subject, "") << false << false;
        // An attachment rule goes by the flag alone: empty text still matches when it is set, and
        // in the next row "zeller", which is in the sender's name, does not help when it is clear.
        QTest::newRow("attachment, empty text") << rule(F::attachment, "") << true << true;
        QTest::newRow("attachment absent") << rule(F::attachment, "zeller") << false << false;
    }
    void matches()
    {
        QFETCH(MailRule, rule);
        QFETCH(bool, hasAttachment);
        QFETCH(bool, expected);
        QCOMPARE(rule.matches(zell(), hasAttachment), expected);
    }

    void effect_data()
    {
        QTest::addColumn<QList<MailRule>>("rules");
        QTest::addColumn<Mail>("mail");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<bool>("imap");
        QTest::addColumn<Effect>("expected");
        using F = MailRule::Field;
        using A = MailRule::Action;

        // Five of the six rules match and each leaves its own trace: archive removes INBOX, read
        // removes UNREAD, star adds STARRED, and " Money " arrives trimmed. The sixth would
        // archive too but matches nobody.
        const QList<MailRule> six{rule(F::from, "zell"),
                                  rule(F::subject, "invoice", A::read),
                                  rule(F::to, "acme", A::star),
                                  rule(F::from, "zell", A::category, "receipts"),
                                  rule(F::from, "zell", A::label, " Money "),
                                  rule(F::from, "nobody")};
        QTest::newRow("every matching rule acts")
            << six << zell() << false << false
            << Effect{{"STARRED"}, {"INBOX", "UNREAD"}, QStringLiteral("receipts"), {"Money"}};

        // This message is already out of the inbox, read, starred and in "receipts". An effect
        // holds only differences from the message, so four matching rules and the mute together
        // leave it empty.
        Mail settled = zell();
        settled.labels = {QStringLiteral("STARRED")};
        settled.category = QStringLiteral("receipts");
        QTest::newRow("already so is empty, muted too")
            << QList<MailRule>{rule(F::from, "zell"), rule(F::from, "zell", A::star),
                               rule(F::from, "zell", A::category, "receipts"), rule(F::from, "zell", A::read)}
            << settled << true << false << Effect{};
        QTest::newRow("label does nothing on IMAP")
            << QList<MailRule>{rule(F::from, "zell", A::label, "Money")} << zell() << false << true << Effect{};
        QTest::newRow("muted alone leaves the inbox")
            << QList<MailRule>{} << zell() << true << false << Effect{{}, {"INBOX"}, {}, {}};
        QTest::newRow("blank label and empty category ignored")
            << QList<MailRule>{rule(F::from, "zell", A::label, " \t"), rule(F::from, "zell", A::category, "")}
            << zell() << false << false << Effect{};

        // The message starts in "other". The first rule moves it to "receipts"; the second asks
        // for the category the message already has, which counts as no change and leaves
        // "receipts" standing. In the row after this one the message has neither category, so both
        // rules count and the later one wins.
        Mail other = zell();
        other.category = QStringLiteral("other");
        QTest::newRow("same category later does not undo")
            << QList<MailRule>{rule(F::from, "zell", A::category, "receipts"),
                               rule(F::from, "zell", A::category, "other")}
            << other << false << false << Effect{{}, {}, QStringLiteral("receipts"), {}};
        QTest::newRow("last differing category wins")
            << QList<MailRule>{rule(F::from, "zell", A::category, "other"),
                               rule(F::from, "zell", A::category, "receipts")}
            << zell() << false << false << Effect{{}, {}, QStringLiteral("receipts"), {}};
        // Equal names are not merged by the fold, so code that turns names into labels has to cope
        // with repeats.
        QTest::newRow("a name twice stays twice")
            << QList<MailRule>{rule(F::from, "zell", A::label, "Money"), rule(F::from, "zell", A::label, "Money")}
            << zell() << false << false << Effect{{}, {}, {}, {"Money", "Money"}};
    }
    void effect()
    {
        QFETCH(QList<MailRule>, rules);
        QFETCH(Mail, mail);
        QFETCH(bool, muted);
        QFETCH(bool, imap);
        QFETCH(Effect, expected);
        const Effect effect = MailRule::effect(rules, mail, false, muted, imap);
        // Compared part by part, so that a failure names the part that differs.
        QCOMPARE(effect.add, expected.add);
        QCOMPARE(effect.remove, expected.remove);
        QCOMPARE(effect.category, expected.category);
        QCOMPARE(effect.labelNames, expected.labelNames);
        QCOMPARE(effect.isEmpty(), expected.isEmpty());
    }

    void patched()
    {
        Mail row = zell();
        row.labels = {QStringLiteral("INBOX")};
        row.needsReply = true;
        QCOMPARE(Rules::patched(row, {"STARRED"}, {}, std::nullopt).labels, (Labels{"INBOX", "STARRED"}));
        // INBOX is both added and removed, and the result is empty: additions are applied first
        // and removals last. The other order would leave INBOX on the row.
        const Mail moved = Rules::patched(row, {"INBOX"}, {"INBOX"}, QStringLiteral("receipts"));
        QCOMPARE(moved.labels, Labels{});
        QCOMPARE(moved.category, QStringLiteral("receipts"));
        // Patching touches labels and category only; the reply flag set above has to come through.
        QVERIFY(moved.needsReply);
    }
};

// Creates no application object, so nothing tested here may depend on an event loop.
QTEST_APPLESS_MAIN(TestRuleFold)
#include "tst_rule_fold.moc"
