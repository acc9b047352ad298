#include "ask/Sources.h"

#include "assist/Assist.h"
#include "mailbox/Mailbox.h"
#include "model/Store.h"

namespace AskSources {

namespace {
constexpr int hitsAsked = 15;  // bounds the prompt
constexpr int mostSources = 25;
} // namespace

QCoro::Task<QList<AskSource>> pick(QString question, QStringList keep, Mailbox &mailbox, Store *store, Search search)
{
    const QStringList words = Assist::keywords(question);
    if (!mailbox.demo() && !words.isEmpty() && search) {
        QStringList gmail, imap;
        for (const Account &account : mailbox.accounts())
            (account.kind == QStringLiteral("imap") ? imap : gmail).append(account.email);
        QString longest;
        for (const QString &word : words)
            if (word.size() > longest.size())
                longest = word;
        try {
            if (!gmail.isEmpty())
                co_await search(words.join(QStringLiteral(" OR ")), gmail);
        } catch (...) {
        }
        try {
            if (!imap.isEmpty())
                co_await search(longest, imap);
        } catch (...) {
        }
    }
    QHash<QString, Mail> rows;
    for (const Mail &mail : mailbox.mails())
        if (!rows.contains(mail.id()))
            rows.insert(mail.id(), mail);
    QList<AskSource> result;
    QSet<QString> taken;
    const auto add = [&](const QString &key, const QString &text) {
        if (result.size() < mostSources && !taken.contains(key) && rows.contains(key)) {
            taken.insert(key);
            result.append({rows.value(key), text});
        }
    };
    if (!mailbox.demo() && !words.isEmpty() && store)
        for (const Store::Hit &hit : store->search(Assist::match(words), hitsAsked))
            add(hit.account + u'/' + hit.id, hit.text);
    for (const QString &key : std::as_const(keep))
        add(key, {});
    co_return result;
}

} // namespace AskSources
