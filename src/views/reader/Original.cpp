/*
 * Keeps the raw source of one mail ready to be read and saved. A change in the mailbox runs
 * follow(), which clears the last result and starts load(); that brings back either bytes or a
 * failure text. Each new message raises m_ticket, so a slow answer for an earlier one is dropped.
 */
#include "views/reader/Original.h"

#include "mailbox/Mailbox.h"
#include "platform/Failure.h"
#include "views/reader/Reader.h"
#include "platform/SafeFile.h"

#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>

Original::Original(QObject *parent) : QObject(parent)
{
    connect(&Mailbox::shared(), &Mailbox::originalChanged, this, &Original::follow);
    follow();
}

void Original::follow()
{
    const std::optional<Mail> &asked = Mailbox::shared().original();
    // The same message asked for again keeps what is loaded. No message goes on, so a running load
    // loses its ticket.
    if (asked && m_mail && asked->id() == m_mail->id())
        return;
    ++m_ticket;
    m_mail = asked;
    m_raw.reset();
    m_failed.clear();
    emit changed();
    if (m_mail)
        load(*m_mail, m_ticket);
}

QCoro::Task<> Original::load(Mail mail, quint64 ticket)
{
    QPointer<Original> self(this);
    std::optional<QByteArray> raw;
    QString failed;
    BodySource *source = Reader::shared().source();
    if (Mailbox::shared().demo()) {
        failed = QStringLiteral("sample mail has no original");
    } else if (!source) {
        failed = QStringLiteral("no mail engine is running");
    } else {
        try {
            raw = co_await source->original(mail);
        } catch (...) {
            failed = describe(std::current_exception());
        }
    }
    // The object may have gone during the wait, so `self` is tested before any member is read.
    if (!self || ticket != m_ticket)
        co_return;
    m_raw = raw;
    m_failed = failed;
    emit changed();
}

QString Original::shownText(const QByteArray &raw)
{
    QStringDecoder decode(QStringDecoder::Utf8);
    QString text = decode(raw);
    if (text.size() > 300'000)
        text = text.left(300'000) + QStringLiteral("\n…");
    return text;
}

QString Original::text() const
{
    return m_raw ? shownText(*m_raw) : QString();
}

QString Original::fileName(const QString &subject)
{
    // "Re: a/b" becomes "Re- a-b.eml"; an empty subject gives "message.eml".
    QString name = subject.split(QRegularExpression(QStringLiteral("[/:\\\\]"))).join(QLatin1Char('-')).left(80);
    if (name.isEmpty())
        name = QStringLiteral("message");
    return name + QStringLiteral(".eml");
}

QString Original::suggestedName() const
{
    return m_mail ? fileName(m_mail->subject) : QString();
}

bool Original::save(const QUrl &url)
{
    if (!m_raw)
        return false;
    // The bytes as they came, not the decoded and shortened text of shownText().
    const std::optional<QString> error = SafeFile::replace(url.toLocalFile(), *m_raw);
    if (!error)
        return true;
    Toast toast;
    toast.text = QStringLiteral("Couldn't save: ") + *error;
    toast.seconds = 6;
    Mailbox::shared().setToast(toast);
    return false;
}

void Original::close()
{
    Mailbox::shared().setOriginal(std::nullopt);
}
