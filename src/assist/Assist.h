#pragma once

#include <QObject>

// The assistant's shared state. For now only the flag of the daily-briefing panel, which
// the main window shows over the list and which holds the single keys off.
class Assist : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool showBriefing READ showBriefing WRITE setShowBriefing NOTIFY showBriefingChanged)

public:
    // The one instance, made on first use and kept for the process.
    static Assist &shared();

    bool showBriefing() const { return m_showBriefing; }
    void setShowBriefing(bool shown);

signals:
    void showBriefingChanged();

private:
    using QObject::QObject;
    bool m_showBriefing = false; // false at every launch; never saved
};
