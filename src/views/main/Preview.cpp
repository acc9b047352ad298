/*
 * Plays a script of text commands against the mailbox, so that the window can be driven without a
 * user. The steps are gathered once and queued on timers, and each goes through one long chain of
 * comparisons that acts on the mailbox, the preferences, the draft actions or a hook. Parts that
 * are reached through hooks must have installed themselves before their step comes due, since a
 * step that finds its hook empty is dropped and not retried. The measuring steps run on timers or
 * tasks of their own and can outlast the step that started them.
 */
#include "views/main/Preview.h"

#include "actions/Actions.h"
#include "prefs/Prefs.h"
#include "mailbox/Mailbox.h"
#include "model/Store.h"
#include "platform/Appearance.h"
#include "views/main/Keys.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimer>

#include <QCoroTask>

namespace Preview {

// One table for the whole process, created at the first call. Callers get a reference, so a part
// installs itself by assigning to a member. Each use here tests the member first, because calling
// an empty std::function throws.
Hooks &hooks()
{
    static Hooks instance;
    return instance;
}

// The loop bound stops one short of the end, so a "--preview" in last place has no value and is
// ignored. Arguments "--preview dark" with the variable "open:2|reply" give the steps dark,
// open:2, reply.
QStringList script(const QStringList &arguments, const std::optional<QString> &variable)
{
    QStringList steps;
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i)
        if (arguments[i] == QLatin1String("--preview"))
            steps.append(arguments[i + 1]);
    if (variable)
        steps += variable->split(QLatin1Char('|'));
    return steps;
}

qint64 number(const QString &argument)
{
    // The pattern is checked first because toLongLong accepts more than this format, such as
    // spaces around the digits: " 7" gives 0 here, "+7" gives 7.
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    if (!decimal.match(argument).hasMatch())
        return 0;
    // Digits alone can still exceed 64 bits; the conversion then reports failure and the answer is
    // 0, which the row steps read as the first row.
    bool ok = false;
    const qint64 value = argument.toLongLong(&ok);
    return ok ? value : 0;
}

QString sweepText(const QList<Swept> &rows)
{
    QStringList lines;
    // A measured height loses its fraction, so 120.9 is written as 120.
    for (const Swept &row : rows)
        lines.append(QString::number(row.height ? qint64(*row.height) : qint64(-1)) + QLatin1Char('\t') + row.sender);
    return lines.join(QLatin1Char('\n'));
}

void write(const QString &name, const QString &text)
{
    QString folder;
    // Finding the data folder can throw. The exception ends here, because the callers run from
    // timers and have nobody to report to.
    try {
        folder = Store::folder();
    } catch (...) {
        return;
    }
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a reader
    // sees either the old text or the complete new one.
    QSaveFile file(QDir(folder).filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(text.toUtf8());
    file.commit();
}

namespace {

// Selects row n of the list; false when there is no such row.
bool selectRow(Mailbox &box, qint64 n)
{
    // Rows count from 0 in the list as it stands at this moment, so the same number can mean
    // another message after a folder or search step.
    const QList<Mail> &rows = box.visible();
    if (n < 0 || n >= rows.size())
        return false;
    box.setSelected(rows[n].id());
    return true;
}

// Selects up to 15 rows, one every two seconds, and afterwards writes the heights that were
// measured meanwhile.
void sweep(Mailbox &box)
{
    // A copy, because the list can change during the seconds the sweep takes; the report must name
    // the rows that were actually selected.
    const QList<Mail> rows = box.visible().mid(0, 15);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QString id = rows[i].id();
        QTimer::singleShot(int(2000 * i), &box, [&box, id] { box.setSelected(id); });
    }
    // The report waits two seconds beyond the last row's own slot. With 3 rows the selections come
    // at 0, 2000 and 4000 ms and the file is written at 8000 ms.
    QTimer::singleShot(int(2000 * rows.size() + 2000), &box, [rows] {
        QList<Swept> swept;
        for (const Mail &row : rows) {
            const auto height = hooks().height ? hooks().height(row.id()) : std::nullopt;
            swept.append({height, row.senderName()});
        }
        write(QStringLiteral("sweep.txt"), sweepText(swept));
    });
}

void older(Mailbox &box)
{
    // The page is asked for the inbox label over all accounts, whatever folder is open. The empty
    // continuation only ties the running task to the mailbox.
    QStringList accounts;
    for (const Account &account : box.accounts())
        accounts.append(account.email);
    if (hooks().loadOlder)
        QCoro::connect(hooks().loadOlder(Mail::inboxLabel, accounts), &box, [] {});
}

// Changes the open draft in place, when there is one.
void editDraft(Mailbox &box, const std::function<void(Draft &)> &edit)
{
    // The edit below dereferences the optional draft, so it may run only when there is one.
    if (!box.draft())
        return;
    box.changeDraft([&](OptionalDraft &draft) { edit(*draft); });
}

} // namespace

// The first matching branch wins and the comparison is case-sensitive; text that matches no branch
// does nothing.
void step(const QString &text, Mailbox &box)
{
    // The rest of the text after a prefix, or nothing when the prefix is absent. The branches test
    // for presence, not content, so "body:" alone matches and clears the draft's body.
    const auto arg = [&](const char *prefix) -> std::optional<QString> {
        const QLatin1String p(prefix);
        if (!text.startsWith(p))
            return std::nullopt;
        return text.mid(p.size());
    };
    if (text == QLatin1String("light") || text == QLatin1String("dark")) {
        // The stored theme stays as it is.
        Appearance::shared().setForced(text == QLatin1String("dark"));
    } else if (text == QLatin1String("compose")) {
        if (Keys::hooks().compose)
            Keys::hooks().compose(box);
    } else if (text == QLatin1String("calendar")) {
        box.setSearch(QString());
        box.setFolder(Folder::calendar);
    } else if (text == QLatin1String("week") || text == QLatin1String("month") || text == QLatin1String("day")) {
        if (hooks().calendarMode)
            hooks().calendarMode(text);
    } else if (text == QLatin1String("inbox")) {
        if (hooks().chatOpen)
            hooks().chatOpen(false);
        box.setFolder(Folder::inbox);
        box.setCategory(std::nullopt);
    } else if (text == QLatin1String("ai")) {
        Prefs::shared().setAiEnabled(true);
        Prefs::shared().changeAiJobs([](StringMap &jobs) { jobs.insert(QStringLiteral("ask"), QStringLiteral("claude")); });
    } else if (const auto question = arg("ask:")) {
        if (hooks().ask)
            hooks().ask(*question);
    } else if (const auto row = arg("open:")) {
        if (selectRow(box, number(*row))) {
            if (Prefs::shared().readingPane() == ReadingPane::none) {
                if (box.hooks.openPane)
                    box.hooks.openPane();
            } else if (Actions::services()) {
                Actions::services()->closePane();
            }
        }
    } else if (const auto layout = arg("pane:")) {
        // An unknown layout name falls back to the right-hand pane.
        Prefs::shared().setReadingPane(ListSettings::from<ReadingPane>(*layout).value_or(ReadingPane::right));
    } else if (const auto body = arg("body:")) {
        editDraft(box, [&](Draft &draft) { draft.body = *body; });
    } else if (text == QLatin1String("close")) {
        if (box.draft())
            Actions::close(*box.draft());
    } else if (text == QLatin1String("discard")) {
        if (box.draft())
            Actions::discard(*box.draft(), true);
    } else if (const auto tab = arg("settings:")) {
        // The order matters: the accounts tab is set before the settings are shown, and the
        // requested tab comes last so that it is the one that remains.
        Prefs::shared().setSettingsTab(QStringLiteral("accounts"));
        Mailbox::shared().setShowAccounts(true);
        Prefs::shared().setSettingsTab(*tab);
    } else if (text == QLatin1String("aitest")) {
        if (hooks().aiTest)
            hooks().aiTest(box);
    } else if (text == QLatin1String("aicheck")) {
        if (hooks().aiCheck)
            hooks().aiCheck(box);
    } else if (text == QLatin1String("sweep")) {
        sweep(box);
    } else if (text == QLatin1String("older")) {
        older(box);
    } else if (const auto to = arg("to:")) {
        editDraft(box, [&](Draft &draft) { draft.to = *to; });
    } else if (const auto cc = arg("cc:")) {
        editDraft(box, [&](Draft &draft) { draft.cc = *cc; });
    } else if (const auto subject = arg("subject:")) {
        editDraft(box, [&](Draft &draft) { draft.subject = *subject; });
    } else if (const auto row = arg("select:")) {
        selectRow(box, number(*row));
    } else if (const auto query = arg("search:")) {
        box.setSearch(*query);
        Actions::search();
    } else if (text == QLatin1String("reply")) {
        const QList<Mail> &rows = box.visible();
        // Replies to the first row whatever was selected before. An empty list clears the
        // selection, and then the check for a current message below skips the reply.
        box.setSelected(rows.isEmpty() ? std::nullopt : std::optional<QString>(rows.first().id()));
        if (box.current() && Keys::hooks().reply)
            Keys::hooks().reply(box, false);
    }
}

void run(Mailbox &box)
{
    const QByteArray variable = qgetenv("TIDEWICK_PREVIEW");
    // Asked separately because qgetenv returns an empty array both for an unset variable and for
    // an empty one.
    const bool set = qEnvironmentVariableIsSet("TIDEWICK_PREVIEW");
    const QStringList steps = script(QCoreApplication::arguments(),
                                     set ? std::optional<QString>(QString::fromUtf8(variable)) : std::nullopt);
    if (steps.isEmpty())
        return;
    QPointer<Mailbox> target(&box);
    // The mailbox is the timer's context, so the script is dropped if the mailbox is destroyed
    // before the start.
    QTimer::singleShot(startMs, &box, [steps, target] {
        // All steps are queued together at fixed distances: the third runs 1200 ms after the
        // first, whether or not the work started by the second has ended.
        for (qsizetype i = 0; i < steps.size(); ++i)
            QTimer::singleShot(int(stepMs * i), target, [text = steps[i], target] {
                if (target)
                    step(text, *target);
            });
    });
}

} // namespace Preview
