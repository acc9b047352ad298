#include "views/main/RootKeys.h"

#include "assist/Assist.h"
#include "mailbox/Mailbox.h"
#include "views/main/Focus.h"
#include "views/main/Keys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

RootKeys *RootKeys::attach(QQuickItem *root, Mailbox &box)
{
    return new RootKeys(root, box);
}

RootKeys::RootKeys(QQuickItem *root, Mailbox &box) : QObject(root), m_root(root), m_box(&box)
{
    QCoreApplication::instance()->installEventFilter(this);
    m_free = free();
    for (auto signal : {&Mailbox::draftChanged, &Mailbox::paletteChanged, &Mailbox::shortcutsChanged,
                        &Mailbox::originalChanged})
        connect(&box, signal, this, &RootKeys::recheck);
    connect(&Assist::shared(), &Assist::showBriefingChanged, this, &RootKeys::recheck);
}

bool RootKeys::free() const
{
    if (!m_box)
        return false;
    const bool ask = Keys::hooks().chatShowing && Keys::hooks().chatShowing();
    return !m_box->draft() && !m_box->palette() && !m_box->shortcuts() && !m_box->original()
           && !Assist::shared().showBriefing() && !ask;
}

void RootKeys::recheck()
{
    const bool now = free();
    const bool became = now && !m_free;
    m_free = now;
    if (!became)
        return;
    // First a hidden text item gives the keys up, then the root view takes them unless
    // the search field was asked for them or a visible text item still has them.
    Keys::releaseFocus();
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_root || !m_box || m_box->wantsSearch() || m_box->draft())
                return;
            if (!Focus::textFocused())
                m_root->forceActiveFocus();
        },
        Qt::QueuedConnection);
}

bool RootKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !m_root || !m_box || watched != m_root->window())
        return false;
    auto *window = static_cast<QQuickWindow *>(m_root->window());
    QQuickItem *focus = window->activeFocusItem();
    // Keys of a focused text item, or of an item outside the root view (a dialog), are theirs.
    if (Focus::isText(focus))
        return false;
    if (focus && focus != m_root && focus != window->contentItem() && !m_root->isAncestorOf(focus))
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    const Keys::Press press = Keys::press(*key);
    // Escape goes to the window's Escape monitor first; only what it leaves comes here.
    if (press.key == Keys::Key::escape && Keys::watching()
        && Keys::monitorTarget(Keys::state(*m_box), Keys::facts(window, *key)) != Keys::Monitor::pass)
        return false;
    return Keys::route(press, *m_box);
}
