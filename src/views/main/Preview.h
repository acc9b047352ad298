#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class Mailbox;

// The scripted preview: steps from "--preview" arguments and TIDEWICK_PREVIEW played on
// the main window one after another, for screenshots and quick checks, and three small
// measurements written into the data folder. Without a script nothing happens.
namespace Preview {

// The steps: each argument after a "--preview" whole, then the variable's value split
// at every "|" (nothing trimmed, empty pieces kept) when the variable is set.
QStringList script(const QStringList &arguments, const std::optional<QString> &variable);
// The row number of "open:" and "select:": a decimal integer with an optional sign;
// anything else counts as 0.
qint64 number(const QString &argument);
// The text of sweep.txt: per row its height as a whole number (-1 when none was
// measured), a tab and the sender; lines joined by line breaks, none after the last.
struct Swept {
    std::optional<double> height;
    QString sender;
};
QString sweepText(const QList<Swept> &rows);
// Writes the text into the data folder under `name`, atomically; failures are ignored.
void write(const QString &name, const QString &text);

// Seconds before the first step, and between steps.
inline constexpr int startMs = 3000;
inline constexpr int stepMs = 600;

// Reads the script of this process and schedules its steps. Returns at once.
void run(Mailbox &box);
// Plays one step now (the scheduler calls it; tests too).
void step(const QString &text, Mailbox &box);

// Calls into parts built elsewhere; a step whose part is missing does nothing.
struct Hooks {
    std::function<void(const QString &mode)> calendarMode;  // the calendar's view mode
    std::function<void(bool)> chatOpen;                     // opens or closes the Ask chat
    std::function<void(const QString &question)> ask;       // shows the Ask chat and asks it the question
    std::function<void(Mailbox &)> aiTest;                  // the provider test, writing aitest.txt
    std::function<void(Mailbox &)> aiCheck;                 // the AI check test, writing ai.txt
    // The engine's measured body heights by row id, and its next page of older mail.
    std::function<std::optional<double>(const QString &id)> height;
    std::function<QCoro::Task<>(std::optional<QString> label, QStringList accounts)> loadOlder;
};
Hooks &hooks();

} // namespace Preview
