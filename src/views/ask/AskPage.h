#pragma once

#include "model/Mail.h"
#include "model/Opened.h"
#include "views/ask/AskTranscript.h"
#include "views/kit/KeyedTask.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class BodySource;
class Chat;
class Mailbox;
class QQmlEngine;
class QJSEngine;

// The message beside the chat: its headers, its body loaded per message (a late body of
// another message is dropped) and its remembered height. AskReader.qml draws it.
class AskReading : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the Ask page's")
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString key READ key NOTIFY changed)
    Q_PROPERTY(QString subject READ subject NOTIFY changed)
    Q_PROPERTY(QString sender READ sender NOTIFY changed)
    Q_PROPERTY(QString avatarName READ avatarName NOTIFY changed)
    Q_PROPERTY(QString email READ email NOTIFY changed)
    Q_PROPERTY(QString date READ date NOTIFY changed)
    Q_PROPERTY(QString snippet READ snippet NOTIFY changed)
    Q_PROPERTY(QString openTitle READ openTitle NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY bodyChanged)
    Q_PROPERTY(QString html READ html NOTIFY bodyChanged)
    Q_PROPERTY(QVariantList attachments READ attachments NOTIFY bodyChanged)
    Q_PROPERTY(double height READ height WRITE setHeight NOTIFY heightChanged)
    Q_PROPERTY(bool blockRemote READ blockRemote NOTIFY bodyChanged)

public:
    explicit AskReading(QObject *parent = nullptr);
    void setSource(BodySource *source) { m_source = source; }

    // The message to show, or none; a new key starts loading its body.
    void show(const std::optional<Mail> &mail);

    bool shown() const { return m_mail.has_value(); }
    QString key() const { return m_mail ? m_mail->id() : QString(); }
    QString subject() const;
    QString sender() const;
    QString avatarName() const;
    QString email() const { return m_mail ? m_mail->fromEmail : QString(); }
    QString date() const;
    QString snippet() const { return m_mail ? m_mail->snippet : QString(); }
    QString openTitle() const;
    bool loaded() const { return m_opened.has_value(); }
    QString html() const;
    QVariantList attachments() const;
    bool blockRemote() const;
    double height() const { return m_height; }
    void setHeight(double height);
    const std::optional<Mail> &mail() const { return m_mail; }

signals:
    void changed();
    void bodyChanged();
    void heightChanged();

private:
    void load();
    BodySource *m_source = nullptr;
    std::optional<Mail> m_mail;
    std::optional<Opened> m_opened;
    double m_height = 200;
    KeyedTask m_task;
};

// The Ask tab's state for its views, read from the chat controller and the mailbox: the
// header, the start page, the turns, the question field and the reader beside the chat;
// every click of the tab is one call here. Main thread.
class AskPage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString provider READ provider NOTIFY changed)
    Q_PROPERTY(bool hasTurns READ hasTurns NOTIFY changed)
    Q_PROPERTY(QStringList starters READ starters NOTIFY startersChanged)
    Q_PROPERTY(QVariantList recent READ recent NOTIFY changed)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY draftChanged)
    Q_PROPERTY(bool canSend READ canSend NOTIFY draftChanged)
    Q_PROPERTY(bool focusComposer READ focusComposer WRITE setFocusComposer NOTIFY focusComposerChanged)
    Q_PROPERTY(AskTurns *turns READ turns CONSTANT)
    Q_PROPERTY(AskReading *reader READ reader CONSTANT)
    // Bumped whenever the turns change: the transcript follows the answer.
    Q_PROPERTY(int revision READ revision NOTIFY turnsChanged)

public:
    AskPage(Chat &chat, Mailbox &box, QObject *parent = nullptr);
    // The window's page, over the chat and the mailbox the root hands in.
    static AskPage &shared();
    static AskPage *create(QQmlEngine *, QJSEngine *);
    // Installs the window's chat, mailbox and bodies (the composition root).
    static void install(Chat &chat, Mailbox &box, BodySource *bodies);

    bool shown() const;
    QString title() const { return m_title; }
    QString provider() const { return m_provider; }
    bool hasTurns() const { return m_hasTurns; }
    QStringList starters() const { return m_starters; }
    QVariantList recent() const { return m_recent; }
    bool running() const;
    QString draft() const;
    void setDraft(const QString &draft);
    bool canSend() const;
    bool focusComposer() const;
    void setFocusComposer(bool focus);
    AskTurns *turns() { return &m_turns; }
    AskReading *reader() { return &m_reader; }
    int revision() const { return m_revision; }

    // The tab.
    Q_INVOKABLE void show();
    // Command-L: shows the tab when Ask can be used, else nothing.
    Q_INVOKABLE void key();
    Q_INVOKABLE void newChat();
    Q_INVOKABLE void pickRecent(int index);
    // The question field: Return (a line feed at the end with Shift or Option), the button.
    Q_INVOKABLE void returnKey(bool newLine);
    Q_INVOKABLE void button();
    Q_INVOKABLE void ask(const QString &question);
    Q_INVOKABLE void retry(const QString &turn);
    // The answer's blocks and cards.
    Q_INVOKABLE void perform(const QVariantMap &act);
    Q_INVOKABLE void compose(const QString &email);
    Q_INVOKABLE void showTheirMail(const QString &email);
    Q_INVOKABLE void read(const QString &id);
    // The reader beside the chat.
    Q_INVOKABLE void closeReader();
    Q_INVOKABLE void openInMailbox();
    // An answer's link: opened outside when it is one an answer may open.
    Q_INVOKABLE void openLink(const QString &url);

    // The rows' texts that depend on their own open state.
    Q_INVOKABLE static QString thinkingPreview(const QString &text, bool live, bool open);
    Q_INVOKABLE static QString thinkingSpoken(const QString &text, bool live);
    Q_INVOKABLE static QStringList shownLines(const QStringList &lines, bool more);
    Q_INVOKABLE static QString moreTitle(int lines, bool more);

signals:
    // The header or the recent chats.
    void changed();
    void shownChanged();
    void startersChanged();
    void runningChanged();
    void draftChanged();
    void focusComposerChanged();
    void turnsChanged();

private:
    void refresh(bool force);
    void watchAsking();
    Chat &m_chat;
    Mailbox &m_box;
    AskTurns m_turns;
    AskReading m_reader;
    AskContext m_context;
    bool m_asking = false;
    int m_revision = 0;
    // What the header and the start page show, kept to signal only their changes.
    QString m_title;
    QString m_provider;
    bool m_hasTurns = false;
    QVariantList m_recent;
    QStringList m_starters;
};
