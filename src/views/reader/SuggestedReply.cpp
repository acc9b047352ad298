/*
 * Keeps one suggestion for the open message and turns it into a reply draft. A new message id
 * clears the old text and starts load(), which tries the saved reply first and only then awaits
 * the suggestion hook. A ticket raised with each id ties an answer to the message it was asked
 * for.
 */
#include "views/reader/SuggestedReply.h"

#include "model/ProviderName.h"
#include "actions/Actions.h"
#include "prefs/Prefs.h"
#include "mailbox/Mailbox.h"
#include "views/main/Keys.h"
#include "views/reader/Reader.h"

#include <QPointer>

SuggestedReply::SuggestedReply(QObject *parent) : QObject(parent) {}

QString SuggestedReply::providerName()
{
    return AIProviders::shortName(Prefs::shared().provider(AIFeature::suggest));
}

QString SuggestedReply::writing() const
{
    return providerName() + QStringLiteral(" is writing one…");
}

void SuggestedReply::setHidden(bool hidden)
{
    if (hidden == m_hidden)
        return;
    m_hidden = hidden;
    emit changed();
}

void SuggestedReply::setMessageId(const QString &id)
{
    if (id == m_id)
        return;
    m_id = id;
    ++m_ticket;
    m_text.reset();
    m_loading = true;
    emit changed();
    const std::optional<Mail> mail = Mailbox::shared().current();
    const std::optional<Opened> opened = Reader::shared().opened();
    if (!id.isEmpty() && mail && mail->id() == id && opened)
        load(*mail, opened->html, m_ticket);
}

QCoro::Task<> SuggestedReply::load(Mail mail, QString html, quint64 ticket)
{
    QPointer<SuggestedReply> self(this);
    const Reader::Hooks &hooks = Reader::hooks();
    if (hooks.savedReply)
        m_text = hooks.savedReply(mail);
    if (m_text || !hooks.suggestReply) {
        m_loading = false;
        emit changed();
        co_return;
    }
    std::optional<QString> text;
    try {
        text = co_await hooks.suggestReply(mail, html);
    } catch (...) {
        text.reset(); // a failure is no suggestion
    }
    // The object may be gone or the message changed during the await, so self is tested before
    // m_ticket is read. An answer holding ticket 3 while m_ticket is 4 is dropped.
    if (!self || ticket != m_ticket)
        co_return;
    // A blank answer counts as none, so known() stays false and use() does nothing.
    if (text && text->trimmed().isEmpty())
        text.reset();
    m_text = text;
    m_loading = false;
    emit changed();
}

void SuggestedReply::use()
{
    if (!m_text || !Keys::hooks().reply)
        return;
    Mailbox &box = Mailbox::shared();
    Keys::hooks().reply(box, false);
    std::optional<Draft> draft = box.draft();
    if (!draft)
        return;
    const QString signature = Actions::signature(draft->from);
    draft->body = *m_text + (signature.isEmpty() ? QString() : QStringLiteral("\n\n-- \n") + signature);
    box.setDraft(draft);
}
