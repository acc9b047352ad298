// The account set-up's decisions and the pane's actions that need no mail server: status
// lines, address and server fields, passwords, the Google client file, the identity
// maps, removing an account, and the settings router.
#include "app/Root.h"
#include "imap/IMAPSync.h"
#include "prefs/Prefs.h"
#include "mailbox/Mailbox.h"
#include "model/Store.h"
#include "platform/Async.h"
#include "platform/Defaults.h"
#include "platform/Keychain.h"
#include "platform/Paths.h"
#include "views/settings/AccountSetup.h"
#include "views/settings/AccountsPane.h"
#include "views/settings/GoogleSetup.h"
#include "views/settings/IdentityEditor.h"
#include "views/settings/OtherAccount.h"
#include "views/settings/SettingsRouter.h"
#include "sync/Accounts.h"
#include "sync/Sync.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTest>

namespace {

// The shape the installer accepts: a top-level "installed" object, where the file with "web" is
// refused. The same bytes are compared with the installed copy later, so the test also notices any
// reformatting.
const QByteArray clientJson = R"({"installed":{"client_id":"id-1","client_secret":"s-1","redirect_uris":["http://localhost"]}})";

// Writes a file whose modification time lies `age` seconds in the past, so a larger age means an
// older file. QVERIFY returns only from this helper: after a failed open the test is marked
// failed, but the caller carries on.
void writeFile(const QString &path, const QByteArray &bytes, int age)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.flush(); // before the date, which a later write would change
    // Qt sets file times only on an open file, so this has to happen before the destructor closes
    // it.
    file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-age), QFileDevice::FileModificationTime);
}

// Fills in just what the set-up code is asked about here; ports, SMTP host and `auth` keep the
// defaults of Account, and a test that needs them sets them itself.
Account imapAccount(const QString &email, const QString &host, int tint = 0)
{
    Account account;
    account.email = email;
    account.kind = QStringLiteral("imap");
    account.imapHost = host;
    account.tint = tint;
    return account;
}

// Finds a row by the exact address, letter case included. An address without a row gives an empty
// map, which the removal test uses as its sign that the row is gone.
QVariantMap rowOf(const AccountsPane &pane, const QString &email)
{
    for (const QVariant &row : pane.rows())
        if (row.toMap().value(QStringLiteral("email")) == email)
            return row.toMap();
    return {};
}

} // namespace

// The slots work on process-wide objects (the mailbox, the preferences, the sync engine), and Qt
// Test runs them in the order they are declared. A slot that leaves something behind in one of
// these is therefore seen by the later ones unless init() clears it.
class TestAccountSetup : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each data row. It empties the
    // mailbox's lists only: preferences, saved accounts, the mail store and the key chain keep
    // what an earlier test put there.
    void init()
    {
        Mailbox &box = Mailbox::shared();
        box.setDemo(false);
        box.setAccounts({});
        box.setErrors({});
        box.setLastSync({});
    }

    // The ages sit a little past a whole unit to show that the remainder is dropped: 5 * 60 + 20
    // is 320 seconds and reads 5 minutes, 3600 + 59 still reads 1 hour.
    void statusLine_data()
    {
        QTest::addColumn<qint64>("agoSeconds"); // -1: never synced
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("expected");
        QTest::newRow("never synced") << qint64(-1) << QString() << "Syncing…";
        QTest::newRow("just now") << qint64(0) << QString() << "Synced now";
        QTest::newRow("minutes") << qint64(5 * 60 + 20) << QString() << "Synced 5 minutes ago";
        QTest::newRow("one hour") << qint64(3600 + 59) << QString() << "Synced 1 hour ago";
        // 26 hours is one whole day and two hours over. A single day or week is given by name, so
        // the text is not "1 day ago"; from the second day on it is counted.
        QTest::newRow("a day: named") << qint64(26 * 3600) << QString() << "Synced yesterday";
        QTest::newRow("days") << qint64(3 * 86400) << QString() << "Synced 3 days ago";
        QTest::newRow("a week: named") << qint64(8 * 86400) << QString() << "Synced last week";
        // This row has a sync time as well, a minute ago, so it checks that the error takes
        // precedence over a sync that did happen.
        QTest::newRow("an error wins") << qint64(60) << "The mail server closed the connection."
                                       << "The mail server closed the connection.";
    }
    // Builds the two maps the way the mailbox holds them, keyed by address. A row without an
    // error, or with -1 as its age, leaves its map empty, because a missing entry is what stands
    // for "no error" and "never synced".
    void statusLine()
    {
        QFETCH(qint64, agoSeconds);
        QFETCH(QString, error);
        QFETCH(QString, expected);
        // The time is read once and used both for the sync date and as the current time, so the
        // difference is exactly `agoSeconds` however slowly the test runs.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const Account account = imapAccount(QStringLiteral("a@x.test"), QStringLiteral("imap.x.test"));
        QMap<QString, QString> errors;
        if (!error.isEmpty())
            errors.insert(account.email, error);
        QMap<QString, QDateTime> synced;
        if (agoSeconds >= 0)
            synced.insert(account.email, now.addSecs(-agoSeconds));
        QCOMPARE(AccountSetup::status(account, errors, synced, now), expected);
    }

    // Checks what the pane derives for each account from the shared mailbox: a colour within
    // range, a shortcut hint, the status line, and a removal question that names the mail
    // provider.
    void rowsShowColourHintAndStatus()
    {
        Mailbox &box = Mailbox::shared();
        QList<Account> accounts;
        // Ten accounts are one more than the digits 1 to 9 can serve, so the last row shows what
        // happens when the shortcuts run out. All have a tint beyond the palette.
        for (int i = 0; i < 10; ++i)
            accounts << imapAccount(QStringLiteral("u%1@x.test").arg(i), QStringLiteral("imap.mail.me.com"), 9);
        box.setAccounts(accounts);
        box.setErrors({{QStringLiteral("u1@x.test"), QStringLiteral("Couldn't sign in.")}});
        AccountsPane pane;
        const QVariantList rows = pane.rows();
        QCOMPARE(rows.size(), 10);
        QCOMPARE(rows[0].toMap().value("tint").toInt(), 1); // 9 wraps to orange
        // The hint is the row's index plus one: index 0 gives Ctrl+1 and index 8 gives Ctrl+9.
        // Index 9 gets an empty hint, not Ctrl+10.
        QCOMPARE(rows[0].toMap().value("hint").toString(), QStringLiteral("Ctrl+1"));
        QCOMPARE(rows[8].toMap().value("hint").toString(), QStringLiteral("Ctrl+9"));
        QCOMPARE(rows[9].toMap().value("hint").toString(), QString());
        QVERIFY(rows[1].toMap().value("failed").toBool());
        QCOMPARE(rows[1].toMap().value("status").toString(), QStringLiteral("Couldn't sign in."));
        // The address is at x.test, so the name iCloud in the question comes from the IMAP host
        // and not from the address.
        QCOMPARE(rows[2].toMap().value("question").toString(),
                 QStringLiteral("Remove from Tidewick? Your mail stays in iCloud; this signs Tidewick out and clears "
                                "its copy on this computer."));

        // This account has neither an error nor a sync date, which outside the demo reads as a
        // first sync under way.
        QCOMPARE(rows[2].toMap().value("status").toString(), QStringLiteral("Syncing…"));
        // The demo's accounts never sync, so they never read "Syncing…".
        box.loadDemo();
        for (const QVariant &row : pane.rows())
            QCOMPARE(row.toMap().value("status").toString(), QString());
        box.setDemo(false);
    }

    // An empty expected domain means the address gives nothing to look up yet, as happens while it
    // is still being typed.
    void domainOfAnAddress_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("domain");
        QTest::newRow("plain") << "me@example.org" << "example.org";
        // Blanks are dropped inside the address too, not only at its ends: the space after the at
        // sign and the final tab both disappear before the domain is lower-cased.
        QTest::newRow("case and blanks") << "Me@ Example.ORG\t" << "example.org";
        QTest::newRow("last at wins") << "a@b@c.example" << "c.example";
        QTest::newRow("trailing dot") << "me@example." << "";
        QTest::newRow("no dot") << "me@localhost" << "";
        // The text looks like a domain, but without an at sign it is not taken for one.
        QTest::newRow("no at") << "example.org" << "";
        // Nothing follows the last at sign here, so the part before it is used: the result is the
        // last part that is not empty, provided there is an at sign at all.
        QTest::newRow("trailing at") << "me@example.org@" << "example.org";
    }
    void domainOfAnAddress()
    {
        QFETCH(QString, email);
        QFETCH(QString, domain);
        QCOMPARE(AccountSetup::domain(email), domain);
    }

    // Each refused row spoils one field and leaves the others valid, so a failure points at the
    // rule for that field.
    void serverFields_data()
    {
        QTest::addColumn<QString>("imapHost");
        QTest::addColumn<QString>("imapPort");
        QTest::addColumn<QString>("smtpPort");
        QTest::addColumn<bool>("usable");
        QTest::newRow("usual") << " imap.x.test " << "993" << "587" << true;
        // A leading plus sign is accepted in a port, while the next row shows that a blank is not,
        // although blanks around a host are trimmed.
        QTest::newRow("signed port") << "imap.x.test" << "+993" << "587" << true;
        QTest::newRow("port with a space") << "imap.x.test" << " 993" << "587" << false;
        // Ports end at 65535, so this is a well-formed number that is still out of range; the row
        // below covers the lower end, where 0 is refused.
        QTest::newRow("port too large") << "imap.x.test" << "99999" << "587" << false;
        QTest::newRow("port zero") << "imap.x.test" << "993" << "0" << false;
        QTest::newRow("empty host") << "" << "993" << "587" << false;
        QTest::newRow("host with a blank inside") << "imap x.test" << "993" << "587" << false;
        // A slash and an at sign would change which part of a URL is read as the host, so a host
        // containing them is refused even though it ends in a usual name.
        QTest::newRow("host that bends a URL") << "evil.test/x@imap.x.test" << "993" << "587" << false;
        QTest::newRow("IP address") << "127.0.0.1" << "993" << "465" << true;
    }
    // Checks two functions on the same fields. The expected host problem is worked out from the
    // row: "imap x.test" with ports 993 and 587 can only fail through its host, so a reason is
    // due; an empty host or a bad port must give none from hostProblem().
    void serverFields()
    {
        QFETCH(QString, imapHost);
        QFETCH(QString, imapPort);
        QFETCH(QString, smtpPort);
        QFETCH(bool, usable);
        const AccountSetup::Fields fields{imapHost, imapPort, QStringLiteral("smtp.x.test"), smtpPort, true};
        // No earlier servers are passed as the second argument, so usable fields count as typed by
        // the user and the source is "manual".
        const auto servers = AccountSetup::current(fields, std::nullopt);
        QCOMPARE(servers.has_value(), usable);
        if (servers) {
            QCOMPARE(servers->imapHost, imapHost.trimmed());
            QCOMPARE(servers->source, QStringLiteral("manual"));
            QVERIFY(servers->smtpTLS);
        }
        // A host that is not empty and not a host says why.
        QCOMPARE(AccountSetup::hostProblem(fields).has_value(),
                 !imapHost.trimmed().isEmpty() && !usable && imapPort == QLatin1String("993") && smtpPort == "587");
    }

    // The line over the servers says where they came from until the user changes a field;
    // then they are the user's own, never "Guessed from the domain".
    void sourceLineAfterTyping_data()
    {
        QTest::addColumn<QString>("field"); // the field typed after the fill, or none
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("as saved") << "" << "" << "This account's servers";
        QTest::newRow("IMAP host typed") << "imapHost" << "mail.x.test" << "Entered by hand";
        QTest::newRow("SMTP host typed") << "smtpHost" << "out.x.test" << "Entered by hand";
        QTest::newRow("IMAP port typed") << "imapPort" << "143" << "Entered by hand";
        QTest::newRow("security changed") << "smtpTLS" << "false" << "Entered by hand";
        // The value typed equals the saved one, so the fields still describe the saved servers and
        // the line keeps its text.
        QTest::newRow("typed back as saved") << "imapHost" << "imap.x.test" << "This account's servers";
        // With an empty host the fields no longer make up a usable set of servers, so there is
        // nothing to call the user's own and the line stays with the saved source.
        QTest::newRow("host emptied: no servers") << "imapHost" << "" << "This account's servers";
    }
    // Starts the form from saved servers, then changes one field by its property name, as a
    // binding would. An empty field name leaves the form as it was filled.
    void sourceLineAfterTyping()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, text);
        OtherAccount form;
        form.start(QStringLiteral("me@x.test"), {{"imapHost", "imap.x.test"}, {"imapPort", 993},
                                                 {"smtpHost", "smtp.x.test"}, {"smtpPort", 465}, {"smtpTLS", true}});
        // setProperty() returns true only for a declared property that takes the value, so a
        // misspelt or renamed field in the table fails here instead of passing unnoticed.
        if (!field.isEmpty())
            QVERIFY(form.setProperty(field.toUtf8(), field == QLatin1String("smtpTLS") ? QVariant(value == "true") : QVariant(value)));
        QCOMPARE(form.sourceText(), text);
    }
    // With nothing found, hosts typed by hand are the user's.
    void sourceLineOfHostsTypedFirst()
    {
        // A new form has no hosts and no source, and its line reads as a guess. The text changes
        // once both hosts are there; the ports come from the form's own defaults.
        OtherAccount form;
        QCOMPARE(form.sourceText(), QStringLiteral("Guessed from the domain. If signing in fails, check them under Advanced."));
        form.setImapHost(QStringLiteral("imap.x.test"));
        form.setSmtpHost(QStringLiteral("smtp.x.test"));
        QCOMPARE(form.sourceText(), QStringLiteral("Entered by hand"));
    }

    // The SMTP port follows the security only from one usual port to the other.
    void smtpPortFollowsSecurity()
    {
        OtherAccount form;
        QCOMPARE(form.smtpPort(), QStringLiteral("587"));
        form.setSmtpTLS(true);
        QCOMPARE(form.smtpPort(), QStringLiteral("465"));
        form.setSmtpTLS(false);
        QCOMPARE(form.smtpPort(), QStringLiteral("587"));
        // 2525 is neither 587 nor 465, so it must be the user's choice, and turning SSL/TLS on
        // leaves it alone.
        form.setSmtpPort(QStringLiteral("2525"));
        form.setSmtpTLS(true);
        QCOMPARE(form.smtpPort(), QStringLiteral("2525"));
        // Saved servers that turn SSL/TLS on are such a change too.
        OtherAccount saved;
        // The saved pair is 587 with SSL/TLS on, and a new form starts with it off. Filling the
        // form therefore switches the security and moves the port to 465. That move must not count
        // as typing, nor start a look-up.
        saved.start(QStringLiteral("me@x.test"), {{"imapHost", "imap.x.test"}, {"imapPort", 993},
                                                  {"smtpHost", "smtp.x.test"}, {"smtpPort", 587}, {"smtpTLS", true}});
        QCOMPARE(saved.smtpPort(), QStringLiteral("465"));
        QCOMPARE(saved.sourceText(), QStringLiteral("This account's servers"));
        QCOMPARE(saved.lookups(), 0);
    }

    // Control characters and line separators are refused, while quotes, backslashes, accents and
    // inner spaces are legal in a password and must pass.
    void passwords_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("refused");
        QTest::newRow("quotes, backslash, accents") << "pa\"ss\\wörd" << false;
        QTest::newRow("inner spaces") << "abcd efgh" << false;
        QTest::newRow("line feed") << "abcd\nefgh" << true;
        QTest::newRow("carriage return") << "abcdefgh\r" << true;
        QTest::newRow("line separator") << QStringLiteral("abcd\u2028efgh") << true;
        // The length is given because the literal contains a NUL: 4 + 1 + 4 is 9 bytes. Without it
        // the string would end at "abcd" and the row would test an ordinary password.
        QTest::newRow("NUL") << QString::fromUtf8("abcd\0efgh", 9) << true;
        // The literal is split in two because a hexadecimal escape takes in all the hex digits
        // that follow, and the "ef" of "efgh" would be read as part of it.
        QTest::newRow("escape") << "abcd\x1b" "efgh" << true;
    }
    void passwords()
    {
        QFETCH(QString, password);
        QFETCH(bool, refused);
        QCOMPARE(AccountSetup::passwordProblem(password).has_value(), refused);
    }

    // A refused password never reaches a server: the form says why at once.
    void formsRefuseControlCharactersBeforeSigningIn()
    {
        // Address and hosts are filled in so that the password is the only thing that can stop the
        // sign-in. Its second line has the form of an IMAP command, which a line break would let
        // through as one of its own.
        OtherAccount form;
        form.start(QStringLiteral("me@x.test"));
        form.setImapHost(QStringLiteral("imap.x.test"));
        form.setSmtpHost(QStringLiteral("smtp.x.test"));
        form.setPassword(QStringLiteral("secret\nA1 LOGOUT"));
        form.signIn();
        // Checked without running the event loop: the refusal must come from signIn() itself,
        // before any work is started.
        QVERIFY(!form.busy());
        QVERIFY(form.error().contains(QStringLiteral("line break")));

        AccountsPane pane;
        pane.setIcloudEmail(QStringLiteral(" Me@iCloud.com "));
        // The line break is at the very end, as after a paste. It is reported, not silently
        // trimmed, even though blanks inside an iCloud password are removed.
        pane.setIcloudPassword(QStringLiteral("abcd-efgh\r\n"));
        pane.addICloud();
        QVERIFY(!pane.busy());
        QVERIFY(pane.error().contains(QStringLiteral("line break")));
        QVERIFY(Mailbox::shared().accounts().isEmpty());
    }

    void icloudFieldsAndButton()
    {
        // App passwords may be typed in groups with spaces, which are removed; hyphens are part of
        // the password and stay.
        QCOMPARE(AccountSetup::icloudPassword(QStringLiteral("abcd efgh ijkl mnop")), QStringLiteral("abcdefghijklmnop"));
        QCOMPARE(AccountSetup::icloudPassword(QStringLiteral("abcd-efgh")), QStringLiteral("abcd-efgh"));
        QCOMPARE(AccountSetup::address(QStringLiteral(" \tMe@iCloud.COM ")), QStringLiteral("me@icloud.com"));
        AccountsPane pane;
        pane.setIcloudEmail(QStringLiteral("me@icloud.com"));
        // Seven characters are one too few and eight are enough. The address is valid at this
        // point, so the button depends on the length alone.
        pane.setIcloudPassword(QStringLiteral("1234567"));
        QVERIFY(!pane.canAddICloud());
        pane.setIcloudPassword(QStringLiteral("12345678"));
        QVERIFY(pane.canAddICloud());
        // The password is still long enough, so now only the missing at sign turns the button off.
        pane.setIcloudEmail(QStringLiteral("me.icloud.com"));
        QVERIFY(!pane.canAddICloud());
        // Cancel keeps the address, not the password.
        pane.openICloud();
        pane.cancelICloud();
        QVERIFY(!pane.addingICloud());
        QCOMPARE(pane.icloudEmail(), QStringLiteral("me.icloud.com"));
        QVERIFY(pane.icloudPassword().isEmpty());
    }

    // Follows one client file from Downloads into the data directory, then narrows Downloads down
    // to a file of the wrong kind and finally to none that matches, reading the pane's message at
    // each stage.
    void newestClientFileIsInstalledPrivately()
    {
        const QString downloads = GoogleSetup::downloads();
        // The test creates and deletes files in this folder, so it first makes sure the folder
        // lies under the home directory.
        QVERIFY(downloads.startsWith(QDir::homePath()));
        QVERIFY(QDir().mkpath(downloads));
        const QDir dl(downloads);
        // Only a and b match the name pattern. The other two are newer but differ in letter case,
        // in the extension or the first letter, so choosing b shows both that the match is
        // case-sensitive and that the newer match wins, 10 seconds old against 100.
        writeFile(dl.filePath("client_secret_a.json"), R"({"web":{}})", 100);
        writeFile(dl.filePath("client_secret_b.json"), clientJson, 10);
        writeFile(dl.filePath("client_secret_c.JSON"), clientJson, 0);
        writeFile(dl.filePath("Client_secret_d.json"), clientJson, 0);

        AccountsPane pane;
        QVERIFY(!pane.hasClient());
        QVERIFY(!pane.showSetup()); // the pane opens on its add buttons
        QCOMPARE(pane.setupTitle(), QStringLiteral("One-time Google setup, about five minutes"));
        // Opened by hand so that the check after the import shows that success closes it again.
        pane.setShowSetup(true);
        pane.findInDownloads();
        QCOMPARE(pane.error(), QString());
        QVERIFY(pane.hasClient());
        QVERIFY(!pane.showSetup());
        QCOMPARE(pane.setupTitle(), QStringLiteral("Google Cloud setup (done)"));

        const QString installed = QDir(Paths::dataDir()).filePath(GoogleSetup::installedName);
        QFile file(installed);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), clientJson); // byte for byte
        // Qt also reports the current user's access in bits of its own, 0x0700. The mask leaves
        // those out; with them, comparing against the owner's bits alone would fail.
        const QFile::Permissions everyone = QFile::Permissions(0x7077); // owner, group, others
        QCOMPARE(QFileInfo(installed).permissions() & everyone, QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(QFileInfo(Paths::dataDir()).permissions() & everyone,
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The installed file is taken out of Downloads, so its secret doesn't stay behind there;
        // the file that was not used is left untouched.
        QVERIFY(!dl.exists("client_secret_b.json"));
        QVERIFY(dl.exists("client_secret_a.json"));

        // Next: only the older file of another kind is left, and it is refused, kept, named.
        QFile::remove(dl.filePath("client_secret_c.JSON"));
        pane.findInDownloads();
        QCOMPARE(pane.error(), QStringLiteral("client_secret_a.json isn't a Desktop app OAuth client file."));
        QVERIFY(dl.exists("client_secret_a.json"));
        QFile::remove(dl.filePath("client_secret_a.json"));
        // Client_secret_d.json is still in the folder, but its capital letter keeps it from
        // matching, so the pane reports that there is none.
        pane.findInDownloads();
        QCOMPARE(pane.error(),
                 QStringLiteral("No client_secret_….json in Downloads yet. Download it in step 6, or choose the file."));

        // A chosen file stays where it is.
        const QString chosen = QDir(QDir::homePath()).filePath("mine.json");
        writeFile(chosen, clientJson, 0);
        pane.choose(QUrl::fromLocalFile(chosen));
        QCOMPARE(pane.error(), QString());
        QVERIFY(QFile::exists(chosen));
    }

    // The editor writes names and reply addresses to the preferences and colours to the account
    // list, so each change is checked where it is stored and not only through the editor.
    void identityMapsAndColours()
    {
        Mailbox &box = Mailbox::shared();
        Prefs &prefs = Prefs::shared();
        const QString a = QStringLiteral("Ann@x.test"), b = QStringLiteral("bo@y.test");
        box.setAccounts({imapAccount(a, "imap.x.test", 0), imapAccount(b, "imap.y.test", 9)});
        IdentityEditor identity;

        identity.setName(a, QStringLiteral("Ann Lee"));
        // 200 letters go in and 120 are kept; the name below has the same limit.
        identity.setReplyTo(a, QString(200, QLatin1Char('r')));
        QCOMPARE(prefs.sendAsName().value(a), QStringLiteral("Ann Lee")); // keyed exactly as stored
        QCOMPARE(prefs.replyToAddress().value(a).size(), 120);
        // Characters as the user sees them: a family emoji is one.
        const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
        QString many;
        // One family is three emoji of two UTF-16 units each plus two joiners, 8 units in all. The
        // limit of 120 characters thus keeps 960 of the 1040 units; counting units instead would
        // cut after 15 families.
        for (int i = 0; i < 130; ++i)
            many += family;
        identity.setName(b, many);
        QCOMPARE(prefs.sendAsName().value(b), many.left(120 * family.size()));
        identity.setName(b, QStringLiteral("  "));
        QCOMPARE(prefs.sendAsName().value(b), QStringLiteral("  ")); // spaces are stored as typed
        // Line breaks are taken out first, which leaves an empty name, and an empty name removes
        // the entry instead of storing a blank one.
        identity.setName(b, QStringLiteral("\n\r\n"));
        QVERIFY(!prefs.sendAsName().contains(b));
        // A second object reads the same defaults afresh, which shows that the changes were
        // written and not just held by the shared one.
        const Prefs stored(Defaults::standard());
        QCOMPARE(stored.sendAsName(), prefs.sendAsName());
        QCOMPARE(stored.replyToAddress(), prefs.replyToAddress());

        // Default sender: a stale address shows the first account and is kept until chosen.
        prefs.setDefaultFrom(QStringLiteral("gone@z.test"));
        QCOMPARE(identity.defaultFrom(), a);
        QCOMPARE(prefs.defaultFrom(), QStringLiteral("gone@z.test"));
        identity.setDefaultFrom(b);
        QCOMPARE(prefs.defaultFrom(), b);

        // Colours: saved with the list, except in the demo.
        QCOMPARE(identity.rows()[1].toMap().value("tint").toInt(), 1);
        identity.setTint(b, 4);
        QCOMPARE(box.accounts()[1].tint, 4);
        QCOMPARE(Accounts::load()[1].tint, 4);
        // From here a colour changes in the mailbox only: the list shows 6 while the saved file
        // still has 4, so playing with the demo can't overwrite the user's accounts.
        box.setDemo(true);
        identity.setTint(b, 6);
        QCOMPARE(box.accounts()[1].tint, 6);
        QCOMPARE(Accounts::load()[1].tint, 4);
        identity.setTint(QStringLiteral("nobody@x.test"), 2); // ignored
    }

    // Sets up two accounts with a password each, and mail and a name for the first, then removes
    // that one. The second is the control: its list entry and its password must survive.
    void removingAsksFirstThenForgetsEverything()
    {
        Mailbox &box = Mailbox::shared();
        Sync &sync = Sync::shared();
        Root::wireEngine(sync, Root::imapEngine()); // forgetting an account's secrets is wired there
        const QString gone = QStringLiteral("gone@x.test"), kept = QStringLiteral("kept@x.test");
        // The accounts go into the mailbox and into the saved list, since removal has to take the
        // address out of both.
        box.setAccounts({imapAccount(gone, "imap.x.test"), imapAccount(kept, "imap.x.test", 1)});
        Accounts::save(box.accounts());
        Async::wait(Keychain::set(QStringLiteral("pw"), QStringLiteral("imap:") + gone, Keychain::gmailService));
        Async::wait(Keychain::set(QStringLiteral("pw2"), QStringLiteral("imap:") + kept, Keychain::gmailService));
        Mail row;
        row.account = gone;
        row.gid = QStringLiteral("1|INBOX");
        row.labels = {QStringLiteral("INBOX")};
        row.date = QDateTime::currentDateTimeUtc();
        sync.store().upsert({row});
        Prefs::shared().changeSendAsName([&](StringMap &m) { m.insert(gone, QStringLiteral("Gone")); });

        AccountsPane pane;
        // remove() acts only on the address the pane is currently asking about, so a call without
        // askRemove() before it leaves both accounts in place.
        pane.remove(gone); // not asked yet: nothing happens
        QCOMPARE(box.accounts().size(), 2);
        pane.askRemove(gone);
        pane.askRemove(kept); // the question moves to the other row
        QCOMPARE(pane.confirmRemove(), kept);
        pane.cancelRemove();
        QVERIFY(pane.confirmRemove().isEmpty());
        pane.askRemove(gone);
        pane.remove(gone);
        QVERIFY(pane.confirmRemove().isEmpty());
        QCOMPARE(box.accounts().size(), 1);
        QCOMPARE(Accounts::load().size(), 1);
        QCOMPARE(Accounts::load()[0].email, kept);
        QVERIFY(rowOf(pane, gone).isEmpty());
        for (const Mail &m : sync.store().all(100))
            QVERIFY(m.account != gone);
        // The lists are right as soon as remove() returns, but the password may be deleted a
        // little later, so this check is repeated until the entry is gone.
        QTRY_VERIFY(!Async::wait(Keychain::get(QStringLiteral("imap:") + gone, Keychain::gmailService)));
        QCOMPARE(Async::wait(Keychain::get(QStringLiteral("imap:") + kept, Keychain::gmailService)),
                 std::optional<QString>(QStringLiteral("pw2")));
        // The identity entries are left in place.
        QCOMPARE(Prefs::shared().sendAsName().value(gone), QStringLiteral("Gone"));

        // In the demo nothing can be removed.
        box.setDemo(true);
        // The question can't even be opened in the demo, and without it remove() has nothing to
        // act on.
        pane.askRemove(kept);
        QVERIFY(pane.confirmRemove().isEmpty());
    }

    // Signing in again picks the form from the stored account: iCloud by its host, Outlook by its
    // host and OAuth setting, and the general form for the rest, which also gets the saved servers
    // so they need not be found again.
    void signInAgainOpensTheAccountsForm()
    {
        Mailbox &box = Mailbox::shared();
        Account outlook = imapAccount(QStringLiteral("o@outlook.com"), "outlook.office365.com");
        outlook.auth = QStringLiteral("xoauth2");
        Account icloud = imapAccount(QStringLiteral("i@icloud.com"), "imap.mail.me.com");
        Account other = imapAccount(QStringLiteral("x@fast.test"), "imap.fast.test");
        other.smtpHost = QStringLiteral("smtp.fast.test");
        other.smtpPort = 465;
        other.smtpTLS = true;
        box.setAccounts({outlook, icloud, other});
        AccountsPane pane;
        // A password left from an earlier attempt, possibly for another account, must not turn up
        // in the form that opens for this one.
        pane.setIcloudPassword(QStringLiteral("old password"));
        pane.signInAgain(icloud.email);
        QVERIFY(pane.addingICloud());
        QCOMPARE(pane.icloudEmail(), icloud.email);
        QVERIFY(pane.icloudPassword().isEmpty());
        pane.signInAgain(outlook.email);
        QCOMPARE(pane.adding(), QStringLiteral("outlook"));
        QCOMPARE(pane.addEmail(), outlook.email);
        pane.signInAgain(other.email);
        QCOMPARE(pane.adding(), QStringLiteral("other"));
        QCOMPARE(pane.savedServers().value("smtpPort").toInt(), 465);
        QCOMPARE(pane.savedServers().value("imapHost").toString(), QStringLiteral("imap.fast.test"));
        // Closing drops the saved servers along with the form, so the next account added doesn't
        // start with this one's.
        pane.closeForm();
        QVERIFY(pane.adding().isEmpty());
        QVERIFY(pane.savedServers().isEmpty());
    }

    // Names that are not known fall back to the accounts pane, with the general title "Settings".
    // Tab names are matched with their letter case, so "Accounts" counts as unknown.
    void router_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("pane");
        QTest::addColumn<QString>("title");
        QTest::newRow("accounts") << "accounts" << "accounts" << "Accounts";
        QTest::newRow("unknown") << "nowhere" << "accounts" << "Settings";
        QTest::newRow("letter case differs") << "Accounts" << "accounts" << "Settings";
        QTest::newRow("empty") << "" << "accounts" << "Settings";
    }
    void router()
    {
        QFETCH(QString, tab);
        QFETCH(QString, pane);
        QFETCH(QString, title);
        QCOMPARE(SettingsRouter::route(tab), pane);
        QCOMPARE(SettingsRouter::title(tab), title);
    }

    // Its other names route to the pane they stand for once that pane is built.
    void routerAliasesAndSidebar()
    {
        // The expected pane depends on what is built: "templates" leads to "reading" if that pane
        // exists and to "accounts" otherwise, so the test holds in either state. An alias has no
        // title of its own.
        for (const auto &[alias, pane] : {std::pair{"templates", "reading"}, std::pair{"appearance", "layout"}}) {
            const QString expected = SettingsRouter::built(QString::fromLatin1(pane)) ? QString::fromLatin1(pane)
                                                                                       : QStringLiteral("accounts");
            QCOMPARE(SettingsRouter::route(QString::fromLatin1(alias)), expected);
            QCOMPARE(SettingsRouter::title(QString::fromLatin1(alias)), QStringLiteral("Settings"));
        }
        SettingsRouter router;
        const QVariantList rows = router.rows();
        QVERIFY(!rows.isEmpty());
        QCOMPARE(rows[0].toMap().value("id").toString(), QStringLiteral("accounts"));
        // The sidebar must offer built panes only, since a row for any other would land the user
        // on the accounts pane.
        for (const QVariant &row : rows)
            QVERIFY(SettingsRouter::built(row.toMap().value("id").toString()));
    }
};

// Supplies main() with the Qt application object. The .moc file is included after it because a
// class with Q_OBJECT declared in a .cpp file needs its generated code in the same file.
QTEST_MAIN(TestAccountSetup)
#include "tst_accountsetup.moc"
