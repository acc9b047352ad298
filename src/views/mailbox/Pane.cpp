/*
 * Keeps one open flag in step with the mailbox. clicked() and openSelected() raise it only in the
 * layout without a reading pane, while escape() and the mailbox signals connected in the
 * constructor lower it. These all go through setOpen(), which signals real changes only.
 */
#include "views/mailbox/Pane.h"

#include "mailbox/Mailbox.h"

#include <QQmlEngine>

Pane &Pane::shared()
{
    static Pane *pane = new Pane(Mailbox::shared());
    return *pane;
}

Pane *Pane::create(QQmlEngine *, QJSEngine *)
{
    QQmlEngine::setObjectOwnership(&shared(), QQmlEngine::CppOwnership);
    return &shared();
}

Pane::Pane(Mailbox &box, QObject *parent)
    : QObject(parent)
    , m_box(box)
{
    const auto close = [this] { setOpen(false); };
    connect(&box, &Mailbox::folderChanged, this, close);
    connect(&box, &Mailbox::labelChanged, this, close);
    connect(&box, &Mailbox::categoryChanged, this, close);
    connect(&box, &Mailbox::accountFilterChanged, this, close);
    connect(&box, &Mailbox::selectedChanged, this, [this] {
        if (!m_box.selected())
            setOpen(false);
    });
    // The settings carry more than the layout: only a change of layout closes it.
    connect(&box, &Mailbox::settingsChanged, this, [this, layout = box.settings().readingPane]() mutable {
        if (m_box.settings().readingPane == layout)
            return;
        layout = m_box.settings().readingPane;
        setOpen(false);
    });
}

void Pane::setOpen(bool open)
{
    if (m_open == open)
        return;
    m_open = open;
    emit openChanged();
}

bool Pane::noPane() const
{
    return m_box.settings().readingPane == ReadingPane::none;
}

void Pane::clicked(bool command, bool shift)
{
    if (noPane() && !command && !shift && m_box.picked().size() < 2)
        setOpen(true);
}

bool Pane::openSelected()
{
    // Returns false for an already open message too, leaving the key free for another use.
    if (!noPane() || m_open || !m_box.current() || m_box.picked().size() >= 2)
        return false;
    setOpen(true);
    return true;
}

bool Pane::escape()
{
    if (!noPane() || !m_open)
        return false;
    setOpen(false);
    return true;
}
