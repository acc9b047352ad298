/*
 * Lets a pane edit the mail rules and the blocked list as plain strings, and run the rules on
 * request. A rule is addressed by its id, and field edits go through edit(), which writes only
 * real changes. Signals from the preferences lead to prefsChanged(), which raises the revision and
 * reports a changed id list apart from changed contents. A run has its own state, m_running and
 * m_result, announced by runningChanged().
 */
#include "views/settings/RulesPane.h"

#include "mailbox/Blocked.h"
#include "model/MailRule.h"
#include "prefs/Prefs.h"
#include "views/settings/PaneWork.h"

#include <QCoroTask>

RulesPane::RulesPane(QObject *parent) : QObject(parent)
{
    // Null selects the shared preferences, so the first links and ids are made by the same path as
    // a later swap.
    setPrefs(nullptr);
}

Prefs &RulesPane::prefs() const { return m_prefs ? *m_prefs : Prefs::shared(); }

QObject *RulesPane::prefsObject() const { return &prefs(); }

void RulesPane::setPrefs(QObject *object)
{
    m_prefs = qobject_cast<Prefs *>(object);
    // Dropped first because connect() would add to the old links; on the first call the handles
    // are empty and nothing happens.
    disconnect(m_rulesConnection);
    disconnect(m_blockedConnection);
    m_rulesConnection = connect(&prefs(), &Prefs::rulesChanged, this, &RulesPane::prefsChanged);
    m_blockedConnection = connect(&prefs(), &Prefs::blockedChanged, this, &RulesPane::prefsChanged);
    prefsChanged();
}

// Rows are kept while only a rule's fields change, so typing keeps the field's focus.
void RulesPane::prefsChanged()
{
    ++m_revision;
    const QStringList now = ids();
    if (now != m_ids) {
        m_ids = now;
        emit idsChanged();
    }
    emit changed();
}

QStringList RulesPane::ids() const
{
    QStringList ids;
    for (const MailRule &rule : prefs().rules())
        ids << rule.id.toString(QUuid::WithoutBraces);
    return ids;
}

QStringList RulesPane::blocked() const { return prefs().blocked(); }

QVariantMap RulesPane::rule(const QString &id) const
{
    const QUuid uuid(id);
    for (const MailRule &rule : prefs().rules())
        if (rule.id == uuid)
            return {{QStringLiteral("field"), MailRule::raw(rule.field)},
                    {QStringLiteral("text"), rule.text},
                    {QStringLiteral("action"), MailRule::raw(rule.action)},
                    {QStringLiteral("value"), rule.value}};
    return {};
}

void RulesPane::edit(const QString &id, const std::function<void(MailRule &)> &change)
{
    const QUuid uuid(id);
    const MailRules &rules = prefs().rules();
    const auto found = std::find_if(rules.begin(), rules.end(), [&](const MailRule &rule) { return rule.id == uuid; });
    // A late keystroke for a rule already removed ends here and doesn't bring it back.
    if (found == rules.end())
        return;
    // Edited as a copy, so that a change without effect can be dropped before the preferences are
    // touched.
    MailRule changed = *found;
    change(changed);
    if (changed == *found)
        return;
    const qsizetype index = found - rules.begin();
    prefs().changeRules([&](MailRules &list) { list[index] = changed; });
}

void RulesPane::setField(const QString &id, const QString &field)
{
    if (const auto value = MailRule::fieldFrom(field))
        edit(id, [&](MailRule &rule) { rule.field = *value; });
}

void RulesPane::setText(const QString &id, const QString &text)
{
    edit(id, [&](MailRule &rule) { rule.text = text; });
}

void RulesPane::setAction(const QString &id, const QString &action)
{
    const auto value = MailRule::actionFrom(action);
    if (!value)
        return;
    edit(id, [&](MailRule &rule) {
        // Choosing the current action again must keep its value; otherwise a category picked
        // earlier would fall back to "important".
        if (rule.action == *value)
            return;
        rule.action = *value;
        // A value belongs to its action, so the old one is not carried over: category starts at
        // "important", the others start empty.
        rule.value = *value == MailRule::Action::category ? QStringLiteral("important") : QString();
    });
}

void RulesPane::setValue(const QString &id, const QString &value)
{
    edit(id, [&](MailRule &rule) { rule.value = value; });
}

void RulesPane::addRule()
{
    prefs().changeRules([](MailRules &rules) { rules.append(MailRule{}); });
    // The last outcome was about the list before this rule, so it goes.
    m_result.clear();
    emit runningChanged();
}

void RulesPane::removeRule(const QString &id)
{
    const QUuid uuid(id);
    prefs().changeRules([&](MailRules &rules) { rules.removeIf([&](const MailRule &rule) { return rule.id == uuid; }); });
}

void RulesPane::runNow()
{
    if (m_running)
        return;
    m_running = true;
    m_result.clear();
    emit runningChanged();
    // Copied, so this run keeps its function even if another is installed meanwhile.
    const auto run = PaneWork::hooks().runRules;
    if (!run) {
        m_running = false;
        m_result = QStringLiteral("Rules can't run in this mode.");
        emit runningChanged();
        return;
    }
    QPointer<RulesPane> self(this);
    // The lambda captures nothing on purpose: captures would die with the closure at the end of
    // this statement, while by-value parameters live in the coroutine until it ends.
    [](QPointer<RulesPane> self, std::function<QCoro::Task<QString>()> run) -> QCoro::Task<> {
        const QString outcome = co_await run();
        // A pane left during the pass loses its outcome with the view.
        if (!self)
            co_return;
        self->m_running = false;
        self->m_result = outcome;
        emit self->runningChanged();
    }(self, run);
}

QString RulesPane::entryFor(const QString &typed)
{
    const QString entry = Blocked::normalize(typed);
    if (entry.startsWith(u'@')) {
        const QStringList labels = entry.mid(1).split(u'.');
        const bool sound = labels.size() >= 2 && std::none_of(labels.begin(), labels.end(), [](const QString &label) {
                               return label.isEmpty() || label.contains(u'@');
                           });
        return sound ? entry : QString();
    }
    // An address needs exactly one @ with text on both sides: "a@b" passes, while "a@", "a@b@c"
    // and text without an @ (index -1) give "". No dot is asked for.
    const qsizetype at = entry.indexOf(u'@');
    if (at <= 0 || at == entry.size() - 1 || entry.indexOf(u'@', at + 1) >= 0)
        return {};
    return entry;
}

bool RulesPane::block(const QString &typed)
{
    const QString entry = entryFor(typed);
    if (entry.isEmpty())
        return false;
    // An entry already in the list is not added twice, yet still counts as success; false is kept
    // for text that is no valid entry.
    if (!prefs().blocked().contains(entry))
        prefs().changeBlocked([&](QStringList &list) { list.append(entry); });
    return true;
}

void RulesPane::unblock(const QString &entry)
{
    // The entry is compared as it stands, not normalized, so pass it as blocked() returned it.
    prefs().changeBlocked([&](QStringList &list) { list.removeAll(entry); });
}
