/*
 * Holds the state of the reading pane for the selected mail and derives from it the values a view
 * binds to. A change of selection runs follow(), which takes what is cached and starts open() for
 * the rest; both end in setOpened() and refresh(), which prepare the body, the invitation card and
 * the date row and emit `changed`. Slow work carries a ticket or a key and is dropped on return
 * when that no longer matches the current one. User actions go out through the installed hooks,
 * the mailbox and Actions.
 */
#include "views/reader/Reader.h"

#include "actions/Actions.h"
#include "calendar/ICS.h"
#include "model/MIMEParse.h"
#include "views/calendar/CalendarRows.h"
#include "views/calendar/Invitation.h"
#include "actions/MessageActions.h"
#include "prefs/Prefs.h"
#include "model/Address.h"
#include "model/Bidi.h"
#include "mailbox/Demo.h"
#include "model/Fmt.h"
#include "model/MailOrder.h"
#include "mailbox/Mailbox.h"
#include "platform/Failure.h"
#include "views/main/Keys.h"
#include "rich/MessageBody.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <QQmlEngine>
#include <QTimer>

namespace {

const QString sentLabel = QStringLiteral("SENT");

// Told by the label alone; the sender's address is not compared with the user's own.
bool sent(const Mail &mail)
{
    return mail.labels.contains(sentLabel);
}

QVariantMap attachmentMap(const Attachment &file)
{
    // The name is shown, and a saved file takes it: neutralised for both.
    return {{QStringLiteral("name"), Bidi::neutralised(file.name)}, {QStringLiteral("mime"), file.mime},
            {QStringLiteral("size"), file.size}, {QStringLiteral("id"), file.id},
            {QStringLiteral("message"), file.message}, {QStringLiteral("account"), file.account}};
}

} // namespace

// One set of hooks for the whole process, made on first use. A hook may be empty: callers here
// test it before the call, and the toolbar leaves out the button of one that is not installed.
Reader::Hooks &Reader::hooks()
{
    static Hooks installed;
    return installed;
}

Reader &Reader::shared()
{
    static Reader *instance = new Reader;
    return *instance;
}

Reader *Reader::create(QQmlEngine *, QJSEngine *)
{
    // Without this the QML engine would own the object it gets from create() and delete it when it
    // shuts down, while shared() still hands out the same pointer.
    QQmlEngine::setObjectOwnership(&shared(), QQmlEngine::CppOwnership);
    return &shared();
}

Reader::Reader()
{
    Mailbox &box = Mailbox::shared();
    connect(&box, &Mailbox::selectedChanged, this, &Reader::follow);
    // A row that went away or came back (the cache was republished) is followed too.
    connect(&box, &Mailbox::mailsChanged, this, &Reader::follow);
    connect(&box, &Mailbox::snoozedChanged, this, &Reader::follow);
    // These leave the selected message as it is but change values derived from it. refresh() is
    // enough: nothing is fetched again, and the body is prepared again only when its own inputs
    // differ.
    for (auto signal : {&Mailbox::draftChanged, &Mailbox::draftsChanged, &Mailbox::accountsChanged,
                        &Mailbox::aliasesChanged, &Mailbox::demoChanged})
        connect(&box, signal, this, &Reader::refresh);
    Prefs &prefs = Prefs::shared();
    for (auto signal : {&Prefs::blockRemoteImagesChanged, &Prefs::blockTrackersChanged, &Prefs::imageSendersChanged,
                        &Prefs::replyAllChanged, &Prefs::mutedThreadsChanged, &Prefs::conversationViewChanged,
                        &Prefs::aiEnabledChanged, &Prefs::aiJobsChanged, &Prefs::aiSuggestChanged})
        connect(&prefs, signal, this, &Reader::refresh);
    // A card that appears shows what is already selected.
    QTimer::singleShot(0, this, &Reader::follow);
}

// ---- the pure decisions ----

QList<ToolItem> Reader::toolbar(const Mail &mail, const ToolContext &c)
{
    const bool starred = mail.labels.contains(QStringLiteral("STARRED"));
    const bool unread = mail.unread();
    const bool spam = mail.labels.contains(QStringLiteral("SPAM"));
    QList<ToolItem> items;
    if (c.canReply) {
        if (c.replyAll)
            items.append({QStringLiteral("reply"), QStringLiteral("arrowshape.turn.up.left.2"), QStringLiteral("Reply all (r)"),
                          QStringLiteral("Reply all")});
        else
            items.append({QStringLiteral("reply"), QStringLiteral("arrowshape.turn.up.left"), QStringLiteral("Reply (r)"),
                          QStringLiteral("Reply")});
    }
    items.append({QStringLiteral("archive"), QStringLiteral("archivebox"), QStringLiteral("Archive (e)"), QStringLiteral("Archive")});
    items.append({QStringLiteral("star"), starred ? QStringLiteral("star.fill") : QStringLiteral("star"), QStringLiteral("Star (s)"),
                  starred ? QStringLiteral("Unstar") : QStringLiteral("Star")});
    items.append({QStringLiteral("read"), unread ? QStringLiteral("envelope.open") : QStringLiteral("envelope.badge"),
                  unread ? QStringLiteral("Mark read (u)") : QStringLiteral("Mark unread (u)"),
                  unread ? QStringLiteral("Mark read") : QStringLiteral("Mark unread")});
    items.append({QStringLiteral("trash"), QStringLiteral("trash"), QStringLiteral("Trash (#)"), QStringLiteral("Move to Trash")});
    // This item and "notSpam" further down exclude each other: the SPAM label decides which of the
    // two is in the list.
    if (!spam)
        items.append({QStringLiteral("spam"), QStringLiteral("xmark.octagon"), QStringLiteral("Report spam (!)"),
                      QStringLiteral("Report spam")});
    if (c.canSnooze)
        items.append({QStringLiteral("snooze"), QStringLiteral("clock"), QStringLiteral("Snooze (b)"), QStringLiteral("Snooze")});
    if (c.canPickLabels) {
        items.append({QStringLiteral("move"), QStringLiteral("folder"), QStringLiteral("Move to…"), QStringLiteral("Move to…")});
        // An IMAP account, or a mail whose account is not found, gets "move" but not "label".
        if (c.accountFound && !c.imap)
            items.append({QStringLiteral("label"), QStringLiteral("tag"), QStringLiteral("Label as…"), QStringLiteral("Label as…")});
    }
    items.append({QStringLiteral("mute"), c.muted ? QStringLiteral("bell.slash.fill") : QStringLiteral("bell.slash"),
                  c.muted ? QStringLiteral("Unmute (⇧Ctrl+M)")
                          : QStringLiteral("Mute: archive now and keep new replies out of the inbox (⇧Ctrl+M)"),
                  c.muted ? QStringLiteral("Unmute conversation") : QStringLiteral("Mute conversation")});
    if (c.canSchedule)
        items.append({QStringLiteral("meeting"), QStringLiteral("calendar.badge.plus"),
                      QStringLiteral("Schedule a meeting with the people on this email"), QStringLiteral("Schedule a meeting")});
    if (c.canPrint)
        items.append({QStringLiteral("print"), QStringLiteral("printer"), QStringLiteral("Print or save as PDF (Ctrl+P)"),
                      QStringLiteral("Print")});
    items.append({QStringLiteral("original"), QStringLiteral("chevron.left.forwardslash.chevron.right"),
                  QStringLiteral("Show original: the raw message, to read or save as .eml"), QStringLiteral("Show original")});
    if (spam)
        items.append({QStringLiteral("notSpam"), QStringLiteral("checkmark.shield"), QString(), QStringLiteral("Not spam")});
    // The action hands over the html of the opened message, so the item waits for the body as well
    // as for the hook and a provider.
    if (c.canFindTasks && c.tasksProvider && c.loaded)
        items.append({QStringLiteral("tasks"), QStringLiteral("checklist"), QStringLiteral("Find tasks and due dates"),
                      QStringLiteral("Find tasks")});
    // The unsubscribe value comes with the opened message, so this item can join the list only
    // after the body has loaded.
    if (c.loaded && !c.unsubscribe.isEmpty())
        items.append({QStringLiteral("unsubscribe"), QString(), QString(), QStringLiteral("Unsubscribe")});
    if (c.accountFound)
        items.append({QStringLiteral("account"), QString(), QString(), QStringLiteral("Account ") + mail.account});
    return items;
}

// Gathers the sender first, then To, then Cc, all trimmed and in lower case, leaving out the
// user's own addresses and repeats. With "Me" in `mine`, a mail from Ann to me and Bob with Ann
// again on Cc gives ann, bob.
QStringList Reader::replyAllAddresses(const Mail &mail, const QSet<QString> &mine)
{
    QSet<QString> own;
    for (const QString &address : mine)
        own.insert(address.toLower());
    QStringList result;
    const auto add = [&](const QString &address) {
        const QString lower = address.trimmed().toLower();
        if (!lower.isEmpty() && !own.contains(lower) && !result.contains(lower))
            result.append(lower);
    };
    add(mail.fromEmail);
    for (const Address::Pair &pair : Address::list(mail.to))
        add(pair.email);
    for (const Address::Pair &pair : Address::list(mail.cc))
        add(pair.email);
    return result;
}

// Keeps the order of the conversation it is given. The id test leaves the open message out
// whatever MailOrder::newer() says of a mail compared with itself.
QList<Mail> Reader::earlier(const QList<Mail> &conversation, const Mail &open)
{
    QList<Mail> list;
    for (const Mail &mail : conversation)
        if (MailOrder::newer(open, mail) && mail.id() != open.id())
            list.append(mail);
    return list;
}

// The rows just after the open one come first, then the top of the list. With 30 rows and row 3
// open, the result is rows 4 to 10 followed by rows 0 to 14, so rows 4 to 10 are in it twice.
// mid() returns fewer near the end of a short list.
QList<Mail> Reader::prefetchList(const QList<Mail> &visible, const Mail &open)
{
    qsizetype at = -1;
    for (qsizetype i = 0; i < visible.size(); ++i)
        if (visible.at(i).id() == open.id()) {
            at = i;
            break;
        }
    // An open message that is not among the visible rows counts as the first row, so the list
    // starts at row 1.
    const qsizetype start = at < 0 ? 1 : at + 1;
    QList<Mail> list = visible.mid(start, 7);
    list.append(visible.mid(0, 15));
    return list;
}

// Goes through a temporary Draft so the preview shows what Draft::written() makes of the body, not
// the body as stored.
QString Reader::preview(const QString &body)
{
    Draft draft;
    draft.body = body;
    return draft.written().trimmed();
}

QString Reader::failureNote(const QString &description)
{
    QString text = description;
    // The description goes into html; replacing this one character keeps it from opening a tag of
    // its own there.
    text.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    return QStringLiteral("<p style='color:gray'>Couldn't load this message.<br><small>") + text
           + QStringLiteral("</small></p>");
}

// ---- following the selection ----

void Reader::follow()
{
    const std::optional<Mail> current = Mailbox::shared().current();
    if (current && m_mail && current->id() == m_mail->id()) {
        // The ticket stays as it is here, so a body still loading for this message is accepted
        // when it arrives. The height and the opened body are kept too.
        m_mail = current; // labels may have changed
        refresh();
        return;
    }
    // From here on, any open() still waiting holds an old ticket and drops its result, also when
    // nothing is selected now.
    ++m_ticket;
    m_mail = current;
    m_confirmUnsubscribe = false;
    m_opened.reset();
    // Set directly, not through setBodyHeight(), which would have the source remember this
    // starting value as the message's real height.
    m_bodyHeight = 200;
    if (m_mail) {
        // The list takes in the rows it has yet to show before one of them opens here: it
        // does so on the next turn, and a frame between would show a message beside an
        // empty list at start.
        Mailbox::shared().visibleModel()->refresh();
        if (!Mailbox::shared().demo() && m_source) {
            // A cached body is in place before open() starts, which then skips the fetch. The
            // remembered height spares the view a jump from the starting value.
            m_opened = m_source->cached(*m_mail);
            m_bodyHeight = m_source->height(m_mail->id()).value_or(200);
        }
        if (m_mail->unread())
            markReadLater(*m_mail);
        open(*m_mail, m_ticket); // ends by itself; a newer selection drops its result
    }
    // open() runs at once up to its first wait and may have set m_opened by now, as it does for
    // sample mail. Passing the member itself keeps that value.
    setOpened(m_opened);
    emit bodyHeightChanged();
}

void Reader::markReadLater(const Mail &mail)
{
    const double delay = Prefs::shared().markReadDelay();
    const auto mark = [this](const Mail &m) {
        if (m_source)
            m_source->markRead(m);
        else
            Actions::markRead(m);
    };
    // Written as a negation so that NaN, like zero or a negative delay, marks at once. A delay of
    // 1.5 starts a timer of 1500 ms.
    if (!(delay > 0)) {
        mark(mail);
        return;
    }
    // Not tied to the card: it only checks that the message is still the selected one.
    const QString id = mail.id();
    QTimer::singleShot(int(delay * 1000), this, [id, mark] {
        const std::optional<Mail> current = Mailbox::shared().current();
        // Uses the mailbox's present copy of the mail, since its labels may have changed during
        // the delay. Leaving the message and coming back before the timer ends still lets this
        // timer mark it.
        if (current && current->id() == id && Mailbox::shared().selected() == id)
            mark(*current);
    });
}

// Runs for one selection, known by `ticket`. It fetches the body only if follow() found none in
// the cache, and asks for other messages only after that, so the open message is served first.
QCoro::Task<> Reader::open(Mail mail, quint64 ticket)
{
    if (Mailbox::shared().demo() || !m_source) {
        if (!m_opened) {
            Opened demo;
            demo.html = Demo::body(mail);
            setOpened(demo);
        }
        co_return;
    }
    if (!m_opened) {
        Opened opened;
        try {
            opened = co_await m_source->body(mail);
        } catch (...) {
            opened = Opened();
            // A failure becomes a body of its own, so the reason shows where the message would be
            // and m_opened counts as loaded.
            opened.html = failureNote(describe(std::current_exception()));
        }
        // The test has to come after the wait and before setOpened(); otherwise the body of an
        // earlier message would appear under the header of the current one.
        if (ticket != m_ticket)
            co_return; // the user moved on
        setOpened(opened);
    }
    m_source->prefetch(prefetchList(Mailbox::shared().visible(), mail));
    co_await m_source->conversation(mail);
}

void Reader::setOpened(std::optional<Opened> opened)
{
    m_opened = std::move(opened);
    refresh();
}

// Safe to call often: each of the three parts compares a key with the one it last worked from and
// does nothing when they match. Only the signal at the end goes out each time, as the toolbar and
// other getters read preferences and the mailbox afresh.
void Reader::refresh()
{
    const bool strip = Prefs::shared().blockTrackers();
    const bool whole = m_mail && m_whole.contains(m_mail->id());
    const QString html = m_opened ? m_opened->html : QString();
    // The id and three flags: "osc" at the end means opened, trackers stripped, long body cut;
    // "-kw" means not opened, trackers kept, whole body wanted. The html is compared apart from
    // this, since a body can change under the same id.
    const QString inputs = (m_mail ? m_mail->id() : QString()) + (m_opened ? u'o' : u'-') + (strip ? u's' : u'k') + (whole ? u'w' : u'c');
    if (inputs != m_preparedFor || html != m_preparedFrom) {
        m_preparedFor = inputs;
        m_preparedFrom = html;
        // Raised for short bodies too, so a worker still busy with an earlier long body finds its
        // ticket outdated.
        const quint64 ticket = ++m_preparing;
        // A short body is prepared right here and shows with the `changed` at the end of this
        // call, with no empty state between.
        if (html.size() <= quickBound) {
            showPrepared(m_opened ? prepare(html, strip, whole) : Prepared());
        } else {
            // Shown once ready; the header and the toolbar meanwhile.
            showPrepared(Prepared());
            // The worker gets copies and touches no member; the continuation has `this` as its
            // context and so runs on the reader's own thread, where members may be set.
            QtConcurrent::run([html, strip, whole] { return prepare(html, strip, whole); })
                .then(this, [this, ticket](const Prepared &prepared) {
                    if (ticket != m_preparing)
                        return; // another body or another choice since
                    showPrepared(prepared);
                    emit changed();
                });
        }
    }
    // The invitation goes first: updateMoments() reads m_invitation to decide whether there is a
    // date row.
    updateInvitation();
    updateMoments();
    emit changed();
}

// Replaces the four values together so they describe the same body. It emits nothing; the caller
// does.
void Reader::showPrepared(const Prepared &prepared)
{
    m_shownHtml = prepared.html;
    m_trackers = prepared.trackers;
    m_remote = prepared.remote;
    m_cut = prepared.cut;
}

// May run on a worker thread, so it works from its arguments alone. The body is cut before the
// trackers are stripped, which also bounds the work of stripping and of the search for remote
// content.
Reader::Prepared Reader::prepare(const QString &html, bool stripTrackers, bool whole)
{
    Prepared prepared;
    qsizetype end = html.size();
    if (!whole && end > shownBound) {
        end = shownBound;
        // At the end of a line when one ends near the bound.
        const qsizetype line = html.lastIndexOf(u'\n', end - 1);
        // With a bound of 1000 and the last line break at 900, `end` becomes 901 and the break
        // stays in. When the last break is 64 KiB or more before the bound, the cut stays at the
        // bound, so that one huge line does not cost most of the body.
        if (line >= 0 && end - line < 64 * 1024)
            end = line + 1;
        // Never inside a tag: its rest would swallow what follows or show as text.
        const qsizetype open = html.lastIndexOf(u'<', end - 1);
        // A "<" later than the last ">" marks a tag still open at the cut: "text<a hr" is cut to
        // "text".
        if (open >= 0 && open > html.lastIndexOf(u'>', end - 1))
            end = open;
        // The cut must not leave half of a surrogate pair. `end` can be 0 by now, when the tag
        // left open was at the very start.
        if (end > 0 && html.at(end - 1).isHighSurrogate())
            --end;
        prepared.cut = true;
    }
    const QString part = prepared.cut ? html.left(end) : html;
    if (stripTrackers) {
        const MessageBody::Stripped stripped = MessageBody::stripTrackers(part);
        prepared.html = stripped.html;
        prepared.trackers = stripped.trackers;
    } else {
        prepared.html = part;
    }
    // Looked up in what will be shown: remote content that went with the trackers, or lies beyond
    // the cut, does not count for the banner.
    prepared.remote = MessageBody::hasRemote(prepared.html);
    return prepared;
}

void Reader::showWhole()
{
    if (!m_mail || !m_cut)
        return;
    // The id in this set turns the last letter of the key in refresh() from "c" to "w", which is
    // what makes the body be prepared again. Nothing takes it out here, so the message shows whole
    // when it is opened again too.
    m_whole.insert(m_mail->id());
    refresh();
}

// ---- the invitation card and the date row ----

std::optional<Invite> Reader::cardInvite(const Opened &opened)
{
    if (opened.ics.isEmpty())
        return std::nullopt;
    std::optional<Invite> invite = ICS::parse(opened.ics);
    // A REPLY is an attendee's answer to an invitation, with nothing left to accept or decline, so
    // it gets no card.
    if (!invite || invite->method == QLatin1String("REPLY"))
        return std::nullopt;
    return invite;
}

QString Reader::momentsKey(const Mail &mail, const QString &html)
{
    // The length stands for the html, which keeps the key short. The same message with another
    // body of equal length counts as unchanged.
    return mail.account + QLatin1Char('/') + mail.gid + QString::number(html.size());
}

void Reader::updateInvitation()
{
    // Empty unless there is a mail, an opened body and a calendar. refresh() runs at every change
    // of a preference, and an equal key keeps the present card with whatever state it has.
    const QString key = m_mail && m_opened && m_cal ? m_mail->id() + QLatin1Char('\n') + m_opened->ics : QString();
    if (key == m_invitationKey)
        return;
    m_invitationKey = key;
    // The view lets go of the old card when `changed` is emitted; an answer it started
    // goes on without it.
    if (m_invitation)
        m_invitation->deleteLater();
    // Cleared at once, though the object itself goes later: updateMoments() and invitation() must
    // not see the old card.
    m_invitation = nullptr;
    if (key.isEmpty())
        return;
    if (const std::optional<Invite> invite = cardInvite(*m_opened))
        m_invitation = new Invitation(*m_mail, *invite, *m_cal, {hooks().answer, hooks().showInCalendar}, this);
}

void Reader::updateMoments()
{
    // The date row follows the body once it has loaded, for a message without a card.
    const bool row = m_mail && m_opened && !m_invitation && (m_opened->ics.isEmpty() || !cardInvite(*m_opened));
    // Without a calendar there is no card object even for a mail that holds an invitation. The
    // test above therefore asks cardInvite() too, and such a mail gets no date row either.
    const QString key = row ? momentsKey(*m_mail, m_opened->html) : QString();
    if (key == m_momentsKey)
        return;
    m_momentsKey = key;
    // The dates of the message before go first, so they are not offered for this one while the
    // search runs.
    if (!m_moments.isEmpty()) {
        m_moments.clear();
        emit momentsChanged();
    }
    // The empty key is already stored, so a search still running for an earlier message drops its
    // result.
    if (key.isEmpty())
        return;
    // On a worker: the words of a long body take seconds to read; a result for a message
    // left since is dropped.
    QtConcurrent::run([html = m_opened->html, now = QDateTime::currentDateTime()] {
        return Moments::find(MIMEParse::stripTags(html.size() > shownBound ? html.left(shownBound) : html), now);
    }).then(this, [this, key](const QList<Moments::Moment> &found) {
        if (key != m_momentsKey)
            return;
        m_moments = found;
        if (!m_moments.isEmpty())
            emit momentsChanged();
    });
}

QObject *Reader::invitation() const
{
    return m_invitation;
}

QVariantList Reader::moments() const
{
    // Without the hook a click on a date could do nothing, so none are offered.
    return hooks().addEvent ? DateRow::pills(m_moments) : QVariantList();
}

void Reader::addMoment(int index)
{
    // The index comes from the view, while the list may have been cleared or replaced since it was
    // drawn.
    if (!hooks().addEvent || !m_mail || index < 0 || index >= m_moments.size())
        return;
    const Moments::Moment &moment = m_moments.at(index);
    hooks().addEvent(*m_mail, moment.start, qint64(moment.duration));
}

// ---- derived values ----

QString Reader::face() const
{
    const std::optional<Draft> &draft = Mailbox::shared().draft();
    // A new message takes the whole pane even while a mail is selected; a reply leaves the
    // conversation in place.
    if (draft && !draft->replyTo)
        return QStringLiteral("compose");
    return m_mail ? QStringLiteral("conversation") : QStringLiteral("empty");
}

std::optional<Mail> Reader::openReply() const
{
    const std::optional<Draft> &draft = Mailbox::shared().draft();
    if (draft && draft->replyTo)
        return draft->replyTo;
    return std::nullopt;
}

QString Reader::draftId() const
{
    const std::optional<Draft> &draft = Mailbox::shared().draft();
    return draft ? draft->id.toString() : QString();
}

QVariantMap Reader::header() const
{
    if (!m_mail)
        return {};
    const Mail &m = *m_mail;
    // The shown name turns into "You" for sent mail, while the avatar keeps the real sender name.
    const QString name = sent(m) ? QStringLiteral("You") : m.senderName();
    QStringList cc;
    for (const Address::Pair &pair : Address::list(m.cc))
        cc.append(Address::friendly(pair));
    const QLocale locale;
    const QTimeZone zone = QTimeZone::systemTimeZone();
    return {
        {QStringLiteral("subject"), m.subject.isEmpty() ? QStringLiteral("(no subject)") : m.subject},
        {QStringLiteral("avatarName"), m.senderName()},
        {QStringLiteral("email"), m.fromEmail},
        {QStringLiteral("name"), name},
        {QStringLiteral("cc"), m.cc.trimmed().isEmpty() ? QString() : QStringLiteral("Cc: ") + cc.join(QStringLiteral(", "))},
        {QStringLiteral("ccRaw"), m.cc},
        {QStringLiteral("date"), Fmt::format(m.date, zone, locale, "yMMMd") + QStringLiteral(", ")
                                     + Fmt::format(m.date, zone, locale)},
        {QStringLiteral("accessible"),
         QStringLiteral("From ") + (sent(m) ? QStringLiteral("you") : m.senderName()) + QStringLiteral(", ") + m.fromEmail},
    };
}

bool Reader::showTitle() const
{
    // A title over the conversation is needed only when older messages stand before the open one.
    return m_mail && !earlier(Mailbox::shared().conversation(*m_mail), *m_mail).isEmpty();
}

QString Reader::title() const
{
    return m_mail ? (m_mail->subject.isEmpty() ? QStringLiteral("(no subject)") : m_mail->subject) : QString();
}

QVariantList Reader::earlier() const
{
    QVariantList rows;
    if (!m_mail)
        return rows;
    // Read once, so all rows are dated against the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    for (const Mail &mail : earlier(Mailbox::shared().conversation(*m_mail), *m_mail)) {
        const QString date = Fmt::date(mail.date, now);
        const QString shownName = sent(mail) ? QStringLiteral("You") : mail.senderName();
        const QString spoken = sent(mail) ? QStringLiteral("you") : mail.senderName();
        rows.append(QVariantMap{{QStringLiteral("id"), mail.id()},
                                {QStringLiteral("avatarName"), mail.senderName()},
                                {QStringLiteral("email"), mail.fromEmail},
                                {QStringLiteral("name"), shownName},
                                {QStringLiteral("snippet"), mail.snippet},
                                {QStringLiteral("date"), date},
                                {QStringLiteral("accessible"), QStringLiteral("Earlier message from ") + spoken
                                                                   + QStringLiteral(", ") + date + QStringLiteral(". ")
                                                                   + mail.snippet}});
    }
    return rows;
}

bool Reader::blockRemote() const
{
    if (!m_mail || !Prefs::shared().blockRemoteImages())
        return false;
    // Either permission is enough: one given to this message, or one saved for its sender. Senders
    // are looked up in lower case because alwaysLoadImages() stores them so.
    return !m_imagesAllowed.contains(m_mail->id()) && !Prefs::shared().imageSenders().contains(m_mail->fromEmail.toLower());
}

bool Reader::remoteBanner() const
{
    return blockRemote() && m_remote;
}

bool Reader::imagesAsked() const
{
    // True only for permission given to this one message; a sender on the saved list does not
    // count.
    return m_mail && m_imagesAllowed.contains(m_mail->id());
}

void Reader::setBodiesStarted(bool started)
{
    if (started == m_bodiesStarted)
        return;
    m_bodiesStarted = started;
    emit bodiesStartedChanged();
}

void Reader::setBodyHeight(double height)
{
    // An unchanged height ends here, so a view that reports its height and also listens to the
    // signal does not go round in circles.
    if (height == m_bodyHeight)
        return;
    m_bodyHeight = height;
    // Kept with the source so follow() can give the message its height at once when it is next
    // selected.
    if (m_mail && m_source)
        m_source->rememberHeight(m_mail->id(), height);
    emit bodyHeightChanged();
}

void Reader::setConfirmUnsubscribe(bool on)
{
    if (on == m_confirmUnsubscribe)
        return;
    m_confirmUnsubscribe = on;
    emit changed();
}

QString Reader::unsubscribeQuestion() const
{
    return m_mail ? QStringLiteral("Unsubscribe from ") + m_mail->senderName() + QLatin1Char('?') : QString();
}

QVariantList Reader::attachments() const
{
    QVariantList list;
    if (m_opened)
        for (const Attachment &file : m_opened->attachments)
            list.append(attachmentMap(file));
    return list;
}

QList<ToolItem> Reader::toolbar() const
{
    if (!m_mail)
        return {};
    const Prefs &prefs = Prefs::shared();
    const std::optional<Account> account = Mailbox::shared().account(m_mail->account);
    ToolContext c;
    c.replyAll = prefs.replyAll();
    c.muted = prefs.mutedThreads().contains(m_mail->threadKey());
    c.loaded = m_opened.has_value();
    c.unsubscribe = m_opened ? m_opened->unsubscribe : QString();
    c.accountFound = account.has_value();
    c.imap = account && account->isImap();
    c.tasksProvider = prefs.provider(AIFeature::tasks) != AIProvider::off;
    // An installed hook counts as an ability: where there is none, its button is left out.
    c.canReply = bool(Keys::hooks().reply);
    c.canPickLabels = m_labelPicker;
    c.canSnooze = m_snoozeMenu;
    c.canSchedule = bool(hooks().schedule);
    c.canPrint = bool(hooks().print);
    c.canFindTasks = bool(hooks().findTasks);
    return toolbar(*m_mail, c);
}

QVariantList Reader::toolbarItems() const
{
    QVariantList list;
    for (const ToolItem &item : toolbar())
        list.append(QVariantMap{{QStringLiteral("id"), item.id},
                                {QStringLiteral("symbol"), item.symbol},
                                {QStringLiteral("help"), item.help},
                                {QStringLiteral("label"), item.label}});
    return list;
}

QString Reader::accountEmail() const
{
    return m_mail ? m_mail->account : QString();
}

int Reader::accountTint() const
{
    if (!m_mail)
        return 0;
    const std::optional<Account> account = Mailbox::shared().account(m_mail->account);
    return account ? account->tint : 0;
}

bool Reader::inlineReply() const
{
    const std::optional<Mail> reply = openReply();
    // A reply being written to some other message does not count here.
    return m_mail && reply && reply->id() == m_mail->id();
}

bool Reader::draftCard() const
{
    // A saved reply shows as a card only while it is not open for writing under the same message.
    return m_mail && !inlineReply() && Mailbox::shared().drafts().contains(m_mail->id());
}

QString Reader::draftPreview() const
{
    if (!draftCard())
        return {};
    return preview(Mailbox::shared().drafts().value(m_mail->id()).body);
}

bool Reader::replyShown() const
{
    return bool(Keys::hooks().reply);
}

bool Reader::replyAllShown() const
{
    // With fewer than two people left after the user's own addresses are taken out, replying to
    // all would reach no one beyond a plain reply.
    return m_mail && Keys::hooks().reply && replyAllAddresses(*m_mail, Mailbox::shared().myAddresses()).size() >= 2;
}

bool Reader::forwardShown() const
{
    return bool(hooks().forward);
}

bool Reader::offersSuggestion() const
{
    if (!m_mail || !m_opened || !hooks().suggestReply || !m_mail->needsReply || inlineReply())
        return false;
    if (Prefs::shared().provider(AIFeature::suggest) == AIProvider::off)
        return false;
    const QList<Mail> conversation = Mailbox::shared().conversation(*m_mail);
    // Only the last message in the conversation's list gets a suggestion; for an empty list last()
    // must not be called.
    return !conversation.isEmpty() && conversation.last().id() == m_mail->id();
}

void Reader::setLabelPickerShown(bool on)
{
    if (on == m_labelPicker)
        return;
    m_labelPicker = on;
    // The toolbar offers its move and label items only while this flag is set, so it has to be
    // read again.
    emit changed();
}

void Reader::setSnoozeMenuShown(bool on)
{
    if (on == m_snoozeMenu)
        return;
    m_snoozeMenu = on;
    emit changed();
}

// ---- actions ----

void Reader::act(const QString &id)
{
    const std::optional<MessageAction> action = MessageActions::fromId(id);
    if (!m_mail || !action)
        return;
    // A copy, because an action may change the selection, and follow() then replaces m_mail while
    // `mail` is still in use.
    const Mail mail = *m_mail;
    // MessageActions gets the first try; only what it does not handle reaches the switch, where
    // the reader's own state or hooks are needed.
    if (MessageActions::perform(*action, mail))
        return;
    Mailbox &box = Mailbox::shared();
    switch (*action) {
    case MessageAction::Reply:
        reply(Prefs::shared().replyAll());
        break;
    case MessageAction::Snooze:
        box.setSnoozing(true);
        break;
    case MessageAction::Meeting:
        if (hooks().schedule)
            hooks().schedule(mail);
        break;
    case MessageAction::Print:
        if (hooks().print)
            hooks().print(mail);
        break;
    case MessageAction::Original:
        box.setOriginal(mail);
        break;
    case MessageAction::Tasks:
        if (hooks().findTasks && m_opened)
            hooks().findTasks(mail, m_opened->html);
        break;
    case MessageAction::Unsubscribe:
        // Only raises the question; unsubscribe() does the work once it is called.
        setConfirmUnsubscribe(true);
        break;
    default:
        // Move to and Label as are pickers that act by themselves; the rest are not on
        // the toolbar.
        break;
    }
}

void Reader::loadImages()
{
    if (!m_mail)
        return;
    // The prepared html stays the same and only the answer of blockRemote() changes, so the signal
    // is enough without refresh().
    m_imagesAllowed.insert(m_mail->id());
    emit changed();
}

void Reader::alwaysLoadImages()
{
    if (!m_mail)
        return;
    const QString sender = m_mail->fromEmail.toLower();
    // Nothing is emitted here: the change of the preference comes back through
    // imageSendersChanged, which the constructor connects to refresh().
    Prefs::shared().changeImageSenders([&](auto &senders) { senders.insert(sender); });
}

void Reader::openEarlier(const QString &id)
{
    Mailbox::shared().setSelected(id);
}

void Reader::clickSender()
{
    if (!m_mail)
        return;
    QString person = m_mail->fromEmail;
    // In a sent mail the sender is the user, so the first recipient is taken instead; with no one
    // in To it stays the sender.
    if (sent(*m_mail)) {
        const QList<Address::Pair> to = Address::list(m_mail->to);
        if (!to.isEmpty())
            person = to.first().email;
    }
    Mailbox &box = Mailbox::shared();
    // A second click on the same person closes the profile again.
    if (box.profile() == person)
        box.setProfile(std::nullopt);
    else
        box.setProfile(person);
}

void Reader::unsubscribe()
{
    setConfirmUnsubscribe(false);
    if (m_mail && m_opened)
        Actions::unsubscribe(*m_mail, *m_opened);
}

void Reader::continueDraft()
{
    // Reopens the saved reply as it was saved: never a reply to all.
    reply(false);
}

void Reader::discardDraft()
{
    if (!m_mail || !Mailbox::shared().drafts().contains(m_mail->id()))
        return;
    // value() returns a copy, so the draft built from it does not depend on the entry staying in
    // the map.
    const SavedDraft saved = Mailbox::shared().drafts().value(m_mail->id());
    Actions::discard(saved.draft(*m_mail, std::nullopt), true);
}

void Reader::reply(bool all)
{
    if (m_mail && Keys::hooks().reply)
        Keys::hooks().reply(Mailbox::shared(), all);
}

void Reader::linkRefused(const QUrl &address)
{
    // A mail can hold an address of any length; the toast keeps its start and its end.
    QString shown = address.toString(QUrl::FullyEncoded);
    // 100 characters, the ellipsis and 59 more make exactly 160, so a shortened address is as long
    // as the longest one shown in full.
    if (shown.size() > 160)
        shown = shown.left(100) + QChar(0x2026) + shown.right(59);
    Toast toast;
    // The address goes in by a single arg() call: it may hold "%1" itself, which a further call
    // would replace.
    toast.text = QStringLiteral("Links like this one aren't opened from mail: %1").arg(shown);
    toast.seconds = 10;
    Mailbox::shared().setToast(toast);
}

void Reader::forward()
{
    if (m_mail && hooks().forward)
        hooks().forward(Mailbox::shared(), *m_mail);
}
