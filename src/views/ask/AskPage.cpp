/*
 * Holds the state the Ask tab's views bind to. AskPage listens to the chat, the mailbox and the
 * preferences, gathers what the rows need in refresh(), hands it to the turn list and signals
 * header values only when they differ. Clicks in the views go back to the chat or the mailbox,
 * whose signals bring the new state round again. AskReading keeps the message beside the chat and
 * loads its body in a keyed task. install() has to run before the views first ask for the page, or
 * they hold one over another chat.
 */
#include "views/ask/AskPage.h"

#include "actions/Actions.h"
#include "ask/Agent.h"
#include "ask/Chat.h"
#include "mailbox/Demo.h"
#include "mailbox/Mailbox.h"
#include "model/Bidi.h"
#include "model/Fmt.h"
#include "prefs/Prefs.h"
#include "rich/MessageBody.h"
#include "views/reader/Reader.h"

#include <QDesktopServices>
#include <QQmlEngine>
#include <QUrl>

// ---- the message beside the chat ----

AskReading::AskReading(QObject *parent) : QObject(parent)
{
    // The body is shown with the tracker setting of the moment.
    connect(&Prefs::shared(), &Prefs::blockTrackersChanged, this, &AskReading::bodyChanged);
    // blockRemote() is announced by bodyChanged too, so this setting shares the signal although
    // html() does not read it.
    connect(&Prefs::shared(), &Prefs::blockRemoteImagesChanged, this, &AskReading::bodyChanged);
}

// A different id, or none, drops the old body and the pending load. The same id with other
// contents keeps body and height and signals the headers alone.
void AskReading::show(const std::optional<Mail> &mail)
{
    // Every change of the chat comes here: nothing shown before and now, or the very same
    // row, changes nothing.
    if (mail == m_mail)
        return;
    // Worked out before m_mail is overwritten, because the old id is gone afterwards. Going to or
    // from no message counts as different.
    const bool same = mail && m_mail && mail->id() == m_mail->id();
    m_mail = mail;
    if (same) {
        emit changed(); // its labels may have changed
        return;
    }
    m_opened.reset();
    m_task.clear();
    if (m_mail)
        load();
    // Signalled after load(), so a view that reads back at once finds message, height and any
    // cached body already in step.
    emit changed();
    emit bodyChanged();
    emit heightChanged();
}

// Needs m_mail to be set. A demo or cached body is in m_opened on return and show() signals it;
// otherwise m_opened stays empty and the callbacks below signal when the answer comes.
void AskReading::load()
{
    // The task keeps its own copy, as m_mail may already be another message while the body is
    // fetched.
    const Mail mail = *m_mail;
    const bool demo = Mailbox::shared().demo();
    // Without a source the demo body stands in, which also keeps the code below from using a null
    // pointer.
    if (demo || !m_source) {
        Opened opened;
        opened.html = Demo::body(mail);
        m_opened = opened;
        m_height = 200;
        return;
    }
    m_opened = m_source->cached(mail);
    // 200 is only the start for a message with no remembered height; setHeight() replaces it
    // later.
    m_height = m_source->height(mail.id()).value_or(200);
    if (m_opened)
        return;
    BodySource *source = m_source;
    m_task.start<Opened>(
        mail.id(), [source, mail](Async::CancelToken) { return source->body(mail); },
        [this](Opened opened) {
            m_opened = opened;
            emit bodyChanged();
        },
        [this](std::exception_ptr failure) {
            QString text = QStringLiteral("The server didn't answer.");
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception &error) {
                text = QString::fromUtf8(error.what());
            } catch (...) {
                // Not a standard failure: the sentence above stands.
            }
            // The failure is shown as if it were a body, so loaded() turns true. Showing the same
            // message again does not start another load.
            Opened note;
            note.html = Reader::failureNote(text);
            m_opened = note;
            emit bodyChanged();
        });
}

QString AskReading::subject() const
{
    if (!m_mail)
        return {};
    return m_mail->subject.isEmpty() ? QStringLiteral("(no subject)") : m_mail->subject;
}

QString AskReading::avatarName() const
{
    if (!m_mail)
        return {};
    return m_mail->senderName();
}

// Only the written name becomes "You"; avatarName() still gives the real sender.
QString AskReading::sender() const
{
    if (m_mail && m_mail->labels.contains(QStringLiteral("SENT")))
        return QStringLiteral("You");
    return avatarName();
}

QString AskReading::date() const
{
    return m_mail ? Fmt::date(m_mail->date, QDateTime::currentDateTime()) : QString();
}

QString AskReading::openTitle() const
{
    return m_mail && m_mail->labels.contains(Mail::inboxLabel) ? QStringLiteral("Open in Inbox")
                                                                      : QStringLiteral("Open in All Mail");
}

QString AskReading::html() const
{
    if (!m_opened)
        return {};
    // Stripped on each read while m_opened keeps the full body, so switching the setting takes
    // effect without loading again.
    return Prefs::shared().blockTrackers() ? MessageBody::stripTrackers(m_opened->html).html : m_opened->html;
}

QVariantList AskReading::attachments() const
{
    QVariantList list;
    if (m_opened)
        for (const Attachment &file : m_opened->attachments)
            list.append(QVariantMap{{QStringLiteral("name"), Bidi::neutralised(file.name)},
                                    {QStringLiteral("mime"), file.mime},
                                    {QStringLiteral("size"), file.size},
                                    {QStringLiteral("id"), file.id},
                                    {QStringLiteral("message"), file.message},
                                    {QStringLiteral("account"), file.account}});
    return list;
}

bool AskReading::blockRemote() const
{
    return Prefs::shared().blockRemoteImages();
}

void AskReading::setHeight(double height)
{
    // Stops the echo when a view writes back the height it was just given.
    if (height == m_height)
        return;
    m_height = height;
    // Kept under the message id for load(): after 640 is written here, coming back to this message
    // can start at 640 instead of 200.
    if (m_mail && m_source)
        m_source->rememberHeight(m_mail->id(), height);
    emit heightChanged();
}

// ---- the page ----

namespace {

AskPage *installed = nullptr;

} // namespace

// The chat and the mailbox are held by reference and must outlive the page. Chat changes take the
// light refresh; mailbox changes take the forced one, which renews the mail index and the
// accounts.
AskPage::AskPage(Chat &chat, Mailbox &box, QObject *parent) : QObject(parent), m_chat(chat), m_box(box)
{
    connect(&chat, &Chat::changed, this, [this] {
        refresh(false);
        m_reader.show(m_chat.reading());
    });
    connect(&chat, &Chat::openChanged, this, &AskPage::shownChanged);
    connect(&chat, &Chat::runningChanged, this, &AskPage::runningChanged);
    // canSend() depends on running as well but is announced by draftChanged, hence the second
    // connection.
    connect(&chat, &Chat::runningChanged, this, &AskPage::draftChanged);
    connect(&chat, &Chat::draftChanged, this, &AskPage::draftChanged);
    connect(&chat, &Chat::focusComposerChanged, this, &AskPage::focusComposerChanged);
    connect(&box, &Mailbox::mailsChanged, this, [this] { refresh(true); });
    connect(&box, &Mailbox::accountsChanged, this, [this] { refresh(true); });
    connect(&box, &Mailbox::demoChanged, this, &AskPage::watchAsking);
    connect(&Prefs::shared(), &Prefs::aiEnabledChanged, this, &AskPage::watchAsking);
    connect(&Prefs::shared(), &Prefs::aiJobsChanged, this, &AskPage::watchAsking);
    // A search typed while the tab is open brings the mail list back.
    connect(&box, &Mailbox::searchChanged, this, [this] {
        // Clearing the search raises the same signal and must not close the tab.
        if (!m_box.search().isEmpty() && m_chat.open())
            m_chat.setOpen(false);
    });
    // Gives watchAsking() a true state to compare with; left at false, the first switching off
    // would go unnoticed.
    m_asking = chat.asking();
    refresh(true);
    m_reader.show(chat.reading());
}

AskPage &AskPage::shared()
{
    // Without a chat handed in, the page shows nothing: the chat has no host to ask.
    if (!installed)
        installed = new AskPage(*new Chat, Mailbox::shared());
    return *installed;
}

AskPage *AskPage::create(QQmlEngine *, QJSEngine *)
{
    // The page belongs to C++; without this the QML engine would take it over and delete it.
    QQmlEngine::setObjectOwnership(&shared(), QQmlEngine::CppOwnership);
    return &shared();
}

void AskPage::install(Chat &chat, Mailbox &box, BodySource *bodies)
{
    installed = new AskPage(chat, box);
    installed->m_reader.setSource(bodies);
}

void AskPage::watchAsking()
{
    emit shownChanged();
    const bool now = m_chat.asking();
    // The new state is stored before stop() and setOpen() run, so a signal that leads back here
    // does not count the switching off twice.
    const bool was = std::exchange(m_asking, now);
    // Switched off: the running answer ends and an open tab goes back to the inbox.
    if (was && !now) {
        m_chat.stop();
        if (m_chat.open()) {
            m_chat.setOpen(false);
            m_box.setFolder(Folder::inbox);
        }
    }
    // Forced, because the provider's agent support is read only on that path.
    refresh(true);
}

// With force the context is rebuilt and every row is worked out again; without it, only turns that
// differ are touched.
void AskPage::refresh(bool force)
{
    if (force) {
        m_context.mails = MailIndex(m_box.mails());
        m_context.accounts = m_box.accounts();
        m_context.agentProvider = Agent::supports(m_chat.provider());
        const QStringList starters = Chat::starters(m_box.mails());
        if (starters != m_starters) {
            m_starters = starters;
            emit startersChanged();
        }
    }
    // Renewed on each call, but rows passed over below keep the date text they were built with
    // until a forced refresh.
    m_context.now = QDateTime::currentDateTime();
    m_turns.update(m_chat.current(), m_context, force);
    ++m_revision;
    emit turnsChanged();

    QVariantList recent;
    // The first five of the history in its own order, so a position here is also the index
    // pickRecent() expects.
    for (const Conversation &chat : m_chat.history().mid(0, 5)) {
        const QString title = TurnText::title(chat);
        recent.append(QVariantMap{{QStringLiteral("title"), title},
                                  {QStringLiteral("count"), TurnText::questions(chat.turns.size())},
                                  {QStringLiteral("label"), QStringLiteral("Recent chat: ") + title}});
    }
    const QString title = TurnText::title(m_chat.current());
    const QString provider = Chat::providerName(m_chat.provider());
    const bool hasTurns = !m_chat.current().turns.isEmpty();
    // The chat may change with every piece of a streaming answer; comparing first spares the
    // header and start page those updates.
    if (title != m_title || provider != m_provider || hasTurns != m_hasTurns || recent != m_recent) {
        m_title = title;
        m_provider = provider;
        m_hasTurns = hasTurns;
        m_recent = recent;
        emit changed();
    }
}

bool AskPage::shown() const
{
    return m_chat.open() && m_chat.asking();
}

bool AskPage::running() const
{
    return m_chat.running();
}

QString AskPage::draft() const
{
    return m_chat.draft();
}

void AskPage::setDraft(const QString &draft)
{
    m_chat.setDraft(draft);
}

bool AskPage::canSend() const
{
    // True during an answer even with an empty field, because the button then stops it. A draft of
    // spaces alone does not count.
    return m_chat.running() || !m_chat.draft().trimmed().isEmpty();
}

bool AskPage::focusComposer() const
{
    return m_chat.focusComposer();
}

void AskPage::setFocusComposer(bool focus)
{
    m_chat.setFocusComposer(focus);
}

void AskPage::show()
{
    m_chat.show();
}

void AskPage::key()
{
    if (m_chat.asking())
        m_chat.show();
}

void AskPage::newChat()
{
    m_chat.newChat();
}

void AskPage::pickRecent(int index)
{
    // The history may have changed since the list was drawn, so an index outside it is ignored.
    if (index >= 0 && index < m_chat.history().size())
        m_chat.pick(m_chat.history().at(index));
}

void AskPage::returnKey(bool newLine)
{
    if (newLine)
        m_chat.setDraft(m_chat.draft() + u'\n');
    else
        m_chat.send(m_chat.draft());
}

void AskPage::button()
{
    if (m_chat.running())
        m_chat.stop();
    else
        m_chat.send(m_chat.draft());
}

void AskPage::ask(const QString &question)
{
    m_chat.send(question);
}

void AskPage::retry(const QString &turn)
{
    if (!m_chat.running())
        m_chat.run(QUuid::fromString(turn));
}

// Reads back the map built by act() in AskTranscript.cpp, so the keys must match there. A missing
// key gives an empty value.
void AskPage::perform(const QVariantMap &act)
{
    m_chat.perform(Gen::Act{act.value(QStringLiteral("kind")).toString(), act.value(QStringLiteral("label")).toString(),
                            act.value(QStringLiteral("ids")).toStringList(), act.value(QStringLiteral("query")).toString()});
}

void AskPage::compose(const QString &email)
{
    m_chat.compose(email);
}

void AskPage::showTheirMail(const QString &email)
{
    // Closed before the search is set, so the searchChanged handler finds the tab already closed.
    m_chat.setOpen(false);
    m_box.setSearch(QStringLiteral("from:") + email);
    Actions::search();
}

void AskPage::read(const QString &id)
{
    // Looks in the index of the last forced refresh, the same one the cards were built from. An
    // unknown id does nothing.
    if (const Mail *mail = m_context.mails.first(id))
        m_chat.read(*mail);
}

void AskPage::closeReader()
{
    m_chat.setReading(std::nullopt);
}

void AskPage::openInMailbox()
{
    if (m_chat.reading())
        m_chat.openInMailbox(*m_chat.reading());
}

void AskPage::openLink(const QString &url)
{
    if (AskText::opens(url))
        QDesktopServices::openUrl(QUrl(url));
}

QString AskPage::thinkingPreview(const QString &text, bool live, bool open)
{
    return ThinkingRow::preview(text, live, open);
}

QString AskPage::thinkingSpoken(const QString &text, bool live)
{
    return ThinkingRow::spoken(text, live);
}

QStringList AskPage::shownLines(const QStringList &lines, bool more)
{
    return ToolCard::shown(lines, more);
}

QString AskPage::moreTitle(int lines, bool more)
{
    return ToolCard::moreTitle(lines, more);
}
