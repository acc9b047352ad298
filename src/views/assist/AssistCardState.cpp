/*
 * Decides what the assistant card of one message shows. Setting the message id or the HTML queues
 * load(), which asks for the earlier tasks, measures the body's text and starts a summary when the
 * message is worth one. The answers are not stored here: the getters read them from the assistant
 * and the mailbox each time, and the relayed changed signal tells QML to read again. The assistant
 * may be absent and the message may have left the mailbox, so the getters check for both.
 */
#include "views/assist/AssistCardState.h"

#include "model/ProviderName.h"
#include "mailbox/Mailbox.h"
#include "model/MCPPlain.h"
#include "views/assist/AssistViews.h"

#include <QPointer>
#include <QTextBoundaryFinder>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Counts what a reader sees as characters, not UTF-16 units: an "e" followed by a combining accent
// is one. The finder starts at 0 and returns -1 past the end, so an empty text counts 0.
int characters(const QString &text)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (graphemes.toNextBoundary() >= 0)
        ++count;
    return count;
}

Assist *assist()
{
    return AssistViews::shared().assist();
}

// Empty both when nothing failed and when there is no assistant.
QString failure(const QString &key)
{
    return assist() ? assist()->failed().value(key) : QString();
}

// Runs on by itself: the assistant's state shows the result.
QCoro::Task<> summarizing(QPointer<Assist> target, Mail mail, QString html, bool force)
{
    // QCoro starts the body at once and lets it run on after the caller drops the task. The mail
    // and the HTML are therefore taken by value, as the caller's own may be gone after the first
    // suspension.
    if (target)
        co_await target->summarize(std::move(mail), std::move(html), force);
}

} // namespace

AssistCardState::AssistCardState(QObject *parent) : QObject(parent)
{
    connect(&AssistViews::shared(), &AssistViews::changed, this, &AssistCardState::changed);
}

// Setting both inputs queues two loads. The first sees both values, and the second stops because
// its key equals m_loaded.
void AssistCardState::setMessageId(const QString &id)
{
    if (m_id == id)
        return;
    m_id = id;
    emit inputChanged();
    QMetaObject::invokeMethod(this, &AssistCardState::load, Qt::QueuedConnection); // once both inputs are set
}

void AssistCardState::setHtml(const QString &html)
{
    if (m_html == html)
        return;
    m_html = html;
    emit inputChanged();
    QMetaObject::invokeMethod(this, &AssistCardState::load, Qt::QueuedConnection);
}

// Returns a copy, found by a walk over the whole mail list; nullopt when the id is not in it.
std::optional<Mail> AssistCardState::mail() const
{
    for (const Mail &mail : Mailbox::shared().mails())
        if (mail.id() == m_id)
            return mail;
    return std::nullopt;
}

// Once per message and body length: earlier tasks back from the cache, and the summary
// when the message is worth one.
void AssistCardState::load()
{
    // Message "a1" with 5000 units of HTML gives "a1|5000", so a body that arrives after the id
    // makes a new key and is loaded.
    const QString key = m_id + u'|' + QString::number(m_html.size());
    const std::optional<Mail> shown = mail();
    // The key is stored only after this check, so a load that found no message or no assistant
    // does not block a later one with the same inputs.
    if (key == m_loaded || !shown || !assist())
        return;
    m_loaded = key;
    assist()->loadTasks(*shown);
    // A long body's text takes the window's thread longer than a frame to read. Whether the
    // message is worth a summary needs a few thousand characters at most: its first part
    // tells at once most often (a longer text is worth it all the more). Otherwise the whole
    // is read on a worker, and a count for a message left since is dropped.
    counted(characters(MCP::plain(firstPart(m_html))));
    // Up to quickBound the first part was the whole body, so the count is already final. When
    // worth() holds, counted() has already started the summary.
    if (m_html.size() <= quickBound || worth())
        return;
    // The worker gets its own copy of the HTML because m_html may change meanwhile. With `this` as
    // context the continuation runs on this object's thread, and not at all once the object is
    // destroyed.
    QtConcurrent::run([html = m_html] { return characters(MCP::plain(html)); }).then(this, [this, key](int length) {
        if (key == m_loaded)
            counted(length);
    });
}

// A large body is cut after the last '>' at or before firstBound. Without one the index is -1, the
// cut is at 0 and the part is empty.
QString AssistCardState::firstPart(const QString &html)
{
    if (html.size() <= quickBound)
        return html;
    // Never inside a tag, nor inside a style or a script: their text would count.
    QString part = html.left(html.lastIndexOf(u'>', firstBound) + 1);
    // An element whose last opening tag comes after its last closing tag is still open at the cut.
    // With "<style" at 1000 and the last "</style" at 900 the part ends at 1000; with the opening
    // at 500 it stays whole.
    for (const char *element : {"style", "script"}) {
        const qsizetype opened = part.lastIndexOf(QLatin1String("<") + QLatin1String(element), -1, Qt::CaseInsensitive);
        if (opened >= 0 && opened > part.lastIndexOf(QLatin1String("</") + QLatin1String(element), -1, Qt::CaseInsensitive))
            part.truncate(opened);
    }
    return part;
}

// The length must be stored first, because worth() reads it. The signal goes out even when no
// summary starts, since the new length can change what the card shows.
void AssistCardState::counted(int textLength)
{
    m_textLength = textLength;
    if (const std::optional<Mail> shown = mail(); shown && worth())
        summarizing(assist(), *shown, m_html, false);
    emit changed();
}

bool AssistCardState::worth() const
{
    const std::optional<Mail> shown = mail();
    return shown && assist()
        && Assist::worthSummarizing(assist()->provider(AIFeature::summarize), Mailbox::shared().threadCount(*shown), m_textLength,
                                    shown->category);
}

// worth() is false without an assistant, which is why the last line uses the pointer unchecked. A
// first summary still being written has neither a result nor a failure, so it does not show the
// section.
bool AssistCardState::summaryShown() const
{
    const std::optional<Mail> shown = mail();
    if (!shown || Mailbox::shared().demo() || !worth())
        return false;
    return assist()->summary(*shown) || assist()->failed().contains(assist()->summaryKey(*shown));
}

bool AssistCardState::summaryBusy() const
{
    const std::optional<Mail> shown = mail();
    return shown && assist() && assist()->busy().contains(assist()->summaryKey(*shown));
}

QString AssistCardState::summaryWaiting() const
{
    return AIProviders::shortName(assist() ? assist()->provider(AIFeature::summarize) : AIProvider::off)
         + QStringLiteral(" is reading the conversation…");
}

// Empty while a summary is being written, so old bullets do not stand beside the waiting line.
QStringList AssistCardState::bullets() const
{
    const std::optional<Mail> shown = mail();
    if (!shown || !assist() || summaryBusy())
        return {};
    const std::optional<Summary> summary = assist()->summary(*shown);
    return summary ? summary->bullets : QStringList();
}

QString AssistCardState::waiting() const
{
    const std::optional<Mail> shown = mail();
    if (!shown || !assist() || summaryBusy())
        return {};
    const std::optional<Summary> summary = assist()->summary(*shown);
    return summary ? summary->waiting : QString();
}

// A summary already held wins over a failure: when writing it again fails, the old text stays and
// no error shows.
QString AssistCardState::summaryFailure() const
{
    const std::optional<Mail> shown = mail();
    if (!shown || !assist() || summaryBusy() || assist()->summary(*shown))
        return {};
    const QString error = failure(assist()->summaryKey(*shown));
    return error.isEmpty() ? QString() : QStringLiteral("Couldn't summarize: ") + error;
}

QList<TaskItem> AssistCardState::tasks() const
{
    return assist() ? assist()->tasks().value(m_id) : QList<TaskItem>();
}

// With the provider off even earlier tasks are hidden. A message that was asked about keeps the
// section open without tasks, so taskStatus can tell the outcome.
bool AssistCardState::tasksShown() const
{
    if (!assist() || assist()->provider(AIFeature::tasks) == AIProvider::off || !mail())
        return false;
    return !tasks().isEmpty() || assist()->asked().contains(m_id);
}

bool AssistCardState::tasksBusy() const
{
    const std::optional<Mail> shown = mail();
    return shown && assist() && assist()->busy().contains(Assist::taskKey(*shown));
}

// The order decides: a running search hides an older error, and found tasks leave the line empty.
QString AssistCardState::taskStatus() const
{
    const std::optional<Mail> shown = mail();
    if (!shown)
        return {};
    if (tasksBusy())
        return QStringLiteral("Looking for tasks and dates…");
    if (!tasks().isEmpty())
        return {};
    const QString error = failure(Assist::taskKey(*shown));
    return error.isEmpty() ? QStringLiteral("No tasks in this message.") : QStringLiteral("Couldn't look for tasks: ") + error;
}

// Rows keep the order of tasks(), because QML hands a row's index back to remind() and addEvent().
QVariantList AssistCardState::taskRows() const
{
    QVariantList rows;
    for (const TaskItem &task : tasks())
        rows.append(QVariantMap{{QStringLiteral("title"), task.title},
                                {QStringLiteral("due"), AssistViews::dueLine(task)},
                                {QStringLiteral("dated"), task.due.has_value()},
                                {QStringLiteral("remindLabel"), QStringLiteral("Add ") + task.title + QStringLiteral(" to Reminders")},
                                {QStringLiteral("calendarLabel"), QStringLiteral("Add ") + task.title + QStringLiteral(" to calendar")}});
    return rows;
}

void AssistCardState::regenerate()
{
    if (const std::optional<Mail> shown = mail())
        summarizing(assist(), *shown, m_html, true);
}

// The index comes from rows drawn earlier and the list may have shrunk since, so an index out of
// range does nothing.
void AssistCardState::remind(int index)
{
    const QList<TaskItem> list = tasks();
    if (const std::optional<Mail> shown = mail(); shown && index >= 0 && index < list.size())
        AssistViews::shared().remind(list[index], *shown);
}

void AssistCardState::addEvent(int index)
{
    const QList<TaskItem> list = tasks();
    if (const std::optional<Mail> shown = mail(); shown && index >= 0 && index < list.size())
        AssistViews::shared().addEvent(list[index], *shown);
}
