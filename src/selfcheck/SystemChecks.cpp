/*
 * Checks mail rules, mailto links and the printed page on rows and links built in memory.
 * rulePatchCheck covers the last step of a rule, applying its change to a row; mailtoRuleChecks
 * covers link parsing, then matching, the combined effect of several rules and their JSON form.
 * Within it a hostile link is also carried through MIME::message, so both parsing and writing are
 * tested. Conditions are joined with && so that an optional is tested before it is read, and a
 * failed parse shows up as a failed check.
 */
#include "selfcheck/SystemChecks.h"

#include "gmail/MIME.h"
#include "model/Mail.h"
#include "model/MailRule.h"
#include "selfcheck/SelfCheck.h"
#include "mailto/Mailto.h"
#include "rules/Rules.h"
#include "system/Printer.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

namespace SelfCheck {

namespace {

using Labels = QSet<QString>;

// Goes beyond CR and LF: the range 0x0A to 0x0D also takes in vertical tab and form feed, and the
// next-line, line-separator and paragraph-separator characters are added.
bool hasLineBreak(const QString &text)
{
    for (const QChar c : text)
        if ((c >= QChar(0x0A) && c <= QChar(0x0D)) || c == QChar(0x85) || c == QChar(0x2028) || c == QChar(0x2029))
            return true;
    return false;
}

// `value` matters to the category and label actions; the other actions in these checks leave it
// empty.
MailRule rule(MailRule::Field field, const QString &text, MailRule::Action action, const QString &value = {})
{
    MailRule made;
    made.field = field;
    made.text = text;
    made.action = action;
    made.value = value;
    return made;
}

} // namespace

void rulePatchCheck()
{
    Mail arrival;
    arrival.gid = QStringLiteral("5");
    arrival.account = QStringLiteral("a");
    arrival.thread = QStringLiteral("t");
    arrival.fromEmail = QStringLiteral("sender@example.com");
    arrival.date = QDateTime::currentDateTimeUtc();
    arrival.labels = {QStringLiteral("INBOX"), QStringLiteral("UNREAD")};
    // The row as it is after the user has read the message: UNREAD is gone while `arrival` still
    // has it.
    Mail current = arrival;
    current.labels = {QStringLiteral("INBOX")};
    // Starring `current` must give INBOX and STARRED. Had the change been put on the arrival copy,
    // UNREAD would have come back. The second call removes a label and sets a category in one go.
    check(QStringLiteral("rules: a rule's change lands on the row as it is now, not the copy from when it arrived"),
          Rules::patched(current, {QStringLiteral("STARRED")}, {}, std::nullopt).labels
                  == Labels{QStringLiteral("INBOX"), QStringLiteral("STARRED")}
              && Rules::patched(arrival, {}, {QStringLiteral("INBOX")}, QStringLiteral("receipts")).category
                  == u"receipts");
}

void mailtoRuleChecks()
{
    const QString a = QStringLiteral("ann@alpha.example"), b = QStringLiteral("corvin@beta.example"),
                  c = QStringLiteral("cid@gamma.example"), d = QStringLiteral("dee@gamma.example"),
                  e = QStringLiteral("eve@epsilon.example"), f = QStringLiteral("fay@zeta.example"),
                  g = QStringLiteral("gus@eta.example"), h = QStringLiteral("hal@theta.example"),
                  i = QStringLiteral("ida@iota.example"), j = QStringLiteral("jo@kappa.example");

    // Percent signs are decoded after the link is split, so %26 ends up as "&" in the subject
    // without starting a new field. The to= field adds its address after those in the path, BCC
    // works in capitals, and the unknown x-y is ignored.
    const auto link1 = Mailto::parse(QStringLiteral("mailto:") + a + QStringLiteral(",%22Corvin%20B%22%20%3C") + b
                                     + QStringLiteral("%3E?cc=") + c + QStringLiteral("&BCC=") + d
                                     + QStringLiteral("&subject=Hi%20there%20%26%20a+b&body=Line%201%0D%0ALine%202&to=")
                                     + e + QStringLiteral("&x-y=1"));
    check(QStringLiteral("mailto: addresses, cc, bcc, subject and body (RFC 6068: %XX decoded, + stays, CRLF becomes a newline)"),
          link1
              && *link1
                  == Mailto::Fields{{a, QStringLiteral("\"Corvin B\" <") + b + QLatin1Char('>'), e}, {c}, {d},
                                    QStringLiteral("Hi there & a+b"), QStringLiteral("Line 1\nLine 2")});

    const auto link2 = Mailto::parse(QStringLiteral("MAILTO:") + f);
    const auto link3 = Mailto::parse(QStringLiteral("mailto:?to=") + g + QStringLiteral("&subject="));
    // An empty subject= equals no subject. "mailto:" alone is still a valid link: it gives empty
    // fields, whereas the https link gives no value, and an empty optional would not equal
    // Fields{}.
    check(QStringLiteral("mailto: bare, query-only and non-mailto links"),
          link2 && *link2 == Mailto::Fields{{f}, {}, {}, {}, {}} && link3 && *link3 == Mailto::Fields{{g}, {}, {}, {}, {}}
              && !Mailto::parse(QStringLiteral("https://www.example.com"))
              && Mailto::parse(QStringLiteral("mailto:")) == Mailto::Fields{});

    // The link hides an encoded line feed between two addresses and a CRLF before "Bcc:" in the
    // subject. Decoded as they are, these could begin new header lines.
    const auto link6 =
        Mailto::parse(QStringLiteral("mailto:") + h + QStringLiteral("%0A") + b + QStringLiteral("?subject=Hi%0D%0ABcc:%20") + i);
    // Stays false if the link is not parsed, so that case fails the check too.
    bool noHeader = false;
    if (link6) {
        MIME::Message message;
        message.from = j;
        message.to = link6->to.join(QStringLiteral(", "));
        // Set to raw text with a CRLF instead of the parsed subject, so that MIME::message has to
        // neutralise the break by itself. CR and LF each become a space, which is why two spaces
        // are expected after "Hi".
        message.subject = QStringLiteral("Hi\r\nBcc: ") + i;
        message.body = QStringLiteral("b");
        const QString text = QString::fromUtf8(MIME::message(message));
        noHeader = !hasLineBreak(link6->subject) && !hasLineBreak(link6->to.join(QString()))
            && !text.contains(QLatin1String("\r\nBcc:"))
            && text.contains(QStringLiteral("Subject: Hi  Bcc: ") + i + QStringLiteral("\r\n"));
    }
    check(QStringLiteral("mailto: a line break in the subject or an address never makes a header of its own"), noHeader);

    using F = MailRule::Field;
    using A = MailRule::Action;
    Mail n;
    n.gid = QStringLiteral("r1");
    n.account = QStringLiteral("me@gmail.com");
    n.thread = QStringLiteral("t9");
    n.fromName = QStringLiteral("Zell Payroll");
    n.fromEmail = QStringLiteral("news@zellcorp.example");
    n.subject = QStringLiteral("Your Invoice");
    n.date = QDateTime::currentDateTimeUtc();
    n.labels = {QStringLiteral("INBOX"), QStringLiteral("UNREAD")};
    n.to = QStringLiteral("me@gmail.com, team@acme.example");
    // A row where the rules' work is already done: starred, out of the inbox, read and in the
    // receipts category.
    Mail n2 = n;
    n2.labels = {QStringLiteral("STARRED")};
    n2.category = QStringLiteral("receipts");

    // "payroll" is found only in the sender's name, so `from` looks at more than the address.
    // Blank text must not match, though an empty string is contained in any text. An attachment
    // rule has no text and depends on the flag alone.
    const struct {
        MailRule rule;
        bool hasAttachment, match;
    } matches[] = {
        {rule(F::from, QStringLiteral("ZELL"), A::archive), false, true},
        {rule(F::from, QStringLiteral("payroll"), A::archive), false, true},
        {rule(F::to, QStringLiteral("team@"), A::archive), false, true},
        {rule(F::subject, QStringLiteral("invoice"), A::read), false, true},
        {rule(F::subject, QStringLiteral("receipt"), A::read), false, false},
        {rule(F::from, QStringLiteral("  "), A::archive), false, false},
        {rule(F::attachment, QString(), A::star), true, true},
        {rule(F::attachment, QString(), A::star), false, false},
    };
    bool allMatch = true;
    for (const auto &row : matches)
        allMatch = allMatch && row.rule.matches(n, row.hasAttachment) == row.match;
    check(QStringLiteral("rules: from / to / subject contain, ignoring case; empty text never matches"), allMatch);

    // Five of the six rules match and add up: star adds STARRED, archive takes INBOX away, read
    // takes UNREAD away, and the category is set. The label travels by name in a list of its own,
    // with " Money " trimmed. The rule for "nobody" leaves no trace.
    const QString zell = QStringLiteral("zell");
    const MailRule::Effect folded = MailRule::effect(
        {rule(F::from, zell, A::archive), rule(F::subject, QStringLiteral("invoice"), A::read),
         rule(F::to, QStringLiteral("acme"), A::star), rule(F::from, zell, A::category, QStringLiteral("receipts")),
         rule(F::from, zell, A::label, QStringLiteral(" Money ")), rule(F::from, QStringLiteral("nobody"), A::archive)},
        n, false, false, false);
    check(QStringLiteral("rules: every matching rule acts; labels by name, trimmed"),
          folded
              == MailRule::Effect{{QStringLiteral("STARRED")},
                                  {QStringLiteral("INBOX"), QStringLiteral("UNREAD")},
                                  QStringLiteral("receipts"),
                                  {QStringLiteral("Money")}});

    // Each rule matches n2, yet nothing remains to add or remove. The muted flag is on as well,
    // and it also has nothing to do because INBOX is already gone.
    bool nothing = MailRule::effect({rule(F::from, zell, A::archive), rule(F::from, zell, A::star),
                                     rule(F::from, zell, A::category, QStringLiteral("receipts")),
                                     rule(F::from, zell, A::read)},
                                    n2, false, true, false)
                       .isEmpty();
    // The last argument marks an IMAP account; there a matching label rule gives an empty effect.
    if (nothing)
        nothing = MailRule::effect({rule(F::from, zell, A::label, QStringLiteral("Money"))}, n, false, false, true).isEmpty();
    check(QStringLiteral("rules: what is already so changes nothing; IMAP skips Gmail labels"), nothing);

    // Runs with the IMAP flag on, so muting works there too: it only removes INBOX, with no need
    // for a Gmail label.
    check(QStringLiteral("mute: a muted thread's new message leaves the inbox, even with no rules"),
          MailRule::effect({}, n, false, true, true) == MailRule::Effect{{}, {QStringLiteral("INBOX")}, {}, {}});

    // Goes through the JSON text and not just the object, as a stored rule would. If the text
    // can't be read, the array is empty and `back` has no value, so the check fails without
    // reading a first element.
    const QByteArray saved =
        QJsonDocument(QJsonArray{rule(F::subject, QStringLiteral("x"), A::label, QStringLiteral("L")).toJson()}).toJson();
    const QJsonArray read = QJsonDocument::fromJson(saved).array();
    const std::optional<MailRule> back = read.isEmpty() ? std::nullopt : MailRule::fromJson(read.first());
    check(QStringLiteral("rules: saved and read back"), back && back->value == u"L" && back->field == F::subject);
}

void printPageCheck()
{
    const QString sender = QStringLiteral("ilse@okafor.example");
    const QString recipient = QStringLiteral("team@print.example");
    // The name and subject hold angle brackets and an ampersand, the characters that would turn
    // into markup if they were put into the page as they are.
    Mail q;
    q.gid = QStringLiteral("p");
    q.account = QStringLiteral("a");
    q.thread = QStringLiteral("t");
    q.fromName = QStringLiteral("Ilse <Okafor>");
    q.fromEmail = sender;
    q.subject = QStringLiteral("Q&A <script>");
    q.date = QDateTime::currentDateTimeUtc();
    q.to = recipient;
    const QString page = Printer::page(q, QStringLiteral("<p>Body</p>"), QStringLiteral("June 1"), true);
    // The brackets around the address are escaped like those in the name, while the body goes in
    // as HTML, directly after the date. Escaping twice would give "&amp;lt;" and fail here.
    check(QStringLiteral("print: header escaped (subject, from, to, date), then the body; blocked images stay blocked"),
          page.contains(QStringLiteral("<h1>Q&amp;A &lt;script&gt;</h1>"))
              && page.contains(QStringLiteral("Ilse &lt;Okafor&gt; &lt;") + sender + QStringLiteral("&gt;"))
              && page.contains(QStringLiteral("<b>To:</b> ") + recipient)
              && page.contains(QStringLiteral("June 1</div><p>Body</p>"))
              && page.contains(QStringLiteral("Content-Security-Policy")));
}

} // namespace SelfCheck
