/*
 * Checks how settings move between Prefs and a Defaults domain: what the constructor reads,
 * corrects, migrates and writes back, and what the setters store, signal and run. A test typically
 * puts raw values into a new domain, builds a Prefs on it and looks at both sides, the getters and
 * the domain. The raw values have to be there before the Prefs is built, since that is when they
 * are read. A second Prefs on the same domain shows what was really saved, not just kept in
 * memory.
 */
#include "prefs/Prefs.h"

#include <QJsonDocument>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

namespace {

// A throwaway domain per test.
Defaults fresh()
{
    return Defaults(QStringLiteral("tst-prefs-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
}

// Each property declared by Prefs doubles as a key in the domain, so the list comes from the
// meta-object and follows new properties by itself. Starting at propertyOffset() leaves out what
// QObject declares, such as objectName. settingsTab is taken out because it is not stored.
QStringList storedKeys()
{
    QStringList keys;
    const QMetaObject &meta = Prefs::staticMetaObject;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
        keys.append(QString::fromLatin1(meta.property(i).name()));
    keys.removeAll(QStringLiteral("settingsTab"));
    return keys;
}

} // namespace

class TestPrefs : public QObject {
    Q_OBJECT

private slots:
    void aNewDomainGetsEveryKey()
    {
        Defaults domain = fresh();
        // The constructor sets the vacation end to its own now plus 604800 seconds, which is seven
        // days. That moment is unknown here, so it is enclosed between a time taken before and one
        // taken after.
        const QDateTime before = QDateTime::currentDateTimeUtc();
        Prefs prefs(domain);
        const QStringList keys = storedKeys();
        // A fixed number on purpose: adding or dropping a property has to be matched here, even
        // though storedKeys() adapts.
        QCOMPARE(keys.size(), 65);
        for (const QString &key : keys)
            QVERIFY2(domain.contains(key), qPrintable(key));
        QVERIFY(!domain.contains(QStringLiteral("settingsTab")));
        QCOMPARE(prefs.aiEnabled(), false);
        QCOMPARE(domain.object("aiEnabled"), QVariant(false));
        const QDateTime until = domain.object("vacationUntil").toDateTime();
        QVERIFY(until >= before.addSecs(604800) && until <= QDateTime::currentDateTimeUtc().addSecs(604800));
        QCOMPARE(domain.object("vacationSince").toDateTime(), Prefs::distantPast());
        QCOMPARE(domain.object("aiSort"), QVariant(QStringLiteral("chatgpt")));
        QCOMPARE(domain.object("quietStart"), QVariant(qint64(22)));
        QCOMPARE(domain.object("paneSplit"), QVariant(0.45));
        QCOMPARE(domain.object("templates"), QVariant(QByteArray("[]")));
        QCOMPARE(domain.object("hiddenPills"), QVariant(QVariantList()));
        QCOMPARE(domain.object("aiJobs"), QVariant(QVariantMap()));
        QCOMPARE(prefs.settingsTab(), QStringLiteral("accounts"));
    }

    // A stored switch wins in both directions. Without one, AI is on if the domain has an
    // "accounts" key and off if it has none, so the key counts even when its list holds no
    // account.
    void aiSwitchMigration_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<bool>("aiEnabled");
        QTest::newRow("new domain") << QVariantMap{} << false;
        QTest::newRow("accounts, no switch") << QVariantMap{{"accounts", QByteArray("[]")}} << true;
        QTest::newRow("accounts, switched off") << QVariantMap{{"accounts", QByteArray("[]")}, {"aiEnabled", false}} << false;
        QTest::newRow("no accounts, switched on") << QVariantMap{{"aiEnabled", true}} << true;
    }
    void aiSwitchMigration()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(bool, aiEnabled);
        Defaults domain = fresh();
        domain.set(stored);
        QCOMPARE(Prefs(domain).aiEnabled(), aiEnabled);
    }

    // Each row gives a raw stored value and what the property reads after loading. Numbers out of
    // range go to the nearest limit: paneSplit keeps to 0.2 to 0.8, so 0.95 reads 0.8, and
    // textScale to 0.85 to 1.4. A value of the wrong type or an unknown name gives the default
    // instead.
    void readRules_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QVariant>("read");
        QTest::newRow("split above") << "paneSplit" << QVariant(0.95) << QVariant(0.8);
        QTest::newRow("split below") << "paneSplit" << QVariant(0.1) << QVariant(0.2);
        QTest::newRow("scale whole number") << "textScale" << QVariant(qint64(2)) << QVariant(1.4);
        QTest::newRow("scale below") << "textScale" << QVariant(0.5) << QVariant(0.85);
        // Text is not turned into a number for textScale, so "1.2" gives the default 1.0.
        // listWidth does accept text, and "300" reads as 300.
        QTest::newRow("scale as text") << "textScale" << QVariant("1.2") << QVariant(1.0);
        QTest::newRow("delay not clamped") << "markReadDelay" << QVariant(99.0) << QVariant(99.0);
        QTest::newRow("width as text") << "listWidth" << QVariant("300") << QVariant(300.0);
        QTest::newRow("pane unknown") << "readingPane" << QVariant("side") << QVariant::fromValue(ReadingPane::right);
        QTest::newRow("pane known") << "readingPane" << QVariant("none") << QVariant::fromValue(ReadingPane::none);
        QTest::newRow("provider case") << "aiSort" << QVariant("Claude") << QVariant::fromValue(AIProvider::chatgpt);
        QTest::newRow("provider") << "aiCheck" << QVariant("compatible") << QVariant::fromValue(AIProvider::compatible);
        QTest::newRow("hour as text") << "quietStart" << QVariant("6") << QVariant(qint64(22));
        QTest::newRow("hour") << "quietStart" << QVariant(qint64(6)) << QVariant(qint64(6));
        QTest::newRow("hour fraction") << "quietEnd" << QVariant(6.5) << QVariant(qint64(7));
        // Switches come in two kinds. showSnippets has a default of its own, true, and a stored
        // number 0 does not count as false. replyAll starts false and also accepts the text "YES".
        QTest::newRow("own default missing") << "showSnippets" << QVariant() << QVariant(true);
        QTest::newRow("own default as number") << "showSnippets" << QVariant(qint64(0)) << QVariant(true);
        QTest::newRow("plain missing") << "replyAll" << QVariant() << QVariant(false);
        QTest::newRow("plain from text") << "replyAll" << QVariant("YES") << QVariant(true);
        QTest::newRow("string as number") << "calendarMode" << QVariant(qint64(3)) << QVariant("week");
        // One wrong element empties the whole set; "a" is not kept. The dictionary row below
        // follows the same rule.
        QTest::newRow("set with a number") << "hiddenPills" << QVariant(QVariantList{"a", qint64(1)})
                                           << QVariant::fromValue(StringSet());
        QTest::newRow("set") << "hiddenPills" << QVariant(QVariantList{"b", "a", "b"})
                             << QVariant::fromValue(StringSet{"a", "b"});
        QTest::newRow("list keeps order") << "blocked" << QVariant(QVariantList{"z", "a"}) << QVariant(QStringList{"z", "a"});
        QTest::newRow("dictionary with a wrong value")
            << "notifyAccounts" << QVariant(QVariantMap{{"a", true}, {"b", "no"}}) << QVariant::fromValue(BoolMap());
        QTest::newRow("dictionary") << "notifyAccounts" << QVariant(QVariantMap{{"a", false}})
                                    << QVariant::fromValue(BoolMap{{"a", false}});
        QTest::newRow("date as text") << "vacationSince" << QVariant("2020-01-01") << QVariant(Prefs::distantPast());
    }
    void readRules()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(QVariant, read);
        Defaults domain = fresh();
        domain.set(key, stored);
        Prefs prefs(domain);
        // Reading by property name lets one body serve settings of every type in the table.
        const QVariant value = prefs.property(key.toLatin1().constData());
        QCOMPARE(value, read);
    }

    // The constructor stores the corrected value over the raw one, so after 0.95 has been read as
    // 0.8 the domain holds 0.8 as well. The lists in the next test are the exception.
    void readValuesAreWrittenBack()
    {
        Defaults domain = fresh();
        domain.set(QVariantMap{{"paneSplit", 0.95}, {"readingPane", "side"}, {"hiddenPills", QVariantList{qint64(1)}}});
        Prefs prefs(domain);
        QCOMPARE(domain.object("paneSplit"), QVariant(0.8));
        QCOMPARE(domain.object("readingPane"), QVariant("right"));
        QCOMPARE(domain.object("hiddenPills"), QVariant(QVariantList()));
    }

    // Templates and rules are stored as JSON bytes. If a list cannot be read in full, Prefs shows
    // it as empty but leaves the bytes alone, because writing the empty list back would destroy
    // what the user had.
    void jsonListsThatFailStayStored_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        const QJsonArray noHtml{QJsonObject{{"id", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"}, {"name", "n"}}};
        QTest::newRow("template without html") << "templates" << QVariant(QJsonDocument(noHtml).toJson());
        QTest::newRow("template list not JSON") << "templates" << QVariant(QByteArray("[{"));
        // The right characters in the wrong type: a string is stored where bytes are expected, so
        // it is not parsed.
        QTest::newRow("rules not data") << "rules" << QVariant("[]");
        QTest::newRow("rule not an object") << "rules" << QVariant(QByteArray("[1]"));
        // One rule of two with an action the program does not know: nothing is read, and
        // the stored list stays for a program that knows it.
        const QJsonObject known{{"id", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"}, {"field", "from"},
                                {"text", "ann"}, {"action", "archive"}, {"value", ""}};
        QJsonObject unknown = known;
        // insert() replaces the action copied from the known rule, so the two rules differ in
        // nothing else.
        unknown.insert("action", "forward");
        QTest::newRow("rule with an unknown action")
            << "rules" << QVariant(QJsonDocument(QJsonArray{known, unknown}).toJson());
    }
    void jsonListsThatFailStayStored()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        Defaults domain = fresh();
        domain.set(key, stored);
        Prefs prefs(domain);
        QVERIFY(prefs.templates().isEmpty());
        QVERIFY(prefs.rules().isEmpty());
        QCOMPARE(domain.object(key), stored);
        // A change by the user replaces it, after setting the unreadable value aside.
        prefs.setTemplates({Template{QUuid::createUuid(), "n", "<b>x</b>"}});
        prefs.setRules({MailRule{}});
        QCOMPARE(domain.object(key + "Unreadable"), stored);
        // This write finds a readable list in the domain. Copying that one aside too would
        // overwrite the unreadable value saved before.
        prefs.setRules({});
        QCOMPARE(domain.object(key + "Unreadable"), stored); // the later rewrites keep it
        prefs.setRules({MailRule{}});
        Prefs again(domain);
        QCOMPARE(again.templates(), prefs.templates());
        QCOMPARE(again.rules(), prefs.rules());
    }

    void templatesRoundTrip()
    {
        Defaults domain = fresh();
        const Template t{QUuid::createUuid(), QStringLiteral("Thanks"), QStringLiteral("<p>Thanks!</p>")};
        // Both Prefs here are temporaries, so the list compared at the end can only have come from
        // the domain.
        Prefs(domain).setTemplates({t});
        const QJsonArray stored = QJsonDocument::fromJson(*domain.data("templates")).array();
        QCOMPARE(stored.at(0).toObject().value("id").toString(), t.id.toString(QUuid::WithoutBraces).toUpper());
        QCOMPARE(Prefs(domain).templates(), Templates{t});
    }

    // The older key holds plain text. While signatureHTML is absent, the constructor turns that
    // text into HTML and stores it under the new key, and the older key stays. Once signatureHTML
    // exists it wins, so the user's "<b>Own</b>" is not replaced by another conversion.
    void signaturesFromTheOlderKey()
    {
        Defaults domain = fresh();
        domain.set("signatures", QVariantMap{{"me@x.org", "Ann\nAcme"}});
        Prefs prefs(domain);
        const QString html = prefs.signatureHTML().value("me@x.org");
        QVERIFY2(html.contains("Ann") && html.contains("Acme"), qPrintable(html));
        QCOMPARE(domain.object("signatureHTML").toMap().value("me@x.org").toString(), html);
        QVERIFY(domain.contains("signatures"));

        domain.set("signatureHTML", QVariantMap{{"me@x.org", "<b>Own</b>"}});
        QCOMPARE(Prefs(domain).signatureHTML().value("me@x.org"), QStringLiteral("<b>Own</b>"));
    }

    void settingTheSameValueWritesButTellsNobody()
    {
        Defaults domain = fresh();
        Prefs prefs(domain);
        QSignalSpy spy(&prefs, &Prefs::hiddenLabelsChanged);
        prefs.setHiddenLabels({"x"});
        QCOMPARE(spy.count(), 1);
        // Removing the key behind the back of prefs makes the next write visible: the value in
        // memory is unchanged, so there is no signal, yet the key is back.
        domain.remove("hiddenLabels");
        prefs.setHiddenLabels({"x"});
        QCOMPARE(spy.count(), 1);
        QCOMPARE(domain.object("hiddenLabels"), QVariant(QVariantList{"x"}));
        // The change functions hand out the value to edit in place and store it afterwards, as the
        // second Prefs confirms.
        prefs.changeMutedThreads([](StringSet &set) { set.insert("a/t"); });
        QCOMPARE(Prefs(domain).mutedThreads(), StringSet{"a/t"});
    }

    void settingsTabLivesInMemory()
    {
        Defaults domain = fresh();
        Prefs prefs(domain);
        prefs.setSettingsTab("ai");
        QCOMPARE(Prefs(domain).settingsTab(), QStringLiteral("accounts"));
        QVERIFY(!domain.contains("settingsTab"));
    }

    // Hooks differ from the changed signals: setting "off" over a stored "off" still runs the
    // hook, so two calls make two runs. A hook belongs to one key, and replyAll does not set it
    // off.
    void hooksRunAfterSetsNotWhileLoading()
    {
        Defaults domain = fresh();
        domain.set("dockBadge", "off");
        Prefs prefs(domain);
        QCOMPARE(prefs.dockBadge(), DockBadge::off);
        int runs = 0;
        prefs.setHook("dockBadge", [&](Prefs &p) {
            ++runs;
            QVERIFY(!p.loading());
        });
        prefs.setDockBadge(DockBadge::off);
        prefs.changeDockBadge([](DockBadge &b) { b = DockBadge::inbox; });
        QCOMPARE(runs, 2);
        prefs.setReplyAll(true);
        QCOMPARE(runs, 2);
    }
};

QTEST_MAIN(TestPrefs)
#include "tst_prefs.moc"
