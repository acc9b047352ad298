#include "prefs/Prefs.h"
#include "mailbox/Mailbox.h"
#include "platform/Defaults.h"
#include "views/settings/SettingsWindow.h"

#include <QSignalSpy>
#include <QTest>

class TestSettingsWindow : public QObject {
    Q_OBJECT

private slots:
    // Each use appends its own rule, even for a sender already filtered, stores the list,
    // and leaves the window asked to open on the rules tab by way of the accounts tab.
    void filterLikeAppendsARuleAndOpensTheRules()
    {
        auto &prefs = Prefs::shared();
        MailRule other;
        other.field = MailRule::Field::subject;
        other.text = QStringLiteral("invoice");
        prefs.setRules({other});
        Mail row;
        row.fromEmail = QStringLiteral("Ann.Lee@Example.COM");

        prefs.setSettingsTab(QStringLiteral("labels"));
        QStringList tabs;
        connect(&prefs, &Prefs::settingsTabChanged, this, [&] { tabs << prefs.settingsTab(); });
        SettingsWindow::filterLike(row);
        SettingsWindow::filterLike(row);

        const MailRules rules = prefs.rules();
        QCOMPARE(rules.size(), 3);
        QCOMPARE(rules[0], other);
        for (const MailRule &rule : {rules[1], rules[2]}) {
            QCOMPARE(rule.field, MailRule::Field::from);
            QCOMPARE(rule.text, QStringLiteral("ann.lee@example.com"));
            QCOMPARE(rule.action, MailRule::Action::archive);
            QVERIFY(rule.value.isEmpty());
            QVERIFY(rule.mutes(QStringLiteral("ann.lee@example.com")));
        }
        QVERIFY(rules[1].id != rules[2].id);
        QCOMPARE(Prefs(Defaults::standard()).rules(), rules);

        QCOMPARE(tabs, (QStringList{"accounts", "rules", "accounts", "rules"}));
        QVERIFY(Mailbox::shared().showAccounts());
    }
};

QTEST_MAIN(TestSettingsWindow)
#include "tst_settingswindow.moc"
