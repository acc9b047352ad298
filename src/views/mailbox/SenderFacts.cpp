/*
 * Derives what a card shows about one correspondent from the cached mail, and carries out the
 * card's actions. SenderCard::facts() does the deriving, and the QObject's getters call it afresh
 * at each read, so changed() is all it takes to redraw. Setting an address shows the cached facts
 * at once, then starts a look-up through an installed hook; rows that reach the mailbox later
 * arrive through mailsChanged. The hooks have to be installed for look-up and compose to do
 * anything.
 */
#include "views/mailbox/SenderFacts.h"

#include "actions/Actions.h"
#include "prefs/Prefs.h"
#include "mailbox/Blocked.h"
#include "model/Address.h"
#include "model/Fmt.h"
#include "mailbox/Mailbox.h"
#include "platform/Clock.h"

#include <QPointer>
#include <QSet>

#include <algorithm>

namespace SenderCard {

Facts facts(const QList<Mail> &mails, const QList<Account> &accounts, const QString &email)
{
    const QString key = email.toLower();
    Facts out;
    for (const Mail &mail : mails)
        if (mail.fromEmail.toLower() == key || mail.to.toLower().contains(key))
            out.involving.append(mail);
    // Everything below relies on newest first: the first match is taken as the latest name, the
    // last heard date and the last sent row. Rows with equal dates keep their cached order.
    std::stable_sort(out.involving.begin(), out.involving.end(), [](const Mail &a, const Mail &b) { return a.date > b.date; });
    for (const Mail &mail : out.involving)
        if (mail.fromEmail.toLower() == key)
            out.fromThem.append(mail);
    // The newest row with a name wins, so a nameless latest message does not hide a name given
    // earlier.
    const auto named = std::find_if(out.fromThem.cbegin(), out.fromThem.cend(), [](const Mail &m) { return !m.fromName.isEmpty(); });
    out.name = named != out.fromThem.cend() ? named->fromName : Address::friendly({QString(), email});
    for (const Account &account : accounts)
        if (std::any_of(out.fromThem.cbegin(), out.fromThem.cend(), [&](const Mail &m) { return m.account == account.email; }))
            out.writesTo.append(account);
    QSet<QString> seen;
    for (const Mail &mail : out.involving) {
        if (out.conversations.size() == conversationLimit)
            break;
        // Only the first row met of each thread is kept: rows of threads A, A, B give the newest
        // of A, then B. The limit counts conversations, not rows.
        if (!seen.contains(mail.threadKey())) {
            seen.insert(mail.threadKey());
            out.conversations.append(mail);
        }
    }
    if (!out.fromThem.isEmpty())
        out.lastHeard = out.fromThem.first().date;
    const auto sent = std::find_if(out.involving.cbegin(), out.involving.cend(),
                                   [](const Mail &m) { return m.labels.contains(QStringLiteral("SENT")); });
    if (sent != out.involving.cend())
        out.lastWrote = sent->date;
    return out;
}

Draft draft(const Mailbox &box, const QString &email, const std::optional<QString> &from,
            const std::function<Draft(Draft, QString)> &sign)
{
    Draft made;
    if (from)
        made.from = *from;
    else if (box.accountFilter())
        made.from = *box.accountFilter();
    else if (!box.accounts().isEmpty())
        made.from = box.accounts().first().email;
    // The sender is filled in first so that `sign` receives it. `sign` returns a whole draft that
    // replaces this one, so the recipient is written afterwards and stands whatever came back.
    if (sign)
        made = sign(made, QString());
    made.to = email;
    return made;
}

Hooks &hooks()
{
    // Returned by reference so the application can assign the functions; until then both are
    // empty, and callers test them before use.
    static Hooks installed;
    return installed;
}

} // namespace SenderCard

namespace {

QString when(const std::optional<QDateTime> &date, const QString &otherwise)
{
    return date ? Fmt::date(*date, Clock::shared().now()) : otherwise;
}

Blocked::Store blockedList()
{
    return {[] { return Prefs::shared().blocked(); }, [](const QStringList &list) { Prefs::shared().setBlocked(list); }};
}

} // namespace

SenderFacts::SenderFacts(QObject *parent)
    : QObject(parent)
{
    Mailbox &box = Mailbox::shared();
    connect(&box, &Mailbox::mailsChanged, this, &SenderFacts::changed);
    connect(&box, &Mailbox::accountsChanged, this, &SenderFacts::changed);
    connect(&Prefs::shared(), &Prefs::rulesChanged, this, &SenderFacts::changed);
    connect(&Prefs::shared(), &Prefs::blockedChanged, this, &SenderFacts::changed);
}

void SenderFacts::setEmail(const QString &email)
{
    if (m_email == email)
        return;
    m_email = email;
    // Both signals go out before the look-up, so the card switches to the new address without
    // waiting for the server.
    emit emailChanged();
    emit changed();
    lookUp();
}

void SenderFacts::lookUp()
{
    if (Mailbox::shared().demo() || !SenderCard::hooks().lookUp || m_email.isEmpty())
        return;
    m_searching = true;
    emit changed();
    // The number tells overlapping look-ups apart: if 1 is still running when 2 starts, the end of
    // 1 finds m_lookUps at 2 and leaves `searching` on. The address is passed by value because
    // m_email may change during the wait.
    [](QPointer<SenderFacts> card, QString address, int number) -> QCoro::Task<> {
        co_await SenderCard::hooks().lookUp(address);
        if (card && card->m_lookUps == number) {
            card->m_searching = false;
            emit card->changed();
        }
    }(this, m_email, ++m_lookUps);
}

SenderCard::Facts SenderFacts::facts() const
{
    return SenderCard::facts(Mailbox::shared().mails(), Mailbox::shared().accounts(), m_email);
}

QString SenderFacts::name() const { return facts().name; }

QVariantList SenderFacts::writesTo() const
{
    QVariantList list;
    for (const Account &account : facts().writesTo)
        list.append(QVariantMap{{QStringLiteral("address"), account.email},
                                {QStringLiteral("label"), Mailbox::shared().label(account)},
                                {QStringLiteral("tint"), account.tint}});
    return list;
}

QString SenderFacts::lastHeard() const { return when(facts().lastHeard, QStringLiteral("Not in your mail yet")); }

QString SenderFacts::lastWrote() const { return when(facts().lastWrote, QStringLiteral("Never")); }

QVariantList SenderFacts::conversations() const
{
    QVariantList list;
    for (const Mail &mail : facts().conversations) {
        const QString date = Fmt::date(mail.date, Clock::shared().now());
        list.append(QVariantMap{
            {QStringLiteral("key"), mail.id()},
            {QStringLiteral("subject"), mail.subject.isEmpty() ? QStringLiteral("(no subject)") : mail.subject},
            {QStringLiteral("date"), date},
            {QStringLiteral("snippet"), mail.snippet},
            {QStringLiteral("spoken"), (mail.subject.isEmpty() ? QStringLiteral("No subject") : mail.subject)
                                           + QStringLiteral(", ") + date + QStringLiteral(". ") + mail.snippet}});
    }
    return list;
}

bool SenderFacts::muted() const
{
    const MailRules &rules = Prefs::shared().rules();
    return std::any_of(rules.cbegin(), rules.cend(), [&](const MailRule &rule) { return rule.mutes(m_email); });
}

bool SenderFacts::blocked() const { return Blocked::matches(Prefs::shared().blocked(), m_email); }

// The property is declared CONSTANT, so QML does not watch it for changes: `sign` must be
// installed before a card reads it.
bool SenderFacts::canCompose() const { return bool(SenderCard::hooks().sign); }

void SenderFacts::close() { Mailbox::shared().setProfile(std::nullopt); }

void SenderFacts::compose()
{
    if (!canCompose())
        return;
    Mailbox &box = Mailbox::shared();
    // An open draft is closed before setDraft() puts the new one in its place.
    if (const std::optional<Draft> open = box.draft())
        Actions::close(*open);
    const QList<Account> writesTo = facts().writesTo;
    std::optional<QString> from;
    // First in the accounts' order, not the account written to last. When they wrote to none,
    // `from` stays empty and draft() falls back to the filter or the first account.
    if (!writesTo.isEmpty())
        from = writesTo.first().email;
    box.setDraft(SenderCard::draft(box, m_email, from, SenderCard::hooks().sign));
}

void SenderFacts::searchAll()
{
    Mailbox &box = Mailbox::shared();
    // The account filter is lifted first so the search is not held to one account, and the text is
    // set before Actions::search(), which takes no argument.
    box.setAccountFilter(std::nullopt);
    box.reselect();
    box.setSearch(m_email);
    Actions::search();
}

void SenderFacts::toggleMute() { Actions::toggleMuteSender(m_email, name()); }

// Blocked::toggle() reads and writes the list through the pair of functions it is given, and its
// result becomes the toast.
void SenderFacts::toggleBlock() { Mailbox::shared().setToast(Blocked::toggle(m_email, name(), blockedList())); }

void SenderFacts::reveal(const QString &key) { Mailbox::shared().reveal(key); }
