/*
 * Drives the compose card over the draft held by the shared Mailbox: reads take a copy through
 * draft(), changes go through edit(), and the mailbox's draftChanged signal makes the card
 * announce its properties again and look up people. The pick, the error and the check's answer
 * live in the card, not in the draft, so restart() clears them when a draft with another id takes
 * over. The look-up of people and the check of the text run as coroutines; each carries a run
 * number, and an answer whose number is no longer current is dropped.
 */
#include "views/compose/ComposeController.h"

#include "model/Address.h"
#include "model/ProviderName.h"
#include "actions/Actions.h"
#include "prefs/Prefs.h"
#include "mailbox/Identity.h"
#include "mailbox/Mailbox.h"
#include "views/compose/RichController.h"
#include "views/compose/Attachments.h"
#include "views/compose/DraftBuilders.h"
#include "views/compose/FromMenu.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace {

Mailbox &box()
{
    return Mailbox::shared();
}

bool hasLineBreak(const QString &text)
{
    return std::any_of(text.begin(), text.end(), &Identity::isLineBreak);
}

// The controller comes as a QPointer, which turns null if the card is destroyed during the wait.
// Without a source, done is not called and the list stays as lookup() left it. The run number is
// handed back untouched for the caller to compare.
QCoro::Task<> peopleTask(QPointer<ComposeController> controller, quint64 run, QString token,
                         std::function<void(quint64, QList<Contact>)> done)
{
    ComposeSource *source = Composing::source();
    if (!source)
        co_return;
    const QList<Contact> found = co_await source->people(token);
    if (controller)
        done(run, found);
}

// The draft is passed by value, so typing can go on while the checker reads its own copy.
QCoro::Task<> checkTask(QPointer<ComposeController> controller, DraftChecker *checker, Draft draft,
                        std::function<void(CheckAnswer)> done)
{
    const CheckAnswer answer = co_await checker->check(std::move(draft));
    if (controller) // a card that closed meanwhile takes no answer
        done(answer);
}

} // namespace

ComposeController::ComposeController(QObject *parent) : QObject(parent)
{
    // This draft stands in while the mailbox has none; the first edit() turns a copy of it into
    // the open draft.
    m_empty.slot = newDraftSlot();
    m_pause.setSingleShot(true);
    m_pause.setInterval(lookupPause);
    m_shown = box().draft() ? std::optional(box().draft()->id) : std::nullopt;
    connect(&box(), &Mailbox::draftChanged, this, [this] {
        // The id tells another draft from an edit of the same one. restart() comes before the
        // signals below, so their readers find the old draft's state already cleared. A card that
        // began without a draft has no id yet, so the draft made by its first edit doesn't restart
        // it.
        if (box().draft() && m_shown && box().draft()->id != *m_shown)
            restart();
        // The last id is kept when the draft goes away, so opening a different one afterwards
        // still counts as a change.
        if (box().draft())
            m_shown = box().draft()->id;
        emit draftChanged();
        emit showCcChanged();
        emit fromChanged();
        emit checkChanged();
        emit suggestionsChanged();
        lookup();
    });
    connect(&box(), &Mailbox::draftsErrorChanged, this, &ComposeController::errorChanged);
    connect(&box(), &Mailbox::accountsChanged, this, &ComposeController::fromChanged);
    connect(&box(), &Mailbox::aliasesChanged, this, &ComposeController::fromChanged);
    connect(&box(), &Mailbox::mailsChanged, this, &ComposeController::suggestionsChanged);
    connect(&m_pause, &QTimer::timeout, this, [this] {
        // Taken when the pause ends. If lookup() runs for a new token before the answer arrives,
        // m_lookup has moved on and the numbers differ.
        const quint64 run = m_lookup;
        QPointer<ComposeController> self(this);
        peopleTask(self, run, m_lookupToken, [self](quint64 finished, QList<Contact> found) {
            // A look-up overtaken by newer typing is dropped: the list follows the field.
            if (!self || finished != self->m_lookup)
                return;
            self->m_remote = std::move(found);
            emit self->suggestionsChanged();
        });
    });
    // A card that opens with To filled looks up its last address too.
    QTimer::singleShot(0, this, &ComposeController::lookup);
}

void ComposeController::restart()
{
    // The focused field is left alone: it belongs to the card's controls, not to the draft.
    m_ccShown = false;
    m_error.reset();
    m_pick = 0;
    m_checking = false;
    m_check.reset();
    ++m_checkRun; // a check still running belongs to the draft that left
    emit errorChanged();
    emit reopened();
}

Draft ComposeController::draft() const
{
    return box().draft().value_or(m_empty);
}

void ComposeController::edit(const std::function<void(Draft &)> &change)
{
    // The change gets a reference to the open draft inside changeDraft, so callers set just the
    // fields they mean to change. Without an open draft the same change is applied to a copy of
    // the empty one, which is then handed to the mailbox.
    if (box().draft()) {
        box().changeDraft([&](OptionalDraft &draft) { change(*draft); });
    } else {
        Draft made = m_empty;
        change(made);
        box().setDraft(made);
    }
}

bool ComposeController::reply() const
{
    return draft().replyTo.has_value();
}

QString ComposeController::replyName() const
{
    const Draft d = draft();
    if (!d.replyTo)
        return {};
    return d.replyTo->senderName();
}

QString ComposeController::replyEmail() const
{
    const Draft d = draft();
    return d.replyTo ? d.replyTo->fromEmail : QString();
}

QVariant ComposeController::rich() const
{
    const Draft d = draft();
    return d.rich ? QVariant::fromValue(*d.rich) : QVariant();
}

// Header values stay on one line whatever is pasted into them.
void ComposeController::setTo(const QString &text)
{
    setFieldText(To, text);
}
void ComposeController::setCc(const QString &text)
{
    setFieldText(Cc, text);
}
void ComposeController::setBcc(const QString &text)
{
    setFieldText(Bcc, text);
}
void ComposeController::setSubject(const QString &text)
{
    // Flattened before the comparison, so pasted text that differs only in its line breaks makes
    // no edit.
    const QString value = Keys::oneLine(text);
    if (value != draft().subject)
        edit([&](Draft &d) { d.subject = value; });
}

QString ComposeController::fieldText(int field) const
{
    const Draft d = draft();
    return field == Bcc ? d.bcc : field == Cc ? d.cc : d.to;
}

void ComposeController::setFieldText(int field, const QString &text)
{
    const QString value = Keys::oneLine(text);
    // Text set back unchanged must not reset the pick, or the highlighted suggestion would jump to
    // the first row.
    if (value == fieldText(field))
        return;
    edit([&](Draft &d) { (field == Bcc ? d.bcc : field == Cc ? d.cc : d.to) = value; });
    m_pick = 0;
    emit suggestionsChanged();
}

bool ComposeController::showCc() const
{
    const Draft d = draft();
    // The rows stay visible while either field holds text, even if showCcRows() was never called,
    // so no recipient is hidden.
    return m_ccShown || !d.cc.isEmpty() || !d.bcc.isEmpty();
}

QVariantList ComposeController::files() const
{
    QVariantList list;
    for (const QUrl &file : draft().files)
        list.append(QVariantMap{{QStringLiteral("url"), file},
                                {QStringLiteral("name"), file.fileName()},
                                {QStringLiteral("size"), Attachments::sizeText(Attachments::size(file))}});
    return list;
}

QString ComposeController::error() const
{
    // The card's own error hides the one about saving, which shows again once the first is
    // cleared.
    if (m_error)
        return *m_error;
    if (!box().draftsError().isEmpty())
        return QStringLiteral("This draft isn't saved: ") + box().draftsError();
    return {};
}

void ComposeController::setError(std::optional<QString> error)
{
    if (error == m_error)
        return;
    m_error = std::move(error);
    emit errorChanged();
}

void ComposeController::edited(const QVariant &rich, const QString &plain)
{
    const RichText text = rich.value<RichText>();
    // Both forms of the text change in one edit, so nobody sees the new rich text beside the old
    // plain body.
    edit([&](Draft &d) {
        d.rich = text;
        d.body = plain;
    });
}

QString ComposeController::firstFocus() const
{
    const Draft d = draft();
    // An empty To comes first; with a recipient, the cursor goes to the start of an unwritten
    // body, or to the body if something was written.
    if (d.to.isEmpty())
        return QStringLiteral("to");
    return d.written().isEmpty() ? QStringLiteral("bodyStart") : QStringLiteral("body");
}

void ComposeController::showCcRows()
{
    m_ccShown = true;
    emit showCcChanged();
}

void ComposeController::send()
{
    if (!box().draft())
        return;
    // The checks and the flattening below work on this copy, so a refused message leaves the open
    // draft as it was.
    Draft d = draft();
    if (!d.hasRecipient())
        return;
    // A line break in a header value would start a header of its own.
    if (hasLineBreak(d.to) || hasLineBreak(d.cc) || hasLineBreak(d.bcc) || (d.alias && hasLineBreak(*d.alias))) {
        setError(QStringLiteral("An address contains a line break, so the message was not sent."));
        return;
    }
    // A subject can lose its line breaks without harm, so it is joined into one line, whereas an
    // address that holds one stops the sending above.
    d.subject = Keys::oneLine(d.subject);
    Actions::sendWithUndo(d);
}

// Escape can reach both the window's monitor and the card: the second finds nothing open.
void ComposeController::close()
{
    if (box().draft())
        Actions::close(*box().draft());
}

void ComposeController::discard()
{
    if (box().draft())
        Actions::discard(*box().draft(), true);
}

void ComposeController::attach(const QList<QUrl> &urls)
{
    const Attachments::Result result = Attachments::attach(draft().files, urls);
    // Compared first, so a call that added nothing doesn't touch the draft.
    if (result.files != draft().files)
        edit([&](Draft &d) { d.files = result.files; });
    // Set even when there is no error, which clears the message left by an earlier attempt.
    setError(result.error);
}

void ComposeController::removeFile(const QUrl &url)
{
    edit([&](Draft &d) { d.files.removeAll(url); });
}

QVariantList ComposeController::fromChoices() const
{
    QVariantList list;
    for (const FromMenu::Choice &choice : FromMenu::choices(box(), true))
        list.append(QVariantMap{{QStringLiteral("address"), choice.address},
                                {QStringLiteral("tint"), choice.account.tint}});
    return list;
}

QString ComposeController::fromShown() const
{
    // An empty alias counts as none, and the account's address is shown.
    const Draft d = draft();
    return d.alias && !d.alias->isEmpty() ? *d.alias : d.from;
}

void ComposeController::choose(const QString &address)
{
    const FromMenu::Picked picked = FromMenu::pick(FromMenu::choices(box(), true), address);
    // The alias is stored first and apart from the account address, because setFrom() deals with
    // the account and its signature and leaves the alias alone.
    edit([&](Draft &d) { d.alias = picked.alias; });
    setFrom(picked.from);
}

void ComposeController::setFrom(const QString &address)
{
    const RichText newer = Keys::richSignature(address);
    // Read before d.from changes, since the old address is what finds the signature to be
    // replaced. The swap and the new address go into one edit.
    const RichText older = Keys::richSignature(draft().from);
    edit([&](Draft &d) {
        d.swapSignature(older.string(), newer.string(), newer);
        d.from = address;
    });
}

void ComposeController::setFocusField(int field)
{
    if (field == m_focus)
        return;
    m_focus = field;
    emit focusFieldChanged();
    emit suggestionsChanged();
    lookup();
}

QList<Contact> ComposeController::suggestions() const
{
    // Suggestions belong to the three address fields; with the focus elsewhere the list is empty,
    // and so down(), up() and take() do nothing.
    if (m_focus != To && m_focus != Cc && m_focus != Bcc)
        return {};
    const QString token = Contacts::token(fieldText(m_focus));
    QSet<QString> mine;
    // The user's own addresses are handed over in lower case, as suggest() gets them as a set to
    // look up.
    for (const Account &account : box().accounts())
        mine.insert(account.email.toLower());
    QList<Contact> list = Contacts::suggest(token, box().mails(), mine, 6);
    // Local matches keep their place in front and the looked-up people fill what is left of the
    // six rows: four local and five new ones show all four and the first two. A person whose
    // address is already listed is skipped.
    for (const Contact &person : m_remote) {
        const bool known = std::any_of(list.cbegin(), list.cend(), [&](const Contact &c) { return c.email == person.email; });
        if (!known)
            list.append(person);
    }
    return list.mid(0, 6);
}

QVariantList ComposeController::suggestionList() const
{
    QVariantList list;
    for (const Contact &person : suggestions())
        list.append(QVariantMap{{QStringLiteral("name"), person.name}, {QStringLiteral("email"), person.email}});
    return list;
}

bool ComposeController::down()
{
    const int count = int(suggestions().size());
    if (count == 0)
        return false;
    // Stops at the last row instead of wrapping: with three rows the pick goes no further than 2.
    // The false returned for an empty list tells the caller that the key was not used.
    m_pick = std::min(m_pick + 1, count - 1);
    emit suggestionsChanged();
    return true;
}

bool ComposeController::up()
{
    if (suggestions().isEmpty())
        return false;
    m_pick = std::max(m_pick - 1, 0);
    emit suggestionsChanged();
    return true;
}

QString ComposeController::enter(int field)
{
    const QList<Contact> list = suggestions();
    // The pick can lie beyond a list that has shrunk since, so its range is checked. With nothing
    // to take, the returned word names the next field, and a reply skips the subject.
    if (m_pick >= 0 && m_pick < list.size()) {
        take(m_pick, field);
        return QStringLiteral("took");
    }
    return reply() ? QStringLiteral("body") : QStringLiteral("subject");
}

void ComposeController::take(int index, int field)
{
    // A copy held for the whole call, so person stays valid while setFieldText() changes the field
    // and the suggestions with it.
    const QList<Contact> list = suggestions();
    if (index < 0 || index >= list.size())
        return;
    const Contact &person = list.at(index);
    setFieldText(field, Contacts::accept(Address::entry({person.name, person.email}), fieldText(field)));
    m_pick = 0;
    emit suggestionsChanged();
}

void ComposeController::hover(int index)
{
    if (index == m_pick)
        return;
    m_pick = index;
    emit suggestionsChanged();
}

void ComposeController::lookup()
{
    // Without the focus in Cc or Bcc the To field is used, which lets a newly opened card look up
    // its recipient before anything is focused.
    const int field = (m_focus == Cc || m_focus == Bcc) ? m_focus : int(To);
    const QString token = Contacts::token(fieldText(field));
    // Each change of the draft calls this, typing in the body included; an unchanged token must
    // not restart the pause or clear the people found. The flag lets the first call through
    // whatever the token is.
    if (m_lookedUp && token == m_lookupToken)
        return;
    m_lookedUp = true;
    m_lookupToken = token;
    ++m_lookup; // an earlier look-up's answer no longer counts
    m_pause.stop();
    // The people found for the old token go at once, so they aren't offered for the new one during
    // the pause.
    if (!m_remote.isEmpty()) {
        m_remote.clear();
        emit suggestionsChanged();
    }
    // Tested last, so a token cut down to one letter still cancels the waiting look-up and empties
    // the list.
    if (token.size() < 2 || box().demo())
        return;
    // The timer is single-shot and was stopped above, so quick typing leads to one look-up after
    // the last change of the token.
    m_pause.start();
}

// ---- check with AI ----

QString ComposeController::providerName()
{
    return AIProviders::shortName(Prefs::shared().provider(AIFeature::check));
}

bool ComposeController::checkAvailable() const
{
    return Composing::checker() && Prefs::shared().provider(AIFeature::check) != AIProvider::off;
}

bool ComposeController::checkEnabled() const
{
    // Spaces and line breaks alone don't count as text to check.
    return !m_checking && !draft().body.trimmed().isEmpty();
}

QString ComposeController::checkKind() const
{
    if (!m_check)
        return {};
    switch (m_check->kind) {
    case CheckAnswer::Kind::fine:
        return QStringLiteral("fine");
    case CheckAnswer::Kind::fix:
        return QStringLiteral("fix");
    case CheckAnswer::Kind::failed:
        return QStringLiteral("failed");
    }
    return {};
}

QString ComposeController::checkText() const
{
    return m_check ? m_check->text : QString();
}

QString ComposeController::checkHeading() const
{
    if (!m_check)
        return {};
    switch (m_check->kind) {
    case CheckAnswer::Kind::fine:
        return QStringLiteral("Looks good. Nothing to fix.");
    case CheckAnswer::Kind::failed:
        return m_check->text;
    case CheckAnswer::Kind::fix:
        // A fix without a reason gets a general heading; checkText() holds the proposed text
        // itself.
        return m_check->why.isEmpty() ? providerName() + QStringLiteral(" suggests a fix") : m_check->why;
    }
    return {};
}

bool ComposeController::checkStale() const
{
    // The body is compared with the one sent to the checker, so typing and then undoing it makes
    // the fix usable again. The other kinds of answer never go stale.
    return m_check && m_check->kind == CheckAnswer::Kind::fix && draft().body != m_checkedBody;
}

QString ComposeController::checkHelp() const
{
    return providerName() + QStringLiteral(" reads it and proposes a fix only if something is wrong");
}

void ComposeController::runCheck()
{
    DraftChecker *checker = Composing::checker();
    if (!checker || m_checking)
        return;
    m_checking = true;
    m_check.reset();
    const Draft copy = draft();
    // Taken from the same copy that is sent, so checkStale() measures against exactly what the
    // checker read.
    m_checkedBody = copy.body;
    emit checkChanged();
    QPointer<ComposeController> self(this);
    const quint64 run = ++m_checkRun;
    checkTask(self, checker, copy, [self, run](CheckAnswer answer) {
        // restart() raises m_checkRun and clears m_checking, so an old answer arriving later can
        // neither show under the new draft nor end a check that the new draft has started.
        if (!self || run != self->m_checkRun)
            return;
        self->m_check = std::move(answer);
        self->m_checking = false;
        emit self->checkChanged();
    });
}

void ComposeController::useFix()
{
    // Taking the fix would drop what was typed while the check ran.
    if (!m_check || m_check->kind != CheckAnswer::Kind::fix || checkStale())
        return;
    // Copied out of m_check, so the text doesn't depend on the answer while the edit sends its
    // signals.
    const QString text = m_check->text;
    edit([&](Draft &d) { d.body = text; });
    m_check.reset();
    emit checkChanged();
}

void ComposeController::dismissCheck()
{
    // Drops the answer shown and leaves m_checking and the run number alone, so it doesn't cancel
    // a check under way.
    m_check.reset();
    emit checkChanged();
}
