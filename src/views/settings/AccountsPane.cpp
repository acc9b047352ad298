/*
 * Feeds the account rows and runs adding, signing in again, removing and installing the client
 * file. Rows are rebuilt from the shared mailbox on each read, while the open form, its texts and
 * the last error live in members announced through changed(). Both sign-ins that start here go
 * through addRun, which leaves the demo, awaits the engine and passes back an error text. They
 * share m_busy, set before the task and cleared in its callback, so a second one can't start
 * meanwhile. Removing needs askRemove() first, then remove() with the same address.
 */
#include "views/settings/AccountsPane.h"

#include "gmail/Client.h"
#include "mailbox/Mailbox.h"
#include "platform/Failure.h"
#include "platform/Paths.h"
#include "views/settings/AccountFlows.h"
#include "views/settings/AccountSetup.h"
#include "views/settings/GoogleSetup.h"

#include <QFile>
#include <QPointer>

namespace {

// One add task: runs `add`, restores the demo after a failure when it began there, and
// hands the outcome (an empty text for success) to `done` while the pane still exists.
QCoro::Task<> addRun(QPointer<AccountsPane> pane, std::function<QCoro::Task<>()> add, bool restoreDemo,
                     std::function<void(QString)> done)
{
    Mailbox &box = Mailbox::shared();
    const bool wasDemo = AccountFlows::leaveDemo(box);
    QString error;
    // Any exception becomes a text here, and a text that stays empty is the only mark of success,
    // for the demo below as well as for `done`.
    try {
        co_await add();
    } catch (...) {
        error = describe(std::current_exception());
    }
    if (!error.isEmpty() && restoreDemo)
        AccountFlows::restoreDemo(box, wasDemo);
    // The pane may be destroyed while the sign-in is awaited. The callbacks capture a bare `this`,
    // so they may run only while this pointer still holds.
    if (pane)
        done(error);
}

} // namespace

// Reads once whether a client file is installed; after that only install() changes the answer.
AccountsPane::AccountsPane(QObject *parent)
    : QObject(parent), m_hasClient(Client::load().has_value())
{
    Mailbox &box = Mailbox::shared();
    // `rows` and `demo` both notify through rowsChanged, so each of these mailbox signals leads to
    // the same re-read.
    for (auto signal : {&Mailbox::accountsChanged, &Mailbox::errorsChanged, &Mailbox::lastSyncChanged,
                        &Mailbox::demoChanged})
        connect(&box, signal, this, &AccountsPane::rowsChanged);
    m_tick.setInterval(30'000);
    connect(&m_tick, &QTimer::timeout, this, &AccountsPane::rowsChanged);
    m_tick.start();
}

QVariantList AccountsPane::rows() const
{
    const Mailbox &box = Mailbox::shared();
    // One time for the whole list, so the ages in all rows are measured from the same moment.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QVariantList rows;
    int index = 0;
    for (const Account &account : box.accounts()) {
        rows << QVariantMap{
            {QStringLiteral("email"), account.email},
            {QStringLiteral("name"), account.name.value_or(QString())},
            {QStringLiteral("tint"), AccountSetup::tintIndex(account.tint)},
            // The demo's accounts never sync: no "Syncing…" that never ends.
            {QStringLiteral("status"), box.demo() ? QString() : AccountSetup::status(account, box.errors(), box.lastSync(), now)},
            {QStringLiteral("failed"), box.errors().contains(account.email)},
            {QStringLiteral("hint"), AccountSetup::shortcutHint(index)},
            {QStringLiteral("question"), AccountSetup::removeQuestion(account)},
            {QStringLiteral("gmail"), !account.isImap()},
            {QStringLiteral("domain"), account.email.mid(account.email.lastIndexOf(QLatin1Char('@')) + 1)},
        };
        ++index;
    }
    return rows;
}

bool AccountsPane::demo() const { return Mailbox::shared().demo(); }

void AccountsPane::setShowSetup(bool show)
{
    if (show == m_showSetup)
        return;
    m_showSetup = show;
    emit changed();
}

void AccountsPane::setAddingICloud(bool open)
{
    if (open == m_addingICloud)
        return;
    m_addingICloud = open;
    emit changed();
}

QVariantMap AccountsPane::savedServers() const
{
    if (!m_saved)
        return {};
    return {{QStringLiteral("imapHost"), m_saved->imapHost},
            {QStringLiteral("imapPort"), m_saved->imapPort},
            {QStringLiteral("smtpHost"), m_saved->smtpHost},
            {QStringLiteral("smtpPort"), m_saved->smtpPort},
            {QStringLiteral("smtpTLS"), m_saved->smtpTLS}};
}

// canAddICloud depends on this text and notifies through the same signal, so the button follows
// each edit.
void AccountsPane::setIcloudEmail(const QString &email)
{
    m_icloudEmail = email;
    emit changed();
}

void AccountsPane::setIcloudPassword(const QString &password)
{
    m_icloudPassword = password;
    emit changed();
}

// Guards both the button and addICloud() itself. The 8 characters are counted on the text as
// typed, before icloudPassword() takes the spaces out.
bool AccountsPane::canAddICloud() const
{
    return !m_busy && m_icloudEmail.contains(QLatin1Char('@')) && m_icloudPassword.size() >= 8;
}

QString AccountsPane::setupTitle() const
{
    return m_hasClient ? QStringLiteral("Google Cloud setup (done)")
                       : QStringLiteral("One-time Google setup, about five minutes");
}

void AccountsPane::addOther()
{
    m_addEmail.clear();
    m_adding = QStringLiteral("other");
    // Servers left from an earlier Sign In Again would otherwise fill the form of a new account.
    m_saved.reset();
    m_error.clear();
    emit changed();
}

void AccountsPane::addOutlook()
{
    m_addEmail.clear();
    m_adding = QStringLiteral("outlook");
    m_error.clear();
    emit changed();
}

void AccountsPane::openICloud()
{
    m_addingICloud = true;
    m_error.clear();
    emit changed();
}

void AccountsPane::closeForm()
{
    m_adding.clear();
    m_saved.reset();
    emit changed();
}

// Drops the typed password with the form but keeps the address for the next opening.
void AccountsPane::cancelICloud()
{
    m_addingICloud = false;
    m_icloudPassword.clear();
    emit changed();
}

void AccountsPane::addGmail()
{
    if (m_busy)
        return;
    // Set before addRun, because a QCoro task starts running at once and may reach its callback
    // before the call returns.
    m_busy = true;
    m_error.clear();
    emit changed();
    // The `true` brings the demo back when the sign-in fails, if it was on at the start.
    addRun(
        this, [] { return AccountFlows::engine().addGmail(); }, true,
        [this](QString error) {
            m_error = error;
            m_busy = false;
            emit changed();
        });
}

void AccountsPane::addICloud()
{
    if (!canAddICloud())
        return;
    // The task gets its own cleaned copies, so edits made in the fields while it runs don't reach
    // it.
    const QString address = AccountSetup::address(m_icloudEmail);
    const QString password = AccountSetup::icloudPassword(m_icloudPassword);
    m_error.clear();
    // Checked before m_busy is set, so this early return leaves the form ready for another try.
    if (const auto problem = AccountSetup::passwordProblem(password)) {
        m_error = *problem;
        emit changed();
        return;
    }
    m_busy = true;
    emit changed();
    // A failure here leaves the mailbox as leaving the demo left it.
    addRun(
        this, [address, password] {
            return AccountFlows::engine().addIMAP(address, password, AccountSetup::icloudServers());
        },
        false, [this](QString error) {
            // Only success closes the form and forgets the password; after a failure both stay, so
            // the user can correct them and try again.
            if (error.isEmpty()) {
                m_addingICloud = false;
                m_icloudPassword.clear();
            }
            m_error = error;
            m_busy = false;
            emit changed();
        });
}

// Reopens the form that fits the account, filled with its address, and for other IMAP accounts
// with its saved servers too. A Gmail account has no form and goes straight to the sign-in. An
// address the mailbox doesn't know does nothing.
void AccountsPane::signInAgain(const QString &address)
{
    const auto account = Mailbox::shared().account(address);
    if (!account)
        return;
    if (account->isOutlook()) {
        m_addEmail = address;
        m_adding = QStringLiteral("outlook");
    } else if (account->isImap() && account->provider() == QLatin1String("iCloud")) {
        m_icloudEmail = address;
        m_icloudPassword.clear();
        m_addingICloud = true;
    } else if (account->isImap()) {
        m_addEmail = address;
        m_adding = QStringLiteral("other");
        m_saved = account->servers();
    } else {
        // Without an installed client file the Gmail sign-in isn't started.
        if (!m_hasClient)
            return;
        // addGmail() emits changed() itself, hence the return before the one below.
        addGmail();
        return;
    }
    emit changed();
}

void AccountsPane::rename(const QString &address, const QString &name) { Mailbox::shared().rename(address, name); }

// Only one address is held, so asking for a second row withdraws the question of the first. The
// demo's accounts can't be asked about, and so can't be removed.
void AccountsPane::askRemove(const QString &address)
{
    if (demo())
        return;
    m_confirmRemove = address;
    emit changed();
}

void AccountsPane::cancelRemove()
{
    m_confirmRemove.clear();
    emit changed();
}

void AccountsPane::remove(const QString &address)
{
    // Only the row that asked may remove, and only once it was asked.
    if (address.isEmpty() || address != m_confirmRemove)
        return;
    AccountFlows::engine().remove(address);
    m_confirmRemove.clear();
    emit changed();
}

// Sets the members without emitting changed(); the callers emit it once, after success or failure
// alike. On success the guide folds and an older error goes away.
bool AccountsPane::install(const QString &file)
{
    QString folder;
    try {
        folder = Paths::dataDir();
    } catch (...) {
        m_error = describe(std::current_exception());
        return false;
    }
    if (const auto problem = GoogleSetup::install(file, folder)) {
        m_error = *problem;
        return false;
    }
    m_hasClient = true;
    m_showSetup = false;
    m_error.clear();
    return true;
}

// The download is deleted only after install() has returned true, so a refused file stays in
// Downloads.
void AccountsPane::findInDownloads()
{
    const auto found = GoogleSetup::newestClientSecret(GoogleSetup::downloads());
    if (!found)
        m_error = QStringLiteral("No client_secret_….json in Downloads yet. Download it in step 6, or choose the file.");
    else if (install(*found))
        QFile::remove(*found); // a copy left behind does no harm
    emit changed();
}

// A URL that isn't a local file is ignored. Unlike a file found in Downloads, a chosen one is left
// in place.
void AccountsPane::choose(const QUrl &file)
{
    if (file.isLocalFile())
        install(file.toLocalFile());
    emit changed();
}
