/*
 * Computes what the main window's frame shows and carries out its clicks, with Mailbox, Prefs,
 * Assist and the hooks as sources. A signal from a source runs refresh(), which emits changed()
 * and then the signals of those lists whose content differs. The held lists serve only for that
 * comparison, as the getters build theirs anew. Actions write to the mailbox or call a hook, and
 * the views hear of it through the same signals. Hooks are shared by the whole process and may be
 * empty, so they are tested before a call.
 */
#include "views/main/Frame.h"

#include "actions/Actions.h"
#include "prefs/Prefs.h"
#include "assist/Assist.h"
#include "mailbox/PillOrder.h"
#include "mailbox/Mailbox.h"
#include "model/Address.h"
#include "model/Waiting.h"
#include "platform/Clock.h"
#include "views/main/Keys.h"
#include "views/main/Preview.h"
#include "views/main/RootKeys.h"

#include <QQuickItem>

#include <algorithm>
#include <cmath>

namespace {

// Symbols of the rail's places (their names are Mailbox::title); Waiting On has no button.
struct Place {
    Folder folder;
    const char *symbol;
};
// places() walks this table from first to last, so its order is the order of the list the rail
// gets.
constexpr Place railPlaces[] = {
    {Folder::inbox, "tray.fill"},
    {Folder::calendar, "calendar"},
    {Folder::starred, "star.fill"},
    {Folder::snoozed, "clock.fill"},
    {Folder::scheduled, "paperplane.circle.fill"},
    {Folder::sent, "paperplane.fill"},
    {Folder::all, "archivebox.fill"},
    {Folder::labels, "tag.fill"},
};

QString categorySymbol(Category category)
{
    switch (category) {
    case Category::important:
        return QStringLiteral("exclamationmark.circle");
    case Category::newsletters:
        return QStringLiteral("newspaper");
    case Category::receipts:
        return QStringLiteral("receipt");
    case Category::other:
        return QStringLiteral("ellipsis.circle");
    }
    return {};
}

// Serves the single pill that pills() makes for a place without pills of its own. Sent and Waiting
// are handled there before this is called, so the default is left for places such as the calendar.
QString placeSymbol(Folder folder)
{
    switch (folder) {
    case Folder::inbox:
        return QStringLiteral("tray.fill");
    case Folder::starred:
        return QStringLiteral("star.fill");
    case Folder::snoozed:
        return QStringLiteral("clock.fill");
    case Folder::scheduled:
        return QStringLiteral("paperplane.circle.fill");
    case Folder::all:
        return QStringLiteral("archivebox.fill");
    case Folder::labels:
        return QStringLiteral("tag.fill");
    default:
        return QStringLiteral("tray.fill");
    }
}

QVariantMap pill(const QString &key, const QString &symbol, const QString &title, qint64 count, bool on,
                 const QString &help = {})
{
    // A count below 1 gives no number, and the label is then the title alone. In an English
    // locale, "Inbox" with 1204 gives the countText "1,204" and the label "Inbox, 1,204".
    const QString number = count >= 1 ? QLocale().toString(count) : QString();
    return {{QStringLiteral("key"), key},
            {QStringLiteral("symbol"), symbol},
            {QStringLiteral("title"), title},
            {QStringLiteral("count"), count},
            {QStringLiteral("countText"), number},
            {QStringLiteral("on"), on},
            {QStringLiteral("help"), help},
            {QStringLiteral("label"), number.isEmpty() ? title : title + QStringLiteral(", ") + number}};
}

} // namespace

Frame::Hooks &Frame::hooks()
{
    // Made on first use and shared by all frames, so a hook installed once serves each of them.
    static Hooks instance;
    return instance;
}

Frame::Frame(QObject *parent) : Frame(Mailbox::shared(), parent) {}

Frame::Frame(Mailbox &box, QObject *parent) : QObject(parent), m_box(&box)
{
    // Everything here is computed on read; any change of what it reads is one signal.
    const QMetaObject *meta = box.metaObject();
    // The slot is looked up by its signature text because the loops below connect QMetaMethod to
    // QMetaMethod. Renaming refresh() or giving it parameters needs the same change in this
    // string, which the compiler does not check.
    const QMetaMethod emitter = metaObject()->method(metaObject()->indexOfMethod("refresh()"));
    // Starting at methodOffset() leaves out the signals inherited from QObject, such as
    // destroyed(). A signal added to the class later is picked up without a change here.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
        if (meta->method(i).methodType() == QMetaMethod::Signal)
            connect(&box, meta->method(i), this, emitter);
    const QMetaObject *prefs = Prefs::shared().metaObject();
    for (int i = prefs->methodOffset(); i < prefs->methodCount(); ++i)
        if (prefs->method(i).methodType() == QMetaMethod::Signal)
            connect(&Prefs::shared(), prefs->method(i), this, emitter);
    connect(&Assist::shared(), &Assist::showBriefingChanged, this, &Frame::refresh);
    // The hook is looked at only here, so it has to be installed before the frame is made for the
    // chat's opening and closing to cause a refresh.
    if (hooks().watchChat)
        hooks().watchChat(this, [this] { refresh(); });
    // Fills the held lists, so that the next refresh signals only real differences, and notes a
    // calendar that is already the current place.
    refresh();
}

void Frame::refresh()
{
    // Once true this stays true, and calendar() is not asked again. It is set before changed() is
    // emitted, so a binding that reads it on that signal sees the new value.
    m_calendarMade = m_calendarMade || calendar();
    emit changed();
    const auto update = [this](QVariantList &held, const QVariantList &now, void (Frame::*signal)()) {
        if (held == now)
            return;
        // Stored before the signal, so a refresh caused by a listener compares with the new list
        // and does not announce the same content again.
        held = now;
        emit(this->*signal)();
    };
    update(m_chips, chips(), &Frame::chipsChanged);
    update(m_pills, pills(), &Frame::pillsChanged);
    update(m_places, places(), &Frame::placesChanged);
}

Mailbox &Frame::box() const
{
    // The pointer becomes null when its mailbox is destroyed, and the shared mailbox then takes
    // over.
    return m_box ? *m_box : Mailbox::shared();
}

bool Frame::draftOpen() const
{
    return box().draft().has_value();
}

bool Frame::briefing() const
{
    return Assist::shared().showBriefing();
}

void Frame::setBriefing(bool shown)
{
    Assist::shared().setShowBriefing(shown);
}

bool Frame::askShowing() const
{
    // Without the hook the chat counts as closed.
    return Keys::hooks().chatShowing && Keys::hooks().chatShowing();
}

bool Frame::free() const
{
    const Mailbox &b = box();
    // True only when no panel, overlay or chat covers the list. Text focus plays no part here,
    // unlike in Keys::off().
    return !b.draft() && !b.palette() && !b.shortcuts() && !b.original() && !briefing() && !askShowing();
}

bool Frame::calendar() const
{
    return box().folder() == Folder::calendar && !askShowing();
}

QString Frame::title() const
{
    // The chat wins over a search, and a search wins over the place. countShown() checks the chat
    // first as well, so no count stands beside the chat's title.
    if (askShowing())
        return QStringLiteral("Ask your inbox");
    return box().search().isEmpty() ? box().placeTitle() : QStringLiteral("Search");
}

bool Frame::countShown() const
{
    const Mailbox &b = box();
    // The Labels place with no label chosen and no search lists labels rather than mail, so an
    // email count would not fit it.
    if (askShowing() || (b.folder() == Folder::labels && !b.label() && b.search().isEmpty()))
        return false;
    // The Inbox's count is the servers' total: until a server has told it (offline, or
    // before the first pass answers) the count is unknown, not "0 emails" beside the
    // cached rows.
    if (b.folder() == Folder::inbox && b.search().isEmpty())
        return b.accountFilter() ? b.totals().contains(*b.accountFilter()) : !b.totals().isEmpty();
    return true;
}

QString Frame::countText() const
{
    Mailbox &b = box();
    qint64 n = 0;
    // A search comes first, since its rows replace those of the place whichever folder is set. The
    // last argument below tests the same condition, so number and word agree.
    if (!b.search().isEmpty())
        n = b.visible().size();
    else if (b.folder() == Folder::inbox)
        n = b.inboxTotal();
    else if (b.folder() == Folder::scheduled) {
        const QDateTime now = Clock::shared().now();
        // Mail still inside its undo window is left out of the count: with five entries, two of
        // them in the window, the header says 3.
        n = std::ranges::count_if(b.scheduled(), [&](const ScheduledMail &one) { return !one.inUndoWindow(now); });
    }
    else
        n = b.visible().size();
    return countText(n, !b.search().isEmpty());
}

QString Frame::countText(qint64 n, bool search, const QLocale &locale)
{
    // Only exactly 1 takes the singular, so 0 gives "0 emails". The locale shapes the number,
    // while the word stays English.
    const QString word = search ? (n == 1 ? QStringLiteral("result") : QStringLiteral("results"))
                                : (n == 1 ? QStringLiteral("email") : QStringLiteral("emails"));
    return locale.toString(n) + QLatin1Char(' ') + word;
}

bool Frame::briefingButton() const
{
    // Both are needed: a provider for the briefing feature and a hook that can open it.
    return Prefs::shared().provider(AIFeature::briefing) != AIProvider::off && bool(hooks().openBriefing);
}

QVariantList Frame::chips() const
{
    const Mailbox &b = box();
    QVariantList list;
    // With no account filter the optional is empty and equals no address, so no chip is on.
    for (const Account &account : b.accounts())
        list.append(QVariantMap{{QStringLiteral("email"), account.email},
                                {QStringLiteral("title"), b.label(account)},
                                {QStringLiteral("tint"), account.tint},
                                {QStringLiteral("on"), b.accountFilter() == account.email},
                                {QStringLiteral("help"), account.email + QStringLiteral(" · right-click to rename")}});
    return list;
}

QVariantList Frame::pills() const
{
    Mailbox &b = box();
    const Prefs &prefs = Prefs::shared();
    QVariantList list;
    // Category pills need a sorting provider. With sorting off, the Inbox falls to the last branch
    // and gets one plain pill.
    if (b.folder() == Folder::inbox && prefs.provider(AIFeature::sort) != AIProvider::off) {
        list.append(pill(QStringLiteral("inbox"), QStringLiteral("tray"), QStringLiteral("Inbox"), b.inboxTotal(),
                         !b.category()));
        // The user's order and hidden set decide which categories come and in what sequence. The
        // Inbox pill stands before them and is on when no category is chosen.
        for (Category category : PillOrder::ordered(prefs.pillOrder(), prefs.hiddenPills())) {
            // The raw name doubles as the pill's key, which choosePill() turns back into a
            // category. The title is that name with its first letter raised, as "abc" would become
            // "Abc".
            const QString raw = Categories::raw(category);
            list.append(pill(raw, categorySymbol(category), raw.left(1).toUpper() + raw.mid(1), b.count(category),
                             b.category() == category));
        }
    } else if (b.folder() == Folder::sent || b.folder() == Folder::waiting) {
        // A count of 0 keeps the number off this pill, whatever the folder holds.
        list.append(pill(QStringLiteral("sent"), QStringLiteral("paperplane.fill"), QStringLiteral("Sent"), 0,
                         b.folder() == Folder::sent));
        list.append(pill(QStringLiteral("waiting"), QStringLiteral("hourglass"), QStringLiteral("Waiting on reply"),
                         Waiting::shown(b.mails(), b.settings().notWaiting).size(), b.folder() == Folder::waiting,
                         QStringLiteral("Threads where you asked something and haven't heard back")));
    } else {
        list.append(pill(QString(), placeSymbol(b.folder()), b.placeTitle(), b.visible().size(), true));
    }
    return list;
}

void Frame::choosePill(const QString &key)
{
    // The keys are those pills() hands out. The three fixed ones are tested before the categories,
    // so a category with one of those raw names could not be reached. An unknown key changes
    // nothing.
    Mailbox &b = box();
    if (key == QLatin1String("inbox"))
        b.setCategory(std::nullopt);
    else if (key == QLatin1String("sent"))
        b.setFolder(Folder::sent);
    else if (key == QLatin1String("waiting"))
        b.setFolder(Folder::waiting);
    else if (const std::optional<Category> category = Categories::from(key))
        b.setCategory(category);
}

bool Frame::usageShown() const
{
    return Prefs::shared().showsUsage() && !box().demo();
}

bool Frame::clearWaiting() const
{
    return box().folder() == Folder::waiting && !box().visible().isEmpty();
}

QVariantList Frame::places() const
{
    const Mailbox &b = box();
    const bool ask = askShowing();
    QVariantList list;
    for (const Place &place : railPlaces) {
        // Waiting On has no button of its own, so Sent is lit for it too. While the chat shows, no
        // place is lit.
        const bool on = !ask && (b.folder() == place.folder || (place.folder == Folder::sent && b.folder() == Folder::waiting));
        // One number goes out in three forms. For 120 the badge is "99+" and countText is "120";
        // for 0 both texts are empty.
        const int count = b.railCount(place.folder);
        list.append(QVariantMap{{QStringLiteral("place"), Folders::raw(place.folder)},
                                {QStringLiteral("symbol"), QLatin1String(place.symbol)},
                                {QStringLiteral("name"), Mailbox::title(place.folder)},
                                {QStringLiteral("on"), on},
                                {QStringLiteral("count"), count},
                                {QStringLiteral("badge"), badge(count)},
                                {QStringLiteral("countText"), count >= 1 ? QLocale().toString(count) : QString()}});
    }
    return list;
}

QString Frame::badge(int count)
{
    if (count < 1)
        return {};
    return count > 99 ? QStringLiteral("99+") : QString::number(count);
}

void Frame::clickPlace(const QString &raw)
{
    // An unknown name returns before anything is touched, so the chat stays as it was.
    const std::optional<Folder> place = Folders::from(raw);
    if (!place)
        return;
    Mailbox &b = box();
    if (hooks().setChatOpen)
        hooks().setChatOpen(false);
    b.setFolder(*place);
    // Exactly one of the two calls runs. The category is read after the folder change, so it is
    // the value setFolder() left behind that decides.
    if (!b.category())
        b.reselect();
    else
        b.setCategory(std::nullopt);
    // A click on Labels leads back to the list of labels, even from inside one of them.
    if (*place == Folder::labels)
        b.setLabel(std::nullopt);
}

bool Frame::drop(const QString &raw, const QString &text)
{
    const std::optional<Folder> place = Folders::from(raw);
    // The dragged text holds one entry per line, and blank lines are skipped. An unknown place
    // gives false without calling the action.
    return place && Actions::drop(text.split(QLatin1Char('\n'), Qt::SkipEmptyParts), *place);
}

void Frame::dragEntersLabels()
{
    Mailbox &b = box();
    // Already at the list of labels, so a repeated call keeps the drag source recorded earlier.
    if (b.folder() == Folder::labels && !b.label())
        return;
    // Must come before the folder and label change below, which would lose the label the drag
    // started from. From another folder the source is cleared, so none is left over from an
    // earlier drag.
    Actions::dragSource() = b.folder() == Folder::labels ? b.label() : std::nullopt;
    if (hooks().setChatOpen)
        hooks().setChatOpen(false);
    b.setFolder(Folder::labels);
    b.setLabel(std::nullopt);
}

bool Frame::composeButton() const
{
    return bool(Keys::hooks().compose);
}

bool Frame::askButton() const
{
    // The asking hook tells whether the chat can be used at present, and without showChat the
    // button could not open it.
    return hooks().asking && hooks().asking() && bool(hooks().showChat);
}

void Frame::showAsk()
{
    if (hooks().showChat)
        hooks().showChat();
}

QString Frame::themeSymbol() const
{
    return Themes::symbol(box().theme());
}

QString Frame::themeHelp() const
{
    return QStringLiteral("Appearance: ") + Themes::title(box().theme()) + QStringLiteral(". Click to switch.");
}

QString Frame::themeLabel() const
{
    return QStringLiteral("Appearance: ") + Themes::title(box().theme());
}

QString Frame::themeHint() const
{
    return QStringLiteral("Switches to ") + Themes::title(Themes::next(box().theme()));
}

QString Frame::themeName() const
{
    // The automatic theme has a short name of its own here; the others use their full title.
    return box().theme() == Theme::autoTheme ? QStringLiteral("Auto") : Themes::title(box().theme());
}

void Frame::cycleTheme()
{
    box().setTheme(Themes::next(box().theme()));
}

void Frame::openSettings()
{
    box().setShowAccounts(true);
}

void Frame::openBriefing()
{
    if (hooks().openBriefing)
        hooks().openBriefing();
}

void Frame::compose()
{
    // Shares its path with the compose key, including the toast shown when no composer is
    // installed.
    Keys::compose(box());
}

void Frame::chipClicked(const QString &email)
{
    Mailbox &b = box();
    // An empty address clears the filter, and so does a click on the chip that is already on.
    // Another chip replaces the filter, so at most one account is selected.
    if (email.isEmpty())
        b.setAccountFilter(std::nullopt);
    else
        b.setAccountFilter(b.accountFilter() == email ? std::nullopt : std::optional<QString>(email));
}

void Frame::rename(const QString &email, const QString &name)
{
    box().rename(email, name);
}

double Frame::searchFieldWidth(double room, double chips)
{
    // Whole pixels: the header's layout rounds a width with a fraction up, which would
    // take the fraction from the chips.
    return std::clamp(std::floor(room - chips), searchMin, searchWidth);
}

double Frame::renameWidth(const QString &text)
{
    // Allows 7.5 per UTF-16 unit with a floor of 60: texts of up to 8 units get 60, and 10 units
    // get 75.
    return std::max(7.5 * double(text.size()), 60.0);
}

QString Frame::committedName(const QString &text) { return Address::trimmed(text); }

void Frame::watchKeys(QQuickItem *root)
{
    // The Escape monitor is installed once per process, so repeating this is harmless to it. It
    // does not depend on the root item, which may be null.
    Keys::watchEscape(box());
    if (root)
        RootKeys::attach(root, box());
}

void Frame::applyTheme()
{
    Themes::apply(box().theme());
}

void Frame::runPreview()
{
    Preview::run(box());
}
