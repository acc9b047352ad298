#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class Mailbox;

// The search field's suggestion state: whether the dropdown is open and which entry is
// highlighted. The entries are the suggested message rows, then one entry that runs the
// full search. Updates wait for a pause in typing; the dropdown closes a little after
// the field loses focus, so that a click on an entry can land first. Main thread.
class Suggest : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool open READ open WRITE setOpen NOTIFY openChanged)
    Q_PROPERTY(int pick READ pick NOTIFY pickChanged)
    Q_PROPERTY(int rowCount READ rowCount NOTIFY openChanged)

public:
    explicit Suggest(QObject *parent = nullptr);
    Suggest(Mailbox &box, QObject *parent = nullptr);

    static constexpr int pauseMs = 120;   // the wait after a keystroke
    static constexpr int closeMs = 150;   // the wait after focus loss

    bool open() const { return m_open; }
    void setOpen(bool open);
    // The highlighted entry, or -1 for none.
    int pick() const { return m_pick; }
    // The suggested message rows (none until suggestions are computed).
    int rowCount() const { return 0; }

    // A new text or focus: clears the highlight at once; after the pause (a newer call
    // starts the pause again) opens the dropdown when focused with text, else closes it.
    Q_INVOKABLE void update(const QString &text, bool focused);
    // Up (-1) or down (+1); false (the key is not used) while the dropdown is closed.
    Q_INVOKABLE bool move(int step);
    // Return: closes the dropdown; opens the highlighted row, or runs the full search.
    Q_INVOKABLE void submit();
    // The field lost focus: closes after a moment unless it has focus again by then.
    Q_INVOKABLE void focusLost();
    Q_INVOKABLE void focusGained();

signals:
    void openChanged();
    void pickChanged();
    // The pause ended and the suggestions were recomputed (tests count these).
    void updated();

private:
    void setPick(int pick);

    QPointer<Mailbox> m_box;
    bool m_open = false;
    int m_pick = -1;
    bool m_focused = false;
    QString m_text;
    QTimer m_pause;
    QTimer m_close;
};
