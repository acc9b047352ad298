#pragma once

#include "calendar/Invite.h"
#include "calendar/Moments.h"
#include "model/Attachment.h"
#include "model/Mail.h"
#include "model/Opened.h"

#include <QCoroTask>
#include <QObject>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;
class Mailbox;
class Cal;
class Invitation;

#include <functional>
#include <optional>

// What the reader asks of the sync engine (installed by the composition root).
class BodySource {
public:
    virtual ~BodySource() = default;
    // The body kept in memory or in the cache; none without a network read.
    virtual std::optional<Opened> cached(const Mail &mail) = 0;
    // The stored body, from the cache or the server. Throws the engine's failure.
    virtual QCoro::Task<Opened> body(Mail mail) = 0;
    // The message was shown long enough to count as read.
    virtual void markRead(Mail mail) = 0;
    // Loads these bodies ahead, replacing a prefetch still running.
    virtual void prefetch(const QList<Mail> &mails) = 0;
    // Brings the rest of the message's conversation into the cache; never fails.
    virtual QCoro::Task<> conversation(Mail mail) = 0;
    // The last measured body height of a message (remembered for the process).
    virtual std::optional<double> height(const QString &id) = 0;
    virtual void rememberHeight(const QString &id, double height) = 0;
    // The attachment written to a file: a private folder without `folder`, else a free
    // name inside it. Throws the engine's or the file system's failure.
    virtual QCoro::Task<QUrl> file(Attachment attachment, std::optional<QUrl> folder) = 0;
    // The message's complete source as the server keeps it.
    virtual QCoro::Task<QByteArray> original(Mail mail) = 0;
};

// One item of the reader's toolbar.
struct ToolItem {
    QString id;     // a message action's ("reply", "archive", ...), or "account"
    QString symbol; // empty for the text items
    QString help;
    QString label;
    bool operator==(const ToolItem &) const = default;
};

// What the toolbar's conditions look at besides the message.
struct ToolContext {
    bool replyAll = false;       // the preference
    bool muted = false;          // the conversation is muted
    bool loaded = false;         // the body is loaded
    QString unsubscribe;         // the loaded body's List-Unsubscribe link
    bool accountFound = false;
    bool imap = false;           // the account is an IMAP account
    bool tasksProvider = false;  // the tasks job has a provider
    // The parts built elsewhere that items call; an item without its part is not shown.
    bool canReply = false;
    bool canPickLabels = false;
    bool canSnooze = false;
    bool canSchedule = false;
    bool canPrint = false;
    bool canFindTasks = false;
};

// The reading pane's state and decisions: which face shows, the open message's texts,
// its body (opened per message id; a late body is dropped), remote images, heights,
// prefetching, mark-read and the toolbar. ReaderCard.qml draws it. Main thread.
class Reader : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString face READ face NOTIFY changed)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString currentId READ currentId NOTIFY changed)
    Q_PROPERTY(QVariantMap header READ header NOTIFY changed)
    Q_PROPERTY(bool showTitle READ showTitle NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QVariantList earlier READ earlier NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(QString html READ html NOTIFY changed)
    Q_PROPERTY(bool blockRemote READ blockRemote NOTIFY changed)
    Q_PROPERTY(bool remoteBanner READ remoteBanner NOTIFY changed)
    // "Load images" was pressed for the open message in this card.
    Q_PROPERTY(bool imagesAsked READ imagesAsked NOTIFY changed)
    Q_PROPERTY(int trackers READ trackers NOTIFY changed)
    // The body shows its first part only; showWhole() shows the rest.
    Q_PROPERTY(bool cut READ cut NOTIFY changed)
    Q_PROPERTY(double bodyHeight READ bodyHeight WRITE setBodyHeight NOTIFY bodyHeightChanged)
    // Whether body views may start their web engine: the main window holds them back
    // until it has drawn its first frame, so the list shows before the engine starts.
    Q_PROPERTY(bool bodiesStarted READ bodiesStarted NOTIFY bodiesStartedChanged)
    Q_PROPERTY(bool confirmUnsubscribe READ confirmUnsubscribe WRITE setConfirmUnsubscribe NOTIFY changed)
    Q_PROPERTY(QString unsubscribeQuestion READ unsubscribeQuestion NOTIFY changed)
    Q_PROPERTY(QVariantList attachments READ attachments NOTIFY changed)
    Q_PROPERTY(QVariantList toolbar READ toolbarItems NOTIFY changed)
    Q_PROPERTY(QString accountEmail READ accountEmail NOTIFY changed)
    Q_PROPERTY(int accountTint READ accountTint NOTIFY changed)
    Q_PROPERTY(bool draftCard READ draftCard NOTIFY changed)
    Q_PROPERTY(QString draftPreview READ draftPreview NOTIFY changed)
    Q_PROPERTY(bool inlineReply READ inlineReply NOTIFY changed)
    Q_PROPERTY(bool replyShown READ replyShown NOTIFY changed)
    Q_PROPERTY(bool replyAllShown READ replyAllShown NOTIFY changed)
    Q_PROPERTY(bool forwardShown READ forwardShown NOTIFY changed)
    Q_PROPERTY(bool offersSuggestion READ offersSuggestion NOTIFY changed)
    Q_PROPERTY(QString draftId READ draftId NOTIFY changed)
    // Set by the card: whether the label picker and the snooze menu are plugged in.
    Q_PROPERTY(bool labelPickerShown MEMBER m_labelPicker WRITE setLabelPickerShown NOTIFY changed)
    Q_PROPERTY(bool snoozeMenuShown MEMBER m_snoozeMenu WRITE setSnoozeMenuShown NOTIFY changed)
    // The open message's invitation card (an Invitation), null without one.
    Q_PROPERTY(QObject *invitation READ invitation NOTIFY changed)
    // The date row's pills once the body has loaded (DateRow::pills); empty with a card.
    Q_PROPERTY(QVariantList moments READ moments NOTIFY momentsChanged)

public:
    // Calls into parts built elsewhere; an item or card that needs one stays hidden until
    // it is installed.
    struct Hooks {
        std::function<void(Mailbox &, Mail)> forward;           // Keys::forward
        std::function<void(Mail)> print;                        // prints the message
        std::function<void(Mail)> schedule;                     // the calendar schedules a meeting from it
        std::function<void(Mail, QString html)> findTasks;      // the assistant finds the message's tasks
        // The AI layer's suggested replies: one written ahead (none when there is none),
        // and a new one for the message and its body (none when it could not be had).
        std::function<std::optional<QString>(Mail)> savedReply;                        // AI::Layer::savedReply
        std::function<QCoro::Task<std::optional<QString>>(Mail, QString html)> suggestReply; // AI::Layer::suggestReply
        // The invitation card's calls: the answer sent to the organizer and recorded (never
        // throws), and the calendar tab on a day.
        std::function<QCoro::Task<>(Invite, QString answer, Mail)> answer; // RSVP::answer
        std::function<void(QDateTime)> showInCalendar;
        // The date row's: the event editor with a new event about the message.
        std::function<void(Mail, QDateTime start, qint64 seconds)> addEvent; // CalState::add
    };
    static Hooks &hooks();

    static Reader &shared();
    static Reader *create(QQmlEngine *, QJSEngine *);

    // Installed by the composition root; without one only demo bodies show.
    void setSource(BodySource *source) { m_source = source; }
    BodySource *source() const { return m_source; }
    // The calendar store the invitation card looks in for conflicts; without one no card.
    void setCalendar(Cal *cal) { m_cal = cal; }

    QString face() const;
    bool shown() const { return m_mail.has_value(); }
    QString currentId() const { return m_mail ? m_mail->id() : QString(); }
    QVariantMap header() const;
    bool showTitle() const;
    QString title() const;
    QVariantList earlier() const;
    bool loaded() const { return m_opened.has_value(); }
    std::optional<Opened> opened() const { return m_opened; }
    QString html() const { return m_shownHtml; }
    bool blockRemote() const;
    bool remoteBanner() const;
    bool imagesAsked() const;
    int trackers() const { return m_trackers; }
    bool cut() const { return m_cut; }
    double bodyHeight() const { return m_bodyHeight; }
    void setBodyHeight(double height);
    bool confirmUnsubscribe() const { return m_confirmUnsubscribe; }
    void setConfirmUnsubscribe(bool on);
    QString unsubscribeQuestion() const;
    QVariantList attachments() const;
    QList<ToolItem> toolbar() const;
    QVariantList toolbarItems() const;
    QString accountEmail() const;
    int accountTint() const;
    bool draftCard() const;
    QString draftPreview() const;
    bool inlineReply() const;
    bool replyShown() const;
    bool replyAllShown() const;
    bool forwardShown() const;
    bool offersSuggestion() const;
    QString draftId() const;
    QObject *invitation() const;
    QVariantList moments() const;
    void setLabelPickerShown(bool on);
    void setSnoozeMenuShown(bool on);

    // ---- actions of the card ----
    Q_INVOKABLE void act(const QString &id);
    Q_INVOKABLE void loadImages();
    // "Show the whole message" under a body cut to its first part.
    Q_INVOKABLE void showWhole();
    Q_INVOKABLE void alwaysLoadImages();
    Q_INVOKABLE void openEarlier(const QString &id);
    Q_INVOKABLE void clickSender();
    Q_INVOKABLE void unsubscribe();
    Q_INVOKABLE void continueDraft();
    Q_INVOKABLE void discardDraft();
    Q_INVOKABLE void reply(bool all);
    Q_INVOKABLE void forward();
    // A link of the body that is not opened from mail: the toast says so with its address.
    Q_INVOKABLE void linkRefused(const QUrl &address);
    // The date row's pill at `index`: a new event about the message at that date.
    Q_INVOKABLE void addMoment(int index);

    // Shows the mailbox's current message (or nothing).
    void follow();
    bool bodiesStarted() const { return m_bodiesStarted; }
    void setBodiesStarted(bool started);

    // ---- the decisions, as pure functions ----
    static QList<ToolItem> toolbar(const Mail &mail, const ToolContext &context);
    // The addresses a reply to all goes to, without the user's own.
    static QStringList replyAllAddresses(const Mail &mail, const QSet<QString> &mine);
    // The earlier messages of a conversation (oldest first) for the open one.
    static QList<Mail> earlier(const QList<Mail> &conversation, const Mail &open);
    // The bodies to prefetch after opening `open`: the next seven, then the top fifteen.
    static QList<Mail> prefetchList(const QList<Mail> &visible, const Mail &open);
    // The saved draft's text without its signature, trimmed.
    static QString preview(const QString &body);
    // The note shown in place of a body that could not be loaded.
    static QString failureNote(const QString &description);
    // The invitation a body's calendar part carries for a card: none without one, or for
    // a reply to the user's own invitation.
    static std::optional<Invite> cardInvite(const Opened &opened);
    // A body as the view gets it: cut to its first part unless `whole` (at a line break
    // where there is one near the bound, never inside a tag), tracking images stripped
    // when asked, and whether what is left refers to remote content.
    struct Prepared {
        QString html;
        int trackers = 0;
        bool remote = false;
        bool cut = false;
    };
    static Prepared prepare(const QString &html, bool stripTrackers, bool whole);
    // The most of a body the view gets unless the user asks for the whole: laying out
    // tens of megabytes keeps the page blank for many seconds.
    static constexpr qsizetype shownBound = 2 * 1024 * 1024;
    // Bodies up to this size are prepared at once; larger ones on a worker thread, so the
    // window answers meanwhile.
    static constexpr qsizetype quickBound = 256 * 1024;

    // What the date row's search is keyed by: the message and its body's length.
    static QString momentsKey(const Mail &mail, const QString &html);

signals:
    void changed();
    void bodyHeightChanged();
    void momentsChanged();
    void bodiesStartedChanged();

private:
    Reader();
    QCoro::Task<> open(Mail mail, quint64 ticket);
    void refresh();
    void setOpened(std::optional<Opened> opened);
    void showPrepared(const Prepared &prepared);
    void markReadLater(const Mail &mail);
    std::optional<Mail> openReply() const;
    void updateInvitation();
    void updateMoments();

    BodySource *m_source = nullptr;
    std::optional<Mail> m_mail;
    std::optional<Opened> m_opened;
    QString m_shownHtml;
    int m_trackers = 0;
    bool m_remote = false;
    bool m_cut = false;
    QSet<QString> m_whole; // messages whose whole body was asked for
    // What the shown body was prepared from (or is being prepared from): the same
    // inputs again change nothing, so a refresh never blanks a body already shown.
    QString m_preparedFrom;
    QString m_preparedFor; // the message id, the tracker and whole flags
    quint64 m_preparing = 0; // the preparation in progress; an older one's result is dropped
    double m_bodyHeight = 200;
    bool m_bodiesStarted = true;
    bool m_confirmUnsubscribe = false;
    QSet<QString> m_imagesAllowed;
    bool m_labelPicker = false;
    bool m_snoozeMenu = false;
    quint64 m_ticket = 0; // the open in progress; an older one's result is dropped
    Cal *m_cal = nullptr;
    Invitation *m_invitation = nullptr;
    QString m_invitationKey; // the message and calendar text the card was made for
    QList<Moments::Moment> m_moments;
    QString m_momentsKey; // the search in progress or done; a result for another is dropped
};
