// The rules built on the stored preferences and what runs after some of them change.
#include "prefs/Prefs.h"

#include "model/Category.h"
#include "mailbox/Mailbox.h"
#include "platform/Clock.h"

namespace {

// Sender local parts that mark automated mail, checked in this order.
const char *const automatedWords[] = {"noreply",   "no-reply", "donotreply", "do-not-reply", "notification", "newsletter",
                                      "mailer",    "marketing", "updates",   "news",         "info"};

Mailbox::Settings listSettings(const Prefs &prefs)
{
    Mailbox::Settings settings;
    settings.conversationView = prefs.conversationView();
    settings.inboxSort = prefs.inboxSort();
    settings.readingPane = prefs.readingPane();
    settings.notWaiting = prefs.notWaiting();
    return settings;
}

} // namespace

// The main switch overrides every job's own choice. Three jobs have a preference each; the others
// are looked up by raw name in aiJobs, where a missing or unknown entry means off.
AIProvider Prefs::provider(AIFeature job) const
{
    if (!aiEnabled())
        return AIProvider::off;
    switch (job) {
    case AIFeature::sort:
        return aiSort();
    case AIFeature::check:
        return aiCheck();
    case AIFeature::suggest:
        return aiSuggest();
    default:
        return AIProviders::from(aiJobs().value(AIFeatures::raw(job))).value_or(AIProvider::off);
    }
}

QString Prefs::model(AIProvider provider) const
{
    const QString chosen = aiModels().value(AIProviders::raw(provider));
    return chosen.isEmpty() ? AIProviders::builtInModel(provider) : chosen;
}

bool Prefs::showsUsage() const
{
    return std::any_of(AIFeatures::all.begin(), AIFeatures::all.end(),
                       [this](AIFeature job) { return provider(job) == AIProvider::chatgpt; });
}

// The mutes come first, so an important mail is still held back by a muted account or quiet hours.
bool Prefs::shouldNotify(const Mail &mail, const QDateTime &now, const QTimeZone &zone) const
{
    if (notifyOff())
        return false;
    // Only a stored false mutes an account; one without an entry notifies.
    const auto account = notifyAccounts().constFind(mail.account);
    if (account != notifyAccounts().constEnd() && !*account)
        return false;
    // Equal start and end mean no quiet time, not a whole day.
    if (quietHours() && quietStart() != quietEnd()) {
        // Whole hours, with the end excluded: from 22 to 7, 23:10 is quiet (23 >= 22) and so is
        // 6:59 (6 < 7), but 7:00 is not.
        const qint64 hour = now.toTimeZone(zone).time().hour();
        // A start later than the end runs past midnight.
        const bool quiet = quietStart() < quietEnd() ? quietStart() <= hour && hour < quietEnd()
                                                     : hour >= quietStart() || hour < quietEnd();
        if (quiet)
            return false;
    }
    if (notifyOnlyImportant())
        return important(mail);
    return true;
}

bool Prefs::important(const Mail &mail)
{
    // A category settles it alone; the sender's address is judged only for mail that has none.
    if (!mail.category.isEmpty())
        return mail.category == QStringLiteral("important");
    // The words match anywhere in the part before the @, in any case: "Shop-News@..." counts as
    // automated. An empty address matches none and is important.
    const QString local = mail.fromEmail.toLower().split(QLatin1Char('@'), Qt::SkipEmptyParts).value(0);
    return std::none_of(std::begin(automatedWords), std::end(automatedWords),
                        [&](const char *word) { return local.contains(QLatin1String(word)); });
}

// Changed signals and hooks work together here. A setter emits its signal only when the value
// differs, then stores it, then runs the hook even for an equal value; loading runs no hook. The
// hooks hold `box` by reference and are not dropped with it, so it must outlive their use.
void Prefs::installRules(Mailbox &box)
{
    box.setSettings(listSettings(*this));
    const auto follow = [this, &box] { box.setSettings(listSettings(*this)); };
    connect(this, &Prefs::conversationViewChanged, &box, follow);
    connect(this, &Prefs::inboxSortChanged, &box, follow);
    connect(this, &Prefs::readingPaneChanged, &box, follow);
    connect(this, &Prefs::notWaitingChanged, &box, follow);

    const Hook aiChanged = [&box](Prefs &prefs) {
        // provider() already sees the new value, and covers both the main switch and the sort
        // choice.
        if (prefs.provider(AIFeature::sort) == AIProvider::off)
            box.setCategory(std::nullopt);
        if (prefs.aiEnabled()) {
            if (prefs.refreshUsage)
                prefs.refreshUsage();
            if (prefs.sortPending)
                prefs.sortPending();
        }
    };
    setHook(QStringLiteral("aiEnabled"), aiChanged);
    setHook(QStringLiteral("aiSort"), aiChanged);
    setHook(QStringLiteral("hiddenPills"), [&box](Prefs &prefs) {
        // A category whose pill is now hidden must not stay selected.
        if (box.category() && prefs.hiddenPills().contains(Categories::raw(*box.category())))
            box.setCategory(std::nullopt);
    });
    setHook(QStringLiteral("conversationView"), [&box](Prefs &prefs) {
        box.setSettings(listSettings(prefs));
        box.reselect();
    });
    setHook(QStringLiteral("dockBadge"), [&box](Prefs &) {
        if (box.hooks.badgeUpdate)
            box.hooks.badgeUpdate();
    });
    setHook(QStringLiteral("vacationOn"), [](Prefs &prefs) {
        // Switching on starts a new period: a new start time and an empty list of those answered.
        // Switching off leaves the stored values alone.
        if (!prefs.vacationOn())
            return;
        prefs.setVacationSince(Clock::shared().now());
        prefs.setVacationReplied({});
        const QDateTime now = Clock::shared().now();
        // An end still to come is kept. Otherwise, switched on at 15:00 on 3 March, it becomes the
        // start of 11 March, so 10 March is covered in full.
        if (prefs.vacationUntil() <= now) {
            // The start of today plus eight days, in the user's own calendar.
            const QDateTime end = now.toLocalTime().date().addDays(8).startOfDay();
            prefs.setVacationUntil(end.isValid() ? end : now);
        }
    });
}
