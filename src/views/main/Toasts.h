#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

class Mailbox;

// The toast of the main window: what it shows, how long it lives and its Undo. One
// lifetime per toast identity: a replaced toast's timer never removes the newer one.
class ToastLife : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool shown READ shown NOTIFY toastChanged)
    Q_PROPERTY(QString toastId READ toastId NOTIFY toastChanged)
    Q_PROPERTY(QString text READ text NOTIFY toastChanged)
    Q_PROPERTY(bool undoable READ undoable NOTIFY toastChanged)
    Q_PROPERTY(double startMs READ startMs NOTIFY toastChanged)
    Q_PROPERTY(double seconds READ seconds NOTIFY toastChanged)
    Q_PROPERTY(QString announcement READ announcement NOTIFY announced)
    // Ctrl+Z reaches the toast's Undo only while no draft is open.
    Q_PROPERTY(bool undoKey READ undoKey NOTIFY undoKeyChanged)

public:
    // Over the shared mailbox; tests hand in their own.
    explicit ToastLife(QObject *parent = nullptr);
    ToastLife(Mailbox &box, QObject *parent = nullptr);
    ~ToastLife() override;

    bool shown() const;
    QString toastId() const;
    QString text() const;
    bool undoable() const;
    double startMs() const;
    double seconds() const;
    QString announcement() const { return m_announcement; }
    bool undoKey() const;

    // Runs the toast's undo action once, then removes the toast.
    Q_INVOKABLE void undo();

    // The countdown ring at a moment: the share of the time left and the whole seconds
    // left, rounded up.
    struct Ring {
        double fraction = 0;
        int number = 0;
        bool operator==(const Ring &) const = default;
    };
    static Ring ring(double startMs, double seconds, double nowMs);
    Q_INVOKABLE double ringFraction(double nowMs) const { return ring(startMs(), seconds(), nowMs).fraction; }
    Q_INVOKABLE int ringNumber(double nowMs) const { return ring(startMs(), seconds(), nowMs).number; }

signals:
    void toastChanged();
    void announced();
    void undoKeyChanged();

private:
    void follow();
    // The lifetime of the toast `id` ended, run out or cut short: it goes when it is
    // still the one shown.
    void ended(const QUuid &id);

    QPointer<Mailbox> m_box;
    QUuid m_id;
    QTimer m_timer;
    QString m_announcement;
};
