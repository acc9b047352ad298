/*
 * Gives the IMAP, SMTP, provider and Microsoft sign-in code literal input and compares what comes
 * back with expected values; no connection is opened here. The first function covers reply
 * parsing, labels, folders, the record of moved mail and search terms, the second the curl
 * settings, server presets and token answers. The blocks in braces stand alone, except that
 * several in the second function share its config helper and the Yahoo preset. Exceptions from
 * building settings or reading tokens are caught on the spot, so they end as a failed or an
 * expected check and the run goes on.
 */
#include "selfcheck/IMAPChecks.h"

#include "imap/Autodiscover.h"
#include "imap/IMAPConnection.h"
#include "imap/IMAPParse.h"
#include "imap/IMAPSync.h"
#include "imap/MSAuth.h"
#include "imap/SMTP.h"
#include "gmail/MailError.h"
#include "model/Account.h"
#include "model/SearchQuery.h"
#include "selfcheck/SelfCheck.h"


using SelfCheck::check;

void imapReaderChecks()
{
    {
        // The reply comes in three pieces because a literal's raw bytes are kept apart from the
        // text around them.
        const IMAPLine fetch = {
            IMAPPiece::text("5 FETCH (UID 812 FLAGS (\\Seen \\Flagged) INTERNALDATE \"14-Nov-2026 17:21:47 -0500\" BODY[]<0> {5}"),
            IMAPPiece::literal("hi\r\n"),
            IMAPPiece::text(")"),
        };
        const auto tokens = IMAPParse::tokens(fetch);
        // The tokens are 5, FETCH and the list in parentheses, so tokens[2] is read only if there
        // are at least three.
        bool ok = tokens.size() >= 3;
        if (ok) {
            const auto items = IMAPParse::fetchItems(tokens[2].items());
            // labels() takes an optional, so a missing FLAGS item is passed on as nullopt and not
            // as an empty token.
            const auto flags = items.contains(QStringLiteral("FLAGS")) ? std::optional(items.value(QStringLiteral("FLAGS")))
                                                                       : std::nullopt;
            // The <0> after BODY[] must not be part of the item's name. \Seen keeps UNREAD out and
            // \Flagged gives STARRED, so with the folder's INBOX the set has exactly two labels.
            ok = items.value(QStringLiteral("UID")).text() == QStringLiteral("812")
                && items.contains(QStringLiteral("BODY[]"))
                && items.value(QStringLiteral("BODY[]")) == IMAPToken::string("hi\r\n")
                && IMAPSync::labels(flags, QStringLiteral("INBOX")) == QSet<QString>{"INBOX", "STARRED"}
                && IMAPParse::date(items.value(QStringLiteral("INTERNALDATE")).text().value_or(QString())).has_value();
        }
        check(QStringLiteral("imap: a FETCH reply's items, literal body kept as bytes"), ok);
    }
    // Spaces and parentheses would normally end an atom, but not inside the brackets. NIL must
    // become the empty token, not the text "NIL", and \" within quotes a plain quote.
    check(QStringLiteral("imap: brackets with spaces stay one atom; NIL and quoted strings"),
          IMAPParse::tokens({IMAPPiece::text("BODY[HEADER.FIELDS (FROM TO)] NIL \"a \\\"b\\\"\"")})
              == std::vector<IMAPToken>{IMAPToken::atom("BODY[HEADER.FIELDS (FROM TO)]"), IMAPToken::none(),
                                        IMAPToken::string("a \"b\"")});
    // Unread has no flag of its own: it follows from \Seen being absent, so an empty list adds
    // UNREAD.
    check(QStringLiteral("imap: unread when not \\Seen"),
          IMAPSync::labels(IMAPToken::makeList({}), QStringLiteral("SENT")) == QSet<QString>{"SENT", "UNREAD"});
    {
        // An id is the UID and the folder name with a bar between them, and the name may hold
        // spaces. In the UID set below, 7:9 includes both ends, so "5,7:9" gives 5, 7, 8 and 9.
        const auto parsed = IMAPSync::parse(QStringLiteral("42|Sent Messages"));
        check(QStringLiteral("imap: uid sets and ids"),
              IMAPConnection::uidSet(QStringLiteral("5,7:9")) == std::vector<quint32>{5, 7, 8, 9} && parsed
                  && parsed->first == 42 && parsed->second == QStringLiteral("Sent Messages"));
    }
    {
        // Bin must be found by its \trash flag, whatever its name. Sent Messages and Archive have
        // no flags here, so only their names can decide.
        const auto folders = IMAPSync::pick({{"INBOX", {}},
                                             {"Sent Messages", {}},
                                             {"Junk", {"\\junk"}},
                                             {"Bin", {"\\trash"}},
                                             {"Archive", {}}});
        check(QStringLiteral("imap: special folders by flag, else by iCloud's names"),
              folders.trash == QStringLiteral("Bin") && folders.sent == QStringLiteral("Sent Messages")
                  && folders.archive == QStringLiteral("Archive"));
    }
    {
        // Only the record of moved mail is used: the engine asks nothing of its owner.
        struct AsksNothing : IMAPSync::Requests {
            // IMAPSync needs an owner to ask for passwords and accounts. These answers are empty,
            // which is enough because the block only uses engine.moved.
            QCoro::Task<std::optional<QString>> password(QString) override { co_return std::nullopt; }
            QCoro::Task<> storePassword(QString, QString) override { co_return; }
            void deleteSecrets(const QString &) override {}
            void registerAccount(const QString &, const MailServers &, std::optional<QString>) override {}
        } asksNothing;
        // asksNothing is declared before the engine, so it outlives it.
        IMAPSync engine(asksNothing);
        // The key is the account, a slash, and then the id with its UID and folder.
        const QString key = QStringLiteral("ann@icloud.com/7|Sent Messages");
        // The record holds the folder the message went to, its UID there, and the folder it came
        // from. movedTo() must give the first two, undoFolder() the last.
        engine.moved.insert(key, {QStringLiteral("Deleted Messages"), 90, QStringLiteral("Sent Messages")});
        const auto from = engine.undoFolder(key);
        const auto now = engine.movedTo(key);
        // Removed once both answers have been read.
        engine.moved.remove(key);
        check(QStringLiteral("imap: Undo moves a trashed message back where it was (a Sent reply to Sent, not the Inbox)"),
              from == QStringLiteral("Sent Messages") && now && now->first == QStringLiteral("Deleted Messages")
                  && now->second == 90);
    }
    {
        const QDateTime now = QDateTime::currentDateTime();
        const QString from = QStringLiteral("FROM \"jos\u00e9@example.com\"");
        // searchCriteria() gets the typed words and, if there are any, ready-made criteria.
        // Without them it makes a TEXT term itself, as for "dentist". The charset depends on the
        // criteria sent and not on the typed words: "x" is plain ASCII, yet the é in the FROM term
        // brings CHARSET UTF-8.
        check(QStringLiteral("imap: search sends separate TEXT terms for several words, and CHARSET UTF-8 for non-ASCII"),
              SearchQuery(QStringLiteral("invoice march")).imap(QString(), now)
                      == QStringLiteral("TEXT \"invoice\" TEXT \"march\"")
                  && IMAPSync::searchCriteria(QStringLiteral("caf\u00e9"), SearchQuery(QStringLiteral("caf\u00e9")).imap(QString(), now))
                      == QStringLiteral("CHARSET UTF-8 TEXT \"caf\u00e9\"")
                  && IMAPSync::searchCriteria(QStringLiteral("dentist"), std::nullopt) == QStringLiteral("TEXT \"dentist\"")
                  && IMAPSync::searchCriteria(QStringLiteral("x"), from) == QStringLiteral("CHARSET UTF-8 ") + from);
    }
}

void smtpProviderChecks()
{
    const QString file = QStringLiteral("/tmp/m.eml");
    const QString r = QStringLiteral("r@example.com");
    // Builds one line of a curl config file as it should appear. The value is passed in already
    // escaped, so each check spells out the escaping it expects.
    const auto line = [](const QString &key, const QString &escaped) {
        return key + QStringLiteral(" = \"") + escaped + QStringLiteral("\"\n");
    };
    // Turns any exception into nullopt, so a check can test for a refusal, or for text before it
    // looks inside.
    const auto config = [&](const MailServers &servers, const QString &user, const SMTP::Secret &secret,
                            const QStringList &to) -> std::optional<QString> {
        try {
            return SMTP::config(servers, user, secret, user, to, file);
        } catch (...) {
            return std::nullopt;
        }
    };
    // Used by three of the blocks below, which each test it before use, so a missing preset fails
    // their checks.
    const auto yahoo = Autodiscover::preset(QStringLiteral("yahoo.com"));

    {
        // No server settings are filled in, so servers() has to supply iCloud's from the account
        // as it stands.
        Account old;
        old.email = QStringLiteral("ann@icloud.com");
        old.tint = 0;
        old.kind = QStringLiteral("imap");
        // a, quote, b, backslash, c
        const auto text = config(old.servers(), old.email, SMTP::Secret::password(QStringLiteral("a\"b\\c")), {r});
        // Inside curl's quotes the password a"b\c must read a\"b\\c. An unescaped quote would end
        // the value early and cut the password short.
        check(QStringLiteral("smtp: curl settings quote the password and ask for TLS; an old iCloud account stays on "
                             "STARTTLS 587"),
              text && text->contains(line("user", "ann@icloud.com:a\\\"b\\\\c")) && text->contains("ssl-reqd")
                  && text->contains(line("url", "smtp://" + MailServers::icloudSmtpHost + ":587"))
                  && text->contains(line("mail-rcpt", r)));
    }
    {
        const auto text = yahoo ? config(*yahoo, QStringLiteral("ann@yahoo.com"), SMTP::Secret::password("x"), {r})
                                : std::nullopt;
        // On port 465 the connection is encrypted from the start, which the smtps scheme says, so
        // ssl-reqd, the option that demands an upgrade, must be absent.
        check(QStringLiteral("smtp: 465 is implicit TLS (smtps://, no STARTTLS)"),
              text && text->contains(line("url", "smtps://" + yahoo->smtpHost + ":465"))
                  && !text->contains("ssl-reqd"));
    }
    {
        // smtpTLS is false because port 587 starts in plain text and is then upgraded; the check
        // below therefore wants the smtp scheme together with ssl-reqd.
        const MailServers outlook{.imapHost = Autodiscover::outlookImapHost, .imapPort = 993,
                                  .smtpHost = Autodiscover::outlookSmtpHost, .smtpPort = 587, .smtpTLS = false,
                                  .source = QStringLiteral("preset"), .help = {}, .helpLink = {}};
        const auto text = config(outlook, QStringLiteral("ann@outlook.com"), SMTP::Secret::bearer("ab\"c1"), {r});
        // The token gets the same escaping as a password but a line of its own. The user line must
        // hold the address alone, with no colon and secret after it.
        check(QStringLiteral("smtp: Outlook sends the OAuth token in the config, not as a password"),
              text && text->contains(line("oauth2-bearer", "ab\\\"c1")) && text->contains(line("user", "ann@outlook.com"))
                  && text->contains("AUTH=XOAUTH2")
                  && text->contains("smtp://" + Autodiscover::outlookSmtpHost + ":587") && text->contains("ssl-reqd"));
    }
    {
        // Written out as it stands, the quote would close the value and the new line would be read
        // as another curl option. config() has to throw, which the helper shows as nullopt.
        const QString hostile = r + QStringLiteral("\"\nupload-file = \"/etc/hosts");
        // Testing `yahoo` first keeps a missing preset from passing as a refusal.
        check(QStringLiteral("smtp: a recipient with a line break is refused (it would add curl options)"),
              yahoo && !config(*yahoo, QStringLiteral("ann@yahoo.com"), SMTP::Secret::password("x"), {hostile}));
    }
    {
        const auto fastmail = Autodiscover::preset(QStringLiteral("fastmail.com"));
        const auto icloud = Autodiscover::preset(QStringLiteral("me.com"));
        const auto aol = Autodiscover::preset(QStringLiteral("aol.com"));
        const auto zoho = Autodiscover::preset(QStringLiteral("zoho.com"));
        const auto gmx = Autodiscover::preset(QStringLiteral("gmx.de"));
        // The iCloud preset is compared whole, help text and link included, so a change to either
        // has to be made here as well. The other presets are checked by a few fields.
        const MailServers icloudExpected{
            .imapHost = MailServers::icloudImapHost, .imapPort = 993, .smtpHost = MailServers::icloudSmtpHost,
            .smtpPort = 587, .smtpTLS = false, .source = QStringLiteral("preset"),
            .help = QStringLiteral("iCloud needs an app-specific password: appleid.apple.com › Sign-In and Security › "
                                   "App-Specific Passwords."),
            .helpLink = QStringLiteral("https://appleid.apple.com/account/manage")};
        // An unknown domain gets no preset; guess() then puts smtp. in front of the domain.
        check(QStringLiteral("providers: presets for Yahoo, Fastmail, iCloud, AOL, Zoho, GMX; none for unknown domains"),
              yahoo && yahoo->imapHost == QStringLiteral("imap.mail.yahoo.com") && yahoo->smtpTLS && yahoo->helpLink
                  && yahoo->helpLink->contains("app-passwords") && fastmail
                  && fastmail->smtpHost == QStringLiteral("smtp.fastmail.com") && icloud == icloudExpected && aol
                  && aol->imapHost == QStringLiteral("imap.aol.com") && zoho && zoho->smtpPort == 465 && gmx
                  && !gmx->smtpTLS && !Autodiscover::preset(QStringLiteral("example.com"))
                  && Autodiscover::guess(QStringLiteral("example.com")).smtpHost == QStringLiteral("smtp.example.com"));
    }
    {
        // The wanted servers are deliberately not the first: a POP3 entry and an IMAP one on
        // STARTTLS come before the IMAP server on SSL, and a plain SMTP entry before the one on
        // 587. %EMAILDOMAIN% stands for example.com, so the host becomes mail.example.com.
        const QByteArray xml = "<?xml version=\"1.0\"?>\n"
                               "<clientConfig version=\"1.1\">\n"
                               "<emailProvider id=\"example.com\"><domain>example.com</domain>\n"
                               "<incomingServer type=\"pop3\"><hostname>pop.example.com</hostname><port>995</port><socketType>SSL</socketType></incomingServer>\n"
                               "<incomingServer type=\"imap\"><hostname>imap.example.com</hostname><port>143</port><socketType>STARTTLS</socketType></incomingServer>\n"
                               "<incomingServer type=\"imap\"><hostname>mail.%EMAILDOMAIN%</hostname><port>993</port><socketType>SSL</socketType><username>%EMAILADDRESS%</username></incomingServer>\n"
                               "<outgoingServer type=\"smtp\"><hostname>smtp.example.com</hostname><port>25</port><socketType>plain</socketType></outgoingServer>\n"
                               "<outgoingServer type=\"smtp\"><hostname>smtp.example.com</hostname><port>587</port><socketType>STARTTLS</socketType></outgoingServer>\n"
                               "</emailProvider>\n</clientConfig>\n";
        const MailServers expected{.imapHost = QStringLiteral("mail.example.com"), .imapPort = 993,
                                   .smtpHost = QStringLiteral("smtp.example.com"), .smtpPort = 587, .smtpTLS = false,
                                   .source = QStringLiteral("ispdb"), .help = {}, .helpLink = {}};
        // A config without servers and text that isn't XML must both give nullopt.
        check(QStringLiteral("providers: ISPDB picks IMAP on SSL and SMTP with TLS, filling in the domain"),
              Autodiscover::ispdb(xml, QStringLiteral("example.com")) == expected
                  && !Autodiscover::ispdb("<clientConfig/>", QStringLiteral("example.org"))
                  && !Autodiscover::ispdb("not xml <", QStringLiteral("example.org")));
    }
    {
        const QString user = QStringLiteral("a@b.com");
        // The literal is split after \x01 because a hex escape takes in every hex digit that
        // follows, and the a of "auth" is one.
        const QString platform = QString::fromLatin1(("user=" + user.toUtf8() + "\x01" "auth=Bearer t\x01\x01").toBase64());
        const QString answer = IMAPConnection::xoauth2(user, QStringLiteral("t"));
        // The 28 bytes encode to 40 characters ending in ==. The padding has to stay, which the
        // test for a multiple of four makes sure of.
        check(QStringLiteral("imap: XOAUTH2 initial response"),
              answer == platform && answer.size() % 4 == 0
                  && answer == QStringLiteral("dXNlcj1hQGIuY29tAWF1dGg9QmVhcmVyIHQBAQ=="));
    }
    {
        std::optional<Auth::Tokens> tokens;
        // The answer also has fields the check doesn't ask for, such as ext_expires_in, and they
        // must not make the parser fail.
        try {
            tokens = MSAuth::parse(R"({"token_type":"Bearer","scope":"x","expires_in":3599,"ext_expires_in":3599,)"
                                   R"("access_token":"ab","refresh_token":"cd"})");
        } catch (...) {
            // No tokens, which the check below reports.
        }
        check(QStringLiteral("microsoft: token answer gives the access and refresh tokens"),
              tokens && tokens->access_token == QStringLiteral("ab") && tokens->refresh_token == QStringLiteral("cd")
                  && tokens->expires_in == 3599);
    }
    {
        // Stays false if parse() returns normally or throws something else, so the check fails in
        // both cases.
        bool signedOut = false;
        try {
            MSAuth::parse(R"({"error":"invalid_grant","error_description":"AADSTS70008: expired"})");
        } catch (const MailError &e) {
            // The kind of the error, not its text, tells that the user has to sign in again.
            signedOut = e.kind() == MailError::Kind::SignedOut;
        } catch (...) {
            // Not signed out, which the check below reports.
        }
        QString said;
        try {
            MSAuth::parse(R"({"error":"invalid_client","error_description":"AADSTS7000218: bad"})");
        } catch (...) {
            // current_exception() gives the exception only while it is being handled, so the text
            // is made inside the catch block. It must still carry the AADSTS code from
            // error_description.
            said = describe(std::current_exception());
        }
        check(QStringLiteral("microsoft: invalid_grant means sign in again; other errors say why"),
              signedOut && said.contains(QLatin1String("AADSTS7000218")));
    }
}
