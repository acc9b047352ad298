#include "assist/Assist.h"

Assist &Assist::shared()
{
    static Assist *instance = new Assist; // kept for the life of the process
    return *instance;
}

void Assist::setShowBriefing(bool shown)
{
    if (m_showBriefing == shown)
        return;
    m_showBriefing = shown;
    emit showBriefingChanged();
}
