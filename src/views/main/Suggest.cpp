#include "views/main/Suggest.h"

#include "actions/Actions.h"
#include "mailbox/Mailbox.h"

Suggest::Suggest(QObject *parent) : Suggest(Mailbox::shared(), parent) {}

Suggest::Suggest(Mailbox &box, QObject *parent) : QObject(parent), m_box(&box)
{
    m_pause.setSingleShot(true);
    m_pause.setInterval(pauseMs);
    connect(&m_pause, &QTimer::timeout, this, [this] {
        setOpen(m_focused && !m_text.trimmed().isEmpty());
        emit updated();
    });
    m_close.setSingleShot(true);
    m_close.setInterval(closeMs);
    connect(&m_close, &QTimer::timeout, this, [this] {
        if (!m_focused)
            setOpen(false);
    });
    // Opening a message closes the dropdown, focus or not.
    connect(&box, &Mailbox::selectedChanged, this, [this] { setOpen(false); });
}

void Suggest::setOpen(bool open)
{
    if (m_open == open)
        return;
    m_open = open;
    emit openChanged();
}

void Suggest::setPick(int pick)
{
    if (m_pick == pick)
        return;
    m_pick = pick;
    emit pickChanged();
}

void Suggest::update(const QString &text, bool focused)
{
    setPick(-1);
    m_text = text;
    m_focused = focused;
    m_pause.start();
}

bool Suggest::move(int step)
{
    if (!m_open)
        return false;
    if (m_pick < 0)
        setPick(step >= 1 ? 0 : rowCount());
    else
        setPick(std::clamp(m_pick + step, 0, rowCount()));
    return true;
}

void Suggest::submit()
{
    setOpen(false);
    // No message rows are suggested yet, so every entry is the full search.
    Actions::search();
}

void Suggest::focusLost()
{
    m_focused = false;
    m_close.start();
}

void Suggest::focusGained()
{
    m_focused = true;
}
