#pragma once

#include <QDate>
#include <QList>
#include <QObject>
#include <QStringList>

// The assistant's shared state. For now only the flag of the daily-briefing panel, which
// the main window shows over the list and which holds the single keys off.
class Assist : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool showBriefing READ showBriefing WRITE setShowBriefing NOTIFY showBriefingChanged)

public:
    // The one instance, made on first use and kept for the process.
    static Assist &shared();

    // The numbers cited as [n] or [n, m] in a text, each once, in order of first citation,
    // only those from 1 to `count`.
    static QList<int> citations(const QString &text, int count);
    // The words of a question worth searching for: lower case, more than 2 characters, no
    // stop words, no repeats, at most 8.
    static QStringList keywords(const QString &question);
    // A full-text query matching any of the words as a prefix.
    static QString match(const QStringList &words);
    // The day key of a date: "YYYY-MM-DD".
    static QString day(const QDate &date);

    bool showBriefing() const { return m_showBriefing; }
    void setShowBriefing(bool shown);

signals:
    void showBriefingChanged();

private:
    using QObject::QObject;
    bool m_showBriefing = false; // false at every launch; never saved
};
