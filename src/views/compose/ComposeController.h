#pragma once

#include "model/Contacts.h"
#include "model/Draft.h"
#include "views/compose/ComposeSource.h"

#include <QObject>
#include <QQmlEngine>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#include <optional>

// The composer card's state and decisions: it edits the open draft (Mailbox::draft) in
// place on every change, and leaves keeping, sending and discarding to Actions. One per
// card; its view state (Cc shown, the suggestion highlight, the check) starts afresh with
// each card. Main thread.
class ComposeController : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool reply READ reply NOTIFY draftChanged)
    Q_PROPERTY(QString replyName READ replyName NOTIFY draftChanged)
    Q_PROPERTY(QString replyEmail READ replyEmail NOTIFY draftChanged)
    Q_PROPERTY(QString to READ to WRITE setTo NOTIFY draftChanged)
    Q_PROPERTY(QString cc READ cc WRITE setCc NOTIFY draftChanged)
    Q_PROPERTY(QString bcc READ bcc WRITE setBcc NOTIFY draftChanged)
    Q_PROPERTY(QString subject READ subject WRITE setSubject NOTIFY draftChanged)
    Q_PROPERTY(QString body READ body NOTIFY draftChanged)
    Q_PROPERTY(QVariant rich READ rich NOTIFY draftChanged)
    Q_PROPERTY(bool canSend READ canSend NOTIFY draftChanged)
    Q_PROPERTY(bool showCc READ showCc NOTIFY showCcChanged)
    Q_PROPERTY(QVariantList files READ files NOTIFY draftChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(QVariantList fromChoices READ fromChoices NOTIFY fromChanged)
    Q_PROPERTY(QString fromShown READ fromShown WRITE choose NOTIFY fromChanged)
    Q_PROPERTY(int focusField READ focusField WRITE setFocusField NOTIFY focusFieldChanged)
    Q_PROPERTY(int pick READ pick NOTIFY suggestionsChanged)
    Q_PROPERTY(QVariantList suggestions READ suggestionList NOTIFY suggestionsChanged)
    Q_PROPERTY(bool checkAvailable READ checkAvailable NOTIFY checkChanged)
    Q_PROPERTY(bool checkEnabled READ checkEnabled NOTIFY checkChanged)
    Q_PROPERTY(bool checking READ checking NOTIFY checkChanged)
    Q_PROPERTY(bool checkShown READ checkShown NOTIFY checkChanged)
    Q_PROPERTY(QString checkKind READ checkKind NOTIFY checkChanged)
    Q_PROPERTY(QString checkText READ checkText NOTIFY checkChanged)
    Q_PROPERTY(QString checkHeading READ checkHeading NOTIFY checkChanged)
    Q_PROPERTY(bool checkStale READ checkStale NOTIFY checkChanged)
    Q_PROPERTY(QString checkHelp READ checkHelp NOTIFY checkChanged)

public:
    // The card's own text fields, in order; the body editor takes the keys through its
    // controller, never through this value.
    enum Field { None = -1, To = 0, Cc, Bcc, Subject, Body };
    Q_ENUM(Field)

    explicit ComposeController(QObject *parent = nullptr);

    // The draft the card edits: the open one, or an empty new one while none is open.
    Draft draft() const;

    bool reply() const;
    QString replyName() const;
    QString replyEmail() const;
    QString to() const { return draft().to; }
    QString cc() const { return draft().cc; }
    QString bcc() const { return draft().bcc; }
    QString subject() const { return draft().subject; }
    QString body() const { return draft().body; }
    QVariant rich() const;
    void setTo(const QString &text);
    void setCc(const QString &text);
    void setBcc(const QString &text);
    void setSubject(const QString &text);
    bool canSend() const { return draft().hasRecipient(); }
    bool showCc() const;
    QVariantList files() const;
    // The card's own error, else why the draft could not be saved to the disk.
    QString error() const;

    // ---- the body ----
    // An edit of the editor: its rich text and the plain string.
    Q_INVOKABLE void edited(const QVariant &rich, const QString &plain);
    // Where the keys go when the card is shown: "to", or "body" with the caret at the
    // start ("bodyStart") when nothing is written above the signature.
    Q_INVOKABLE QString firstFocus() const;

    // ---- the buttons ----
    Q_INVOKABLE void showCcRows();
    Q_INVOKABLE void send();
    Q_INVOKABLE void close();
    Q_INVOKABLE void discard();

    // ---- attachments ----
    Q_INVOKABLE void attach(const QList<QUrl> &urls);
    Q_INVOKABLE void removeFile(const QUrl &url);

    // ---- the "Send from" menu ----
    QVariantList fromChoices() const;
    QString fromShown() const;
    // Picks an address: the alias first, then From, whose change swaps the signature.
    void choose(const QString &address);
    // The signature follows a change of the sending account.
    void setFrom(const QString &address);

    // ---- recipient fields and suggestions ----
    int focusField() const { return m_focus; }
    void setFocusField(int field);
    int pick() const { return m_pick; }
    QList<Contact> suggestions() const;
    QVariantList suggestionList() const;
    // Moves the highlight; false when there is nothing to move over (the key goes on).
    Q_INVOKABLE bool down();
    Q_INVOKABLE bool up();
    // Return in a recipient field: "took" when a suggestion was taken, else where the
    // keys go next: "body" (a reply) or "subject".
    Q_INVOKABLE QString enter(int field);
    Q_INVOKABLE void take(int index, int field);
    Q_INVOKABLE void hover(int index);
    // People found on the server for the token being typed (tests and the view).
    QList<Contact> remote() const { return m_remote; }

    // ---- check with AI ----
    bool checkAvailable() const;
    bool checkEnabled() const;
    bool checking() const { return m_checking; }
    bool checkShown() const { return m_check.has_value(); }
    QString checkKind() const;
    QString checkText() const;
    QString checkHeading() const;
    // The body changed since the shown check started: its fix would drop that typing.
    bool checkStale() const;
    QString checkHelp() const;
    Q_INVOKABLE void runCheck();
    Q_INVOKABLE void useFix();
    Q_INVOKABLE void dismissCheck();
    // The name the check's texts give the provider of the check job.
    static QString providerName();

    // The pause before the server is asked for people.
    static constexpr int lookupPause = 350;

signals:
    void draftChanged();
    void showCcChanged();
    void errorChanged();
    void fromChanged();
    void focusFieldChanged();
    void suggestionsChanged();
    void checkChanged();
    // Another draft took the card's place: the view state started afresh.
    void reopened();

private:
    void edit(const std::function<void(Draft &)> &change);
    QString fieldText(int field) const;
    void setFieldText(int field, const QString &text);
    // Starts the server look-up again when the token it is for has changed.
    void lookup();
    void setError(std::optional<QString> error);

    // A different draft in the card: view state as for a new card.
    void restart();

    Draft m_empty; // what the card shows while no draft is open
    std::optional<QUuid> m_shown; // the draft the view state belongs to
    bool m_ccShown = false;
    std::optional<QString> m_error;
    int m_focus = None;
    int m_pick = 0;
    QList<Contact> m_remote;
    QString m_lookupToken;
    bool m_lookedUp = false;
    quint64 m_lookup = 0; // the look-up now current; a result of an older one is dropped
    QTimer m_pause;
    bool m_checking = false;
    std::optional<CheckAnswer> m_check;
    QString m_checkedBody; // the body as it stood when the shown check started
    quint64 m_checkRun = 0;
};
