/*
 * Answers what the mail list's QML asks and carries out what its rows, menu and bulk bar start.
 * The getters read the mailbox and the preferences afresh on each call, and the constructor turns
 * the signals of both into a few signals of its own, which make QML read again. Actions go the
 * other way, to the mailbox, to the Actions and MessageActions functions or to the installed
 * hooks. The object's own state is small: whether rows are listed, whether the clear question is
 * open, and the rows last counted by pickedCount(), which must therefore be read before "notSpam"
 * has rows to act on.
 */
#include "views/list/MailList.h"

#include "actions/Actions.h"
#include "actions/MessageActions.h"
#include "prefs/Prefs.h"
#include "prefs/TextScale.h"
#include "mailbox/Blocked.h"
#include "mailbox/RowStyle.h"
#include "mailbox/Mailbox.h"
#include "views/settings/SettingsWindow.h"
#include "time/When.h"
#include "views/list/RowText.h"

#include <QQmlEngine>
#include <QTimer>

namespace {

const QString starredLabel = QStringLiteral("STARRED");
const QString spamLabel = QStringLiteral("SPAM");

// Runs eagerly up to its first suspension, and dropping the returned task does not cancel it, so
// loadOlder() can ignore the result. The label and the accounts come by value because the
// coroutine frame must own them across the wait.
QCoro::Task<> fetchOlder(MailList *list, Mailbox *box, std::optional<QString> label, QStringList accounts)
{
    try {
        if (list->hooks.loadOlder)
            co_await list->hooks.loadOlder(label, accounts);
    } catch (...) {
        // Older mail reports nothing to the list; the footer simply offers it again.
    }
    // Reached after success, after an exception and with no hook installed. While the flag stays
    // set, loadOlder() returns early, so missing this step would block later fetches.
    box->setLoadingOlder(false);
}

// Hands Blocked::toggle a read and a write function over the preferences. The list is fetched when
// the reader is called, so no copy made earlier can overwrite a newer one.
Blocked::Store blockedList()
{
    return {[] { return Prefs::shared().blocked(); }, [](const QStringList &list) { Prefs::shared().setBlocked(list); }};
}

} // namespace

// Built on first use and never deleted, so no destructor runs at exit while other static objects
// are going away.
MailList &MailList::shared()
{
    static MailList *list = new MailList(Mailbox::shared());
    return *list;
}

MailList *MailList::create(QQmlEngine *, QJSEngine *)
{
    // The QML engine would otherwise be free to delete a singleton it got from a factory, while
    // C++ callers still hold this same object through shared().
    QQmlEngine::setObjectOwnership(&shared(), QQmlEngine::CppOwnership);
    return &shared();
}

MailList::MailList(Mailbox &box, QObject *parent)
    : QObject(parent)
    , m_box(box)
{
    for (auto signal : {&Mailbox::visibleChanged, &Mailbox::folderChanged, &Mailbox::categoryChanged,
                        &Mailbox::labelChanged, &Mailbox::labelLoadingChanged, &Mailbox::searchChanged,
                        &Mailbox::demoChanged, &Mailbox::accountsChanged, &Mailbox::pickedChanged,
                        &Mailbox::loadingOlderChanged, &Mailbox::mailsChanged, &Mailbox::accountFilterChanged,
                        &Mailbox::placeTitleChanged, &Mailbox::settingsChanged})
        connect(&box, signal, this, &MailList::changed);
    // The question belongs to the place it was asked in, so an answer given after a change of
    // folder cannot reach other rows.
    connect(&box, &Mailbox::folderChanged, this, [this] { setClearAsked(false); });
    // Send & Archive reads the draft, the answered conversation's rows and its setting.
    for (auto signal : {&Mailbox::draftChanged, &Mailbox::mailsChanged})
        connect(&box, signal, this, &MailList::draftChanged);
    // sendAndArchiveChanged is connected twice, because the setting itself notifies through
    // lookChanged while sendArchiveShown, which depends on it, notifies through draftChanged.
    Prefs &prefs = Prefs::shared();
    connect(&prefs, &Prefs::sendAndArchiveChanged, this, &MailList::draftChanged);
    for (auto signal : {&Prefs::densityChanged, &Prefs::showAvatarsChanged, &Prefs::showSnippetsChanged,
                        &Prefs::importanceMarkersChanged, &Prefs::hoverActionsChanged, &Prefs::textScaleChanged,
                        &Prefs::sendAndArchiveChanged})
        connect(&prefs, signal, this, &MailList::lookChanged);
}

bool MailList::compact() const { return Prefs::shared().density() == Density::compact; }
bool MailList::showAvatars() const { return Prefs::shared().showAvatars(); }
bool MailList::showSnippets() const { return Prefs::shared().showSnippets(); }
bool MailList::importanceMarkers() const { return Prefs::shared().importanceMarkers(); }
bool MailList::hoverActions() const { return Prefs::shared().hoverActions(); }
bool MailList::sendAndArchive() const { return Prefs::shared().sendAndArchive(); }
int MailList::lines() const { return RowStyle::lines(Prefs::shared().density(), Prefs::shared().textScale()); }
double MailList::scale() const { return TextScale::clamped(Prefs::shared().textScale()); }

// A search wins over a category, and a category over the place's own title. AreaRules::backPlace
// follows the same order and should be kept in step with it.
QString MailList::title() const
{
    if (!m_box.search().isEmpty())
        return QStringLiteral("Results");
    if (m_box.category()) {
        QString name = Categories::raw(*m_box.category());
        name[0] = name[0].toUpper();
        return name;
    }
    return m_box.placeTitle();
}

bool MailList::showBack() const
{
    return m_box.folder() == Folder::labels && m_box.label() && m_box.search().isEmpty();
}

// The loading flag counts in the labels folder alone, so a label still loading after the user has
// left shows no busy state elsewhere.
bool MailList::labelBusy() const
{
    return m_box.labelLoading() && m_box.folder() == Folder::labels;
}

// Counts over the rows the mailbox shows now, not over all the mail it holds.
int MailList::unread() const
{
    const QList<Mail> &rows = m_box.visible();
    return int(std::count_if(rows.begin(), rows.end(), [](const Mail &mail) { return mail.unread(); }));
}

bool MailList::inTrash() const
{
    return m_box.folder() == Folder::labels && m_box.label() && m_box.label()->label == QLatin1String("TRASH");
}

bool MailList::showEmptyTrash() const
{
    return inTrash() && m_box.search().isEmpty();
}

// Names the account whose trash is open. With an account labelled Work it asks "Delete everything
// in Work Trash forever?"; when no label is open or its account is not found, "this" takes the
// name's place.
QString MailList::trashQuestion() const
{
    QString name = QStringLiteral("this");
    if (m_box.label())
        if (const std::optional<Account> account = m_box.account(m_box.label()->account))
            name = m_box.label(*account);
    return QStringLiteral("Delete everything in ") + name + QStringLiteral(" Trash forever?");
}

bool MailList::scheduledList() const
{
    return m_box.folder() == Folder::scheduled && m_box.search().isEmpty();
}

void MailList::setListed(bool listed)
{
    m_wantsListed = listed;
    // Hiding takes effect at once, and the exchange makes sure the signal goes out only when the
    // value really changes.
    if (!listed && std::exchange(m_listed, false))
        emit changed();
    // The list's model takes new rows in from the event loop: the empty state waits for
    // it, so no frame shows an empty place over rows on their way in.
    if (listed)
        QTimer::singleShot(0, this, [this] {
            // The wish is checked again when the timer fires: setListed(true) followed by
            // setListed(false) in the same turn leaves the list unlisted. Two calls with true
            // queue two timers, but the second finds m_listed already set and emits nothing.
            if (m_wantsListed && !std::exchange(m_listed, true))
                emit changed();
        });
}

QString MailList::emptyTitle() const
{
    switch (m_box.folder()) {
    case Folder::waiting:
        return QStringLiteral("Nobody owes you a reply");
    case Folder::snoozed:
        return QStringLiteral("Nothing snoozed");
    default:
        return QStringLiteral("Nothing here");
    }
}

QString MailList::emptySymbol() const
{
    switch (m_box.folder()) {
    case Folder::waiting:
        return QStringLiteral("hourglass");
    case Folder::snoozed:
        return QStringLiteral("clock");
    default:
        return QStringLiteral("tray");
    }
}

// The footer offers older mail, so it is left out of searches, of the demo and of the waiting,
// snoozed and labels folders.
bool MailList::showFooter() const
{
    const Folder folder = m_box.folder();
    return m_box.search().isEmpty() && folder != Folder::waiting && folder != Folder::snoozed
        && folder != Folder::labels && !m_box.demo();
}

bool MailList::loadingOlder() const { return m_box.loadingOlder(); }
int MailList::visibleCount() const { return int(m_box.visible().size()); }
bool MailList::canStopWaiting() const { return bool(hooks.stopWaiting); }

void MailList::setClearAsked(bool asked)
{
    // Returning on an equal value keeps a two-way QML binding from signalling back and forth.
    if (m_clearAsked == asked)
        return;
    m_clearAsked = asked;
    emit clearAskedChanged();
}

// This getter has a side effect: it remembers the rows it counted in m_drawn, which bulk() uses
// for "notSpam". Keep the assignment even if the count could be had another way.
int MailList::pickedCount() const
{
    m_drawn = Actions::pickedRows();
    return int(m_drawn.size());
}

// True when nothing is picked, as all_of is over an empty list; anySpam() is false in that case.
bool MailList::allStarred() const
{
    const QList<Mail> rows = Actions::pickedRows();
    return std::all_of(rows.begin(), rows.end(), [](const Mail &mail) { return mail.labels.contains(starredLabel); });
}

bool MailList::anySpam() const
{
    const QList<Mail> rows = Actions::pickedRows();
    return std::any_of(rows.begin(), rows.end(), [](const Mail &mail) { return mail.labels.contains(spamLabel); });
}

// The one account shared by the picked rows, or an empty string when there are none or they span
// several. Rows from a, a give a; rows from a, b give the empty string.
QString MailList::bulkAccount() const
{
    QSet<QString> accounts;
    for (const Mail &mail : Actions::pickedRows())
        accounts.insert(mail.account);
    return accounts.size() == 1 ? *accounts.begin() : QString();
}

QStringList MailList::pickedKeys() const
{
    QStringList keys;
    for (const Mail &mail : Actions::pickedRows())
        keys.append(mail.id());
    return keys;
}

// Holds only when the picked rows share one account that the mailbox knows and that is not IMAP.
bool MailList::bulkLabelAs() const
{
    const QString address = bulkAccount();
    if (address.isEmpty())
        return false;
    const std::optional<Account> account = m_box.account(address);
    return account && !account->isImap();
}

QString MailList::initials(const QString &name) const { return Avatar::initials(name); }
double MailList::hue(const QString &email) const { return Avatar::hue(email); }

void MailList::loadOlder()
{
    if (m_box.loadingOlder())
        return;
    // Set before the coroutine starts, because fetchOlder may finish and clear the flag before it
    // returns here. Setting it afterwards would leave it on for good.
    m_box.setLoadingOlder(true);
    // Stays empty for folders that the switch does not name, and the hook is then called without a
    // label.
    std::optional<QString> label;
    switch (m_box.folder()) {
    case Folder::inbox:
        label = Mail::inboxLabel;
        break;
    case Folder::starred:
        label = starredLabel;
        break;
    case Folder::sent:
        label = QStringLiteral("SENT");
        break;
    default:
        break;
    }
    // An account filter narrows the fetch to that one account; otherwise the addresses of all the
    // mailbox's accounts are passed.
    QStringList accounts;
    if (m_box.accountFilter())
        accounts << *m_box.accountFilter();
    else
        for (const Account &account : m_box.accounts())
            accounts << account.email;
    fetchOlder(this, &m_box, label, accounts);
}

// The mailbox handles the click first, since the test below needs the picks as they stand
// afterwards. With two or more rows still picked the pane is not opened.
void MailList::click(const QString &id, bool command, bool shift)
{
    m_box.click(id, command, shift);
    // Without a reading pane a plain click opens the message full-width.
    if (m_box.settings().readingPane == ReadingPane::none && !command && !shift && m_box.picked().size() < 2
        && m_box.hooks.openPane)
        m_box.hooks.openPane();
}

// Drops the picks and makes this row both anchor and selection, as a plain choice would. With open
// set it then goes through click(), so the reading pane setting still decides whether the pane
// opens.
void MailList::choose(const QString &id, bool open)
{
    m_box.setAnchor(id);
    m_box.setPicked({});
    m_box.setSelected(id);
    if (open)
        click(id, false, false);
}

// With a and b picked, dragging a carries both ids on two lines, while dragging an unpicked c
// carries c alone and leaves the picks as they are.
QString MailList::dragText(const QString &id)
{
    if (!m_box.picked().contains(id))
        return id;
    QStringList ids;
    for (const Mail &mail : Actions::pickedRows())
        ids << mail.id();
    return ids.join(QLatin1Char('\n'));
}

// Clearing the label while staying in the labels folder makes Area::showLabels true again, unless
// a search is on.
void MailList::back()
{
    m_box.setLabel(std::nullopt);
}

void MailList::emptyTrash()
{
    if (m_box.label())
        Actions::emptyTrash(m_box.label()->account);
}

// Looks through the visible rows first and then through all mails, so a row that has just left the
// view can still be acted on. The result is a copy, which stays valid while an action changes the
// mailbox.
std::optional<Mail> MailList::row(const QString &id) const
{
    for (const Mail &mail : const_cast<Mailbox &>(m_box).visible())
        if (mail.id() == id)
            return mail;
    for (const Mail &mail : m_box.mails())
        if (mail.id() == id)
            return mail;
    return std::nullopt;
}

std::optional<Mail> MailList::row(const QString &id)
{
    // Without as_const this overload would call itself without end.
    return std::as_const(*this).row(id);
}

// Builds the menu from the hooks installed at this moment, so its entries can differ between
// calls. The time is a parameter so that the snooze picks and their labels are worked out from the
// same instant.
QList<MenuEntry> MailList::menu(const QString &id, const QDateTime &now) const
{
    const std::optional<Mail> mail = row(id);
    if (!mail)
        return {};
    QList<MenuEntry> entries;
    if (m_box.folder() == Folder::waiting && hooks.stopWaiting)
        entries << MenuEntry{QStringLiteral("Not waiting on this"), QStringLiteral("notWaiting")} << MenuEntry{};
    if (hooks.snooze) {
        if (hooks.snoozePicks) {
            const QList<Choice> picks = hooks.snoozePicks(now);
            // The position in the list becomes part of the key, so the third pick gets "snooze:2";
            // menuAction() reads the number back.
            for (qsizetype i = 0; i < picks.size(); ++i)
                entries << MenuEntry{QStringLiteral("Snooze: ") + picks[i].title + QStringLiteral(" (")
                                         + When::label(picks[i].date, now) + QLatin1Char(')'),
                                     QStringLiteral("snooze:") + QString::number(i)};
        }
        entries << MenuEntry{QStringLiteral("Snooze: Pick date & time\u2026"), QStringLiteral("snoozePick")};
    }
    entries << RowMenuExtras::items(*mail, Prefs::shared().blocked());
    // A menu never starts with a divider.
    if (!entries.isEmpty() && entries.first().divider())
        entries.removeFirst();
    return entries;
}

QVariantList MailList::menuItems(const QString &id) const
{
    QVariantList items;
    for (const MenuEntry &entry : menu(id, QDateTime::currentDateTime()))
        items << QVariantMap{{QStringLiteral("title"), entry.title}, {QStringLiteral("key"), entry.key}};
    return items;
}

// Finds the row anew, since it may have gone while the menu was open; then nothing happens. The
// keys are those that menu() and RowMenuExtras::items hand out.
void MailList::menuAction(const QString &id, const QString &key)
{
    const std::optional<Mail> mail = row(id);
    if (!mail)
        return;
    if (key == QLatin1String("notWaiting") && hooks.stopWaiting) {
        hooks.stopWaiting({*mail});
    } else if (key.startsWith(QLatin1String("snooze:")) && hooks.snooze && hooks.snoozePicks) {
        // The picks are asked for again at the time of the click. The number is what follows the
        // seven characters of "snooze:", and an index outside the new list is ignored.
        const QList<Choice> picks = hooks.snoozePicks(QDateTime::currentDateTime());
        const int index = key.mid(7).toInt();
        if (index >= 0 && index < picks.size())
            hooks.snooze(*mail, picks[index].date);
    } else if (key == QLatin1String("snoozePick")) {
        // The picks are cleared and this row selected before snoozing is turned on, so the mailbox
        // already points at this row alone when the change is announced.
        m_box.setPicked({});
        m_box.setSelected(id);
        m_box.setSnoozing(true);
    } else if (key == QLatin1String("filter")) {
        SettingsWindow::filterLike(*mail);
    } else if (key == QLatin1String("block")) {
        m_box.setToast(Blocked::toggle(mail->fromEmail, mail->senderName(), blockedList()));
    }
}

// An action id that MessageActions does not know, or a row no longer found, leads to nothing.
void MailList::rowAction(const QString &id, const QString &action)
{
    const std::optional<Mail> mail = row(id);
    const std::optional<MessageAction> wanted = MessageActions::fromId(action);
    if (mail && wanted)
        MessageActions::perform(*wanted, *mail);
}

void MailList::bulk(const QString &action)
{
    const std::optional<MessageAction> wanted = MessageActions::fromId(action);
    // Takes the rows recorded by pickedCount() rather than asking for the picked rows again, so it
    // acts on what the bar showed. An unknown id leaves the optional empty, which equals neither
    // constant and fails the last test too.
    if (wanted == MessageAction::NotSpam)
        Actions::notSpam(m_drawn);
    else if (wanted == MessageAction::SelectNone)
        m_box.setPicked({});
    else if (wanted)
        MessageActions::performPicked(*wanted);
}

void MailList::clearWaiting()
{
    if (hooks.stopWaiting)
        hooks.stopWaiting(m_box.visible());
    // Done even without a hook, so the question closes once it is answered.
    setClearAsked(false);
}

// Needs the setting, a draft and a message that the draft answers. One mail of the conversation in
// the inbox is enough; with none left there is nothing to archive.
bool MailList::sendArchiveShown() const
{
    if (!Prefs::shared().sendAndArchive() || !m_box.draft() || !m_box.draft()->replyTo)
        return false;
    const QList<Mail> conversation = m_box.conversation(*m_box.draft()->replyTo);
    return std::any_of(conversation.begin(), conversation.end(),
                       [](const Mail &mail) { return mail.labels.contains(Mail::inboxLabel); });
}

bool MailList::draftHasRecipient() const
{
    return m_box.draft() && m_box.draft()->hasRecipient();
}

void MailList::sendAndArchiveDraft()
{
    if (!m_box.draft() || !m_box.draft()->replyTo)
        return;
    // A copy, because the mailbox's draft may change or vanish once sending begins.
    const Draft draft = *m_box.draft();
    const QString answered = draft.replyTo->id();
    Mailbox *box = &m_box;
    // The callback keeps the id instead of the mail and looks it up when it runs, so it archives
    // the row in its current state, or nothing if the row is gone. Returning right after the
    // archive call matters, as archiving may change the list being walked.
    Actions::sendWithUndo(draft, [box, answered] {
        for (const Mail &mail : box->mails())
            if (mail.id() == answered) {
                Actions::archive(mail);
                return;
            }
    });
}
