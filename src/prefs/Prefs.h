#pragma once

#include "model/AIFeature.h"
#include "model/AIProvider.h"
#include "model/ListSettings.h"
#include "model/Mail.h"
#include "model/MailRule.h"
#include "model/Template.h"
#include "platform/Defaults.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <functional>

class Mailbox;

// Types of the preferences whose names hold commas (macro arguments cannot).
using StringMap = QMap<QString, QString>;
using BoolMap = QMap<QString, bool>;
using DateMap = QMap<QString, QDateTime>;
using StringSet = QSet<QString>;
using Templates = QList<Template>;
using MailRules = QList<MailRule>;

// Every stored preference: type, property (= settings key), the property's capitalised
// name, default, and the rule it is read and stored by (Prefs.cpp). Rows in the order
// creation reads them. This one table makes the properties, their change signals, the
// loading and the write-back.
#define TIDEWICK_PREFS(X)                                                                                              \
    X(bool, aiEnabled, AiEnabled, false, PlainBool)                                                                    \
    X(AIProvider, aiSort, AiSort, AIProvider::chatgpt, Enum<AIProvider>)                                               \
    X(AIProvider, aiCheck, AiCheck, AIProvider::chatgpt, Enum<AIProvider>)                                             \
    X(AIProvider, aiSuggest, AiSuggest, AIProvider::chatgpt, Enum<AIProvider>)                                         \
    X(StringMap, aiJobs, AiJobs, {}, Dict<QString>)                                                                    \
    X(StringMap, aiModels, AiModels, {}, Dict<QString>)                                                                \
    X(QString, aiBaseURL, AiBaseURL, QStringLiteral("http://localhost:11434/v1"), Text)                                \
    X(BoolMap, notifyAccounts, NotifyAccounts, {}, Dict<bool>)                                                         \
    X(bool, quietHours, QuietHours, false, PlainBool)                                                                  \
    X(qint64, quietStart, QuietStart, 22, Whole)                                                                       \
    X(qint64, quietEnd, QuietEnd, 7, Whole)                                                                            \
    X(bool, notifyOnlyImportant, NotifyOnlyImportant, false, PlainBool)                                                \
    X(bool, notifyOff, NotifyOff, false, PlainBool)                                                                    \
    X(ReadingPane, readingPane, ReadingPane, ReadingPane::right, Enum<ReadingPane>)                                    \
    X(double, paneSplit, PaneSplit, 0.45, PaneSplitRange)                                                              \
    X(double, listWidth, ListWidth, 0, PlainDouble)                                                                    \
    X(Density, density, Density, Density::comfortable, Enum<Density>)                                                  \
    X(bool, showSnippets, ShowSnippets, true, Flag)                                                                    \
    X(bool, showAvatars, ShowAvatars, true, Flag)                                                                      \
    X(bool, importanceMarkers, ImportanceMarkers, false, PlainBool)                                                    \
    X(InboxSort, inboxSort, InboxSort, InboxSort::newest, Enum<InboxSort>)                                             \
    X(QStringList, pillOrder, PillOrder, {}, TextList)                                                                 \
    X(StringSet, hiddenPills, HiddenPills, {}, TextSet)                                                                \
    X(StringSet, hiddenLabels, HiddenLabels, {}, TextSet)                                                              \
    X(bool, conversationView, ConversationView, true, Flag)                                                            \
    X(bool, replyAll, ReplyAll, false, PlainBool)                                                                      \
    X(bool, sendAndArchive, SendAndArchive, false, PlainBool)                                                          \
    X(bool, hoverActions, HoverActions, false, PlainBool)                                                              \
    X(bool, buttonLabels, ButtonLabels, false, PlainBool)                                                              \
    X(bool, singleKeys, SingleKeys, true, Flag)                                                                        \
    X(AutoAdvance, autoAdvance, AutoAdvance, AutoAdvance::older, Enum<AutoAdvance>)                                    \
    X(DockBadge, dockBadge, DockBadge, DockBadge::inbox, Enum<DockBadge>)                                              \
    X(StringMap, sendAsName, SendAsName, {}, Dict<QString>)                                                            \
    X(StringMap, replyToAddress, ReplyToAddress, {}, Dict<QString>)                                                    \
    X(QString, defaultFrom, DefaultFrom, QString(), Text)                                                              \
    X(QStringList, blocked, Blocked, {}, TextList)                                                                     \
    X(qint64, cacheDays, CacheDays, 0, Whole)                                                                          \
    X(bool, senderLogos, SenderLogos, true, Flag)                                                                      \
    X(bool, blockRemoteImages, BlockRemoteImages, false, Flag)                                                         \
    X(bool, blockTrackers, BlockTrackers, true, Flag)                                                                  \
    X(StringSet, imageSenders, ImageSenders, {}, TextSet)                                                              \
    X(double, textScale, TextScale, 1.0, TextScaleRange)                                                               \
    X(double, markReadDelay, MarkReadDelay, 0, Number)                                                                 \
    X(bool, mcpAllowSend, McpAllowSend, false, PlainBool)                                                              \
    X(qint64, undoSendSeconds, UndoSendSeconds, 10, Whole)                                                             \
    X(StringMap, signatureHTML, SignatureHTML, {}, Signatures)                                                         \
    X(Templates, templates, Templates, {}, JsonList<Template>)                                                         \
    X(QString, calendarMode, CalendarMode, QStringLiteral("week"), Text)                                               \
    X(StringSet, hiddenCalendars, HiddenCalendars, {}, TextSet)                                                        \
    X(StringMap, rsvps, Rsvps, {}, Dict<QString>)                                                                      \
    X(StringMap, calendarEvents, CalendarEvents, {}, Dict<QString>)                                                    \
    X(QString, msClientID, MsClientID, QString(), Text)                                                                \
    X(bool, menuBarExtra, MenuBarExtra, true, Flag)                                                                    \
    X(MailRules, rules, Rules, {}, JsonList<MailRule>)                                                                 \
    X(StringSet, mutedThreads, MutedThreads, {}, TextSet)                                                              \
    X(StringSet, notWaiting, NotWaiting, {}, TextSet)                                                                  \
    X(QString, briefingDay, BriefingDay, QString(), Text)                                                              \
    X(QString, unsubWeek, UnsubWeek, QString(), Text)                                                                  \
    X(StringSet, unsubDismissed, UnsubDismissed, {}, TextSet)                                                          \
    X(bool, vacationOn, VacationOn, false, PlainBool)                                                                  \
    X(QDateTime, vacationSince, VacationSince, Prefs::distantPast(), Date)                                             \
    X(QDateTime, vacationUntil, VacationUntil, QDateTime::currentDateTimeUtc().addSecs(604800), Date)                  \
    X(QString, vacationSubject, VacationSubject, QStringLiteral("Out of office"), Text)                                \
    X(QString, vacationBody, VacationBody,                                                                             \
      QStringLiteral("Thanks for your email. I'm away and will reply when I'm back."), Text)                           \
    X(DateMap, vacationReplied, VacationReplied, {}, Dict<QDateTime>)

#define TIDEWICK_PREFS_PROPERTY(Type, name, Name, fallback, Rule)                                                      \
    Q_PROPERTY(Type name READ name WRITE set##Name NOTIFY name##Changed)
#define TIDEWICK_PREFS_ACCESSORS(Type, name, Name, fallback, Rule)                                                     \
    const Type &name() const { return m_##name; }                                                                      \
    void set##Name(const Type &value);                                                                                 \
    /* An in-place change: tells the readers, writes the whole value and runs the hook. */                             \
    void change##Name(const std::function<void(Type &)> &edit);
#define TIDEWICK_PREFS_SIGNAL(Type, name, Name, fallback, Rule) void name##Changed();
#define TIDEWICK_PREFS_MEMBER(Type, name, Name, fallback, Rule) Type m_##name;

// The program's one settings object: every user preference as a typed, observable
// property, filled from a settings domain at creation and written back to it whenever it
// is set — also to the same value, and also while loading, so that every key stands in
// the domain after the first start. Main thread only.
class Prefs : public QObject {
    Q_OBJECT
    TIDEWICK_PREFS(TIDEWICK_PREFS_PROPERTY)
    // The settings window's pane; kept in memory only, so every start shows "accounts".
    Q_PROPERTY(QString settingsTab READ settingsTab WRITE setSettingsTab NOTIFY settingsTabChanged)

public:
    // The object over the standard domain, made on first use.
    static Prefs &shared();
    // An object over any domain (the self-check and tests use throwaway ones).
    explicit Prefs(const Defaults &defaults, QObject *parent = nullptr);

    // Stores "aiEnabled" when the domain has none: on when it already has accounts.
    static void migrate(Defaults &defaults);

    TIDEWICK_PREFS(TIDEWICK_PREFS_ACCESSORS)
    QString settingsTab() const { return m_settingsTab; }
    void setSettingsTab(const QString &tab);

    bool loading() const { return m_loading; }
    Defaults &defaults() { return m_defaults; }

    // What happens after a preference changes is installed from outside; a hook runs
    // after every set of its key (never while loading).
    using Hook = std::function<void(Prefs &)>;
    void setHook(const QString &key, Hook hook);

    // The earliest date a setting holds: "never" for vacationSince.
    static QDateTime distantPast();

    // Rules built on the stored values, and the change hooks (PrefRules.cpp).
    // The provider that does an AI job: off for every job while AI is switched off.
    AIProvider provider(AIFeature job) const;
    // The model to request of a provider: the user's choice, else the built-in one.
    QString model(AIProvider provider) const;
    // Some job goes to ChatGPT, so its usage meter is worth showing.
    bool showsUsage() const;
    // Whether new mail may raise a notification now, taking the hour in `zone`.
    bool shouldNotify(const Mail &mail, const QDateTime &now, const QTimeZone &zone) const;
    // The sorter's verdict when there is one, else whether the sender looks like a person.
    static bool important(const Mail &mail);
    // Installs the change hooks (AI switch, hidden pills, conversation view, Dock badge,
    // out-of-office) acting on `box`, and keeps the box's copy of the list settings in step.
    void installRules(Mailbox &box);
    // The AI layer's calls after the AI switch or the sorter changes; empty until it exists.
    std::function<void()> refreshUsage; // AI::Layer::refreshUsage on AI::sharedLayer()
    std::function<void()> sortPending;  // AI::Layer::sortPending on AI::sharedLayer()

signals:
    TIDEWICK_PREFS(TIDEWICK_PREFS_SIGNAL)
    void settingsTabChanged();

private:
    void load();
    template <typename Rule, typename T>
    void stored(const QString &key, const T &value);
    void afterSet(const QString &key);

    Defaults m_defaults;
    bool m_loading = true;
    // While loading: a key whose stored value could not be read and must stay as it is.
    bool m_keepStored = false;
    QVariantMap m_loaded; // what loading writes back, in one go
    QString m_settingsTab = QStringLiteral("accounts");
    QHash<QString, Hook> m_hooks;
    TIDEWICK_PREFS(TIDEWICK_PREFS_MEMBER)
};
