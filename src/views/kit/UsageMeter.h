#pragma once

#include "model/AIUsage.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class Mailbox;

// What the usage pill shows of the AI plan's usage window.
namespace UsageTexts {

// The share of the window left: 1 − used with a figure, else 0. May fall below 0.
double left(const std::optional<AIUsage> &usage);
// The share left in whole percent, cut toward zero (a negative share stays negative).
int percent(double left);
// The plan's name: the label up to its first " · " (all of it without one), or
// "ChatGPT" while there is no figure.
QString planName(const std::optional<AIUsage> &usage);
QString tooltip(const std::optional<AIUsage> &usage);
QString accessibleValue(const std::optional<AIUsage> &usage);

} // namespace UsageTexts

// The usage pill's reading of `Mailbox.usage`, for the view to draw; it follows the box.
class UsageMeter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasFigure READ hasFigure NOTIFY changed)
    Q_PROPERTY(double left READ left NOTIFY changed)
    Q_PROPERTY(QString planName READ planName NOTIFY changed)
    Q_PROPERTY(QString tooltip READ tooltip NOTIFY changed)
    Q_PROPERTY(QString accessibleValue READ accessibleValue NOTIFY changed)
public:
    // Over the app's shared mailbox.
    explicit UsageMeter(QObject *parent = nullptr);
    UsageMeter(Mailbox &box, QObject *parent);

    bool hasFigure() const;
    double left() const;
    QString planName() const;
    QString tooltip() const;
    QString accessibleValue() const;

signals:
    void changed();

private:
    Mailbox &m_box;
};
