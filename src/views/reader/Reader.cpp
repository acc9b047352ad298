#include "views/reader/Reader.h"

#include "app/Prefs.h"
#include "model/Demo.h"
#include "model/Fmt.h"
#include "model/Mailbox.h"
#include "platform/Failure.h"

#include <QQmlEngine>

Reader &Reader::shared()
{
    static Reader *instance = new Reader;
    return *instance;
}

Reader *Reader::create(QQmlEngine *, QJSEngine *)
{
    QQmlEngine::setObjectOwnership(&shared(), QQmlEngine::CppOwnership);
    return &shared();
}

Reader::Reader()
{
    m_markRead.setSingleShot(true);
    connect(&m_markRead, &QTimer::timeout, this, [this] {
        // Still the shown message, and still unread: now it counts as read.
        const std::optional<Mail> current = Mailbox::shared().current();
        if (m_source && m_mail && current && current->id() == m_mail->id() && current->unread())
            m_source->markRead(*current);
    });
    connect(&Mailbox::shared(), &Mailbox::selectedChanged, this, &Reader::follow);
    connect(&Prefs::shared(), &Prefs::blockRemoteImagesChanged, this, &Reader::changed);
}

QString Reader::subject() const
{
    return m_mail ? (m_mail->subject.isEmpty() ? QStringLiteral("(no subject)") : m_mail->subject) : QString();
}

QString Reader::from() const
{
    if (!m_mail)
        return {};
    return m_mail->fromName.isEmpty() ? m_mail->fromEmail : m_mail->fromName + QStringLiteral(" <") + m_mail->fromEmail + QLatin1Char('>');
}

bool Reader::blockRemote() const
{
    return Prefs::shared().blockRemoteImages();
}

QString Reader::to() const
{
    return m_mail ? m_mail->to : QString();
}

QString Reader::date() const
{
    return m_mail ? Fmt::date(m_mail->date, QDateTime::currentDateTime()) : QString();
}

void Reader::follow()
{
    const std::optional<Mail> current = Mailbox::shared().current();
    if (current && m_mail && current->id() == m_mail->id())
        return;
    ++m_ticket;
    m_markRead.stop();
    m_mail = current;
    m_html.clear();
    m_error.clear();
    m_loading = false;
    emit changed();
    if (m_mail)
        open(*m_mail, m_ticket); // ends by itself; a newer selection drops its result
}

QCoro::Task<> Reader::open(Mail mail, quint64 ticket)
{
    QString html;
    QString error;
    if (Mailbox::shared().demo() || !m_source) {
        html = Demo::body(mail);
    } else {
        m_loading = true;
        emit changed();
        try {
            html = (co_await m_source->body(mail)).html;
        } catch (...) {
            error = QStringLiteral("Couldn't open the message: ") + describe(std::current_exception());
        }
    }
    if (ticket != m_ticket)
        co_return;
    m_loading = false;
    m_html = html;
    m_error = error;
    emit changed();
    if (error.isEmpty() && mail.unread())
        m_markRead.start(int(std::max(0.0, Prefs::shared().markReadDelay()) * 1000));
}
