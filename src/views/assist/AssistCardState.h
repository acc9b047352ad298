#pragma once

#include "assist/Assist.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// One assistant card beside an open message: which sections show and what they say, the
// load that brings back earlier tasks and writes a summary worth having, and the
// buttons. The card in QML sets the message and its HTML; the rest is read here.
class AssistCardState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString messageId READ messageId WRITE setMessageId NOTIFY inputChanged)
    Q_PROPERTY(QString html READ html WRITE setHtml NOTIFY inputChanged)
    Q_PROPERTY(bool summaryShown READ summaryShown NOTIFY changed)
    Q_PROPERTY(bool summaryBusy READ summaryBusy NOTIFY changed)
    Q_PROPERTY(QString summaryWaiting READ summaryWaiting NOTIFY changed)
    Q_PROPERTY(QStringList bullets READ bullets NOTIFY changed)
    Q_PROPERTY(QString waiting READ waiting NOTIFY changed)
    Q_PROPERTY(QString summaryFailure READ summaryFailure NOTIFY changed)
    Q_PROPERTY(bool tasksShown READ tasksShown NOTIFY changed)
    Q_PROPERTY(bool tasksBusy READ tasksBusy NOTIFY changed)
    Q_PROPERTY(QString taskStatus READ taskStatus NOTIFY changed)
    Q_PROPERTY(QVariantList tasks READ taskRows NOTIFY changed)

public:
    explicit AssistCardState(QObject *parent = nullptr);

    QString messageId() const { return m_id; }
    void setMessageId(const QString &id);
    QString html() const { return m_html; }
    void setHtml(const QString &html);
    int textLength() const { return m_textLength; }

    // Bodies up to this size are read at once. Of a larger one, its first part (about
    // firstBound long) is, and the whole only when that part is not worth a summary.
    static constexpr qsizetype quickBound = 256 * 1024;
    static constexpr qsizetype firstBound = 64 * 1024;
    static QString firstPart(const QString &html);

    bool worth() const;
    bool summaryShown() const;
    bool summaryBusy() const;
    QString summaryWaiting() const;
    QStringList bullets() const;
    QString waiting() const;
    QString summaryFailure() const;
    bool tasksShown() const;
    bool tasksBusy() const;
    // "Looking for tasks and dates…", "Couldn't look for tasks: …", "No tasks in this
    // message." or empty.
    QString taskStatus() const;
    // [{title, due, dated, remindLabel, calendarLabel}] in answer order.
    QVariantList taskRows() const;

    Q_INVOKABLE void regenerate();
    Q_INVOKABLE void remind(int index);
    Q_INVOKABLE void addEvent(int index);

signals:
    void inputChanged();
    void changed();

private:
    std::optional<Mail> mail() const;
    QList<TaskItem> tasks() const;
    void load();
    // The body's text length is known: the summary starts when the message is worth one.
    void counted(int textLength);

    QString m_id;
    QString m_html;
    QString m_loaded; // the message key and HTML length the last load ran for
    int m_textLength = 0;
};
