/*
 * Derives the setup snippets from the current executable path on each read and runs the server
 * test asynchronously, one run at a time. Setters and test alike report through the single
 * changed() signal, so bindings re-read everything.
 */
#include "views/settings/MCPPane.h"

#include "system/MCPSetup.h"

#include <QCoroTask>

MCPPane::MCPPane(QObject *parent) : QObject(parent), m_executable(MCPSetup::executable()), m_limitMs(MCPSetup::Limits{}.runMs) {}

void MCPPane::setExecutable(const QString &path)
{
    m_executable = path;
    emit changed();
}

void MCPPane::setLimitMs(int ms)
{
    m_limitMs = ms;
    emit changed();
}

QString MCPPane::claudeCode() const { return MCPSetup::claudeCode(m_executable); }
QString MCPPane::codex() const { return MCPSetup::codex(m_executable); }
QString MCPPane::claudeDesktop() const { return MCPSetup::claudeDesktop(m_executable); }
QString MCPPane::prompt() const { return MCPSetup::prompt(m_executable); }

void MCPPane::runTest()
{
    // A second press during a run is ignored, so two runs cannot overwrite each other's outcome.
    if (m_testing)
        return;
    m_testing = true;
    m_hasOutcome = false;
    m_outcome.clear();
    emit changed();
    MCPSetup::Limits limits;
    limits.runMs = m_limitMs;
    // The run ends by itself; a pane closed meanwhile just doesn't hear of it.
    QCoro::connect(MCPSetup::test(m_executable, limits), this, [this](const MCPSetup::Outcome &outcome) {
        m_testing = false;
        m_hasOutcome = true;
        m_ok = outcome.tools.has_value();
        // The count is read only when present: 5 gives "Working: 5 tools answered."
        m_outcome = m_ok ? QStringLiteral("Working: %1 tools answered.").arg(*outcome.tools) : outcome.error;
        emit changed();
    });
}
