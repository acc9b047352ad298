#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The Advanced pane's offline cache: each account's figures, read on a connection of
// their own off the window's thread (the two grouped queries take a second on a large
// cache), and clearing an account's stored bodies after a confirmation in place.
class AdvancedPane : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // {email, detail, opened} per account, in the rail's order.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    // The figures have arrived since the last read began.
    Q_PROPERTY(bool ready READ ready NOTIFY changed)
    Q_PROPERTY(QString confirmClear READ confirmClear WRITE setConfirmClear NOTIFY changed)

public:
    struct Figures {
        qint64 messages = 0;
        qint64 opened = 0;
        qint64 bytes = 0;
    };

    explicit AdvancedPane(QObject *parent = nullptr);

    QVariantList rows() const;
    bool ready() const { return m_ready; }
    QString confirmClear() const { return m_confirmClear; }
    void setConfirmClear(const QString &address);

    // "1,234 messages listed, 12 opened · 1.2 MB", in the user's locale.
    static QString detail(const Figures &figures, const QLocale &locale);

    // Reads the figures again (nothing in the demo); they arrive later.
    Q_INVOKABLE void refresh();
    // After a change of "Keep opened messages": prunes, then reads again.
    Q_INVOKABLE void pruneAndRefresh();
    Q_INVOKABLE void clear(const QString &address);

    // Milliseconds from the last refresh() to its figures (for the benchmark).
    qint64 lastWait() const { return m_lastWait; }

signals:
    void changed();
    void arrived();

private:
    QHash<QString, Figures> m_sizes;
    bool m_ready = false;
    QString m_confirmClear;
    quint64 m_generation = 0;
    QElapsedTimer m_started;
    qint64 m_lastWait = -1;
};
