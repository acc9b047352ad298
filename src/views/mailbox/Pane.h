#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class Mailbox;
class QQmlEngine;
class QJSEngine;

// Whether a message is open at full width in the layout without a reading pane. The list,
// the keys and the actions open and close it; in the other layouts it stays closed.
// Main thread; one shared instance over the shared mailbox.
class Pane : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool open READ isOpen WRITE setOpen NOTIFY openChanged)

public:
    static Pane &shared();
    static Pane *create(QQmlEngine *, QJSEngine *);
    // Over another mailbox (tests). Closes itself whenever the place, label, category,
    // account filter or layout changes, and when the selection is cleared.
    explicit Pane(Mailbox &box, QObject *parent = nullptr);

    bool isOpen() const { return m_open; }
    // Writing the held value announces nothing.
    void setOpen(bool open);

    // A click on a list row (after the selection changed): a plain click opens the message.
    Q_INVOKABLE void clicked(bool command, bool shift);
    // Return: opens the current message; false when it did not (the key means something else).
    Q_INVOKABLE bool openSelected();
    // Escape: closes the full-width message; false when none was open.
    Q_INVOKABLE bool escape();

signals:
    void openChanged();

private:
    bool noPane() const;

    Mailbox &m_box;
    bool m_open = false;
};
