/*
 * Turns the mailbox's optional usage figure into the numbers and texts a view draws: the
 * UsageMeter getters hand the box's current value to the stateless UsageTexts functions on each
 * call, so nothing is cached and one relayed signal refreshes the properties.
 */
#include "views/kit/UsageMeter.h"

#include "mailbox/Mailbox.h"

#include <cmath>

namespace UsageTexts {

namespace {
const QString separator = QStringLiteral(" · ");
}

double left(const std::optional<AIUsage> &usage)
{
    return usage ? 1.0 - usage->used : 0.0;
}

// Cutting instead of rounding never shows more than is left: 0.749 gives 74, not 75. A share of
// -0.05 gives -5.
int percent(double share)
{
    return int(std::trunc(share * 100.0));
}

QString planName(const std::optional<AIUsage> &usage)
{
    if (!usage)
        return QStringLiteral("ChatGPT");
    // A label that starts with the separator gives an empty name, since only a missing separator
    // falls back to the whole label.
    const qsizetype at = usage->label.indexOf(separator);
    return at < 0 ? usage->label : usage->label.left(at);
}

QString tooltip(const std::optional<AIUsage> &usage)
{
    if (!usage)
        return QStringLiteral("Reading your plan…");
    return usage->label + QStringLiteral(": ") + QString::number(percent(left(usage))) +
           QStringLiteral("% of this window left");
}

QString accessibleValue(const std::optional<AIUsage> &usage)
{
    if (!usage)
        return QStringLiteral("Loading");
    return QString::number(percent(left(usage))) + QStringLiteral(" percent of this window left");
}

} // namespace UsageTexts

UsageMeter::UsageMeter(QObject *parent) : UsageMeter(Mailbox::shared(), parent) {}

// Keeps a reference to the box, which must outlive the meter.
UsageMeter::UsageMeter(Mailbox &box, QObject *parent) : QObject(parent), m_box(box)
{
    connect(&m_box, &Mailbox::usageChanged, this, &UsageMeter::changed);
}

bool UsageMeter::hasFigure() const { return m_box.usage().has_value(); }
double UsageMeter::left() const { return UsageTexts::left(m_box.usage()); }
QString UsageMeter::planName() const { return UsageTexts::planName(m_box.usage()); }
QString UsageMeter::tooltip() const { return UsageTexts::tooltip(m_box.usage()); }
QString UsageMeter::accessibleValue() const { return UsageTexts::accessibleValue(m_box.usage()); }
