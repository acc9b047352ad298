/*
 * Turns newly arrived mail into desktop notifications and carries the user's answers back to the
 * mailbox. incoming() narrows the arrivals to rows still worth announcing and hands them to
 * post(), which tags each notification with its message id. setup() connects the answers: the
 * default action reveals the tagged message, and other actions and typed replies go to act(),
 * which looks the message up in the mailbox list again. A reply needs the draft builder installed
 * in hooks(), and runs on as a coroutine that saves the text as a draft when sending fails.
 */
#include "actions/Notify.h"

#include "actions/Actions.h"
#include "prefs/Prefs.h"
#include "mailbox/Badge.h"
#include "mailbox/Mailbox.h"
#include "platform/Clock.h"
#include "platform/Failure.h"
#include "platform/Notifications.h"

#include <QTimeZone>

namespace Notify {

namespace {

// Older mail arrived late (a machine waking up, a first sync): not news any more.
constexpr qint64 freshSeconds = 900;
// Counts posted notifications, not messages looked at: stale or muted-by-settings mail ahead in
// the list uses up none of the five.
constexpr int mostAtOnce = 5;

// Hands out a copy, so the caller can keep using the row after the mailbox list changes.
std::optional<Mail> rowOf(const QString &id)
{
    for (const Mail &mail : Mailbox::shared().mails())
        if (mail.id() == id)
            return mail;
    return std::nullopt;
}

void showToast(const QString &text)
{
    Toast toast;
    toast.text = text;
    Mailbox::shared().setToast(toast);
}

// Both arguments are taken by value because act() does not wait for the coroutine: references to
// its locals would dangle once the send suspends.
QCoro::Task<> sendReply(Mail row, Draft draft)
{
    if (Mailbox::shared().demo()) {
        Actions::markRead(row);
        showToast(QStringLiteral("Reply sent to ") + row.senderName());
        co_return;
    }
    std::exception_ptr failure;
    try {
        // Thrown rather than returned, so a missing service takes the same path as a failed send
        // and the typed text ends up in the drafts.
        if (!Actions::services())
            throw TextFailure(QStringLiteral("Sending is not available yet."));
        const std::function<void()> noRecord; // named: gcc 12 destroys temporaries passed to a coroutine twice
        co_await Actions::services()->send(draft, noRecord);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        Actions::markRead(row);
        showToast(QStringLiteral("Reply sent to ") + row.senderName());
        co_return;
    }
    // Never lost: the reply joins whatever was already saved for this message.
    const QString key = draft.key();
    Mailbox::shared().changeDrafts([&](SavedDraft::Drafts &drafts) {
        const std::optional<SavedDraft> saved = drafts.contains(key) ? std::optional(drafts.value(key)) : std::nullopt;
        drafts.insert(key, SavedDraft(draft).merged(saved));
    });
    showToast(QStringLiteral("Couldn't send the reply (kept as a draft): ") + describe(failure));
}

} // namespace

Hooks &hooks()
{
    static Hooks installed;
    return installed;
}

// Each call adds its own connections, so a second call on the same center would handle every
// answer twice. The center is also the context object, which ends the connections with it.
void setup(Notifications &center)
{
    QObject::connect(&center, &Notifications::actionInvoked, &center, [](const QString &tag, const QString &action) {
        if (action == QLatin1String(Notifications::defaultAction)) {
            Mailbox::shared().reveal(tag);
            if (hooks().activate)
                hooks().activate();
            return;
        }
        act(action, tag, std::nullopt);
    });
    QObject::connect(&center, &Notifications::replied, &center,
                     [](const QString &tag, const QString &text) { act(QStringLiteral("reply"), tag, text); });
}

void setup()
{
    setup(Notifications::shared());
}

void post(const QList<Mail> &mails)
{
    post(mails, Notifications::shared());
}

void post(const QList<Mail> &mails, Notifications &center)
{
    const QDateTime now = Clock::shared().now();
    const auto &prefs = Prefs::shared();
    int posted = 0;
    for (const Mail &mail : mails) {
        if (posted == mostAtOnce)
            break;
        // A message dated 14:00:00 still passes at 14:14:59 (899 seconds) and is skipped from
        // 14:15:00 (900). A date ahead of the clock gives a negative age and counts as fresh.
        if (mail.date.secsTo(now) >= freshSeconds || !prefs.shouldNotify(mail, now, QTimeZone::systemTimeZone()))
            continue;
        Notifications::Request request;
        // The tag comes back with the user's answer, where reveal() and act() take it as the
        // message id.
        request.tag = mail.id();
        request.summary = mail.senderName();
        // The desktop has no subtitle: the subject leads the body.
        request.body = mail.snippet.isEmpty() ? mail.subject : mail.subject + u'\n' + mail.snippet;
        request.category = QStringLiteral("email.arrived");
        request.actions = {{QStringLiteral("archive"), QStringLiteral("Archive")},
                           {QStringLiteral("read"), QStringLiteral("Mark as Read")}};
        // A typed reply needs the composer's builder; without it the text would be lost.
        if (hooks().replyDraft) {
            request.reply = Notifications::Action{QStringLiteral("reply"), QStringLiteral("Reply")};
            request.replyButton = QStringLiteral("Send");
            request.replyPlaceholder = QStringLiteral("Reply");
        }
        center.post(request);
        ++posted;
    }
    updateBadge();
}

void incoming(const QList<Mail> &rows)
{
    QList<Mail> still;
    for (const Mail &mail : rows) {
        // The list's row when it is there (a change since arrival counts), else as handed over.
        const Mail now = rowOf(mail.id()).value_or(mail);
        if (now.labels.contains(QStringLiteral("UNREAD")) && now.labels.contains(Mail::inboxLabel))
            still.append(now);
    }
    post(still);
}

void act(const QString &action, const std::optional<QString> &id, const std::optional<QString> &text)
{
    if (!id)
        return;
    // The message may have left the list since its notification was posted; the answer is then
    // dropped.
    const std::optional<Mail> row = rowOf(*id);
    if (!row)
        return;
    if (action == QLatin1String("archive")) {
        Actions::archive(*row);
    } else if (action == QLatin1String("read")) {
        Actions::markRead(*row);
    } else if (action == QLatin1String("reply")) {
        // Text of spaces alone counts as no reply, and so does a reply action that arrives without
        // text.
        if (!text || text->trimmed().isEmpty() || !hooks().replyDraft)
            return;
        if (const std::optional<Draft> draft = hooks().replyDraft(*row, *text))
            sendReply(*row, *draft); // runs on by itself
    }
}

void updateBadge()
{
    Badge::show(Mailbox::shared().mails(), Prefs::shared().dockBadge());
}

} // namespace Notify
