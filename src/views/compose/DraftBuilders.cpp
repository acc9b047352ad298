/*
 * Builds drafts in two stages. The first is synchronous: recipients, subject, signature and a
 * quote made of the snippet go into a draft, which is then put in the mailbox. The second runs
 * from zero-delay timers: coroutines fetch the full body and a forward's attachments and write
 * them into the open draft. The draft's id ties the stages together, and it is checked again after
 * each wait because the user may have closed or replaced the draft meanwhile.
 */
#include "views/compose/DraftBuilders.h"

#include "actions/Actions.h"
#include "prefs/Prefs.h"
#include "mailbox/Identity.h"
#include "model/Address.h"
#include "mailbox/Demo.h"
#include "model/Fmt.h"
#include "model/MCPPlain.h"
#include "mailbox/Mailbox.h"
#include "rich/Rich.h"
#include "views/compose/ComposeSource.h"

#include <QFileInfo>
#include <QHash>
#include <QTextCursor>
#include <QTimer>

#include <memory>

namespace Keys {

namespace {

// Whether the open draft is still the one a builder made.
bool stillOpen(const Mailbox &box, const QUuid &id)
{
    // Compared by id and not by content, so typing in the draft does not stop the tasks.
    return box.draft() && box.draft()->id == id;
}

QString headDate(const QDateTime &date)
{
    // The system time zone and the default locale are used, so the quote's head shows the user's
    // local time and not the sender's.
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QLocale locale;
    return Fmt::format(date, zone, locale, "yMMMd") + QStringLiteral(" at ") + Fmt::format(date, zone, locale);
}

// The parameters are taken by value because the coroutine outlives the call that started it.
// `built` is the snippet quote the draft began with and serves as the mark that nobody has changed
// it since.
QCoro::Task<> quoteTask(Mailbox *box, QUuid id, QString built, Mail mail, QString head, bool reply)
{
    QString html;
    if (box->demo()) {
        html = Demo::body(mail);
    } else if (ComposeSource *source = Composing::source()) {
        try {
            html = (co_await source->body(mail)).html;
        } catch (...) {
            html.clear(); // the first quote stays
        }
    }
    // Not trimmed again: the first line of a preformatted body keeps its indent.
    const QString text = MCP::plain(html);
    // Without a source, or after a failed fetch, there is no text here and the snippet quote
    // remains.
    if (text.isEmpty())
        co_return;
    // Checked after the wait and right before writing. A quote that differs from `built` was
    // changed in the meantime and must not be overwritten.
    if (!stillOpen(*box, id) || box->draft()->quote != built)
        co_return;
    const QString quote = fullQuote(head, text, reply);
    box->changeDraft([&](OptionalDraft &draft) { draft->quote = quote; });
}

// The local files of attachments already fetched, by account, message and id; reused
// while the file is there.
QHash<QString, QUrl> &fetched()
{
    // Lives as long as the process and is shared by all drafts, so forwarding the same message
    // twice can reuse its files.
    static QHash<QString, QUrl> files;
    return files;
}

QCoro::Task<QUrl> localFile(ComposeSource *source, Attachment attachment)
{
    const QString key = attachment.account + QLatin1Char('/') + attachment.message + QLatin1Char('/') + attachment.id;
    // An unknown key yields an empty URL, which is not valid. The file is also looked for on the
    // disk, since it may have been deleted since it was fetched.
    const QUrl known = fetched().value(key);
    if (known.isValid() && QFileInfo::exists(known.toLocalFile()))
        co_return known;
    // If this throws, nothing is stored, so the next forward tries the download again.
    const QUrl url = co_await source->file(attachment);
    fetched().insert(key, url);
    co_return url;
}

QCoro::Task<> attachmentTask(Mailbox *box, QUuid id, Mail mail)
{
    ComposeSource *source = Composing::source();
    if (!source)
        co_return;
    QList<Attachment> attachments;
    try {
        attachments = (co_await source->body(mail)).attachments;
    } catch (...) {
        co_return; // nothing to forward: the body note has no attachments
    }
    // Counts the sizes of attachments that were obtained, not of those left out.
    qint64 total = 0;
    QStringList left;
    for (const Attachment &attachment : attachments) {
        // Stops before another download is started for a draft that is gone.
        if (!stillOpen(*box, id))
            co_return;
        // An attachment that does not fit is skipped and the loop goes on, so a smaller one may
        // still fit. With sizes of 20, 10 and 4 MiB the first is taken, the second would make 30
        // and is left out, and the third brings the total to 24.
        if (total + attachment.size > forwardLimit) {
            left.append(attachment.name);
            continue;
        }
        QUrl url;
        try {
            url = co_await localFile(source, attachment);
        } catch (...) {
            // A failed download becomes an empty URL, so it is listed as left out below instead of
            // ending the whole task.
            url = QUrl();
        }
        // The download may have taken long enough for the draft to change, so the check is
        // repeated before writing.
        if (!stillOpen(*box, id))
            co_return;
        if (url.isEmpty()) {
            left.append(attachment.name);
            continue;
        }
        // Changes the draft as it is now, not a copy from before the wait, so what the user typed
        // during the download is kept.
        box->changeDraft([&](OptionalDraft &draft) {
            if (!draft->files.contains(url))
                draft->files.append(url);
        });
        total += attachment.size;
    }
    // One toast names all the files left out, and only while the draft they were meant for is
    // still open.
    if (!left.isEmpty() && stillOpen(*box, id)) {
        Toast toast;
        toast.text = QStringLiteral("Not attached (too large or couldn't download): ") + left.join(QStringLiteral(", "));
        toast.seconds = 8;
        box->setToast(toast);
    }
}

Draft fresh(const QString &from)
{
    Draft draft;
    draft.from = from;
    return draft;
}

} // namespace

QString oneLine(QString text)
{
    for (QChar &c : text)
        if (Identity::isLineBreak(c))
            c = QLatin1Char(' ');
    return text;
}

QString replySubject(const QString &subject)
{
    // Only the start of the subject is tested: "RE: Lunch" stays as it is, while "Fwd: Re: Lunch"
    // becomes "Re: Fwd: Re: Lunch".
    return subject.toLower().startsWith(QLatin1String("re:")) ? subject : QStringLiteral("Re: ") + subject;
}

QString forwardSubject(const QString &subject)
{
    return subject.toLower().startsWith(QLatin1String("fwd:")) ? subject : QStringLiteral("Fwd: ") + subject;
}

QString replyHead(const Mail &mail)
{
    return QStringLiteral("On ") + headDate(mail.date) + QStringLiteral(", ") + mail.senderName() + QStringLiteral(" <")
           + mail.fromEmail + QStringLiteral("> wrote:\n");
}

QString forwardBlock(const Mail &mail)
{
    QString block = QStringLiteral("---------- Forwarded message ----------\nFrom: ") + mail.senderName()
                    + QStringLiteral(" <") + mail.fromEmail + QStringLiteral(">\nDate: ") + headDate(mail.date)
                    + QStringLiteral("\nSubject: ") + mail.subject + QStringLiteral("\nTo: ") + mail.to;
    if (!mail.cc.isEmpty())
        block += QStringLiteral("\nCc: ") + mail.cc;
    return block + QStringLiteral("\n\n");
}

QString fullQuote(const QString &head, const QString &text, bool reply)
{
    if (!reply)
        return head + text;
    // Empty lines get the mark too, so the quote has no gaps: "a", an empty line and "b" become ">
    // a", "> " and "> b".
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines)
        line.prepend(QStringLiteral("> "));
    return head + lines.join(QLatin1Char('\n'));
}

QString newSender(const Mailbox &box)
{
    // The chosen default counts only while an account has exactly that address, so a leftover
    // setting falls through to the first account.
    if (box.accountFilter())
        return *box.accountFilter();
    const QString chosen = Prefs::shared().defaultFrom();
    for (const Account &account : box.accounts())
        if (account.email == chosen)
            return chosen;
    return box.accounts().isEmpty() ? QString() : box.accounts().first().email;
}

RichText richSignature(const QString &from)
{
    return Rich::trimmed(Rich::from(Prefs::shared().signatureHTML().value(from)));
}

Draft signedDraft(Draft draft, const QString &text)
{
    // The signature is looked up by From, so the draft's sender must be set before this call.
    const RichText signature = richSignature(draft.from);
    const bool has = !signature.string().isEmpty();
    // The text "Hi" becomes "Hi", an empty line and the "-- " separator line, after which the
    // signature is inserted with its formatting. Without a signature no separator is written.
    const RichText start = Rich::plain(has ? text + QStringLiteral("\n\n-- \n") : text);
    std::unique_ptr<QTextDocument> document = start.copy();
    if (has) {
        QTextCursor cursor(document.get());
        cursor.movePosition(QTextCursor::End);
        RichText::insert(cursor, signature.document());
    }
    RichText rich(std::move(document));
    // The plain body is read back from the finished rich text so that the two agree:
    // RichController::show drops rich text whose plain string differs from the body.
    draft.body = has ? rich.string() : text;
    draft.rich = rich;
    return draft;
}

void composeNew(Mailbox &box)
{
    if (const std::optional<Draft> open = box.draft()) {
        // An open forward has no replyTo, so it counts as a new message here and stays. An open
        // reply or scheduled message is closed to make room.
        if (!open->replyTo && !open->scheduledID)
            return;
        Actions::close(*open);
    }
    if (const std::optional<QString> key = box.newDraftKey()) {
        if (box.drafts().contains(*key)) {
            box.setDraft(box.drafts().value(*key).draft(std::nullopt, *key));
            return;
        }
    }
    box.setDraft(signedDraft(fresh(newSender(box)), QString()));
}

namespace {

// The sender and To in `to`, Cc in `cc`, each address once (case ignored), none of `mine`,
// with the names the message gives them.
struct People {
    QList<Address::Pair> to;
    QList<Address::Pair> cc;
};

// Where the sender wants replies: the Reply-To addresses when the message names any
// (RFC 5322 section 3.6.2: a list, a help desk behind a no-reply sender), else the sender.
// The user's own sent mail answers its recipients, never the Reply-To the user set.
QList<Address::Pair> answerTo(const Mail &mail)
{
    if (!mail.labels.contains(QStringLiteral("SENT"))) {
        QList<Address::Pair> replyTo = Address::list(mail.replyTo);
        // Entries without an address are dropped first, so a Reply-To holding nothing usable falls
        // back to the sender.
        replyTo.removeIf([](const Address::Pair &pair) { return pair.email.isEmpty(); });
        if (!replyTo.isEmpty())
            return replyTo;
    }
    return {{mail.fromName, mail.fromEmail}};
}

People others(const Mail &mail, const QSet<QString> &mine)
{
    // Starts with the user's own addresses and grows with every person picked, so one test rejects
    // both the user and repeats.
    QSet<QString> seen;
    for (const QString &address : mine)
        seen.insert(address.toLower());
    const auto pick = [&](const QList<Address::Pair> &candidates) {
        QList<Address::Pair> picked;
        for (const Address::Pair &candidate : candidates) {
            const QString lower = candidate.email.toLower();
            if (candidate.email.isEmpty() || seen.contains(lower))
                continue;
            seen.insert(lower);
            picked.append(candidate);
        }
        return picked;
    };
    // The braces evaluate To before Cc, and both share `seen`, so a person in both stays in To
    // only. If a@x is the user, b@x the sender, To holds A@x and c@x, and Cc holds B@x and d@x,
    // the result is b@x and c@x in To and d@x in Cc.
    return {pick(answerTo(mail) + Address::list(mail.to)), pick(Address::list(mail.cc))};
}

QStringList emails(const QList<Address::Pair> &people)
{
    QStringList out;
    for (const Address::Pair &person : people)
        out.append(person.email);
    return out;
}

// An address field's text: the entries with their names, comma-separated.
QString field(const QList<Address::Pair> &people)
{
    QStringList out;
    for (const Address::Pair &person : people)
        out.append(Address::entry(person));
    return out.join(QStringLiteral(", "));
}

} // namespace

Recipients replyAll(const Mail &mail, const QSet<QString> &mine)
{
    const People people = others(mail, mine);
    return {emails(people.to), emails(people.cc)};
}

Draft replyDraft(Mailbox &box, const Mail &mail, bool all)
{
    const QString head = replyHead(mail);
    const People people = others(mail, box.myAddresses());
    Draft draft = fresh(mail.account);
    if (all) {
        draft.to = field(people.to);
        draft.cc = field(people.cc);
    } else if (mail.labels.contains(QStringLiteral("SENT"))) {
        // For a sent message the sender is the user, whom `others` removes, leaving the people the
        // message was addressed to.
        draft.to = field(people.to);
    } else {
        // The user's own addresses in a Reply-To of several go; one naming only the user stays.
        QList<Address::Pair> to = answerTo(mail);
        const QSet<QString> &mine = box.myAddresses();
        QList<Address::Pair> others = to;
        others.removeIf([&](const Address::Pair &pair) {
            return std::any_of(mine.cbegin(), mine.cend(), [&](const QString &own) { return own.compare(pair.email, Qt::CaseInsensitive) == 0; });
        });
        draft.to = field(others.isEmpty() ? to : others);
    }
    // Names and subjects come from the received message, so line breaks are taken out before they
    // become header values.
    draft.to = oneLine(draft.to);
    draft.cc = oneLine(draft.cc);
    draft.subject = oneLine(replySubject(mail.subject));
    draft.thread = mail.thread;
    draft.replyTo = mail;
    draft.quote = head + QStringLiteral("> ") + mail.snippet;
    draft = signedDraft(draft, QString());
    // Must follow the assignment of the quote, which is copied as the mark to compare with. It
    // only queues the task, so the caller has to open the draft before returning to the event
    // loop, or the task will find it not open and write nothing.
    fillQuote(box, draft, mail, head, true);
    return draft;
}

void reply(Mailbox &box, const Mail &mail, bool all)
{
    if (const std::optional<Draft> open = box.draft()) {
        // The same message counts as already open whatever `all` says, so asking for a reply to
        // all does not change the recipients of an open reply.
        if (open->replyTo && open->replyTo->id() == mail.id())
            return;
        Actions::close(*open);
    }
    if (box.drafts().contains(mail.id())) {
        box.setDraft(box.drafts().value(mail.id()).draft(mail, std::nullopt));
        return;
    }
    box.setDraft(replyDraft(box, mail, all));
}

void forward(Mailbox &box, const Mail &mail)
{
    const QString block = forwardBlock(mail);
    Draft draft = fresh(mail.account);
    draft.subject = oneLine(forwardSubject(mail.subject));
    draft.quote = block + mail.snippet;
    draft = signedDraft(draft, QString());
    if (const std::optional<Draft> open = box.draft())
        Actions::close(*open);
    box.setDraft(draft);
    // The quote and the attachments are fetched by separate tasks, so a failure of one does not
    // hold up the other.
    fillQuote(box, draft, mail, block, false);
    if (!box.demo()) {
        Mailbox *target = &box;
        QTimer::singleShot(0, [target, id = draft.id, mail] { attachmentTask(target, id, mail); });
    }
}

void fillQuote(Mailbox &box, const Draft &draft, const Mail &mail, const QString &head, bool reply)
{
    // Later on the main thread, as a task of its own: the builder opens the draft first.
    Mailbox *target = &box;
    // The id, quote, message and head are captured as copies because the caller's references are
    // gone when the timer fires. The mailbox is held by pointer and has to outlive the task.
    QTimer::singleShot(0, [target, id = draft.id, built = draft.quote, mail, head, reply] {
        quoteTask(target, id, built, mail, head, reply); // runs on by itself
    });
}

} // namespace Keys
