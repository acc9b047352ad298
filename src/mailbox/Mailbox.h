#pragma once

#include "model/AIUsage.h"
#include "model/Account.h"
#include "model/Category.h"
#include "model/Draft.h"
#include "model/Folder.h"
#include "model/ListSettings.h"
#include "model/Mail.h"
#include "mailbox/MailLabel.h"
#include "model/SavedDraft.h"
#include "model/SendAs.h"
#include "model/Theme.h"
#include "model/Timed.h"
#include "model/Toast.h"
#include "mailbox/Visible.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

#include "mailbox/VisibleModel.h"

// Field types whose names hold commas (macro arguments cannot).
using Totals = QMap<QString, qint64>;
using SyncDates = QMap<QString, QDateTime>;
using ErrorTexts = QMap<QString, QString>;
using LabelLists = QMap<QString, QList<MailLabel>>;
using Aliases = QMap<QString, QList<SendAs>>;
using OptionalText = std::optional<QString>;
using OptionalCategory = std::optional<Category>;
using OptionalLabel = std::optional<MailLabel>;
using OptionalDraft = std::optional<Draft>;
using OptionalUsage = std::optional<AIUsage>;
using OptionalToast = std::optional<Toast>;
using OptionalMail = std::optional<Mail>;
using IdSet = QSet<QString>;

// Every stored field of the mailbox: type, name, capitalised name, whether an assignment
// of an equal value stays silent (Compare) or is announced anyway (Always). Declaration
// order. This one table makes the properties, signals, setters and in-place changes.
#define TIDEWICK_MAILBOX(X)                                                                                            \
    X(QList<Account>, accounts, Accounts, Compare)                                                                     \
    X(QList<Mail>, mails, Mails, Compare)                                                                              \
    X(Totals, totals, Totals, Compare)                                                                                 \
    X(SyncDates, lastSync, LastSync, Compare)                                                                          \
    X(ErrorTexts, errors, Errors, Compare)                                                                             \
    X(Folder, folder, Folder, Compare)                                                                                 \
    X(OptionalCategory, category, Category, Compare)                                                                   \
    X(OptionalText, accountFilter, AccountFilter, Compare)                                                             \
    X(OptionalText, selected, Selected, Compare)                                                                       \
    X(IdSet, picked, Picked, Compare)                                                                                  \
    X(OptionalText, anchor, Anchor, Compare)                                                                           \
    X(OptionalLabel, label, Label, Compare)                                                                            \
    X(LabelLists, labelLists, LabelLists, Compare)                                                                     \
    X(bool, labelLoading, LabelLoading, Compare)                                                                       \
    X(OptionalText, profile, Profile, Compare)                                                                         \
    X(OptionalDraft, draft, Draft, Always)                                                                             \
    X(bool, demo, Demo, Compare)                                                                                       \
    X(OptionalUsage, usage, Usage, Always)                                                                             \
    X(bool, showAccounts, ShowAccounts, Compare)                                                                       \
    X(SavedDraft::Drafts, drafts, Drafts, Compare)                                                                     \
    X(Aliases, aliases, Aliases, Compare)                                                                              \
    X(QString, search, Search, Compare)                                                                                \
    X(IdSet, searchHits, SearchHits, Compare)                                                                          \
    X(bool, searching, Searching, Compare)                                                                             \
    X(bool, loadingOlder, LoadingOlder, Compare)                                                                       \
    X(OptionalToast, toast, Toast, Always)                                                                             \
    X(bool, palette, Palette, Compare)                                                                                 \
    X(bool, shortcuts, Shortcuts, Compare)                                                                             \
    X(OptionalMail, original, Original, Compare)                                                                       \
    X(bool, wantsSearch, WantsSearch, Compare)                                                                         \
    X(bool, snoozing, Snoozing, Compare)                                                                               \
    X(QList<Snoozed>, snoozed, Snoozed, Compare)                                                                       \
    X(QList<ScheduledMail>, scheduled, Scheduled, Compare)                                                             \
    X(QList<FollowUp>, followUps, FollowUps, Compare)                                                                  \
    X(Theme, theme, Theme, Compare)

#define TIDEWICK_MAILBOX_PROPERTY(Type, name, Name, Announce)                                                          \
    Q_PROPERTY(Type name READ name WRITE set##Name NOTIFY name##Changed)
#define TIDEWICK_MAILBOX_ACCESSORS(Type, name, Name, Announce)                                                         \
    const Type &name() const { return m_##name; }                                                                      \
    void set##Name(const Type &value);                                                                                 \
    /* An in-place change (one element, one entry): always announced, then the hook. */                                \
    void change##Name(const std::function<void(Type &)> &edit);
#define TIDEWICK_MAILBOX_SIGNAL(Type, name, Name, Announce) void name##Changed();
#define TIDEWICK_MAILBOX_MEMBER(Type, name, Name, Announce) Type m_##name{};
#define TIDEWICK_MAILBOX_FIELD(Type, name, Name, Announce) name,

// The one app-wide state of the mail window: accounts, the cached rows, the place and
// selection, flags the views raise, the timed lists. Every view binds to it; the sync
// engine fills it. Main thread only.
//
// An assignment of a value equal to the held one is not announced (except `draft`,
// `usage`, `toast`), but the field's hook still runs. The visible list is computed
// lazily: any change it depends on marks it stale and the next read computes it.
class Mailbox : public QObject {
    Q_OBJECT
    TIDEWICK_MAILBOX(TIDEWICK_MAILBOX_PROPERTY)
    // Derived values for views; each is computed on every read.
    Q_PROPERTY(QString placeTitle READ placeTitle NOTIFY placeTitleChanged)
    Q_PROPERTY(qint64 inboxTotal READ inboxTotal NOTIFY inboxTotalChanged)
    Q_PROPERTY(QVariantMap railCounts READ railCounts NOTIFY countsChanged)
    Q_PROPERTY(QString folderName READ folderName WRITE setFolderName NOTIFY folderChanged)
    Q_PROPERTY(QString selectedId READ selectedId NOTIFY selectedChanged)
    Q_PROPERTY(int pickedCount READ pickedCount NOTIFY pickedChanged)
    Q_PROPERTY(VisibleModel *visibleModel READ visibleModel CONSTANT)
    // Why the last change of `drafts` could not be written to the disk ("No space left on
    // device"); empty once a write succeeds.
    Q_PROPERTY(QString draftsError READ draftsError NOTIFY draftsErrorChanged)

public:
    enum class Field { TIDEWICK_MAILBOX(TIDEWICK_MAILBOX_FIELD) };

    // What the mailbox reads of the preferences; the application keeps it in step with
    // its settings object (the model does not reach into the application).
    struct Settings {
        bool conversationView = true;
        InboxSort inboxSort = InboxSort::newest;
        ReadingPane readingPane = ReadingPane::right;
        QSet<QString> notWaiting; // message ids taken off Waiting On

        bool operator==(const Settings &) const = default;
    };

    // Calls into subsystems that are built elsewhere. Each starts empty (does nothing)
    // until that subsystem installs itself.
    struct Hooks {
        std::function<void()> badgeUpdate;                        // Notify::updateBadge
        std::function<void()> applyTheme;                         // Themes::apply
        std::function<void(const QList<Account> &)> saveAccounts; // Accounts::save
        std::function<void()> openPane;                           // Pane::setOpen(true)
        std::function<void()> closeChat;                          // closes the Ask chat
        // The search language: builds the filter of one search text.
        std::function<std::unique_ptr<SearchFilter>(const QString &text)> search;
        // Store::withAttachments: message ids whose stored body lists an attachment.
        std::function<QSet<QString>()> withAttachments;
    };

    // The single instance, made on first use and kept for the process.
    static Mailbox &shared();
    // Makes the shared instance the QML singleton Mailbox of the module Tidewick.Model.
    static void registerQml();
    // A mailbox of its own (tests and benchmarks); reads "drafts", "sendAs" and "theme"
    // from the standard settings domain like the shared one.
    explicit Mailbox(QObject *parent = nullptr);
    ~Mailbox() override;

    TIDEWICK_MAILBOX(TIDEWICK_MAILBOX_ACCESSORS)

    Hooks hooks;

    const Settings &settings() const { return m_settings; }
    void setSettings(const Settings &settings);

    // How many times `visible` has been computed; never announced.
    int visibleReads() const { return m_visibleReads; }
    // While true, reselect() changes nothing; never announced.
    bool holding() const { return m_holding; }
    void setHolding(bool holding) { m_holding = holding; }

    // The rows of the current place and search, in list order (computed when stale).
    const QList<Mail> &visible();
    // The searched text of `mails`, folded, row for row; brought in step on each read.
    const SearchText &searchText() const;
    // The messages shown for one opened mail, oldest first.
    QList<Mail> conversation(const Mail &mail) const;
    // The model of `visible` that list views show; it updates its rows in place.
    VisibleModel *visibleModel();
    // The cache's attachment ids changed (a has: search reads them).
    void attachmentsChanged();

    // Keyed changes of `mails` from the engine, each announced once, so a sync pass need
    // not read the cache again. upsertRows: rows the cache now holds (as Store::asRead
    // gives them); a held row takes what Store::upsert changes of it, a new one goes in
    // by date, newest first, and beyond `limit` rows the oldest drop off.
    void upsertRows(const QList<Mail> &rows, qsizetype limit);
    // Of `rows`, those upsertRows could change the list with (held ones, and new ones
    // that would not go straight off the end of a full list).
    QList<Mail> listable(const QList<Mail> &rows, qsizetype limit) const;
    // One role of held rows by key (Mail::id): SnippetRole and SubjectRole (text),
    // CategoryRole (text), NeedsReplyRole (bool). Keys not held are passed over.
    void patchRows(const QHash<QString, QVariant> &values, VisibleModel::Role role);
    // Drops held rows by key.
    void removeRows(const QSet<QString> &keys);

    std::optional<Mail> current() const;
    void reselect();
    std::optional<Account> account(const QString &email) const;
    QString label(const Account &account) const;
    QString placeTitle() const;
    // A place's own name ("Waiting On"), the same wherever the place is named.
    static QString title(Folder folder);
    int threadCount(const Mail &mail) const;
    std::optional<QString> newDraftKey() const;
    QSet<QString> myAddresses() const;
    QSet<QString> remindedKeys() const;
    QSet<QString> followUpKeys() const;
    int railCount(Folder place) const;
    qint64 inboxTotal() const;
    int count(std::optional<Category> category) const;
    void rename(const QString &email, const QString &name);
    Q_INVOKABLE void click(const QString &id, bool command, bool shift);
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void move(int step);
    Q_INVOKABLE void reveal(const QString &id);
    void reveal(const Mail &mail);
    // Fills the state with the demo mailbox: no sync, no cache, no settings touched.
    Q_INVOKABLE void loadDemo();

    // For QML: the rail's badge numbers by place name, the folder by raw value.
    QVariantMap railCounts() const;
    QString folderName() const;
    void setFolderName(const QString &raw);
    QString selectedId() const { return m_selected.value_or(QString()); }
    int pickedCount() const { return int(m_picked.size()); }
    QString draftsError() const { return m_draftsError; }

signals:
    TIDEWICK_MAILBOX(TIDEWICK_MAILBOX_SIGNAL)
    void placeTitleChanged();
    void inboxTotalChanged();
    void countsChanged();
    void settingsChanged();
    // The visible list went stale; the next read of `visible` computes it again.
    void visibleChanged();
    void draftsErrorChanged();

private:
    template <bool compare, typename T>
    void store(Field field, T &member, const T &value, void (Mailbox::*signal)());
    template <typename T>
    void changeInPlace(Field field, T &member, const std::function<void(T &)> &edit, void (Mailbox::*signal)());
    void announced(Field field);
    void afterSet(Field field, const SavedDraft::Drafts &formerDrafts);
    void markStale();
    void reveal(const QString &id, bool inbox);

    TIDEWICK_MAILBOX(TIDEWICK_MAILBOX_MEMBER)
    Settings m_settings;
    QString m_draftsError;
    // The drafts as last written, while later changes could not be: the next write
    // carries those changes as well.
    std::optional<SavedDraft::Drafts> m_draftsWritten;
    int m_visibleReads = 0;
    bool m_holding = false;
    bool m_stale = true;
    QList<Mail> m_visible;
    bool m_visiblePatched = false; // patchRows changed m_visible as it changes the rows
    mutable std::unique_ptr<SearchText> m_searchText; // made on the first search
    VisibleModel *m_model = nullptr;
    // Waiting On and dated searches depend on the time: recheck once a minute.
    QTimer m_minute;
};
