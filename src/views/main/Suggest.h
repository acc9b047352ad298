#pragma once

#include "model/Contacts.h"
#include "model/Mail.h"
#include "model/SearchQuery.h"
#include "views/main/SearchChip.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <utility>

class Mailbox;

// What the search field suggests while the user types: up to six cached messages that
// match, best first, the chips that would narrow the search, and the highlighted line
// for the arrow keys. The lines are the message rows, then one line that runs the full
// search. Updates wait for a pause in typing; the dropdown closes a little after the
// field loses focus, so that a click on a line can land first. Main thread.
class Suggest : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool open READ open WRITE setOpen NOTIFY openChanged)
    Q_PROPERTY(QVariantList rowItems READ rowItems NOTIFY rowsChanged)
    Q_PROPERTY(QVariantList chipItems READ chipItems NOTIFY chipsChanged)
    Q_PROPERTY(QStringList terms READ terms NOTIFY termsChanged)
    Q_PROPERTY(int pick READ pick WRITE setPick NOTIFY pickChanged)
    Q_PROPERTY(int rowCount READ rowCount NOTIFY rowsChanged)

public:
    // What the cache answers for one pause in typing: the full-text hits as message ids
    // and, when asked, the ids of opened mail with files.
    struct Found {
        QSet<QString> keys;
        QSet<QString> attachments;
    };
    // The cache's look-ups, run away from the window's thread; `done` is called on the
    // main thread, at most once, and may be dropped when a newer look-up supersedes it.
    class Source {
    public:
        virtual ~Source() = default;
        virtual void look(const QString &match, bool attachments, std::function<void(Found)> done) = 0;
    };
    // The shared engine's cache look-ups (none: suggestions come from the rows in memory).
    static void setSource(Source *source);

    explicit Suggest(QObject *parent = nullptr);
    Suggest(Mailbox &box, QObject *parent = nullptr);

    static constexpr int pauseMs = 120; // the wait after a keystroke
    static constexpr int closeMs = 150; // the wait after focus loss
    static constexpr int rowLimit = 6;
    static constexpr int hitLimit = 40;

    bool open() const { return m_open; }
    void setOpen(bool open);
    const QList<Mail> &rows() const { return m_rows; }
    const QList<SearchChip> &chips() const { return m_chips; }
    const QStringList &terms() const { return m_terms; }
    // The highlighted line: 0 … rowCount-1 a message, rowCount the full search, -1 none.
    int pick() const { return m_pick; }
    void setPick(int pick);
    int rowCount() const { return int(m_rows.size()); }
    QVariantList rowItems() const;
    QVariantList chipItems() const;

    // A new text or focus: clears the highlight at once; after the pause (a newer call
    // starts the pause again and drops older work) computes rows, chips and terms.
    Q_INVOKABLE void update(const QString &text, bool focused);
    // Up (-1) or down (+1); false (the key is not used) while the dropdown is closed.
    Q_INVOKABLE bool move(int step);
    // Return: closes the dropdown; opens the highlighted row, or runs the full search.
    Q_INVOKABLE void submit();
    void submit(Mailbox &box);
    // Opens one suggested message: leaves the search and selects it.
    void openRow(const Mail &mail, Mailbox &box);
    Q_INVOKABLE void openRowAt(int index);
    // A chip clicked: the search text takes its operator.
    Q_INVOKABLE void applyChip(int index);
    // The field lost focus: closes after a moment unless it has focus again by then.
    Q_INVOKABLE void focusLost();
    Q_INVOKABLE void focusGained();

    // Which chips to offer for the query and the word being typed; `contacts` names the
    // people a word may stand for, best first.
    static QList<SearchChip> chips(const SearchQuery &query, const QString &last,
                                   const std::function<QList<Contact>(const QString &)> &contacts);
    // How well one lower-case term matches the message: 0 (a subject word begins with
    // it) to 4 (the snippet holds it); none when it matches nowhere.
    static std::optional<int> score(const Mail &mail, const QString &term);
    // The candidates worth showing, best first, one per conversation, at most `limit`:
    // every term matched locally, or the full-text index returned the message.
    static QList<Mail> rank(const QList<Mail> &candidates, const QStringList &terms, const QSet<QString> &fts, int limit);
    // Where the terms occur in the text, ignoring case and accents: ordered, merged
    // (start, length) ranges of the text as given.
    static QList<std::pair<qsizetype, qsizetype>> highlights(const QString &text, const QStringList &terms);
    // The text as escaped rich text with the matches in bold: the mail's own text can
    // never become markup.
    static QString bold(const QString &text, const QStringList &terms);
    // The full-text MATCH expression: every term a quoted prefix.
    static QString prefixMatch(const QStringList &terms);

signals:
    void openChanged();
    void rowsChanged();
    void chipsChanged();
    void termsChanged();
    void pickChanged();
    // The pause ended and the suggestions were recomputed (tests count these).
    void updated();

private:
    void compute(quint64 generation);
    void finish(const SearchQuery &query, const Found &found);
    void setRows(const QList<Mail> &rows);
    void setChips(const QList<SearchChip> &chips);
    void setTerms(const QStringList &terms);

    QPointer<Mailbox> m_box;
    bool m_open = false;
    QList<Mail> m_rows;
    QList<SearchChip> m_chips;
    QStringList m_terms;
    int m_pick = -1;
    bool m_focused = false;
    QString m_text;
    quint64 m_generation = 0;
    QTimer m_pause;
    QTimer m_close;
    // The From chip's contacts, counted once per list of rows.
    Contacts::KeptTally m_contacts;
};
