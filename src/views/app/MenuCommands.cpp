#include "views/app/MenuCommands.h"

#include "actions/MessageActions.h"
#include "updates/AppUpdater.h"

#include <QVariantMap>

namespace {

MenuCommands::Item divider()
{
    return {};
}

// The Message menu's items on messages, and which of them stop while a draft is open;
// those with a form for the picked rows in the action table act on several, the rest on
// one message only.
struct MessageRule {
    MessageAction action;
    bool draftGuard;
};
constexpr MessageRule messageRules[] = {
    {MessageAction::Reply, true},   {MessageAction::ReplyAll, true},   {MessageAction::Forward, true},
    {MessageAction::Archive, true}, {MessageAction::ToggleRead, true}, {MessageAction::Star, true},
    {MessageAction::Trash, true},   {MessageAction::Spam, true},       {MessageAction::Mute, true},
    {MessageAction::Print, false},  {MessageAction::Original, false},  {MessageAction::Meeting, false},
};

const MessageRule *messageRule(const QString &id)
{
    const std::optional<MessageAction> action = MessageActions::fromId(id);
    if (!action)
        return nullptr;
    for (const MessageRule &rule : messageRules)
        if (rule.action == *action)
            return &rule;
    return nullptr;
}

bool singleOnly(const MessageRule &rule)
{
    return !MessageActions::onPicked(rule.action);
}

// "account1" … "account9": the number, or 0 for any other id.
int accountNumber(const QString &id)
{
    if (!id.startsWith(QLatin1String("account")) || id.size() != 8)
        return 0;
    const int n = id.at(7).digitValue();
    return n >= 1 && n <= 9 ? n : 0;
}

} // namespace

MenuCommands::MenuCommands(QObject *parent) : QObject(parent) {}

const QList<MenuCommands::Menu> &MenuCommands::table()
{
    static const QList<Menu> menus = [] {
        QList<Menu> list{
            {QStringLiteral("File"),
             {{QStringLiteral("compose"), QStringLiteral("New Message"), QStringLiteral("Ctrl+N")},
              divider(),
              {QStringLiteral("settings"), QStringLiteral("Settings…"), QStringLiteral("Ctrl+,")},
              {QStringLiteral("close"), QStringLiteral("Close Window"), QStringLiteral("Ctrl+W")},
              {QStringLiteral("quit"), QStringLiteral("Quit Tidewick"), QStringLiteral("Ctrl+Q")}}},
            {QStringLiteral("View"),
             {{QStringLiteral("palette"), QStringLiteral("Command Palette…"), QStringLiteral("Ctrl+K")},
              {QStringLiteral("search"), QStringLiteral("Search"), QStringLiteral("Ctrl+F")},
              divider()}},
            {QStringLiteral("Message"),
             {{QStringLiteral("reply"), QStringLiteral("Reply"), QStringLiteral("Ctrl+R")},
              {QStringLiteral("replyAll"), QStringLiteral("Reply All"), QStringLiteral("Ctrl+Shift+R")},
              {QStringLiteral("forward"), QStringLiteral("Forward"), QStringLiteral("Ctrl+Shift+F")},
              divider(),
              {QStringLiteral("archive"), QStringLiteral("Archive"), QStringLiteral("Ctrl+E")},
              {QStringLiteral("toggleRead"), QStringLiteral("Mark as Unread"), QStringLiteral("Ctrl+Shift+U")},
              {QStringLiteral("star"), QStringLiteral("Star"), QStringLiteral("Ctrl+Shift+L")},
              {QStringLiteral("trash"), QStringLiteral("Move to Trash"), QStringLiteral("Ctrl+Backspace")},
              {QStringLiteral("spam"), QStringLiteral("Report Spam"), QStringLiteral("Ctrl+Shift+J")},
              {QStringLiteral("mute"), QStringLiteral("Mute or Unmute Conversation"), QStringLiteral("Ctrl+Shift+M")},
              divider(),
              {QStringLiteral("print"), QStringLiteral("Print…"), QStringLiteral("Ctrl+P")},
              {QStringLiteral("original"), QStringLiteral("Show Original"), {}},
              {QStringLiteral("meeting"), QStringLiteral("Schedule a Meeting…"), {}},
              divider(),
              {QStringLiteral("checkMail"), QStringLiteral("Check for New Mail"), QStringLiteral("Ctrl+Alt+R")}}},
            {QStringLiteral("Calendar"),
             {{QStringLiteral("calendar"), QStringLiteral("Calendar"), {}},
              {QStringLiteral("newEvent"), QStringLiteral("New Event"), {}},
              {QStringLiteral("today"), QStringLiteral("Go to Today"), {}}}},
            {QStringLiteral("Accounts"), {{QStringLiteral("allAccounts"), QStringLiteral("All Accounts"), QStringLiteral("Ctrl+0")}}},
            {QStringLiteral("Help"),
             {{QStringLiteral("about"), QStringLiteral("About Tidewick"), {}},
              {QStringLiteral("checkForUpdates"), QStringLiteral("Check for Updates…"), {}}}},
        };
        for (int n = 1; n <= 9; ++n)
            list[4].items.append({QStringLiteral("account%1").arg(n), QStringLiteral("Account %1").arg(n), QStringLiteral("Ctrl+%1").arg(n)});
        return list;
    }();
    return menus;
}

bool MenuCommands::isEnabled(const QString &id, const State &state)
{
    if (id == QLatin1String("checkForUpdates"))
        return state.canCheckForUpdates;
    if (const MessageRule *rule = messageRule(id))
        return !state.calendarPlace && !(singleOnly(*rule) && several(state));
    return true;
}

MenuCommands::Target MenuCommands::target(const QString &id, const State &state)
{
    if (!isEnabled(id, state))
        return Target::Nothing;
    if (const MessageRule *rule = messageRule(id)) {
        if (rule->draftGuard && state.draftOpen)
            return Target::Nothing;
        if (!singleOnly(*rule) && several(state))
            return Target::Picked;
        return state.hasCurrent ? Target::Current : Target::Nothing;
    }
    if (const int n = accountNumber(id))
        return n <= state.accounts ? Target::App : Target::Nothing;
    if (id == QLatin1String("checkMail") && state.accounts == 0)
        return Target::Nothing;
    return Target::App;
}

QVariantList MenuCommands::menus() const
{
    QVariantList list;
    for (const Menu &menu : table()) {
        QVariantList items;
        for (const Item &item : menu.items)
            items.append(QVariantMap{{QStringLiteral("id"), item.id},
                                     {QStringLiteral("title"), item.title},
                                     {QStringLiteral("shortcut"), item.shortcut}});
        list.append(QVariantMap{{QStringLiteral("title"), menu.title}, {QStringLiteral("items"), items}});
    }
    return list;
}

MenuCommands::State MenuCommands::state() const
{
    State state = stateSource ? stateSource() : State{};
    state.canCheckForUpdates = AppUpdater::shared().canCheck();
    return state;
}

QDateTime MenuCommands::newEventStart(const QDateTime &now, const QDateTime &anchor, bool monthView, const QTimeZone &zone)
{
    const QDate today = now.toTimeZone(zone).date();
    const QDate shown = anchor.toTimeZone(zone).date();
    const bool isToday = monthView ? (shown.year() == today.year() && shown.month() == today.month()) : shown == today;
    QDateTime base = now;
    if (!isToday) {
        // 09:00 on the shown day; inside a clock change's gap, the first time that exists.
        base = QDateTime(shown, QTime(9, 0), zone);
        for (int minutes = 1; !base.isValid() && minutes <= 180; ++minutes)
            base = QDateTime(shown, QTime(9, 0).addSecs(minutes * 60), zone);
    }
    // The first full hour later than one second before the base: the base itself when it
    // is on the hour, else the next hour.
    const QDateTime local = base.toTimeZone(zone);
    const QDateTime hour(local.date(), QTime(local.time().hour(), 0), zone);
    return hour > base.addSecs(-1) ? hour : hour.addSecs(3600);
}

bool MenuCommands::enabled(const QString &id) const
{
    return isEnabled(id, state());
}

void MenuCommands::trigger(const QString &id)
{
    const Target to = target(id, state());
    if (to == Target::Nothing)
        return;
    if (id == QLatin1String("checkForUpdates"))
        AppUpdater::shared().checkNow();
    else if (perform)
        perform(id, to);
}

void MenuCommands::stateChanged()
{
    ++m_revision;
    emit revisionChanged();
}
