/*
 * Turns stored preferences and mailbox state into strings, lists and maps that a QML pane can bind
 * to, and writes edits straight back. Readers work out their answer on each call; the object
 * itself keeps just the preferences pointer, the signal connections, the last template ids and a
 * counter. The preference setters emit nothing themselves: the notify signals of the preferences
 * come back through changedByPrefs(), which raises the counter and emits changed(). Theme and
 * accounts take another path, through the shared Mailbox and its signals.
 */
#include "views/settings/PaneSettings.h"

#include "mailbox/Mailbox.h"
#include "mailbox/PillOrder.h"
#include "model/Category.h"
#include "model/Theme.h"
#include "prefs/Prefs.h"
#include "prefs/TextScale.h"
#include "time/When.h"

#include "BuildInfo.h"

#include <QMetaProperty>

#include <cmath>

namespace {

// A name that E does not have is ignored, so the stored value stays. E must be spelled out at the
// call, since it can't be deduced from a lambda passed as std::function.
template <typename E>
void setRaw(const QString &raw, const std::function<void(E)> &set)
{
    if (const auto value = ListSettings::from<E>(raw))
        set(*value);
}

QString capitalized(const QString &name) { return name.left(1).toUpper() + name.mid(1); }

} // namespace

PaneSettings::PaneSettings(QObject *parent) : QObject(parent)
{
    // Theme and accounts come from the shared mailbox whichever preferences are set, so these
    // links are made once and follow() leaves them alone.
    Mailbox &box = Mailbox::shared();
    connect(&box, &Mailbox::accountsChanged, this, &PaneSettings::accountsChanged);
    connect(&box, &Mailbox::themeChanged, this, &PaneSettings::themeChanged);
    follow();
}

// The pointer clears itself when its object is destroyed, so the shared preferences take over;
// fetch the reference per call instead of keeping it.
Prefs &PaneSettings::prefs() const { return m_prefs ? *m_prefs : Prefs::shared(); }

QObject *PaneSettings::prefsObject() const { return &prefs(); }

void PaneSettings::setPrefs(QObject *object)
{
    // Null, or an object of another type, becomes null here and selects the shared preferences.
    auto *prefs = qobject_cast<Prefs *>(object);
    if (prefs == m_prefs)
        return;
    m_prefs = prefs;
    // Relinks before the signals go out, so a preference written by one of their handlers is
    // already heard.
    follow();
    emit prefsChanged();
    emit changed();
}

// Any preference a pane reads redraws it; the template ids change only with the list's length
// or order, so a keystroke in a name keeps the rows (and the field's focus) as they are.
void PaneSettings::follow()
{
    // Without this, a former preferences object that lives on would keep triggering
    // changedByPrefs().
    for (const auto &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    Prefs &p = prefs();
    const QMetaObject &meta = Prefs::staticMetaObject;
    // connect() pairs a QMetaMethod signal only with a QMetaMethod slot, so the slot is looked up
    // by its signature. The string must match the declaration exactly, or the index is -1 and
    // nothing is linked.
    const int changedSlot = metaObject()->indexOfMethod("changedByPrefs()");
    // Starting at the offset leaves out inherited properties such as objectName. A preference
    // added later is followed without a change here, provided its property has a NOTIFY signal;
    // properties sharing one signal get a connection each.
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        if (property.hasNotifySignal())
            m_connections << connect(&p, property.notifySignal(), this, metaObject()->method(changedSlot));
    }
    m_templateIds = templateIds();
}

void PaneSettings::changedByPrefs()
{
    // Raised before either signal, so a binding that runs again because of them sees the new
    // number.
    ++m_revision;
    const QStringList ids = templateIds();
    if (ids != m_templateIds) {
        m_templateIds = ids;
        emit templateIdsChanged();
    }
    emit changed();
}

QString PaneSettings::readingPane() const { return ListSettings::raw(prefs().readingPane()); }
void PaneSettings::setReadingPane(const QString &raw)
{
    setRaw<ReadingPane>(raw, [this](ReadingPane v) { prefs().setReadingPane(v); });
}
QString PaneSettings::density() const { return ListSettings::raw(prefs().density()); }
void PaneSettings::setDensity(const QString &raw)
{
    setRaw<Density>(raw, [this](Density v) { prefs().setDensity(v); });
}
QString PaneSettings::inboxSort() const { return ListSettings::raw(prefs().inboxSort()); }
void PaneSettings::setInboxSort(const QString &raw)
{
    setRaw<InboxSort>(raw, [this](InboxSort v) { prefs().setInboxSort(v); });
}
QString PaneSettings::autoAdvance() const { return ListSettings::raw(prefs().autoAdvance()); }
void PaneSettings::setAutoAdvance(const QString &raw)
{
    setRaw<AutoAdvance>(raw, [this](AutoAdvance v) { prefs().setAutoAdvance(v); });
}
QString PaneSettings::dockBadge() const { return ListSettings::raw(prefs().dockBadge()); }
void PaneSettings::setDockBadge(const QString &raw)
{
    setRaw<DockBadge>(raw, [this](DockBadge v) { prefs().setDockBadge(v); });
}

QString PaneSettings::theme() const { return Themes::raw(Mailbox::shared().theme()); }
// Goes to the mailbox, not to prefs(): a pane with its own preferences still changes the shared
// theme.
void PaneSettings::setTheme(const QString &raw)
{
    if (const auto theme = Themes::from(raw))
        Mailbox::shared().setTheme(*theme);
}

int PaneSettings::banners() const
{
    // Off wins over important-only, so 2 is returned even when both flags are set.
    if (prefs().notifyOff())
        return 2;
    return prefs().notifyOnlyImportant() ? 1 : 0;
}

void PaneSettings::setBanners(int choice)
{
    // Both flags are written for each choice, so none is left over: 2 stores true and false, 1
    // stores false and true, and 0 or another number clears both.
    prefs().setNotifyOff(choice == 2);
    prefs().setNotifyOnlyImportant(choice == 1);
}

QString PaneSettings::percent(double scale)
{
    // Rounded before the cast, which would cut the fraction off: 1.15 * 100 is 114.99999999999999
    // as a double and would read "114%".
    return QString::number(qint64(std::round(scale * 100))) + QLatin1Char('%');
}

QString PaneSettings::textPercent() const { return percent(prefs().textScale()); }

QString PaneSettings::largestTextPercent() { return percent(TextScale::largest); }

QVariantList PaneSettings::accounts() const
{
    QVariantList rows;
    for (const Account &account : Mailbox::shared().accounts())
        rows << QVariantMap{{QStringLiteral("email"), account.email}, {QStringLiteral("imap"), account.isImap()}};
    return rows;
}

// Looks only at the provider chosen for sorting, not at whether that provider has a key.
bool PaneSettings::sorting() const { return prefs().provider(AIFeature::sort) != AIProvider::off; }

QVariantList PaneSettings::pills() const
{
    QVariantList rows;
    for (const Category category : PillOrder::ordered(prefs().pillOrder(), {})) {
        const QString name = Categories::raw(category);
        // The preference lists what is hidden, so a category missing from it counts as shown.
        rows << QVariantMap{{QStringLiteral("name"), name},
                            {QStringLiteral("title"), capitalized(name)},
                            {QStringLiteral("shown"), !prefs().hiddenPills().contains(name)}};
    }
    return rows;
}

void PaneSettings::movePill(const QString &name, int step)
{
    if (const auto category = Categories::from(name))
        prefs().setPillOrder(PillOrder::moved(prefs().pillOrder(), *category, step));
}

void PaneSettings::setPillShown(const QString &name, bool shown)
{
    prefs().changeHiddenPills([&](StringSet &hidden) {
        if (shown)
            hidden.remove(name);
        else
            hidden.insert(name);
    });
}

// An account without an entry notifies, so a new account needs no write first.
bool PaneSettings::notifies(const QString &address) const { return prefs().notifyAccounts().value(address, true); }

void PaneSettings::setNotifies(const QString &address, bool on)
{
    prefs().changeNotifyAccounts([&](BoolMap &map) { map.insert(address, on); });
}

bool PaneSettings::labelShown(const QString &id) const { return !prefs().hiddenLabels().contains(id); }

void PaneSettings::setLabelShown(const QString &id, bool shown)
{
    prefs().changeHiddenLabels([&](StringSet &hidden) {
        if (shown)
            hidden.remove(id);
        else
            hidden.insert(id);
    });
}

QString PaneSettings::signature(const QString &address) const { return prefs().signatureHTML().value(address); }

void PaneSettings::setSignature(const QString &address, const QString &html)
{
    // A missing entry and an empty signature both read as "", so the text alone can't tell them
    // apart. With contains(), the first empty signature is still stored, while an unchanged one is
    // skipped.
    if (signature(address) == html && prefs().signatureHTML().contains(address))
        return;
    prefs().changeSignatureHTML([&](StringMap &map) { map.insert(address, html); });
}

QString PaneSettings::hourTitle(int hour, const QDate &day, const QTimeZone &zone, const QLocale &locale)
{
    const QDateTime at = When::onDay(day, hour, 0, zone);
    return locale.toString(at.toTimeZone(zone).time(), QLocale::ShortFormat);
}

QVariantList PaneSettings::hourOptions() const
{
    // Zone and date are read once, so the 24 titles describe the same day even if midnight passes
    // during the loop.
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QDate today = QDateTime::currentDateTime().toTimeZone(zone).date();
    QVariantList options;
    for (int hour = 0; hour < 24; ++hour) {
        // Both ends count as day: 7 and 18 get the sun, 6 and 19 the moon.
        const bool day = hour >= 7 && hour <= 18;
        options << QVariantMap{
            {QStringLiteral("value"), hour},
            {QStringLiteral("title"), hourTitle(hour, today, zone, QLocale())},
            {QStringLiteral("icon"), QVariantMap{{QStringLiteral("kind"), QStringLiteral("symbol")},
                                                 {QStringLiteral("name"), day ? QStringLiteral("sun.max")
                                                                              : QStringLiteral("moon")}}}};
    }
    return options;
}

QStringList PaneSettings::templateIds() const
{
    QStringList ids;
    for (const Template &item : prefs().templates())
        ids << item.id.toString(QUuid::WithoutBraces);
    return ids;
}

QString PaneSettings::templateText(const QString &id, const QString &field) const
{
    // QUuid accepts the form without braces that templateIds() hands out.
    const QUuid uuid(id);
    for (const Template &item : prefs().templates())
        if (item.id == uuid)
            return field == QLatin1String("html") ? item.html : item.name;
    return {};
}

void PaneSettings::setTemplateText(const QString &id, const QString &field, const QString &text)
{
    const QUuid uuid(id);
    const Templates &list = prefs().templates();
    const auto found = std::find_if(list.begin(), list.end(), [&](const Template &item) { return item.id == uuid; });
    // Typing into a template deleted meanwhile must not bring it back.
    if (found == list.end() || templateText(id, field) == text)
        return;
    // Kept as an index because the change works on the list it is handed, where an iterator from
    // this one need not be valid.
    const qsizetype index = found - list.begin();
    prefs().changeTemplates([&](Templates &templates) {
        (field == QLatin1String("html") ? templates[index].html : templates[index].name) = text;
    });
}

void PaneSettings::addTemplate()
{
    prefs().changeTemplates([](Templates &templates) { templates.append(Template{}); });
}

void PaneSettings::removeTemplate(const QString &id)
{
    const QUuid uuid(id);
    prefs().changeTemplates([&](Templates &templates) {
        templates.removeIf([&](const Template &item) { return item.id == uuid; });
    });
}

// The stored end is exclusive: 11 June 00:00 shows as 10 June 23:59:59.
QDateTime PaneSettings::lastDay() const { return prefs().vacationUntil().addSecs(-1); }

QDateTime PaneSettings::untilFor(const QDateTime &day, const QTimeZone &zone)
{
    // Counts a calendar day, not 24 hours, so a day with a clock change still ends at its own
    // midnight: 10 June 15:00 gives 11 June 00:00.
    const QDateTime next = day.toTimeZone(zone).date().addDays(1).startOfDay(zone);
    return next.isValid() ? next : day;
}

void PaneSettings::setLastDay(const QDateTime &day)
{
    prefs().setVacationUntil(untilFor(day, QTimeZone::systemTimeZone()));
}

QString PaneSettings::version()
{
    return versionLine(QString::fromLatin1(BuildInfo::version), {});
}

QString PaneSettings::versionLine(const QString &version, const QString &build)
{
    QString line = QStringLiteral("Tidewick ") + version;
    // With version "1.2" and build "45" the line ends in "1.2 (45)".
    if (!build.isEmpty())
        line += QStringLiteral(" (") + build + QLatin1Char(')');
    return line;
}
