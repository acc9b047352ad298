/*
 * Checks how the model records are read from and written to JSON, and the values they derive for
 * display and for mail servers. The usual pattern is to start from a valid record, change one
 * thing, and look at the result. Readers return an optional, so a refused record shows up as an
 * empty one, not as a record with defaults. Each slot builds its own values, so the slots don't
 * depend on the order they run in.
 */
#include "model/Account.h"
#include "model/Attachment.h"
#include "model/Category.h"
#include "model/Epoch.h"
#include "model/Folder.h"
#include "model/Json.h"
#include "model/Mail.h"
#include "model/Template.h"
#include "model/Theme.h"

#include <QJsonDocument>
#include <QTest>

namespace {

// Text that is not a JSON object gives an empty object, so a typo in a literal shows up as absent
// keys and not as a parse error.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// Leaves category, needsReply, cc and bulk at their defaults. Several tests rely on the exact
// values here: rowName falls back to the address, and id() joins account and gid.
Mail sample()
{
    Mail m;
    m.gid = QStringLiteral("42|INBOX/Sub");
    m.account = QStringLiteral("me@x.org");
    m.thread = QStringLiteral("t1");
    m.fromName = QStringLiteral("Ann");
    m.fromEmail = QStringLiteral("ann@y.org");
    m.subject = QStringLiteral("Hi");
    m.snippet = QStringLiteral("hello");
    // The half second makes the round trips notice a date that is cut to whole seconds.
    m.date = Epoch::fromReference(1000.5);
    m.labels = {QStringLiteral("INBOX"), QStringLiteral("UNREAD")};
    m.to = QStringLiteral("me@x.org");
    return m;
}

// Holds the keys a mail needs and leaves out bulk, which is optional. Empty strings and a date of
// 0 are valid values, so only an absent key or a wrong type leads to refusal.
const char *mailJson = R"({"gid":"g","account":"a@x","thread":"t","fromName":"","fromEmail":"f@x",
    "subject":"s","snippet":"p","date":0,"labels":["INBOX"],"category":"","needsReply":false,"to":"","cc":""})";

// A record of another subsystem that embeds mail rows, as timed mail does.
struct Held {
    QString account;
    QList<Mail> mails;
    // When empty, the key is left out of the JSON altogether; recordsNest checks this.
    std::optional<Mail> reply;
    QJsonObject toJson() const;
    static std::optional<Held> fromJson(const QJsonValue &value);
    // Compares member by member, so a round trip of Held also compares the mails inside it.
    bool operator==(const Held &) const = default;
};
// One table serves both directions, so writing and reading use the same keys. A member added to
// Held needs an entry here too, or its value is lost on the way through JSON. The table stands
// after the struct because it takes pointers to its members.
const auto heldFields = std::make_tuple(Json::field("account", &Held::account), Json::field("mails", &Held::mails),
                                        Json::field("reply", &Held::reply));
QJsonObject Held::toJson() const { return Json::encode(*this, heldFields); }
std::optional<Held> Held::fromJson(const QJsonValue &value) { return Json::decode<Held>(value, heldFields); }

} // namespace

class TestRecords : public QObject {
    Q_OBJECT

private slots:
    void mailRoundTrips()
    {
        // Unset, true and false are three different states, and each must come back as it was.
        for (std::optional<bool> bulk : {std::optional<bool>(), std::optional<bool>(true), std::optional<bool>(false)}) {
            Mail m = sample();
            m.bulk = bulk;
            const QJsonObject json = m.toJson();
            // False is written as a key; only the unset state leaves the key out.
            QCOMPARE(json.contains(QStringLiteral("bulk")), bulk.has_value());
            // Goes through JSON text and back, not just through the object in memory, so number
            // formatting is covered as well.
            QCOMPARE(Mail::fromJson(QJsonDocument::fromJson(QJsonDocument(json).toJson()).object()), std::optional<Mail>(m));
        }
    }

    void recordsNest()
    {
        Held held{QStringLiteral("me@x.org"), {sample(), sample()}, std::nullopt};
        // Different gids let the comparison notice swapped or repeated rows.
        held.mails[1].gid = QStringLiteral("2");
        QJsonObject json = held.toJson();
        QVERIFY(!json.contains(QStringLiteral("reply")));
        // The absent reply key reads back as an empty optional and does not make the record fail.
        QCOMPARE(Held::fromJson(json), std::optional<Held>(held));
        held.reply = sample();
        QCOMPARE(Held::fromJson(held.toJson()), std::optional<Held>(held));
        // Qt's JSON containers hand out copies, so the changed mail has to be put back into the
        // array and the array back into the object.
        QJsonArray mails = json.value(QStringLiteral("mails")).toArray();
        QJsonObject broken = mails[1].toObject();
        broken.remove(QStringLiteral("cc"));
        mails[1] = broken;
        json.insert(QStringLiteral("mails"), mails);
        // One mail without cc makes the whole Held unreadable; the list is not shortened to the
        // mails that do read.
        QVERIFY(!Held::fromJson(json));
    }

    // JSON dates are seconds since the start of 2001 in UTC: one minute past midnight gives 60.
    // Unix time for the same moment is 978307200 + 60.
    void mailDateCountsFrom2001()
    {
        Mail m = sample();
        m.date = QDateTime(QDate(2001, 1, 1), QTime(0, 1), Qt::UTC);
        QCOMPARE(m.toJson().value(QStringLiteral("date")).toDouble(), 60.0);
        QCOMPARE(Epoch::toUnix(m.date), 978307260.0);
    }

    // Each row spoils a single key of mailJson. Values of the wrong type are refused, not
    // converted.
    void mailRejects_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value"); // undefined: remove the key
        QTest::newRow("no cc") << "cc" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("no gid") << "gid" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("date as text") << "date" << QJsonValue(QStringLiteral("2020-01-01"));
        QTest::newRow("labels as text") << "labels" << QJsonValue(QStringLiteral("INBOX"));
        // The array itself is fine here; its element is what has the wrong type.
        QTest::newRow("label number") << "labels" << QJsonValue(QJsonArray{1});
        // 0 must not pass for false.
        QTest::newRow("needsReply number") << "needsReply" << QJsonValue(0);
        // bulk may be absent, but if present it has to be a real boolean.
        QTest::newRow("bulk text") << "bulk" << QJsonValue(QStringLiteral("true"));
    }
    void mailRejects()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QJsonObject json = parse(mailJson);
        // Proves the starting point readable, so the refusal below can only come from the one
        // change.
        QVERIFY(Mail::fromJson(json));
        if (value.isUndefined())
            json.remove(key);
        else
            json.insert(key, value);
        QVERIFY(!Mail::fromJson(json));
    }

    // An extra key does not make a mail unreadable, and an absent bulk stays unset and does not
    // become false.
    void mailIgnoresUnknownKeys()
    {
        QJsonObject json = parse(mailJson);
        json.insert(QStringLiteral("later"), 5);
        const auto m = Mail::fromJson(json);
        QVERIFY(m);
        QVERIFY(!m->bulk);
    }

    void mailEqualityCoversLabelsAndBulk()
    {
        Mail a = sample();
        Mail b = a;
        // Equal mails must hash alike. Different mails may collide, so unequal hashes are not
        // demanded below.
        QCOMPARE(qHash(a), qHash(b));
        b.labels.remove(QStringLiteral("UNREAD"));
        QVERIFY(a != b);
        b = a;
        // The sample has bulk unset, and unset differs from false.
        b.bulk = false;
        QVERIFY(a != b);
        // The slash inside the gid is kept as it is, so splitting an id has to stop at the first
        // slash.
        QCOMPARE(a.id(), QStringLiteral("me@x.org/42|INBOX/Sub"));
    }

    void rowName_data()
    {
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("fromName");
        QTest::addColumn<QString>("expected");
        QTest::newRow("inbox") << QStringList{"INBOX"} << "x@y" << "Ann" << "Ann";
        // With no sender name the row shows the sample's fromEmail.
        QTest::newRow("no name") << QStringList{"INBOX"} << "" << "" << "ann@y.org";
        // A sent mail without recipients falls back to the sender's name.
        QTest::newRow("sent to nobody") << QStringList{"SENT"} << "" << "Ann" << "Ann";
        // The comma inside the quotes does not separate recipients. The first recipient alone is
        // shown, with the name turned round and the middle initial dropped.
        QTest::newRow("sent to two") << QStringList{"SENT"} << "\"Okafor, Tamsin R\" <t@o.org>, b@c" << "Ann"
                                     << "To: Tamsin Okafor";
        // Without a display name, one is made from the part before the @: bo.li becomes Bo Li.
        QTest::newRow("sent bare") << QStringList{"SENT"} << "bo.li@c.org" << "Ann" << "To: Bo Li";
    }
    void rowName()
    {
        QFETCH(QStringList, labels);
        QFETCH(QString, to);
        QFETCH(QString, fromName);
        QFETCH(QString, expected);
        Mail m = sample();
        m.labels = QSet<QString>(labels.begin(), labels.end());
        m.to = to;
        m.fromName = fromName;
        QCOMPARE(m.rowName(), expected);
    }

    void accountJson()
    {
        const auto gmail = Account::fromJson(parse(R"({"email":"a@gmail.com","tint":2})"));
        QVERIFY(gmail);
        QCOMPARE(gmail->provider(), QStringLiteral("Gmail"));
        // Writing gives back just the two keys that were read; unset optional fields add none.
        QCOMPARE(gmail->toJson(), parse(R"({"email":"a@gmail.com","tint":2})"));
        QVERIFY(!Account::fromJson(parse(R"({"email":"a@gmail.com"})")));
        // tint must be a whole number, so 1.5 is refused and not rounded.
        QVERIFY(!Account::fromJson(parse(R"({"email":"a@gmail.com","tint":1.5})")));
        // An optional field still has to have the right type: a port given as text spoils the
        // account.
        QVERIFY(!Account::fromJson(parse(R"({"email":"a@gmail.com","tint":1,"imapPort":"993"})")));

        Account full;
        full.email = QStringLiteral("me@fast.example.com");
        full.tint = 1;
        full.name = QStringLiteral("Me");
        full.kind = QStringLiteral("imap");
        full.imapHost = QStringLiteral("imap.fast.example.com");
        full.smtpHost = QStringLiteral("smtp.fast.example.com");
        full.imapPort = 143;
        full.smtpPort = 465;
        // Set to false on purpose, since that must stay distinct from unset, which the reset below
        // produces.
        full.smtpTLS = false;
        full.auth = QStringLiteral("xoauth2");
        QCOMPARE(Account::fromJson(full.toJson()), std::optional<Account>(full));
        Account other = full;
        other.smtpTLS.reset();
        QVERIFY(other != full);
        const Account copy = *Account::fromJson(full.toJson());
        QCOMPARE(qHash(copy), qHash(full));
        // full and copy are equal and take one place in the set; other keeps its own, which makes
        // two.
        QCOMPARE((QSet<Account>{full, copy, other}).size(), 2);
    }

    void accountServers_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<QString>("imapHost");
        QTest::addColumn<int>("smtpPort");
        QTest::addColumn<bool>("tls");
        QTest::newRow("bare imap") << parse(R"({"email":"a@me.com","tint":0,"kind":"imap"})") << MailServers::icloudImapHost
                                   << 587 << false;
        // With smtpTLS unset, port 465 turns TLS on; the next row shows that an explicit false
        // wins over the port.
        QTest::newRow("465 no tls") << parse(R"({"email":"a@b","tint":0,"kind":"imap","smtpPort":465})")
                                    << MailServers::icloudImapHost << 465 << true;
        QTest::newRow("465 tls false") << parse(R"({"email":"a@b","tint":0,"smtpPort":465,"smtpTLS":false})")
                                       << MailServers::icloudImapHost << 465 << false;
        QTest::newRow("own host") << parse(R"({"email":"a@b","tint":0,"imapHost":"mail.b.org"})") << "mail.b.org" << 587
                                  << false;
    }
    void accountServers()
    {
        QFETCH(QJsonObject, json);
        QFETCH(QString, imapHost);
        QFETCH(int, smtpPort);
        QFETCH(bool, tls);
        // Rows must hold readable accounts, because the optional is dereferenced without a check.
        const MailServers s = Account::fromJson(json)->servers();
        QCOMPARE(s.imapHost, imapHost);
        // No row sets an IMAP port, so the default 993 holds for all of them.
        QCOMPARE(s.imapPort, 993);
        QCOMPARE(s.smtpPort, smtpPort);
        QCOMPARE(s.smtpTLS, tls);
        QCOMPARE(s.source, QStringLiteral("guess"));
        QVERIFY(!s.help && !s.helpLink);
    }

    void accountProviderAndShort_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("shortName");
        QTest::newRow("gmail") << parse(R"({"email":"a@gmail.com","tint":0})") << "Gmail" << "gmail";
        // The kind is compared with case, so "IMAP" is not taken as imap and the provider stays
        // Gmail.
        QTest::newRow("IMAP upper") << parse(R"({"email":"a@b.c","tint":0,"kind":"IMAP"})") << "Gmail" << "b";
        // For an imap account, xoauth2 decides the provider ahead of the host name.
        QTest::newRow("outlook") << parse(R"({"email":"a@b.c","tint":0,"kind":"imap","auth":"xoauth2","imapHost":"x.y.z"})")
                                 << "Outlook" << "b";
        QTest::newRow("icloud default") << parse(R"({"email":"a@icloud.com","tint":0,"kind":"imap"})") << "iCloud"
                                        << "icloud";
        // The provider keeps the last two labels of imap.fast.com. The short name is the first
        // label of the mail domain, and the doubled @ does not make it empty.
        QTest::newRow("three labels") << parse(R"({"email":"a@@mail.fast.com","tint":0,"kind":"imap","imapHost":"imap.fast.com"})")
                                      << "fast.com" << "mail";
        // Without an @, the whole address serves as the short name.
        QTest::newRow("one label") << parse(R"({"email":"nobody","tint":0,"kind":"imap","imapHost":"localhost"})")
                                   << "localhost" << "nobody";
        // A name of nothing but white space counts as no name; the next row shows that other names
        // keep their outer blanks.
        QTest::newRow("blank name") << parse(R"({"email":"a@b.c","tint":0,"name":" \t "})") << "Gmail" << "b";
        QTest::newRow("name kept") << parse(R"({"email":"a@b.c","tint":0,"name":" Work "})") << "Gmail" << " Work ";
        QTest::newRow("empty") << parse(R"({"email":"","tint":0})") << "Gmail" << "";
    }
    void accountProviderAndShort()
    {
        QFETCH(QJsonObject, json);
        QFETCH(QString, provider);
        QFETCH(QString, shortName);
        const auto account = Account::fromJson(json);
        QVERIFY(account);
        QCOMPARE(account->provider(), provider);
        QCOMPARE(account->shortName(), shortName);
    }

    void attachmentSymbol_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("PDF caps") << "A.PDF" << "application/octet-stream" << "doc.richtext";
        // An image type wins over the file extension, whereas in the next row the zip extension
        // wins over a video type. The order of these checks decides the symbol.
        QTest::newRow("pdf image") << "a.pdf" << "image/png" << "photo";
        QTest::newRow("zip video") << "a.zip" << "video/mp4" << "doc.zipper";
        QTest::newRow("video") << "a.mov" << "video/mp4" << "film";
        QTest::newRow("audio") << "a" << "audio/mpeg" << "waveform";
        QTest::newRow("sheet") << "a.numbers" << "x/y" << "tablecells";
        // Extensions are matched without regard to case, but MIME types are not: IMAGE/png gets
        // the plain document.
        QTest::newRow("mime case") << "a" << "IMAGE/png" << "doc";
        QTest::newRow("plain") << "README" << "text/plain" << "doc";
    }
    void attachmentSymbol()
    {
        QFETCH(QString, name);
        QFETCH(QString, mime);
        QFETCH(QString, symbol);
        Attachment a;
        a.name = name;
        a.mime = mime;
        QCOMPARE(a.symbol(), symbol);
    }

    void attachmentListFailsAsAWhole()
    {
        // Filled by position, so the order of the members in Attachment matters here.
        Attachment a{QStringLiteral("a.txt"), QStringLiteral("text/plain"), 12, QStringLiteral("1.2"), QStringLiteral("g"),
                     QStringLiteral("me@x")};
        QJsonArray array = Attachment::toJson({a, a});
        // The same attachment twice stays two entries; the list does not merge duplicates.
        QCOMPARE(Attachment::listFromJson(array), std::optional<QList<Attachment>>(QList<Attachment>{a, a}));
        QJsonObject broken = a.toJson();
        broken.remove(QStringLiteral("size"));
        array.append(broken);
        // Two good entries do not save the list: a single one without size makes the result empty.
        QVERIFY(!Attachment::listFromJson(array));
    }

    void templateJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("reads");
        QTest::newRow("upper") << QByteArray(R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","name":"n","html":"h"})") << true;
        QTest::newRow("lower") << QByteArray(R"({"id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f","name":"n","html":"h"})") << true;
        // QUuid itself would accept the braces, so the reader has to be stricter than a plain
        // conversion.
        QTest::newRow("braces") << QByteArray(R"({"id":"{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}","name":"n","html":"h"})")
                                << false;
        // The final X is not a hexadecimal digit.
        QTest::newRow("not a uuid") << QByteArray(R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5X","name":"n","html":"h"})")
                                    << false;
        QTest::newRow("no html") << QByteArray(R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","name":"n"})") << false;
    }
    void templateJson()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, reads);
        const auto t = Template::fromJson(QJsonDocument::fromJson(json).object());
        QCOMPARE(t.has_value(), reads);
        // Both readable rows hold the same id in different case, and writing always gives
        // capitals.
        if (t)
            QCOMPARE(t->toJson().value("id").toString(), QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
    }

    void enums()
    {
        QCOMPARE(Categories::from(QStringLiteral("receipts")), std::optional(Category::receipts));
        // Raw names are matched with case.
        QVERIFY(!Categories::from(QStringLiteral("Receipts")));
        QCOMPARE(Folders::raw(Folders::all.back()), QStringLiteral("labels"));
        QCOMPARE(Folders::from(QStringLiteral("waiting")), std::optional(Folder::waiting));
        QVERIFY(!Themes::from(QStringLiteral("sepia")));
        for (Theme t : Themes::all) {
            QCOMPARE(Themes::from(Themes::raw(t)), std::optional(t));
            // Three steps lead back to the start, whichever theme comes first.
            QCOMPARE(Themes::next(Themes::next(Themes::next(t))), t);
        }
        // The loop alone would also accept the reverse order. These two steps fix it as auto,
        // light, dark and back to auto.
        QCOMPARE(Themes::next(Theme::autoTheme), Theme::light);
        QCOMPARE(Themes::next(Theme::dark), Theme::autoTheme);
    }
};

// The moc file is included below because the class with Q_OBJECT is defined in this source file
// and not in a header.
QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
