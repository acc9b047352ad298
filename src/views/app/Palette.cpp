/*
 * Builds the command palette's rows from the mailbox's present state, ranks them against the typed
 * text and runs the chosen one. Rows go from commands() through withAsk() to rank(), whose indices
 * PaletteList::refresh() turns into the list shown. Work that lies outside the mailbox goes
 * through one shared Hooks object, in which a hook may be empty. Rows hold a pointer to the
 * mailbox, so it must outlive them. PaletteList rebuilds on mailbox signals and on a new query,
 * then keeps the highlight inside the new list.
 */
#include "views/app/Palette.h"

#include "actions/MessageActions.h"
#include "mailbox/Mailbox.h"
#include "model/AIFeature.h"
#include "model/AIProvider.h"
#include "model/Folder.h"
#include "model/Theme.h"
#include "prefs/Prefs.h"
#include "time/Timers.h"
#include "time/When.h"
#include "views/compose/DraftBuilders.h"
#include "views/kit/ShortcutText.h"
#include "views/main/Keys.h"

#include <QCoreApplication>
#include <QTimer>
#include <QVariantMap>

namespace Palette {

namespace {

// The one rule of the Ask chat: a provider for its job, or the demo mailbox.
bool askAvailable()
{
    // An empty hook counts as "not available", so the ask rows stay out until one is installed.
    return hooks().asking && hooks().asking();
}

bool hasProvider(AIFeature job)
{
    return Prefs::shared().provider(job) != AIProvider::off;
}

// "tomorrow morning" reads "Tomorrow Morning".
QString capitalized(const QString &title)
{
    // Empty pieces are kept here so that join() restores double spaces exactly; the loop skips
    // them.
    QStringList words = title.split(u' ');
    for (QString &word : words)
        if (!word.isEmpty())
            word = word.left(1).toUpper() + word.mid(1).toLower();
    return words.join(u' ');
}

// Runs a hook when its part installed one.
template <typename Hook, typename... Args>
void call(const Hook &hook, Args &&...args)
{
    if (hook)
        hook(std::forward<Args>(args)...);
}

// The ask row's words: the trimmed query cut at single spaces, empty pieces dropped.
QString trimmedQuery(const QString &query)
{
    static const QString blanks = QStringLiteral(" \t");
    // Only spaces and tabs at the two ends go; inner runs stay, so "  a  b " becomes "a  b". A
    // query of blanks alone ends with start == end and gives an empty string.
    qsizetype start = 0, end = query.size();
    while (start < end && blanks.contains(query.at(start)))
        ++start;
    while (end > start && blanks.contains(query.at(end - 1)))
        --end;
    return query.mid(start, end - start);
}

} // namespace

Hooks &hooks()
{
    // One object for the whole process. Its fields keep their addresses, which the rows from
    // closingAsk rely on when they hold a reference to one.
    static Hooks installed;
    return installed;
}

QList<Command> commands(Mailbox &box, std::function<void()> settings)
{
    // The lambdas copy this pointer, not the reference parameter, so they stay usable after the
    // function returns.
    Mailbox *mailbox = &box;
    // Decides which key hints show: C belongs to the mail folders, N and T to the calendar. The
    // rows themselves are listed in both.
    const bool inCalendar = box.folder() == Folder::calendar;
    QList<Command> list;

    list.append({QStringLiteral("Compose"), inCalendar ? QString() : QStringLiteral("C"), [mailbox, inCalendar] {
                      // The folder is left first, so the draft opens over the inbox rather than
                      // the calendar.
                      if (inCalendar)
                          mailbox->setFolder(Folder::inbox);
                      Keys::compose(*mailbox);
                  }});
    // The Ask tab covers the calendar as it covers the mail: it closes first.
    const auto closingAsk = [mailbox](std::function<void()> &place) {
        // Captures the hook by reference, so a hook installed after the list was built is still
        // the one that runs. The argument must therefore be a field of hooks(), not a temporary.
        return [mailbox, &place] {
            if (mailbox->hooks.closeChat)
                mailbox->hooks.closeChat();
            call(place);
        };
    };
    list.append({QStringLiteral("Calendar"), {}, closingAsk(hooks().calendar)});
    list.append({QStringLiteral("New Event"), inCalendar ? QStringLiteral("N") : QString(), [] { call(hooks().newEvent); }});
    list.append({QStringLiteral("Go to Today"), inCalendar ? QStringLiteral("T") : QString(), closingAsk(hooks().today)});
    if (inCalendar) {
        // Each mode gives both its title and its key: "week" becomes "Week View" with W.
        for (const QString &mode : {QStringLiteral("day"), QStringLiteral("week"), QStringLiteral("month")}) {
            const QString name = mode.left(1).toUpper() + mode.mid(1);
            list.append({name + QStringLiteral(" View"), mode.left(1).toUpper(), [mode] { call(hooks().calendarMode, mode); }});
        }
    }

    const bool askShowing = hooks().askShowing && hooks().askShowing();
    const std::optional<Mail> current = box.current();
    // Message rows need a current mail and nothing covering it: no draft, no calendar, no Ask
    // chat.
    if (!box.draft() && !inCalendar && !askShowing && current) {
        // Copied so that the rows below act on this message even if the selection moves before one
        // runs.
        const Mail m = *current;
        const auto act = [m](MessageAction action) { return [m, action] { MessageActions::perform(action, m); }; };
        // Muting is stored per conversation under "account/thread", so the title is the same for
        // each message of the thread.
        const bool muted = Prefs::shared().mutedThreads().contains(m.account + u'/' + m.thread);
        list.append({QStringLiteral("Reply"), QStringLiteral("R"), [mailbox, m] { Keys::reply(*mailbox, m, false); }});
        list.append({QStringLiteral("Reply All"), QStringLiteral("A"), [mailbox, m] { Keys::reply(*mailbox, m, true); }});
        list.append({QStringLiteral("Forward"), QStringLiteral("⇧⌘F"), [mailbox, m] { Keys::forward(*mailbox, m); }});
        list.append({QStringLiteral("Archive"), QStringLiteral("E"), act(MessageAction::Archive)});
        list.append({QStringLiteral("Move to Trash"), QStringLiteral("#"), act(MessageAction::Trash)});
        list.append({QStringLiteral("Report Spam"), QStringLiteral("!"), act(MessageAction::Spam)});
        list.append({QStringLiteral("Show Original"), {}, [mailbox, m] { mailbox->setOriginal(m); }});
        list.append({m.labels.contains(QStringLiteral("STARRED")) ? QStringLiteral("Unstar") : QStringLiteral("Star"),
                     QStringLiteral("S"), act(MessageAction::Star)});
        list.append({m.unread() ? QStringLiteral("Mark Read") : QStringLiteral("Mark Unread"), QStringLiteral("U"),
                     act(MessageAction::ToggleRead)});
        list.append({muted ? QStringLiteral("Unmute Conversation") : QStringLiteral("Mute Conversation"),
                     QStringLiteral("⇧⌘M"), act(MessageAction::Mute)});
        list.append({QStringLiteral("Print"), QStringLiteral("⌘P"), [m] { call(hooks().print, m); }});
        list.append({QStringLiteral("Schedule a Meeting"), {}, [m] { call(hooks().schedule, m); }});
        // Opens the snooze chooser with the picked set emptied first; the rows below snooze the
        // copied message directly.
        list.append({QStringLiteral("Snooze…"), QStringLiteral("B"), [mailbox] {
                         mailbox->setPicked({});
                         mailbox->setSnoozing(true);
                     }});
        // The moments are worked out when the list is built, and each row carries its own fixed
        // date.
        for (const When::Choice &pick : When::snooze(QDateTime::currentDateTime())) {
            const QDateTime until = pick.date;
            list.append({QStringLiteral("Snooze Until ") + capitalized(pick.title), {}, [m, until] { Timers::snooze(m, until); }});
        }
        if (hasProvider(AIFeature::tasks))
            list.append({QStringLiteral("Find Tasks"), {}, [m] { call(hooks().findTasks, m); }});
    }
    if (askAvailable())
        list.append({QStringLiteral("Ask Your Inbox"), QStringLiteral("⌘L"), [] { call(hooks().ask); }});
    if (hasProvider(AIFeature::briefing))
        list.append({QStringLiteral("Today's Briefing"), {}, [] { call(hooks().briefing); }});

    for (const Folder folder : Folders::all) {
        if (folder == Folder::calendar)
            continue;
        // Leaves a plain view of the folder: the chat is closed, and the search and category that
        // could still narrow the list are cleared.
        list.append({QStringLiteral("Go to ") + Mailbox::title(folder), {}, [mailbox, folder] {
                         if (mailbox->hooks.closeChat)
                             mailbox->hooks.closeChat();
                         mailbox->setSearch(QString());
                         mailbox->setFolder(folder);
                         mailbox->setCategory(std::nullopt);
                     }});
    }
    list.append({QStringLiteral("Show All Accounts"), QStringLiteral("⌘0"), [mailbox] { mailbox->setAccountFilter(std::nullopt); }});
    const QList<Account> accounts = box.accounts();
    for (qsizetype i = 0; i < accounts.size(); ++i) {
        const QString email = accounts.at(i).email;
        // Accounts one to nine get ⌘1 to ⌘9 (index 0 gives ⌘1); from the tenth on there is no
        // hint, as ⌘0 already means all accounts.
        list.append({QStringLiteral("Show Only ") + email, i < 9 ? QStringLiteral("⌘%1").arg(i + 1) : QString(),
                     [mailbox, email] { mailbox->setAccountFilter(email); }});
    }
    list.append({QStringLiteral("Search"), QStringLiteral("⌘F"), [mailbox] { mailbox->setWantsSearch(true); }});
    list.append({QStringLiteral("Keyboard Shortcuts"), QStringLiteral("?"), [mailbox] { mailbox->setShortcuts(true); }});
    // The callback is moved into its row, so it must not be used below this line.
    list.append({QStringLiteral("Settings"), QStringLiteral("⌘,"), std::move(settings)});
    list.append({QStringLiteral("Toggle Theme"), {}, [mailbox] { mailbox->setTheme(Themes::next(mailbox->theme())); }});
    list.append({QStringLiteral("Check for New Mail"), QStringLiteral("⌥⌘R"), [mailbox] {
                     // The demo accounts have no server to ask.
                     if (mailbox->demo())
                         return;
                     // Accounts are read again when the row runs, so one added since the list was
                     // built is checked too.
                     for (const Account &account : mailbox->accounts())
                         call(hooks().begin, account.email);
                 }});
    return list;
}

QList<Command> withAsk(Mailbox &box, std::function<void()> settings, const QString &query)
{
    QList<Command> list = commands(box, std::move(settings));
    const QString question = trimmedQuery(query);
    // Two words are the least that counts as a question: "invoices" adds no row, "unpaid invoices"
    // does. The title holds the whole question, so rank() finds the query inside it and keeps the
    // row. Being appended last, it follows the table rows of equal score.
    if (askAvailable() && question.split(u' ', Qt::SkipEmptyParts).size() >= 2)
        list.append({QStringLiteral("Ask your inbox: ") + question, {}, [question] { call(hooks().askInbox, question); }});
    return list;
}

QList<int> rank(const QStringList &titles, const QString &query)
{
    const QString q = trimmedQuery(query).toLower();
    QList<int> order;
    // With nothing typed the whole table shows in its own order.
    if (q.isEmpty()) {
        for (int i = 0; i < titles.size(); ++i)
            order.append(i);
        return order;
    }
    // Lower is better and -1 drops the title. For "re": "Reply" scores 0, "Mark Read" 1, "Mark
    // Unread" 2, "Archive" 3 (r, then a later e), and "Star" is dropped for want of an e.
    const auto score = [&q](const QString &title) -> int {
        const QString t = title.toLower();
        if (t.startsWith(q))
            return 0;
        const QStringList words = t.split(u' ', Qt::SkipEmptyParts);
        // A query with a space cannot begin a single word, so "to trash" reaches "Move to Trash"
        // through the contains test below and scores 2.
        if (std::any_of(words.cbegin(), words.cend(), [&q](const QString &word) { return word.startsWith(q); }))
            return 1;
        if (t.contains(q))
            return 2;
        qsizetype at = 0;
        for (const QChar c : q) {
            at = t.indexOf(c, at);
            if (at < 0)
                return -1;
            // Steps past the matched letter, so a doubled letter in the query needs two in the
            // title.
            ++at;
        }
        return 3;
    };
    QList<std::pair<int, int>> kept; // (score, index)
    for (int i = 0; i < titles.size(); ++i)
        if (const int s = score(titles.at(i)); s >= 0)
            kept.append({s, i});
    // The sort must be stable: equal scores keep the table order that the loop above gave them.
    std::stable_sort(kept.begin(), kept.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &entry : kept)
        order.append(entry.second);
    return order;
}

} // namespace Palette

PaletteList::PaletteList(QObject *parent) : PaletteList(Mailbox::shared(), parent) {}

// The box is held by reference and must outlive this object.
PaletteList::PaletteList(Mailbox &box, QObject *parent) : QObject(parent), m_box(box)
{
    // The table follows the state it is built from.
    for (auto signal : {&Mailbox::selectedChanged, &Mailbox::folderChanged, &Mailbox::accountsChanged, &Mailbox::mailsChanged})
        connect(&box, signal, this, &PaletteList::refresh);
    // A draft also changes in ways that leave the rows alone, so the flag stored by the last
    // refresh is compared first.
    connect(&box, &Mailbox::draftChanged, this, [this] {
        // Only a draft opening or closing changes the table.
        if (m_box.draft().has_value() != m_draftOpen)
            refresh();
    });
    refresh();
}

void PaletteList::setQuery(const QString &query)
{
    if (m_query == query)
        return;
    m_query = query;
    emit queryChanged();
    refresh();
    // Comes after the rebuild, so the highlight lands on the best match of the new list and views
    // hear of the rows before the pick.
    setPick(0);
}

void PaletteList::refresh()
{
    // Stored at each rebuild, whatever caused it, so the draftChanged handler compares against the
    // list now shown.
    m_draftOpen = m_box.draft().has_value();
    const QList<Command> all = Palette::withAsk(m_box, [this] { emit settingsRequested(); }, m_query);
    QStringList titles;
    for (const Command &command : all)
        titles.append(command.title);
    m_shown.clear();
    // The indices refer to `all`, as the titles were collected in the same order.
    for (const int index : Palette::rank(titles, m_query))
        m_shown.append(all.at(index));
    emit rowsChanged();
    // A shorter list pulls the highlight back: pick 7 with 3 rows becomes 2. An empty list leaves
    // it at 0.
    if (m_pick >= m_shown.size())
        setPick(std::max(0, int(m_shown.size()) - 1));
}

QVariantList PaletteList::rows() const
{
    QVariantList list;
    for (const Command &command : m_shown)
        list.append(QVariantMap{{QStringLiteral("title"), command.title},
                                {QStringLiteral("shortcut"), ShortcutText::inText(command.shortcut)}});
    return list;
}

void PaletteList::setPick(int pick)
{
    // Stops repeated signals only; the value is not checked against the list. move() and refresh()
    // do the clamping, and runAt() ignores an index outside it.
    if (m_pick == pick)
        return;
    m_pick = pick;
    emit pickChanged();
}

void PaletteList::move(int step)
{
    // Never below 0, because std::clamp needs its upper bound to be at least the lower one, even
    // for an empty list.
    const int last = std::max(0, int(m_shown.size()) - 1);
    setPick(std::clamp(m_pick + step, 0, last));
}

void PaletteList::runPicked()
{
    runAt(m_pick);
}

void PaletteList::runAt(int index)
{
    // Also covers Return on an empty list, where the pick is 0 but there is no row.
    if (index < 0 || index >= m_shown.size())
        return;
    // The palette closes first; the command runs on the next turn of the event loop.
    const std::function<void()> run = m_shown.at(index).run;
    m_box.setPalette(false);
    // The application is the timer's context instead of this object, so the command still runs if
    // closing the palette destroys the list.
    QTimer::singleShot(0, QCoreApplication::instance(), [run] {
        if (run)
            run();
    });
}
