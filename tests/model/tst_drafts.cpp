/*
 * Checks how a draft being written turns into its stored record and back. Draft is tested first:
 * what counts as empty, what text goes out, which key it is filed under. SavedDraft follows: a
 * record made from a draft, written as JSON, read again and reopened as a draft. The later tests
 * merge two versions of one record, then whole sets of records, where the set last read is the
 * base that tells a deletion here from an addition elsewhere.
 */
#include "model/SavedDraft.h"

#include <QJsonDocument>
#include <QTest>

namespace {

SavedDraft saved(const QString &body)
{
    SavedDraft s;
    s.from = QStringLiteral("me@x.org");
    s.to = QStringLiteral("you@y.org");
    s.subject = QStringLiteral("S");
    s.body = body;
    return s;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data runs first
// and builds the rows for the test of the same name, so its column names and types must match the
// QFETCH lines there.
class TestDrafts : public QObject {
    Q_OBJECT

private slots:
    void isEmpty_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("signature");
        QTest::addColumn<bool>("withFile");
        QTest::addColumn<bool>("empty");
        QTest::newRow("blank") << " \n\t" << "Ann" << false << true;
        QTest::newRow("signature with blank lines") << "\n\n\n\n-- \nAnn\n\n" << "Ann" << false << true;
        // With no signature to compare against, the bare separator is not taken for an untouched
        // signature, so the body counts as written.
        QTest::newRow("separator, blank signature") << "-- \n" << "" << false << false;
        QTest::newRow("text") << "Hi\n\n-- \nAnn" << "Ann" << false << false;
        QTest::newRow("file") << "" << "" << true << false;
    }
    void isEmpty()
    {
        QFETCH(QString, body);
        QFETCH(QString, signature);
        QFETCH(bool, withFile);
        QFETCH(bool, empty);
        Draft d;
        // Both are set for every row, and two rows still expect an empty draft: a recipient and a
        // subject do not count as content.
        d.to = QStringLiteral("a@b");
        d.subject = QStringLiteral("Subject");
        d.body = body;
        if (withFile)
            d.files.append(QUrl::fromLocalFile(QStringLiteral("/tmp/x")));
        QCOMPARE(d.isEmpty(signature), empty);
    }

    void written_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("written");
        QTest::newRow("signed") << "Hello\n-- \nAnn" << "Hello";
        QTest::newRow("starts with separator") << "-- \nAnn" << "";
        QTest::newRow("hyphens end a line") << "a --\nb" << "a --\nb";
    }
    void written()
    {
        QFETCH(QString, body);
        QFETCH(QString, written);
        Draft d;
        d.body = body;
        QCOMPARE(d.written(), written);
    }

    void outgoingAndKey()
    {
        Draft d;
        d.body = QStringLiteral("Hi");
        QCOMPARE(d.outgoing(), QStringLiteral("Hi"));
        d.quote = QStringLiteral("> old");
        QCOMPARE(d.outgoing(), QStringLiteral("Hi\n\n> old"));
        QVERIFY(d.slot.startsWith(QLatin1String("new-")));
        QCOMPARE(d.slot.mid(4), d.slot.mid(4).toUpper());
        QCOMPARE(d.key(), d.slot);
        Mail m;
        m.account = QStringLiteral("me@x");
        m.gid = QStringLiteral("g1");
        d.replyTo = m;
        QCOMPARE(d.key(), QStringLiteral("me@x/g1"));
        QVERIFY(!d.hasRecipient());
        d.bcc = QStringLiteral(" x ");
        QVERIFY(d.hasRecipient());
    }

    void swapSignature_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("old");
        QTest::addColumn<QString>("fresh");
        QTest::addColumn<QString>("result");
        QTest::newRow("exchanged") << "Hi\n\n-- \nAnn" << "Ann" << "Bo" << "Hi\n\n-- \nBo";
        // A blank new signature takes the separator and the blank line above it away as well.
        QTest::newRow("removed") << "Hi\n\n-- \nAnn" << "Ann" << " " << "Hi";
        // The text below the separator no longer equals the old signature, so it is treated as the
        // user's own and kept.
        QTest::newRow("edited stays") << "Hi\n\n-- \nAnn B" << "Ann" << "Bo" << "Hi\n\n-- \nAnn B";
        QTest::newRow("already signed") << "Hi\n-- \nX" << "" << "Bo" << "Hi\n-- \nX";
        QTest::newRow("added") << "Hi" << "" << "Bo" << "Hi\n\n-- \nBo";
    }
    void swapSignature()
    {
        QFETCH(QString, body);
        QFETCH(QString, old);
        QFETCH(QString, fresh);
        QFETCH(QString, result);
        QCOMPARE(Draft::swapSignature(body, old, fresh), result);
    }

    void savedFromDraft()
    {
        Draft d;
        d.from = QStringLiteral("me@x");
        d.body = QStringLiteral("plain");
        d.cc = QStringLiteral(" ");
        // The rich text reads "other" while the body reads "plain". Out of step like this, it is
        // left out of the record; further down the two agree and html is stored.
        d.rich = RichText::unformatted(QStringLiteral("other"));
        SavedDraft s(d);
        QCOMPARE(s.cc, std::optional<QString>(QStringLiteral(" ")));
        QVERIFY(!s.bcc);
        QVERIFY(!s.html);
        QVERIFY(!s.files);
        QVERIFY(s.at);
        const QJsonObject json = s.toJson();
        QVERIFY(!json.contains(QStringLiteral("bcc")));
        QVERIFY(!json.contains(QStringLiteral("html")));
        QCOMPARE(SavedDraft::fromJson(json), std::optional<SavedDraft>(s));

        d.rich = RichText::unformatted(QStringLiteral("plain"));
        d.files = {QUrl::fromLocalFile(QStringLiteral("/tmp/a b.pdf"))};
        SavedDraft t(d);
        QVERIFY(t.html);
        QCOMPARE(t.files, std::optional<QStringList>(QStringList{QStringLiteral("/tmp/a b.pdf")}));
    }

    void reopen()
    {
        SavedDraft s = saved(QStringLiteral("body"));
        Draft d = s.draft(std::nullopt, QStringLiteral("new-KEY"));
        QCOMPARE(d.slot, QStringLiteral("new-KEY"));
        QCOMPARE(d.cc, QString());
        QCOMPARE(d.calendarMethod, QStringLiteral("REPLY"));
        Mail m;
        m.account = QStringLiteral("me@x");
        m.gid = QStringLiteral("g");
        // For a reply the slot passed in is not used, and the key comes from the mail.
        d = s.draft(m, QStringLiteral("new-KEY"));
        QVERIFY(d.slot != QStringLiteral("new-KEY"));
        QCOMPARE(d.key(), QStringLiteral("me@x/g"));

        // Markup without text does not replace the saved body. Markup with text does: further
        // down, "body" gives way to "rich text".
        s.html = QStringLiteral("<div></div>");
        d = s.draft(std::nullopt, std::nullopt);
        QCOMPARE(d.body, QStringLiteral("body"));
        QVERIFY(!d.rich);
        s.html = QStringLiteral("<b>rich</b> text");
        d = s.draft(std::nullopt, std::nullopt);
        QCOMPARE(d.body, QStringLiteral("rich text"));
        QVERIFY(d.richInStep());
    }

    void savedDraftRejects_data()
    {
        QTest::addColumn<QByteArray>("json");
        // Each row has the five required keys, so the one value of the wrong type is what gets it
        // refused. Keep the rows valid JSON: a parse error yields an empty object, which is
        // refused for its missing keys.
        QTest::newRow("files with a number") << QByteArray(R"({"from":"","to":"","subject":"","body":"","quote":"","files":["/a",1]})");
        QTest::newRow("files as text") << QByteArray(R"({"from":"","to":"","subject":"","body":"","quote":"","files":"/a"})");
        QTest::newRow("at as text") << QByteArray(R"({"from":"","to":"","subject":"","body":"","quote":"","at":"2020"})");
        QTest::newRow("cc as number") << QByteArray(R"({"from":"","to":"","subject":"","body":"","quote":"","cc":1})");
        QTest::newRow("body null") << QByteArray(R"({"from":"","to":"","subject":"","body":null,"quote":""})");
    }
    void savedDraftRejects()
    {
        QFETCH(QByteArray, json);
        QVERIFY(!SavedDraft::fromJson(QJsonDocument::fromJson(json).object()));
    }

    void onlyFiveKeysRequired()
    {
        const QJsonObject five = QJsonDocument::fromJson(R"({"from":"","to":"","subject":"","body":"","quote":""})").object();
        QVERIFY(SavedDraft::fromJson(five));
        QJsonObject four = five;
        four.remove(QStringLiteral("quote"));
        QVERIFY(!SavedDraft::fromJson(four));
    }

    void mergedInto()
    {
        SavedDraft self = saved(QStringLiteral("mine"));
        self.cc = QStringLiteral("ANN@x.org, bo@y.org");
        self.files = QStringList{QStringLiteral("/b"), QStringLiteral("/a")};
        self.html = QStringLiteral("<b>mine</b>");
        SavedDraft other = saved(QStringLiteral("a < b\nc"));
        other.to = QStringLiteral("them@z");
        other.cc = QStringLiteral("Ann <ann@x.org>");
        other.files = QStringList{QStringLiteral("/a")};

        QCOMPARE(self.merged(std::nullopt), self);
        // With equal bodies self comes back unchanged, even though to, cc and files differ.
        SavedDraft same = other;
        same.body = self.body;
        QCOMPARE(self.merged(same), self);

        const SavedDraft m = self.merged(other);
        QCOMPARE(m.body, QStringLiteral("a < b\nc\n\nmine"));
        QCOMPARE(m.to, QStringLiteral("them@z"));
        // The two spellings of Ann's address differ in case and count as one, with the other
        // record's form kept; from self's list the second address alone is added.
        QCOMPARE(m.cc, std::optional<QString>(QStringLiteral("Ann <ann@x.org>, bo@y.org")));
        QVERIFY(!m.bcc);
        // The other record has no html, so its body is escaped and its line break becomes a br;
        // self's markup follows after an empty line.
        QCOMPARE(m.html, std::optional<QString>(QStringLiteral("a &lt; b<br>c<div><br></div><b>mine</b>")));
        QCOMPARE(m.files, std::optional<QStringList>(QStringList{QStringLiteral("/a"), QStringLiteral("/b")}));

        self.html.reset();
        QVERIFY(!self.merged(other).html);
    }

    void mergedDictionaries()
    {
        using Drafts = SavedDraft::Drafts;
        // Three cases in one merge: "deleted" is in old but not in now, so it goes although disk
        // changed it; "mine" keeps the version in now; "added" is on disk and not in old, so
        // another writer made it and it stays.
        const Drafts disk{{"deleted", saved("changed elsewhere")}, {"mine", saved("theirs")}, {"added", saved("new")}};
        const Drafts old{{"deleted", saved("x")}, {"mine", saved("old")}};
        const Drafts now{{"mine", saved("kept")}};
        const Drafts result = SavedDraft::merged(disk, old, now);
        QCOMPARE(result.keys(), (QStringList{"added", "mine"}));
        QCOMPARE(result.value("mine").body, QStringLiteral("kept"));
    }

    void dictionaryKeepsReadableRecords()
    {
        QJsonObject object = SavedDraft::draftsToJson({{"a", saved("one")}, {"b", saved("two")}});
        object.insert(QStringLiteral("c"), QJsonObject{{"from", "x"}});
        int unreadable = 0;
        const SavedDraft::Drafts drafts = SavedDraft::draftsFromJson(object, &unreadable);
        QCOMPARE(drafts.keys(), (QStringList{"a", "b"}));
        QCOMPARE(unreadable, 1);
    }
};

QTEST_MAIN(TestDrafts)
#include "tst_drafts.moc"
