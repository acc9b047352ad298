#pragma once

#include "model/Mail.h"
#include "views/list/RowMenuExtras.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class Mailbox;
class QJSEngine;
class QQmlEngine;

// What the message list, its rows, the bulk bar and the row controls decide: titles,
// conditions, the row menu and every action they start. The views only lay it out.
// Main thread; one instance over the shared mailbox and settings.
class MailList : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    // Settings the rows read.
    Q_PROPERTY(bool compact READ compact NOTIFY lookChanged)
    Q_PROPERTY(bool showAvatars READ showAvatars NOTIFY lookChanged)
    Q_PROPERTY(bool showSnippets READ showSnippets NOTIFY lookChanged)
    Q_PROPERTY(bool importanceMarkers READ importanceMarkers NOTIFY lookChanged)
    Q_PROPERTY(bool hoverActions READ hoverActions NOTIFY lookChanged)
    Q_PROPERTY(bool sendAndArchive READ sendAndArchive NOTIFY lookChanged)
    Q_PROPERTY(int lines READ lines NOTIFY lookChanged)
    Q_PROPERTY(double scale READ scale NOTIFY lookChanged)
    // The title row and the content.
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool showBack READ showBack NOTIFY changed)
    Q_PROPERTY(bool labelBusy READ labelBusy NOTIFY changed)
    Q_PROPERTY(int unread READ unread NOTIFY changed)
    Q_PROPERTY(bool inTrash READ inTrash NOTIFY changed)
    Q_PROPERTY(bool showEmptyTrash READ showEmptyTrash NOTIFY changed)
    Q_PROPERTY(QString trashQuestion READ trashQuestion NOTIFY changed)
    Q_PROPERTY(bool scheduledList READ scheduledList NOTIFY changed)
    Q_PROPERTY(bool listed READ listed NOTIFY changed)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY changed)
    Q_PROPERTY(QString emptySymbol READ emptySymbol NOTIFY changed)
    Q_PROPERTY(bool showFooter READ showFooter NOTIFY changed)
    Q_PROPERTY(bool loadingOlder READ loadingOlder NOTIFY changed)
    Q_PROPERTY(int visibleCount READ visibleCount NOTIFY changed)
    Q_PROPERTY(bool canStopWaiting READ canStopWaiting NOTIFY changed)
    // "Clear all" in Waiting On has asked its question. One answer for every form of the
    // pills row, so a narrower form keeps the question; leaving the place forgets it.
    Q_PROPERTY(bool clearAsked READ clearAsked WRITE setClearAsked NOTIFY clearAskedChanged)
    // The bulk bar over the picked rows.
    Q_PROPERTY(int pickedCount READ pickedCount NOTIFY changed)
    Q_PROPERTY(bool allStarred READ allStarred NOTIFY changed)
    Q_PROPERTY(bool anySpam READ anySpam NOTIFY changed)
    Q_PROPERTY(QString bulkAccount READ bulkAccount NOTIFY changed)
    Q_PROPERTY(QStringList pickedKeys READ pickedKeys NOTIFY changed)
    Q_PROPERTY(bool bulkLabelAs READ bulkLabelAs NOTIFY changed)
    // Send & Archive of the open draft.
    Q_PROPERTY(bool sendArchiveShown READ sendArchiveShown NOTIFY draftChanged)
    Q_PROPERTY(bool draftHasRecipient READ draftHasRecipient NOTIFY draftChanged)

public:
    // A snooze quick pick of timed mail.
    struct Choice {
        QString title;
        QString symbol;
        QDateTime date;
    };
    // Calls into timed mail and the sync engine. Timed mail installs its three when it
    // starts; until then the list offers neither snoozing nor "Not waiting on this".
    struct Hooks {
        std::function<QList<Choice>(const QDateTime &now)> snoozePicks;       // When::snooze
        std::function<void(const Mail &mail, const QDateTime &until)> snooze; // Timers::snooze
        std::function<void(const QList<Mail> &mails)> stopWaiting;            // Timers::stopWaiting
        // Sync::loadOlder of the window's engine.
        std::function<QCoro::Task<>(std::optional<QString> label, QStringList accounts)> loadOlder;
    };

    static MailList &shared();
    static MailList *create(QQmlEngine *, QJSEngine *);
    // Over another mailbox (tests).
    explicit MailList(Mailbox &box, QObject *parent = nullptr);

    Hooks hooks;

    bool compact() const;
    bool showAvatars() const;
    bool showSnippets() const;
    bool importanceMarkers() const;
    bool hoverActions() const;
    bool sendAndArchive() const;
    int lines() const;
    double scale() const;

    QString title() const;
    bool showBack() const;
    bool labelBusy() const;
    int unread() const;
    bool inTrash() const;
    bool showEmptyTrash() const;
    QString trashQuestion() const;
    bool scheduledList() const;
    // Whether the cached rows are listed yet: until then an empty list is no empty place,
    // so its empty state stays hidden. The application clears it while its engine reads;
    // set again, it takes effect once the list's model has the rows.
    bool listed() const { return m_listed; }
    void setListed(bool listed);
    QString emptyTitle() const;
    QString emptySymbol() const;
    bool showFooter() const;
    bool loadingOlder() const;
    int visibleCount() const;
    bool canStopWaiting() const;
    bool clearAsked() const { return m_clearAsked; }
    void setClearAsked(bool asked);

    int pickedCount() const;
    bool allStarred() const;
    bool anySpam() const;
    QString bulkAccount() const;
    bool bulkLabelAs() const;
    // The keys of the picked rows in list order, for the bulk bar's pickers.
    QStringList pickedKeys() const;

    // The avatar of any person: initials of a name, hue of an address (0 to 1).
    Q_INVOKABLE QString initials(const QString &name) const;
    Q_INVOKABLE double hue(const QString &email) const;

    // Starts one fetch of older mail for the place; returns at once. While one runs,
    // another call does nothing.
    Q_INVOKABLE void loadOlder();
    // A click on a row, with the modifiers held.
    Q_INVOKABLE void click(const QString &id, bool command, bool shift);
    // The row's default accessibility action; "Open" also opens it full-width.
    Q_INVOKABLE void choose(const QString &id, bool open);
    // What a dragged row carries: the picked rows' ids one per line when the row is
    // picked, else its own id.
    Q_INVOKABLE QString dragText(const QString &id);
    Q_INVOKABLE void back();
    Q_INVOKABLE void emptyTrash();

    // The row's context menu as a list of {title, key}; a divider has an empty title.
    QList<MenuEntry> menu(const QString &id, const QDateTime &now) const;
    Q_INVOKABLE QVariantList menuItems(const QString &id) const;
    Q_INVOKABLE void menuAction(const QString &id, const QString &key);

    // The hover pill and its accessibility actions: "archive", "trash", "read", "star"
    // (message action ids) on the row.
    Q_INVOKABLE void rowAction(const QString &id, const QString &action);

    // The bulk bar: "archive", "trash", "star", "read", "unread", "spam", "notSpam", "none"
    // (message action ids) on the picked rows.
    Q_INVOKABLE void bulk(const QString &action);
    // "Clear all" in Waiting On, answered: every visible row off Waiting On.
    Q_INVOKABLE void clearWaiting();

    // Send & Archive of the open draft: shown with the setting on while the answered
    // conversation still has inbox mail; pressed, it sends and then archives.
    bool sendArchiveShown() const;
    bool draftHasRecipient() const;
    Q_INVOKABLE void sendAndArchiveDraft();

signals:
    // The list settings the rows read.
    void lookChanged();
    // The place, its rows, the picked rows.
    void changed();
    // Send & Archive of the open draft: a keystroke there refreshes nothing of the list.
    void draftChanged();
    void clearAskedChanged();

private:
    std::optional<Mail> row(const QString &id);
    std::optional<Mail> row(const QString &id) const;

    Mailbox &m_box;
    bool m_listed = true;
    bool m_wantsListed = true; // the last value set; m_listed follows it
    bool m_clearAsked = false;
    // The rows the bulk bar was last drawn with; "Not spam" acts on these.
    mutable QList<Mail> m_drawn;
};
