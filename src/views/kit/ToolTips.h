#pragma once

#include <QObject>

class QQuickWindow;

// Qt Quick's tooltips stay up while the pointer rests on their control, also after a
// click has opened something over it (the composer under Reply). A desktop's own tooltips
// go at a press, a key or the wheel; installed once on the application, this filter makes
// ours do the same in the window the input goes to. Never blocks; eats no event.
class ToolTips : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Closes the tooltips shown in `window`.
    static void close(QQuickWindow *window);
};
