#include "mailbox/Demo.h"

#include "platform/Clock.h"

namespace Demo {

namespace {

// Fictional addresses whose domains read as a personal, a school and a work account.
const QString personal = QStringLiteral("you@gmail.com");
const QString school = QStringLiteral("you@school.example.edu");
const QString work = QStringLiteral("you@work.example.com");

struct Row {
    const QString &account;
    const char *fromName;
    const char *fromEmail;
    const char *subject;
    QStringList labels;
    const char *category;
    bool needsReply;
    qint64 age; // seconds before the list is made
    const char *snippet;
};

} // namespace

QList<Account> accounts()
{
    QList<Account> list;
    for (const QString &email : {personal, school, work}) {
        Account account;
        account.email = email;
        account.tint = int(list.size());
        list.append(account);
    }
    return list;
}

QMap<QString, qint64> totals()
{
    return {{personal, 14171}, {school, 2310}, {work, 860}};
}

QList<Mail> mails()
{
    const QString inbox = Mail::inboxLabel;
    const QString unread = QStringLiteral("UNREAD");
    const Row rows[] = {
        {personal, "Dorian Halvorsen", "dorian@halvorsen-studio.example", "UX feedback", {inbox, unread}, "important",
         true, 1080,
         "We're refining our product and need your insights on our user experience (UX) design before Friday's "
         "review."},
        {work, "Marisol from Pennrook", "marisol@pennrook.example", "Withdrawal complete", {inbox}, "receipts", false,
         18000, "Your money is on the way! Your Pennrook withdrawal is all set, and your money is on its way to your bank."},
        {personal, "Quirewell Read", "digest@quirewell.example", "This week on Quirewell", {inbox}, "newsletters",
         false, 32400, "Five essays worth your time this week, picked from writers you follow."},
        {school, "Prof. Okafor", "okafor@school.example.edu", "Exam 2 room change",
         {inbox, unread, QStringLiteral("STARRED")}, "important", false, 93600,
         "Heads up: Thursday's exam moves to room 1202. Bring a calculator and one page of notes."},
        {work, "Cindral", "receipts@cindral.example", "Your receipt from Nimbright", {inbox}, "receipts", false,
         108000, "Receipt #2291-0034 \u00b7 $5.00 paid with Ovalcard ending 4242."},
        {personal, "Tamsin Quillan", "tamsin.quillan@gmail.com", "Dinner Saturday?", {inbox}, "important", true,
         180000, "Are you free Saturday around 7? Thinking that new ramen place downtown."},
        {school, "Career Center", "careers@school.example.edu", "Internship fair next week", {inbox}, "other", false,
         252000, "Over 80 employers are coming to the spring fair. Register to get the employer list early."},
        {personal, "Sketchloom", "no-reply@sketchloom.example", "What's new in Sketchloom", {inbox}, "newsletters",
         false, 345600, "Grid layouts, faster dev mode and three more updates from this month."},
        {work, "You", "you@work.example.com", "Re: Partnership", {QStringLiteral("SENT")}, "other", false, 288000,
         "Following up on my note last week: does a call on Tuesday work for you?"},
    };
    const QDateTime now = Clock::shared().now();
    QList<Mail> list;
    for (const Row &row : rows) {
        const QString number = QString::number(list.size() + 1);
        Mail mail;
        mail.gid = QStringLiteral("demo") + number;
        mail.thread = QStringLiteral("t") + number;
        mail.account = row.account;
        mail.fromName = QString::fromUtf8(row.fromName);
        mail.fromEmail = QString::fromUtf8(row.fromEmail);
        mail.subject = QString::fromUtf8(row.subject);
        mail.snippet = QString::fromUtf8(row.snippet);
        mail.labels = QSet<QString>(row.labels.begin(), row.labels.end());
        mail.category = QString::fromUtf8(row.category);
        mail.needsReply = row.needsReply;
        mail.date = now.addSecs(-row.age);
        list.append(mail);
    }
    return list;
}

QString body(const Mail &mail)
{
    // The snippet goes in as it stands: the demo texts are known and hold no markup.
    return QStringLiteral("<p>") + mail.snippet + QStringLiteral("</p><p>Thanks,<br>") + mail.senderName()
           + QStringLiteral("</p>");
}

QString suggestion(const Mail &mail)
{
    const QString first = mail.senderName().split(QLatin1Char(' '), Qt::SkipEmptyParts).value(0);
    QString text;
    if (mail.gid == QStringLiteral("demo1"))
        text = QStringLiteral(",\n\nHappy to help. I'll send my notes on the onboarding flow by Thursday, so you have "
                              "them before Friday's review.\n\nBest,\nYou");
    else if (mail.gid == QStringLiteral("demo6"))
        text = QStringLiteral(",\n\nSaturday at 7 works. See you at the ramen place!\n\nYou");
    else
        text = QStringLiteral(",\n\nThanks for the note. I'll get back to you on this tomorrow.\n\nBest,\nYou");
    return QStringLiteral("Hi ") + first + text;
}

} // namespace Demo
