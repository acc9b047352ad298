#pragma once

#include <QObject>
#include <QPointer>

class Mailbox;
class QQuickItem;

// The root view's key handlers: every key press of its window goes through one
// application-wide filter before the focused item sees it, so that single keys keep
// working after a click into a message body. A focused text item keeps its own keys.
// It also takes the keys back for the root view when the panels over the list close.
class RootKeys : public QObject {
    Q_OBJECT

public:
    // Starts the handlers of one root view; they live as long as the item.
    static RootKeys *attach(QQuickItem *root, Mailbox &box);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    RootKeys(QQuickItem *root, Mailbox &box);
    // No draft, palette, shortcut sheet, raw source, briefing or Ask chat.
    bool free() const;
    void recheck();

    QPointer<QQuickItem> m_root;
    QPointer<Mailbox> m_box;
    bool m_free = false;
};
