// A QML view bound to the shared mailbox: its counts and list follow changed rows.
#include "mailbox/Mailbox.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

// What the view's test does to the rows, standing in for the sync engine and the actions.
class Rows : public QObject {
    Q_OBJECT

public:
    Q_INVOKABLE void setLabel(const QString &gid, const QString &label, bool on)
    {
        Mailbox::shared().changeMails([&](QList<Mail> &mails) {
            for (Mail &mail : mails)
                if (mail.gid == gid) {
                    if (on)
                        mail.labels.insert(label);
                    else
                        mail.labels.remove(label);
                }
        });
    }
};

class Setup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable() { Mailbox::registerQml(); }
    void qmlEngineAvailable(QQmlEngine *engine) { engine->rootContext()->setContextProperty(QStringLiteral("rows"), &m_rows); }

private:
    Rows m_rows;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_mailbox_qml, Setup)
#include "tst_mailbox_qml.moc"
