// The engine's reads and changes on demand: label listing, search, older mail,
// conversations and senders; label changes; drafts and sending.
#include "sync/Sync.h"

#include "gmail/MIME.h"
#include "imap/IMAPError.h"
#include "mailbox/Identity.h"
#include "mailbox/Labels.h"
#include "mailbox/Mailbox.h"
#include "model/MIMEParse.h"
#include "model/MailGroups.h"
#include "model/SearchQuery.h"
#include "model/Store.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

namespace {

const QString trash = QStringLiteral("TRASH");
const QString snoozed = QStringLiteral("Snoozed");

// A message id as it may stand in In-Reply-To: "<left@right>" of visible ASCII without
// brackets or blanks, alone or with comments around it. Anything else (a server's value
// is outside input) is dropped.
std::optional<QString> messageIdForm(const std::optional<QString> &value)
{
    if (!value)
        return std::nullopt;
    static const QRegularExpression form(QStringLiteral("^<?([!-;=?-~]+@[!-;=?-~]+)>?$"));
    QRegularExpressionMatch match = form.match(value->trimmed());
    if (!match.hasMatch()) {
        // Else the one id in angle brackets: other programs add a comment, as in
        // "<2@x> (Ann's message of ...)". Two ids name two parents, none of them the chain.
        static const QRegularExpression bracketed(QStringLiteral("<([!-;=?-~]+@[!-;=?-~]+)>"));
        QRegularExpressionMatchIterator ids = bracketed.globalMatch(*value);
        if (!ids.hasNext())
            return std::nullopt;
        match = ids.next();
        if (ids.hasNext())
            return std::nullopt;
    }
    return QLatin1Char('<') + match.captured(1) + QLatin1Char('>');
}

bool hasLineBreak(const QString &text)
{
    return std::any_of(text.begin(), text.end(), Identity::isLineBreak);
}

struct Attached {
    QList<MIME::File> files;
    QString failure;
};

// Reads every attachment whole, in order; stops at the first that can't be read.
Attached readFiles(const QList<QUrl> &urls)
{
    Attached out;
    for (const QUrl &url : urls) {
        QFile file(url.toLocalFile());
        if (!file.open(QIODevice::ReadOnly)) {
            out.failure = QStringLiteral("Couldn't read the attachment %1: %2").arg(QFileInfo(file).fileName(), file.errorString());
            return out;
        }
        out.files.append({url.fileName(), file.readAll()});
    }
    return out;
}

} // namespace

void GmailApi::missing()
{
    throw TextFailure(QStringLiteral("This Gmail client can't do that."));
}

QCoro::Task<QStringList> GmailApi::list(std::optional<QString>, std::optional<QString>, int) { missing(); co_return {}; }
QCoro::Task<GmailApi::Page> GmailApi::page(std::optional<QString>, std::optional<QString>, int) { missing(); co_return {}; }
QCoro::Task<QList<Mail>> GmailApi::thread(QString) { missing(); co_return {}; }
QCoro::Task<> GmailApi::modify(QString, QSet<QString>, QSet<QString>) { missing(); co_return; }
QCoro::Task<> GmailApi::trash(QString) { missing(); co_return; }
QCoro::Task<> GmailApi::untrash(QString) { missing(); co_return; }
QCoro::Task<QList<Labels::GmailItem>> GmailApi::labels() { missing(); co_return {}; }
QCoro::Task<Labels::GmailItem> GmailApi::createLabel(QJsonObject) { missing(); co_return {}; }
QCoro::Task<> GmailApi::batchDelete(QJsonObject) { missing(); co_return; }
QCoro::Task<ReplyIds> GmailApi::replyIds(QString) { missing(); co_return {}; }
QCoro::Task<> GmailApi::send(QByteArray, std::optional<QString>) { missing(); co_return; }
QCoro::Task<QString> GmailApi::saveDraft(std::optional<QString>, QByteArray, std::optional<QString>) { missing(); co_return {}; }
QCoro::Task<> GmailApi::deleteDraft(QString) { missing(); co_return; }
QCoro::Task<bool> GmailApi::sentHolds(QString) { missing(); co_return false; }
QCoro::Task<QList<SendAs>> GmailApi::aliases() { missing(); co_return {}; }

QSet<QString> Sync::knownGids(const QString &address) const
{
    QSet<QString> known;
    for (const Mail &mail : m_mailbox.mails())
        if (mail.account == address)
            known.insert(mail.gid);
    return known;
}

namespace {

QStringList fresh(const QStringList &ids, const QSet<QString> &known)
{
    QStringList out;
    for (const QString &id : ids)
        if (!known.contains(id))
            out.append(id);
    return out;
}

} // namespace

QStringList Sync::trashedGids(const QString &address) const
{
    QStringList gids;
    for (const Mail &mail : m_mailbox.mails())
        if (mail.account == address && mail.labels.contains(trash))
            gids.append(mail.gid);
    return gids;
}

// ---- reads on demand ----

QCoro::Task<> Sync::open(MailLabel label)
{
    if (isIMAP(label.account)) {
        co_await imap().open(accountOf(label.account), label.folder.value_or(label.label), label.label);
        co_return;
    }
    const std::shared_ptr<GmailApi> gmail = client(label.account);
    const QStringList ids = co_await gmail->list(std::nullopt, label.label, 100);
    co_await refresh(label.account, fresh(ids, knownGids(label.account)), false, Async::CancelToken());
}

QCoro::Task<QSet<QString>> Sync::search(QString query, QStringList accounts)
{
    QSet<QString> hits;
    for (const QString &address : accounts) {
        if (isIMAP(address)) {
            const std::optional<Account> account = m_mailbox.account(address);
            if (!account || !m_imap)
                continue;
            const std::optional<QString> criteria = SearchQuery(query).imap(address, QDateTime::currentDateTimeUtc());
            const QStringList keys = co_await m_imap->search(query, *account, criteria);
            for (const QString &key : keys)
                hits.insert(key);
            continue;
        }
        QStringList ids;
        try {
            const std::shared_ptr<GmailApi> gmail = client(address);
            ids = co_await gmail->list(query, std::nullopt, 50);
        } catch (...) {
            continue;
        }
        try {
            co_await refresh(address, fresh(ids, knownGids(address)), false, Async::CancelToken());
        } catch (const Async::Cancelled &) {
            throw; // the engine is gone: nothing here to go on with
        } catch (...) {
            // The hits still count; their rows come with a later search or pass.
            qWarning("could not fetch the messages a search found: %s", qPrintable(describe(std::current_exception())));
        }
        for (const QString &id : ids)
            hits.insert(address + QLatin1Char('/') + id);
    }
    co_return hits;
}

QCoro::Task<> Sync::loadOlder(std::optional<QString> label, QStringList accounts)
{
    for (const QString &address : accounts) {
        if (isIMAP(address)) {
            const std::optional<Account> account = m_mailbox.account(address);
            if ((label && *label != Mail::inboxLabel) || !account || !m_imap)
                continue;
            try {
                co_await m_imap->loadOlder(*account);
            } catch (...) {
                // The list's footer asks again when it comes into view.
                qWarning("could not load older mail: %s", qPrintable(describe(std::current_exception())));
            }
            continue;
        }
        const QString key = address + QLatin1Char('|') + label.value_or(QStringLiteral("ALL"));
        int found = 0;
        for (int pages = 0; !m_exhausted.contains(key) && found <= 49 && pages < 8; ++pages) {
            GmailApi::Page page;
            try {
                const std::shared_ptr<GmailApi> gmail = client(address);
                const std::optional<QString> token = m_pages.contains(key) ? std::optional(m_pages.value(key)) : std::nullopt;
                page = co_await gmail->page(label, token, 100);
            } catch (...) {
                // The stored token stays: the next call retries this page.
                qWarning("could not load a page of older mail: %s", qPrintable(describe(std::current_exception())));
                break;
            }
            if (page.next)
                m_pages.insert(key, *page.next);
            else
                m_exhausted.insert(key);
            const QStringList ids = fresh(page.ids, knownGids(address));
            found += int(ids.size());
            try {
                co_await refresh(address, ids, false, Async::CancelToken());
            } catch (const Async::Cancelled &) {
                throw; // the engine is gone: nothing here to go on with
            } catch (...) {
                qWarning("could not fetch older messages: %s", qPrintable(describe(std::current_exception())));
            }
        }
    }
}

QCoro::Task<> Sync::conversation(Mail mail)
{
    if (isIMAP(mail.account))
        co_return;
    QList<Mail> rows;
    try {
        const std::shared_ptr<GmailApi> gmail = client(mail.account);
        rows = co_await gmail->thread(mail.thread);
    } catch (...) {
        co_return;
    }
    QSet<QString> known;
    for (const Mail &row : m_mailbox.mails())
        if (row.account == mail.account && row.thread == mail.thread)
            known.insert(row.gid);
    QList<Mail> added;
    for (Mail &row : rows) {
        if (row.labels.contains(QStringLiteral("DRAFT")) || known.contains(row.gid))
            continue;
        row.account = mail.account;
        added.append(row);
    }
    if (added.isEmpty())
        co_return;
    try {
        m_store->upsert(added);
    } catch (const Failure &failure) {
        cacheFailed(mail.account, failure.description());
        co_return;
    }
    QList<Mail> read;
    for (const Mail &row : std::as_const(added))
        read << Store::asRead(row);
    keyed([this, read] { m_mailbox.upsertRows(read, published); });
}

QCoro::Task<> Sync::sender(QString address)
{
    // Quotes, blanks (line breaks too) and parentheses of a shown address go; what stays
    // goes into a Gmail query and a quoted IMAP string, where a line break would end the
    // command.
    QString clean;
    for (const QChar c : address)
        if (c != u'"' && c != u'(' && c != u')' && !c.isSpace() && c.category() != QChar::Other_Control)
            clean.append(c);
    if (!clean.contains(QLatin1Char('@')))
        co_return;
    QStringList gmail;
    QList<Account> imap;
    for (const Account &account : m_mailbox.accounts()) {
        if (account.isImap())
            imap.append(account);
        else
            gmail.append(account.email);
    }
    co_await search(QStringLiteral("from:") + clean + QStringLiteral(" OR to:") + clean, gmail);
    if (!m_imap)
        co_return;
    QString quoted = clean;
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    QSet<QString> found;
    for (const Account &account : imap)
        for (const QString &key : co_await m_imap->search(clean, account, QStringLiteral("FROM \"") + quoted + QLatin1Char('"')))
            found.insert(key);
    // The IMAP engine caches what it found; the list shows it once it is read back.
    for (const Mail &mail : m_mailbox.mails())
        found.remove(mail.id());
    if (!found.isEmpty())
        co_await publish();
}

QCoro::Task<QList<Contact>> Sync::people(QString text)
{
    QString term = text;
    term.remove(QLatin1Char('"'));
    QSet<QString> mine;
    for (const Account &account : m_mailbox.accounts())
        mine.insert(account.email.toLower());
    QList<Mail> rows;
    for (const Account &account : m_mailbox.accounts()) {
        if (account.isImap())
            continue;
        std::shared_ptr<GmailApi> gmail;
        QStringList ids;
        try {
            gmail = client(account.email);
            const QString query = QStringLiteral("from:%1 OR to:%1 OR cc:%1").arg(term);
            ids = co_await gmail->list(query, std::nullopt, 10);
        } catch (...) {
            continue;
        }
        for (const QString &id : ids) {
            const QList<Mail> &listed = m_mailbox.mails();
            const auto at = std::find_if(listed.begin(), listed.end(),
                                         [&](const Mail &m) { return m.account == account.email && m.gid == id; });
            if (at != listed.end()) {
                rows.append(*at);
                continue;
            }
            try {
                const std::optional<Mail> row = co_await gmail->metadata(id);
                if (row)
                    rows.append(*row);
            } catch (...) {
                // The other messages still offer their people.
                qWarning("could not read who a message was from and to: %s", qPrintable(describe(std::current_exception())));
            }
        }
    }
    // Every row counts as one the user sent: its sender joins its recipients, so that
    // everyone on a matching message is offered.
    for (Mail &row : rows) {
        const QString sender = row.fromName.isEmpty() ? row.fromEmail : row.fromName + QStringLiteral(" <") + row.fromEmail + QLatin1Char('>');
        row.to = sender + QStringLiteral(", ") + row.to;
        row.labels = {QStringLiteral("SENT")};
    }
    co_return Contacts::suggest(text, rows, mine, 6);
}

// ---- label changes ----

QCoro::Task<> Sync::modify(Mail mail, QSet<QString> add, QSet<QString> remove)
{
    const QList<Mail> one{mail};
    co_await modify(one, add, remove);
}

QCoro::Task<> Sync::modify(QList<Mail> mails, QSet<QString> add, QSet<QString> remove)
{
    QList<Mail> imapMails;
    for (const Mail &mail : std::as_const(mails)) {
        if (isIMAP(mail.account)) {
            imapMails << mail;
            continue;
        }
        const std::shared_ptr<GmailApi> gmail = client(mail.account);
        // Exactly {TRASH} is Gmail's own trash request; its removals are implied.
        if (add == QSet<QString>{trash})
            co_await gmail->trash(mail.gid);
        else
            co_await gmail->modify(mail.gid, add, remove);
        changed(mail, add, remove);
    }
    const auto imapSets = MailGroups::byAccount(imapMails);
    for (auto set = imapSets.cbegin(); set != imapSets.cend(); ++set) {
        co_await imap().modify(accountOf(set.key()), set.value(), add, remove);
        for (const Mail &mail : set.value())
            changed(mail, add, remove);
    }
}

void Sync::changed(const Mail &mail, const QSet<QString> &add, const QSet<QString> &remove)
{
    // The server took the change: a cache that refuses the row keeps it for later
    // (follow), and the list shows the change either way.
    // Without a window no pass follows soon: the row follows the message to the folder
    // it was moved to at once, so it can be read there. (The window keeps the row under
    // its old key for Undo until its next pass.)
    if (headless && isIMAP(mail.account)) {
        if (const auto where = imap().movedTo(mail.id()); where && where->second != 0) {
            Mail row = mail;
            row.gid = QString::number(where->second) + QLatin1Char('|') + where->first;
            row.labels = (row.labels | add) - remove;
            keyed([this, row, former = mail.id()] {
                QList<Mail> mails = m_mailbox.mails();
                for (Mail &listed : mails)
                    if (listed.id() == former)
                        listed = row;
                m_mailbox.setMails(mails);
            });
            // One write: the old key never goes without the new one.
            follow(mail.account, {mail.gid}, {row});
            return;
        }
    }
    Mail row = mail;
    const QList<Mail> &listed = m_mailbox.mails();
    // A row a move brought back under a new key is that row now.
    const QString id = m_returned.contains(mail.id()) ? m_returned.take(mail.id()) : mail.id();
    const auto at = std::find_if(listed.begin(), listed.end(), [&](const Mail &m) { return m.id() == id; });
    if (at != listed.end())
        row = *at;
    row.labels = (row.labels | add) - remove;
    if (at != listed.end() && at->labels != row.labels) {
        keyed([this, id, labels = row.labels] {
            QList<Mail> mails = m_mailbox.mails();
            for (Mail &listed : mails)
                if (listed.id() == id)
                    listed.labels = labels;
            m_mailbox.setMails(mails);
        });
    }
    // Last: catching up with kept writes reads the list anew, from under `listed`.
    follow(mail.account, {}, {row});
}

QCoro::Task<> Sync::untrash(Mail mail)
{
    const QList<Mail> one{mail};
    co_await untrash(one);
}

QCoro::Task<> Sync::untrash(QList<Mail> mails)
{
    QList<Mail> imapMails;
    for (const Mail &mail : std::as_const(mails)) {
        if (isIMAP(mail.account)) {
            imapMails << mail;
            continue;
        }
        const std::shared_ptr<GmailApi> gmail = client(mail.account);
        co_await gmail->untrash(mail.gid);
        follow(mail.account, {}, {mail});
    }
    const auto imapSets = MailGroups::byAccount(imapMails);
    for (auto set = imapSets.cbegin(); set != imapSets.cend(); ++set)
        co_await imap().untrash(accountOf(set.key()), set.value());
}

QCoro::Task<QList<MailLabel>> Sync::labels(QString address)
{
    const std::optional<Account> account = m_mailbox.account(address);
    if (!account)
        co_return {};
    if (account->isImap()) {
        const IMAPApi::FolderListing found = co_await imap().folderList(*account);
        co_return Labels::imap(found.folders, address, found.special);
    }
    const std::shared_ptr<GmailApi> gmail = client(address);
    const QList<Labels::GmailItem> items = co_await gmail->labels();
    co_return Labels::gmail(items, address);
}

QCoro::Task<QString> Sync::labelID(QString name, QString address)
{
    const QString key = address + QLatin1Char('|') + name.toLower();
    if (m_labelIDs.contains(key))
        co_return m_labelIDs.value(key);
    const std::shared_ptr<GmailApi> gmail = client(address);
    const QList<Labels::GmailItem> items = co_await gmail->labels();
    for (const Labels::GmailItem &item : items) {
        if (item.name.compare(name, Qt::CaseInsensitive) == 0) {
            m_labelIDs.insert(key, item.id);
            co_return item.id;
        }
    }
    QJsonObject body;
    body.insert(QStringLiteral("name"), name);
    const Labels::GmailItem created = co_await gmail->createLabel(body);
    m_labelIDs.insert(key, created.id);
    co_return created.id;
}

QCoro::Task<QString> Sync::snoozeLabel(QString address)
{
    if (m_snoozeLabels.contains(address))
        co_return m_snoozeLabels.value(address);
    const QList<MailLabel> listed = co_await labels(address);
    for (const MailLabel &label : listed) {
        if (label.name == snoozed) {
            m_snoozeLabels.insert(address, label.label);
            co_return label.label;
        }
    }
    const std::shared_ptr<GmailApi> gmail = client(address);
    QJsonObject body;
    body.insert(QStringLiteral("name"), snoozed);
    body.insert(QStringLiteral("labelListVisibility"), QStringLiteral("labelShow"));
    body.insert(QStringLiteral("messageListVisibility"), QStringLiteral("show"));
    const Labels::GmailItem created = co_await gmail->createLabel(body);
    m_snoozeLabels.insert(address, created.id);
    co_return created.id;
}

QCoro::Task<> Sync::emptyTrash(QString address)
{
    if (isIMAP(address)) {
        co_await imap().emptyTrash(accountOf(address));
        // A row trashed in this run still sits under its former folder's gid until the next
        // pass; the Trash it showed in is empty now.
        m_store->deleteMessages(address, trashedGids(address));
        co_await publish();
        co_return;
    }
    const std::shared_ptr<GmailApi> gmail = client(address);
    QStringList ids;
    std::optional<QString> token;
    do {
        const GmailApi::Page page = co_await gmail->page(trash, token, 500);
        ids += page.ids;
        token = page.next;
    } while (token);
    for (const QJsonObject &body : Labels::batchDelete(ids))
        co_await gmail->batchDelete(body);
    ids += trashedGids(address);
    ids.removeDuplicates();
    m_store->deleteMessages(address, ids);
    co_await publish();
}

// ---- outgoing mail ----

namespace {

// The answered message's own Message-ID, References and In-Reply-To, from its headers on
// the server, read without marking it seen.
QCoro::Task<ReplyIds> replyIdsIMAP(IMAPApi &engine, Account account, Mail mail)
{
    auto reading = engine.raw(std::move(account), std::move(mail));
    const QByteArray raw = co_await std::move(reading);
    const auto headers = MIMEParse::split(raw).headers;
    const auto value = [&](const char *name) -> std::optional<QString> {
        const QString text = headers.value(QString::fromLatin1(name)).trimmed();
        return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    };
    co_return ReplyIds{value("message-id"), value("references"), value("in-reply-to")};
}


} // namespace


QCoro::Task<ReplyIds> Sync::referenced(Mail answered)
{
    ReplyIds ids;
    if (isIMAP(answered.account)) {
        if (m_imap) {
            ids = co_await replyIdsIMAP(*m_imap, accountOf(answered.account), answered);
        } else {
            // Without the engine's reading, the thread key names the conversation's message.
            ids.messageId = answered.thread.mid(answered.account.size() + 1);
        }
    } else {
        const std::shared_ptr<GmailApi> gmail = client(answered.account);
        ids = co_await gmail->replyIds(answered.gid);
    }
    ids.messageId = messageIdForm(ids.messageId);
    // Without References, an In-Reply-To of one id is the chain so far.
    if (!ids.references)
        ids.references = messageIdForm(ids.inReplyTo);
    // A chain only continues a reply to a message we can name.
    if (!ids.messageId)
        ids.references.reset();
    co_return ids;
}

QCoro::Task<QByteArray> Sync::raw(Draft draft)
{
    MIME::Message m;
    if (draft.replyTo) {
        const ReplyIds answered = co_await referenced(*draft.replyTo);
        m.inReplyTo = answered.messageId;
        m.references = answered.references;
    }
    const bool imap = isIMAP(draft.from);
    m.from = Identity::from(draft.from, draft.alias, m_mailbox.aliases(), m_services ? m_services->sendAsName() : QMap<QString, QString>());
    m.to = draft.to;
    m.cc = draft.cc;
    m.bcc = imap ? QString() : draft.bcc; // SMTP delivers to Bcc itself; the header would show them
    m.subject = draft.subject;
    if (imap) {
        m.date = QDateTime::currentDateTimeUtc();
        m.messageId = draft.messageId.value_or(newMessageId(draft.from));
    } else {
        // A send's fixed id goes out with it, so Sent can be searched for it after a crash.
        m.messageId = draft.messageId;
    }
    m.body = draft.outgoing();
    if (draft.calendar) {
        m.html = draft.calendarHTML;
        m.calendar = draft.calendar;
        m.calendarMethod = draft.calendarMethod;
    } else {
        m.replyTo = Identity::replyTo(draft.from, m_services ? m_services->replyToAddress() : QMap<QString, QString>());
        if (m_services) {
            auto [html, inlines] = m_services->htmlParts(draft);
            m.html = html;
            m.inlines = inlines;
        }
    }
    m.autoReply = draft.autoReply;
    m.boundary = QStringLiteral("tidewick-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // Large attachments are read and the message written off the main thread.
    const QList<QUrl> files = draft.files;
    const QFuture<Attached> reading = QtConcurrent::run([files] { return readFiles(files); });
    const Attached attached = co_await reading;
    if (!attached.failure.isEmpty())
        throw TextFailure(attached.failure);
    m.attachments = attached.files;
    if (const std::optional<QString> problem = MIME::unfit(m))
        throw TextFailure(*problem);
    const QFuture<QByteArray> writing = QtConcurrent::run([m] { return MIME::message(m); });
    co_return co_await writing;
}

QCoro::Task<> Sync::deleteDraft(QString address, QString id)
{
    const std::shared_ptr<GmailApi> gmail = client(address);
    co_await gmail->deleteDraft(std::move(id));
}

QCoro::Task<bool> Sync::sentHolds(QString address, QString messageId)
{
    const std::shared_ptr<GmailApi> gmail = client(address);
    co_return co_await gmail->sentHolds(std::move(messageId));
}

QCoro::Task<> Sync::send(Draft draft)
{
    return send(std::move(draft), std::function<void()>());
}

QCoro::Task<> Sync::send(Draft draft, std::function<void()> beforeData)
{
    // A line break would split an address into two (on SMTP, into another command line
    // of the transfer), so such a draft goes nowhere.
    if (hasLineBreak(draft.to) || hasLineBreak(draft.cc) || hasLineBreak(draft.bcc))
        throw TextFailure(QStringLiteral("An address contains a line break, so the message was not sent."));
    if (isIMAP(draft.from)) {
        IMAPApi &deliver = imap();
        const QByteArray bytes = co_await raw(draft);
        SMTP::Options options = SMTP::Options::standard();
        options.beforeData = std::move(beforeData);
        co_await deliver.send(accountOf(draft.from), draft, bytes, options);
        co_return;
    }
    const std::shared_ptr<GmailApi> gmail = client(draft.from);
    const QByteArray bytes = co_await raw(draft);
    co_await gmail->send(bytes, draft.thread);
    if (draft.gmailID) {
        try {
            co_await gmail->deleteDraft(*draft.gmailID);
        } catch (...) {
            // The message went out; a leftover server draft is only clutter.
            qWarning("could not delete the draft of a sent message: %s", qPrintable(describe(std::current_exception())));
        }
    }
    begin(draft.from);
}

QCoro::Task<QString> Sync::saveDraft(Draft draft)
{
    if (isIMAP(draft.from))
        throw IMAPError::unexpected(QStringLiteral("drafts stay local for IMAP"));
    const std::shared_ptr<GmailApi> gmail = client(draft.from);
    const QByteArray bytes = co_await raw(draft);
    co_return co_await gmail->saveDraft(draft.gmailID, bytes, draft.thread);
}

QCoro::Task<> Sync::loadAliasesRun(QString address)
{
    QList<SendAs> items;
    try {
        const std::shared_ptr<GmailApi> gmail = client(address);
        items = co_await gmail->aliases();
    } catch (...) {
        co_return; // the previous aliases stay
    }
    Aliases aliases = m_mailbox.aliases();
    if (items.isEmpty())
        aliases.remove(address);
    else
        aliases.insert(address, items);
    m_mailbox.setAliases(aliases);
}

void Sync::loadAliases(const QString &address)
{
    if (isIMAP(address))
        return;
    loadAliasesRun(address); // runs on by itself
}
