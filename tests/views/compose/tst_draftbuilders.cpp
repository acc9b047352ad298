// The draft builders on the shared mailbox: subjects, recipients, heads, which draft opens,
// the quote filled in later and a forward's files, with a stand-in engine for bodies and files.
#include "actions/Actions.h"
#include "prefs/Prefs.h"
#include "mailbox/Mailbox.h"
#include "views/compose/ComposeSource.h"
#include "views/compose/DraftBuilders.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The first account in the list reset() sets up, so it is the sender newSender falls back to. Of
// the two accounts it alone has an alias and a signature.
const QString me = QStringLiteral("me@ex.com");
const QString alias = QStringLiteral("Team@ex.com");

// A received mail with the user among its recipients, so a reply to all has something to leave
// out. Building it twice from one gid gives the same mail, which composeOpens relies on when it
// looks a saved reply up by id.
Mail message(const QString &gid)
{
    Mail mail;
    mail.gid = gid;
    mail.account = me;
    mail.thread = QStringLiteral("t-") + gid;
    mail.fromName = QStringLiteral("Ann Lee");
    mail.fromEmail = QStringLiteral("ann@a.io");
    mail.subject = QStringLiteral("Plans");
    // Stands in the quote until the body arrives, so a quote ending in these words has not been
    // filled in yet.
    mail.snippet = QStringLiteral("first words");
    mail.to = QStringLiteral("Me <me@ex.com>, bo@b.io");
    // Fixed so that heads() can expect "On Nov 10, 2026 at "; that test compares the text on
    // either side of the time, not the time itself.
    mail.date = QDateTime(QDate(2026, 11, 10), QTime(16, 53));
    mail.labels = {QStringLiteral("INBOX")};
    return mail;
}

// Bodies and attachment files on request; a file named "broken" fails to download.
class Engine : public ComposeSource {
public:
    static inline const QString paragraphs = QStringLiteral("<p>line one</p><p>line two</p>");
    // Tests may put another body here; init() puts the two paragraphs back.
    QString html = paragraphs;
    // Not reset by init(), so a test that fills it has to empty it again.
    QList<Attachment> attachments;
    QTemporaryDir dir;
    QStringList fetched;

    // Answers without suspending. The delay the tests rely on, snippet first and full quote later,
    // therefore comes from the builders and not from here.
    QCoro::Task<Opened> body(Mail) override
    {
        Opened opened;
        opened.html = html;
        opened.attachments = attachments;
        co_return opened;
    }
    QCoro::Task<QUrl> file(Attachment attachment) override
    {
        // Noted before the failure below, so the list holds what was asked for, including
        // downloads that failed.
        fetched.append(attachment.name);
        // Thrown inside a coroutine, the exception is kept in the task and comes out where the
        // caller awaits it.
        if (attachment.name == QLatin1String("broken"))
            throw std::runtime_error("no");
        const QString path = dir.filePath(attachment.name);
        QFile file(path);
        // Creates an empty file. The size limit can thus be tested only through the size the
        // Attachment states, never through bytes on disk.
        file.open(QIODevice::WriteOnly);
        co_return QUrl::fromLocalFile(path);
    }
    QCoro::Task<QList<Contact>> people(QString) override { co_return {}; }
};

Attachment attachment(const QString &name, qint64 mebibytes)
{
    Attachment made;
    made.name = name;
    made.id = name;
    // The parameter is 64 bits wide, so the product is too: 20 becomes 20 * 1024 * 1024 = 20971520
    // bytes.
    made.size = mebibytes * 1024 * 1024;
    made.account = me;
    made.message = QStringLiteral("m");
    return made;
}

} // namespace

// Runs the builders against the one shared Mailbox and Prefs. Qt Test calls init() before each
// test function and each data row, which puts the mailbox back to two accounts and no drafts;
// preferences are set once in initTestCase(), so a test that changes them must restore them
// itself.
class TestDraftBuilders : public QObject {
    Q_OBJECT

    Engine engine;

    // Tests that wait for the engine's body or files run with demo off, as init() leaves it. Tests
    // such as replyOpens, which compare a quote that must stay at the snippet, call this again
    // with true.
    void reset(bool demo)
    {
        Mailbox &box = Mailbox::shared();
        box.setDraft(std::nullopt);
        // Saved drafts come back when a message or reply is opened again, so one left over from an
        // earlier test would appear in place of a fresh draft.
        box.setDrafts({});
        box.setToast(std::nullopt);
        // A filter wins over the default sender in newSender, so a leftover one would decide the
        // From of later drafts.
        box.setAccountFilter(std::nullopt);
        box.setDemo(demo);
        Account a;
        a.email = me;
        Account b;
        b.email = QStringLiteral("other@ex.com");
        // The order matters: with no filter and no usable default, the first account is the
        // sender.
        box.setAccounts({a, b});
        box.setAliases({{me, {SendAs{alias, QStringLiteral("Team"), false, QStringLiteral("accepted")}}}});
    }

private slots:
    void initTestCase()
    {
        // The mailbox code keeps asking this engine during all tests; it is a member of the test
        // object, so it lives as long as they run.
        Composing::setSource(&engine);
        // The other account gets no signature on purpose: signature() uses it for the case where
        // nothing is added. As plain text this HTML reads "Ann".
        Prefs::shared().setSignatureHTML({{me, QStringLiteral("<div><b>Ann</b></div>")}});
        Prefs::shared().setDefaultFrom(QString());
    }
    void init()
    {
        reset(false);
        engine.html = Engine::paragraphs;
    }

    // A prefix counts only at the very start of the subject, in any case and with or without a
    // space after the colon. A subject that has it is left exactly as it was.
    void subjects_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("forward");
        QTest::newRow("plain") << "Plans" << "Re: Plans" << "Fwd: Plans";
        QTest::newRow("re any case") << "RE: x" << "RE: x" << "Fwd: RE: x";
        QTest::newRow("re without space") << "re:x" << "re:x" << "Fwd: re:x";
        // The leading space hides the prefix, so another is added; the two spaces in the result
        // are the one after the new prefix and the subject's own.
        QTest::newRow("space before re") << " Re: x" << "Re:  Re: x" << "Fwd:  Re: x";
        // "Fw:" is not taken for "Fwd:", so a forward puts its own prefix in front.
        QTest::newRow("fw is not fwd") << "Fw: x" << "Re: Fw: x" << "Fwd: Fw: x";
        QTest::newRow("fwd any case") << "FWD:x" << "Re: FWD:x" << "FWD:x";
        QTest::newRow("empty") << "" << "Re: " << "Fwd: ";
    }
    void subjects()
    {
        QFETCH(QString, subject);
        QFETCH(QString, reply);
        QFETCH(QString, forward);
        QCOMPARE(Keys::replySubject(subject), reply);
        QCOMPARE(Keys::forwardSubject(subject), forward);
    }

    void replyAll_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("cc");
        QTest::addColumn<QStringList>("wantTo");
        QTest::addColumn<QStringList>("wantCc");
        QTest::newRow("own addresses and aliases go, any case")
            << "s@s.io" << "\"Me\" <ME@EX.COM>, w@w.io"
            << "\"Okafor, Ilse\" <e@e.io>, me@ex.com, W@w.io, team@EX.com"
            << QStringList{"s@s.io", "w@w.io"} << QStringList{"e@e.io"};
        // The sender is listed once, first, in the spelling of the From address; the copies in To
        // and Cc are dropped.
        QTest::newRow("sender also in To and Cc") << "Ann@A.io" << "ann@a.io" << "ANN@a.io, c@c.io"
                                                  << QStringList{"Ann@A.io"} << QStringList{"c@c.io"};
        // Sender and recipient are both the user, so nobody is left and both lists are empty.
        QTest::newRow("the user's own message") << "me@ex.com" << "team@ex.com" << ""
                                                << QStringList{} << QStringList{};
    }
    void replyAll()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, cc);
        QFETCH(QStringList, wantTo);
        QFETCH(QStringList, wantCc);
        Mail mail = message(QStringLiteral("1"));
        mail.fromEmail = from;
        mail.to = to;
        mail.cc = cc;
        // This overload gives bare addresses; the names that go with them are checked in
        // replyNames through replyDraft.
        const Keys::Recipients got = Keys::replyAll(mail, Mailbox::shared().myAddresses());
        QCOMPARE(got.to, wantTo);
        QCOMPARE(got.cc, wantCc);
    }

    // The names the message gives stay with the addresses of a reply, quoted where an
    // address field needs it; the addresses themselves go as in replyAll.
    void replyNames_data()
    {
        QTest::addColumn<QString>("fromName");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("cc");
        QTest::addColumn<QString>("wantTo");
        QTest::addColumn<QString>("wantCc");
        QTest::addColumn<QString>("wantSender");
        // The name with a comma keeps its quotes, since without them an address field would read
        // two entries.
        QTest::newRow("names and bare addresses")
            << "Priya Raman" << "Me <me@ex.com>, Bo Ek <bo@b.io>, c@c.io" << "\"Okafor, Ilse\" <e@e.io>"
            << "Priya Raman <priya@keystone.test>, Bo Ek <bo@b.io>, c@c.io" << "\"Okafor, Ilse\" <e@e.io>"
            << "Priya Raman <priya@keystone.test>";
        QTest::newRow("no name") << "" << "bo@b.io" << "" << "priya@keystone.test, bo@b.io" << "" << "priya@keystone.test";
        QTest::newRow("quotes, dots and backslashes") << "P. \"Pri\" Raman\\" << "" << "(Ilse) e@e.io"
                                                      << "\"P. \\\"Pri\\\" Raman\\\\\" <priya@keystone.test>"
                                                      << "Ilse <e@e.io>" << "\"P. \\\"Pri\\\" Raman\\\\\" <priya@keystone.test>";
        // Letters outside ASCII need no quotes and stay readable in the draft's fields.
        QTest::newRow("outside ASCII") << u"Zo\u00eb M\u00fcller"_s << u"J\u00f6rg <j@j.io>"_s << ""
                                       << u"Zo\u00eb M\u00fcller <priya@keystone.test>, J\u00f6rg <j@j.io>"_s << ""
                                       << u"Zo\u00eb M\u00fcller <priya@keystone.test>"_s;
    }
    void replyNames()
    {
        QFETCH(QString, fromName);
        QFETCH(QString, to);
        QFETCH(QString, cc);
        QFETCH(QString, wantTo);
        QFETCH(QString, wantCc);
        QFETCH(QString, wantSender);
        Mailbox &box = Mailbox::shared();
        // Replaces the state init() made, now with demo on.
        reset(true);
        Mail mail = message(QStringLiteral("1"));
        mail.fromName = fromName;
        mail.fromEmail = QStringLiteral("priya@keystone.test");
        mail.to = to;
        mail.cc = cc;
        const Draft all = Keys::replyDraft(box, mail, true);
        QCOMPARE(all.to, wantTo);
        QCOMPARE(all.cc, wantCc);
        QCOMPARE(Keys::replyDraft(box, mail, false).to, wantSender);
    }

    // A message's Reply-To takes the sender's place in a reply and a reply to all; the
    // user's own addresses never come back, and the user's sent mail ignores the Reply-To
    // the user set.
    void replyTo_data()
    {
        QTest::addColumn<QString>("replyTo");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QString>("wantReply");
        QTest::addColumn<QString>("wantAllTo");
        QTest::addColumn<QString>("wantAllCc");
        QTest::newRow("a help desk behind a no-reply sender")
            << "Shop Help <help@shop.example>" << QStringList{"INBOX"} << "Shop Help <help@shop.example>"
            << "Shop Help <help@shop.example>, bo@b.io" << "e@e.io";
        QTest::newRow("a list that names itself") << "list@lists.example" << QStringList{"INBOX"} << "list@lists.example"
                                                  << "list@lists.example, bo@b.io" << "e@e.io";
        QTest::newRow("two addresses, one of them the user's")
            << "me@ex.com, a@a.io" << QStringList{"INBOX"} << "a@a.io" << "a@a.io, bo@b.io" << "e@e.io";
        // The address moves up into To as the Reply-To, so it must leave Cc, which ends up empty.
        QTest::newRow("also in Cc") << "e@e.io" << QStringList{"INBOX"} << "e@e.io" << "e@e.io, bo@b.io" << "";
        QTest::newRow("none") << "" << QStringList{"INBOX"} << "Ann <noreply@shop.example>"
                              << "Ann <noreply@shop.example>, bo@b.io" << "e@e.io";
        // A group without members holds no address to answer, so the reply falls back to the
        // sender as if there were no Reply-To.
        QTest::newRow("nothing but a group") << "undisclosed-recipients:;" << QStringList{"INBOX"}
                                             << "Ann <noreply@shop.example>" << "Ann <noreply@shop.example>, bo@b.io" << "e@e.io";
        QTest::newRow("the user's sent mail") << "replies@ex.com" << QStringList{"SENT"} << "bo@b.io" << "bo@b.io" << "e@e.io";
    }
    void replyTo()
    {
        QFETCH(QString, replyTo);
        QFETCH(QStringList, labels);
        Mailbox &box = Mailbox::shared();
        reset(true);
        Mail mail = message(QStringLiteral("1"));
        mail.fromName = QStringLiteral("Ann");
        mail.fromEmail = labels.contains(QStringLiteral("SENT")) ? QStringLiteral("me@ex.com") : QStringLiteral("noreply@shop.example");
        mail.replyTo = replyTo;
        mail.to = QStringLiteral("me@ex.com, bo@b.io");
        mail.cc = QStringLiteral("e@e.io");
        mail.labels = QSet<QString>(labels.cbegin(), labels.cend());
        // QTEST reads the expected value from the named column itself, so these columns have no
        // QFETCH above.
        QTEST(Keys::replyDraft(box, mail, false).to, "wantReply");
        const Draft all = Keys::replyDraft(box, mail, true);
        QTEST(all.to, "wantAllTo");
        QTEST(all.cc, "wantAllCc");
    }

    void heads()
    {
        Mail mail = message(QStringLiteral("1"));
        QVERIFY(Keys::replyHead(mail).startsWith(QLatin1String("On Nov 10, 2026 at ")));
        QVERIFY(Keys::replyHead(mail).endsWith(QLatin1String(", Ann Lee <ann@a.io> wrote:\n")));
        mail.fromName.clear();
        // Without a name the address takes its place, so it appears twice.
        QVERIFY(Keys::replyHead(mail).endsWith(QLatin1String(", ann@a.io <ann@a.io> wrote:\n")));

        mail.subject = QStringLiteral("Fwd: old");
        QString block = Keys::forwardBlock(mail);
        QVERIFY(block.startsWith(QLatin1String("---------- Forwarded message ----------\nFrom: ann@a.io <ann@a.io>\nDate: ")));
        // The block ends in an empty line, so the forwarded text can be appended directly.
        QVERIFY(block.endsWith(QLatin1String("\nSubject: Fwd: old\nTo: Me <me@ex.com>, bo@b.io\n\n")));
        QVERIFY(!block.contains(QLatin1String("\nCc: ")));
        mail.cc = QStringLiteral("c@c.io");
        QVERIFY(Keys::forwardBlock(mail).endsWith(QLatin1String("\nTo: Me <me@ex.com>, bo@b.io\nCc: c@c.io\n\n")));

        // With true, as for a reply, the marker goes before every line after the head, and an
        // empty line becomes "> " with its space. With false, as for a forward, the text follows
        // unchanged.
        QCOMPARE(Keys::fullQuote(QStringLiteral("H\n"), QStringLiteral("a\n\nb"), true), QStringLiteral("H\n> a\n> \n> b"));
        QCOMPARE(Keys::fullQuote(QStringLiteral("H\n"), QStringLiteral("a\n\nb"), false), QStringLiteral("H\na\n\nb"));
    }

    void signature()
    {
        Draft draft;
        draft.from = me;
        const Draft signedOne = Keys::signedDraft(draft, QStringLiteral("Hi"));
        QCOMPARE(signedOne.body, QStringLiteral("Hi\n\n-- \nAnn"));
        QVERIFY(signedOne.richInStep());
        // Called again it replaces the body rather than adding to it.
        QCOMPARE(Keys::signedDraft(signedOne, QStringLiteral("Yo")).body, QStringLiteral("Yo\n\n-- \nAnn"));
        // An account without a signature gets the text alone, without the "-- " separator.
        draft.from = QStringLiteral("other@ex.com");
        QCOMPARE(Keys::signedDraft(draft, QStringLiteral("Hi")).body, QStringLiteral("Hi"));
    }

    // The order of choice is the account filter, then the default sender if it is one of the
    // accounts, then the first account, and an empty string when there are none.
    void senderOfNewMessage()
    {
        Mailbox &box = Mailbox::shared();
        Prefs::shared().setDefaultFrom(QStringLiteral("other@ex.com"));
        QCOMPARE(Keys::newSender(box), QStringLiteral("other@ex.com"));
        box.setAccountFilter(me);
        QCOMPARE(Keys::newSender(box), me);
        box.setAccountFilter(std::nullopt);
        // Not an account of the mailbox, so the default is passed over.
        Prefs::shared().setDefaultFrom(QStringLiteral("nobody@ex.com"));
        QCOMPARE(Keys::newSender(box), me);
        // reset() does not touch preferences, so the default is taken back here.
        Prefs::shared().setDefaultFrom(QString());
        box.setAccounts({});
        QCOMPARE(Keys::newSender(box), QString());
    }

    // Which draft a new message opens, with or without one open or saved.
    void composeOpens()
    {
        Mailbox &box = Mailbox::shared();
        reset(true);
        Keys::composeNew(box);
        QVERIFY(box.draft());
        QCOMPARE(box.draft()->body, QStringLiteral("\n\n-- \nAnn"));
        QCOMPARE(box.draft()->from, me);
        // The id tells the same draft from a new one with equal text.
        const QUuid first = box.draft()->id;
        Keys::composeNew(box); // an open new message stays
        QCOMPARE(box.draft()->id, first);

        // A fresh message would hold just the signature, so these words show later that the saved
        // one came back.
        box.changeDraft([](OptionalDraft &draft) { draft->body = QStringLiteral("kept words"); });
        Keys::reply(box, message(QStringLiteral("1")), false); // closes and saves the new message
        QVERIFY(box.draft()->replyTo);
        QVERIFY(box.newDraftKey());
        Keys::composeNew(box); // closes the reply, the saved new message comes back
        QCOMPARE(box.draft()->body, QStringLiteral("kept words"));
        QVERIFY(box.drafts().contains(message(QStringLiteral("1")).id()));
    }

    void replyOpens()
    {
        Mailbox &box = Mailbox::shared();
        reset(true);
        const Mail mail = message(QStringLiteral("1"));
        Keys::reply(box, mail, false);
        QCOMPARE(box.draft()->to, QStringLiteral("Ann Lee <ann@a.io>"));
        QCOMPARE(box.draft()->cc, QString());
        QCOMPARE(box.draft()->subject, QStringLiteral("Re: Plans"));
        QCOMPARE(box.draft()->thread, mail.thread);
        // With demo on, the quote stays at the head and the marked snippet.
        QCOMPARE(box.draft()->quote, Keys::replyHead(mail) + QStringLiteral("> first words"));
        const QUuid id = box.draft()->id;
        Keys::reply(box, mail, true); // already open: nothing changes
        QCOMPARE(box.draft()->id, id);

        // A saved reply comes back with its own recipients, whatever "all" says.
        box.changeDraft([](OptionalDraft &draft) {
            draft->to = QStringLiteral("just@me.io");
            draft->body = QStringLiteral("typed");
        });
        Actions::close(*box.draft());
        Keys::reply(box, mail, true);
        QCOMPARE(box.draft()->to, QStringLiteral("just@me.io"));
        QCOMPARE(box.draft()->cc, QString());

        // To all, and to the user's own sent mail.
        Mail sent = message(QStringLiteral("2"));
        sent.fromEmail = me;
        sent.labels = {QStringLiteral("SENT")};
        sent.to = QStringLiteral("x@x.io, Team@EX.com");
        // Sent mail is answered to its own To; the alias there is the user's and goes, whatever
        // its case.
        QCOMPARE(Keys::replyDraft(box, sent, false).to, QStringLiteral("x@x.io"));
        Mail many = message(QStringLiteral("3"));
        many.cc = QStringLiteral("c@c.io");
        const Draft all = Keys::replyDraft(box, many, true);
        QCOMPARE(all.to, QStringLiteral("Ann Lee <ann@a.io>, bo@b.io"));
        QCOMPARE(all.cc, QStringLiteral("c@c.io"));
        // A subject with a line break never reaches a header with it.
        many.subject = QStringLiteral("a\r\nBcc: x@x.io");
        QVERIFY(!Keys::replyDraft(box, many, false).subject.contains(QLatin1Char('\n')));
    }

    // The quote is the body as text: what a plain-text body holds comes back as written
    // (the engine hands it over escaped in a <pre>), and the references of an HTML body are
    // read; the HTML part then escapes it once and has no CR.
    void quoteIsText_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("quoted");
        // References are decoded and CR LF becomes LF. The two spaces of indentation stay behind
        // the marker, and the line break that closes the <pre> adds no empty quoted line.
        QTest::newRow("plain text") << "<pre>Ann &lt;ann@example.org> wrote:\r\n  if (a &lt; b &amp;&amp; c > d)\r\n</pre>"
                                    << "> Ann <ann@example.org> wrote:\n>   if (a < b && c > d)";
        QTest::newRow("indented first line") << "<pre>    code\r\nend</pre>" << ">     code\n> end";
        // Paragraphs become adjoining lines, and &lt;b&gt; ends as the visible text <b>, not as a
        // tag.
        QTest::newRow("html references") << "<p>It&rsquo;s &eacute;t&eacute; &#8211; ok&hellip;</p><p>&lt;b&gt;</p>"
                                         << u"> It\u2019s \u00e9t\u00e9 \u2013 ok\u2026\n> <b>"_s;
    }
    void quoteIsText()
    {
        QFETCH(QString, html);
        QFETCH(QString, quoted);
        Mailbox &box = Mailbox::shared();
        engine.html = html;
        const Mail mail = message(QStringLiteral("1"));
        Keys::reply(box, mail, false);
        // The draft opens with the snippet, so the test has to keep looking until the body has
        // replaced it.
        QTRY_COMPARE(box.draft()->quote, Keys::replyHead(mail) + quoted);
        const QString part = box.draft()->htmlParts().html;
        QVERIFY(!part.contains(u'\r'));
        QVERIFY(part.contains(Keys::replyHead(mail).toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"))));
    }

    // The full quote arrives after the user typed: the body stays, the quote is replaced.
    void quoteFilledAfterTyping()
    {
        Mailbox &box = Mailbox::shared();
        const Mail mail = message(QStringLiteral("1"));
        Keys::reply(box, mail, false);
        // No events are processed between opening and this change, so the words are there before
        // the body arrives.
        box.changeDraft([](OptionalDraft &draft) { draft->body = QStringLiteral("typed first"); });
        const QString head = Keys::replyHead(mail);
        QTRY_COMPARE(box.draft()->quote, head + QStringLiteral("> line one\n> line two"));
        QCOMPARE(box.draft()->body, QStringLiteral("typed first"));

        // Closed before the body came: nothing is written anywhere.
        box.setDraft(std::nullopt);
        box.setDrafts({});
        Keys::forward(box, mail);
        // A forward starts with its block and the snippet, without "> " markers.
        const QString first = box.draft()->quote;
        QCOMPARE(first, Keys::forwardBlock(mail) + QStringLiteral("first words"));
        Draft other;
        // This draft has no quote of its own, so a late body written into the wrong draft would
        // show up here.
        box.setDraft(other);
        QTest::qWait(50);
        QCOMPARE(box.draft()->quote, QString());

        // A reply built but never opened keeps head and snippet.
        box.setDraft(std::nullopt);
        const Draft unopened = Keys::replyDraft(box, mail, false);
        QTest::qWait(50);
        QCOMPARE(unopened.quote, head + QStringLiteral("> first words"));
        QVERIFY(!box.draft());
    }

    // 20, 10 and 4 MiB: the first and the third fit; the second is named in the toast.
    void forwardedAttachments()
    {
        Mailbox &box = Mailbox::shared();
        engine.fetched.clear();
        // a.bin makes 20 MiB; b.bin would make 30, over the 25 MB total, and is passed over
        // without ending the loop; "broken" is tried and fails; c.bin then brings the total to 24
        // and fits.
        engine.attachments = {attachment(QStringLiteral("a.bin"), 20), attachment(QStringLiteral("b.bin"), 10),
                              attachment(QStringLiteral("broken"), 1), attachment(QStringLiteral("c.bin"), 4)};
        Keys::forward(box, message(QStringLiteral("1")));
        // The toast reports the outcome of the whole list, so once it is there the files can be
        // compared without further waiting.
        QTRY_VERIFY(box.toast().has_value());
        QCOMPARE(box.toast()->text, QStringLiteral("Not attached (too large or couldn't download): b.bin, broken"));
        QCOMPARE(box.toast()->seconds, 8.0);
        QCOMPARE(box.draft()->files.size(), 2);
        QVERIFY(box.draft()->files.at(0).toLocalFile().endsWith(QLatin1String("a.bin")));
        QVERIFY(box.draft()->files.at(1).toLocalFile().endsWith(QLatin1String("c.bin")));
        // b.bin is missing because its stated size ruled it out before any download.
        QCOMPARE(engine.fetched, (QStringList{"a.bin", "broken", "c.bin"}));

        // Replaced before the files came: no files, no toast.
        Keys::forward(box, message(QStringLiteral("2")));
        // Takes the forward's place before events run, so its files arrive for a draft that is no
        // longer open.
        box.setDraft(Draft());
        box.setToast(std::nullopt); // "Saved to Drafts" of the first forward
        QTest::qWait(100);
        QVERIFY(box.draft()->files.isEmpty());
        QVERIFY(!box.toast());
        // init() does not empty this list, so a later forward would otherwise get these files.
        engine.attachments.clear();
    }
};

QTEST_MAIN(TestDraftBuilders)
#include "tst_draftbuilders.moc"
