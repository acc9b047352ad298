/*
 * Follows the mailbox's toast and removes it when its time is up. The mailbox's toastChanged leads
 * to follow(), which compares ids and starts the single-shot timer only for a new toast. The
 * timer's end and the destructor go through ended(), which checks the id again before it clears
 * the toast. The getters read the mailbox live; only the id and the announcement are kept here.
 */
#include "views/main/Toasts.h"

#include "mailbox/Mailbox.h"

#include <cmath>

ToastLife::ToastLife(QObject *parent) : ToastLife(Mailbox::shared(), parent) {}

ToastLife::ToastLife(Mailbox &box, QObject *parent) : QObject(parent), m_box(&box)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { ended(m_id); });
    connect(&box, &Mailbox::toastChanged, this, &ToastLife::follow);
    connect(&box, &Mailbox::draftChanged, this, &ToastLife::undoKeyChanged);
    connect(&box, &Mailbox::toastChanged, this, &ToastLife::undoKeyChanged);
    follow();
}

ToastLife::~ToastLife()
{
    // The view goes: its task ends and the toast it timed goes with it when still shown.
    if (!m_id.isNull())
        ended(m_id);
}

void ToastLife::follow()
{
    // A null id stands for no toast, or for a mailbox already gone.
    const QUuid id = m_box && m_box->toast() ? m_box->toast()->id : QUuid();
    if (id != m_id) {
        // The former toast's task is cut short; a newer toast is never its to remove.
        const QUuid former = m_id;
        m_timer.stop();
        m_id = id;
        if (!former.isNull())
            ended(former);
        if (!id.isNull()) {
            const Toast &toast = *m_box->toast();
            m_announcement = toast.text + (toast.undo ? QStringLiteral(". Ctrl+Z to undo") : QString());
            emit announced();
            // Negative seconds count as zero: such a toast ends once the event loop runs.
            m_timer.start(int(std::max(0.0, toast.seconds) * 1000));
        }
    }
    emit toastChanged();
}

void ToastLife::ended(const QUuid &id)
{
    if (m_box && m_box->toast() && m_box->toast()->id == id)
        m_box->setToast(std::nullopt);
}

bool ToastLife::shown() const
{
    return m_box && m_box->toast();
}

QString ToastLife::toastId() const
{
    return m_id.isNull() ? QString() : m_id.toString(QUuid::WithoutBraces);
}

QString ToastLife::text() const
{
    return shown() ? m_box->toast()->text : QString();
}

bool ToastLife::undoable() const
{
    return shown() && bool(m_box->toast()->undo);
}

double ToastLife::startMs() const
{
    return shown() ? double(m_box->toast()->shown.toMSecsSinceEpoch()) : 0;
}

double ToastLife::seconds() const
{
    return shown() ? m_box->toast()->seconds : 0;
}

bool ToastLife::undoKey() const
{
    return undoable() && !m_box->draft();
}

void ToastLife::undo()
{
    if (!shown())
        return;
    // A copy, since the action may itself replace the toast and so destroy the function being run.
    const std::function<void()> action = m_box->toast()->undo;
    if (action)
        action();
    m_box->setToast(std::nullopt);
}

ToastLife::Ring ToastLife::ring(double startMs, double seconds, double nowMs)
{
    // With a start of 1000, 5 seconds and a now of 3500, 2.5 seconds remain: fraction 0.5, number
    // 3.
    const double remaining = std::max(0.0, seconds - (nowMs - startMs) / 1000);
    return {seconds > 0 ? remaining / seconds : 0, int(std::ceil(remaining))};
}
