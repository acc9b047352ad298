// The mail area over the demo mailbox, in a real window: the three layouts, the dividers
// and their stored positions, a drop on the labels card and the label picker. The
// server side of the mail actions is a recorder; less motion comes from a stand-in of
// the desktop portal.
#include "actions/Actions.h"
#include "actions/StandInServices.h"
#include "prefs/Prefs.h"
#include "mailbox/Demo.h"
#include "mailbox/Mailbox.h"
#include "platform/Appearance.h"
#include "platform/Defaults.h"
#include "support/Programs.h"
#include "views/mailbox/Pane.h"

#include <QDBusConnection>
#include <QProcess>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(Tidewick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_ListPlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_TimePlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_MailboxPlugin)

// What the test reads and does beside the views.
class Probe : public QObject {
    Q_OBJECT
    QProcess m_bus;
    QProcess m_portal;

public:
    QStringList changes;

    ~Probe() override
    {
        for (QProcess *process : {&m_portal, &m_bus}) {
            process->kill();
            process->waitForFinished();
        }
    }
    // Less motion asked for by the desktop, or not: through its portal (a stand-in on a
    // bus of the test's own, started the first time it is asked for). Answers arrive later.
    Q_INVOKABLE bool reduceMotion(bool on)
    {
        const QByteArray setting = on ? "enable-animations=false" : "enable-animations=true";
        if (m_portal.state() == QProcess::Running)
            return m_portal.write(setting + '\n') > 0;
        if (!on)
            return true; // motion is on until a portal says otherwise
        if (!Programs::missing("dbus-daemon", "dbus-daemon").isEmpty())
            return false;
        m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                     QStringLiteral("--print-address=1")});
        const QString address = QString::fromUtf8(Programs::line(m_bus));
        if (address.isEmpty())
            return false;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        m_portal.setProcessEnvironment(environment);
        m_portal.start(QStringLiteral(PORTAL_STANDIN), {QString::fromLatin1(setting)});
        if (Programs::line(m_portal) != "ready")
            return false;
        Appearance::shared().start(QDBusConnection::connectToBus(address, QStringLiteral("portal")), false);
        return true;
    }

    Q_INVOKABLE void reset()
    {
        Mailbox &box = Mailbox::shared();
        box.loadDemo();
        // Not demo mode: the actions go on to the (recorded) server.
        box.setDemo(false);
        box.setLabelLists({});
        box.setFolder(Folder::inbox);
        box.setLabel(std::nullopt);
        box.setPicked({});
        box.setProfile(std::nullopt);
        box.setToast(std::nullopt);
        Prefs::shared().setReadingPane(ReadingPane::right);
        Prefs::shared().setListWidth(0);
        Prefs::shared().setPaneSplit(0.45);
        Pane::shared().setOpen(false);
        changes.clear();
    }
    Q_INVOKABLE void layout(const QString &name)
    {
        Prefs::shared().setReadingPane(ListSettings::from<ReadingPane>(name).value());
    }
    // The sender card for `email`; none for an empty one.
    Q_INVOKABLE void profile(const QString &email)
    {
        Mailbox::shared().setProfile(email.isEmpty() ? std::nullopt : std::optional<QString>(email));
    }
    // The positions a new start reads from the same settings folder.
    Q_INVOKABLE double storedWidth() const { return Prefs(Defaults(Defaults::standard().domain())).listWidth(); }
    Q_INVOKABLE double storedSplit() const { return Prefs(Defaults(Defaults::standard().domain())).paneSplit(); }
    Q_INVOKABLE double width() const { return Prefs::shared().listWidth(); }
    Q_INVOKABLE QString toast() const
    {
        return Mailbox::shared().toast() ? Mailbox::shared().toast()->text : QString();
    }
    Q_INVOKABLE QStringList labelsOf(const QString &id) const
    {
        for (const Mail &mail : Mailbox::shared().mails())
            if (mail.id() == id)
                return mail.labels.values();
        return {};
    }
    // An inbox message of the account without the label.
    Q_INVOKABLE QString inboxMail(const QString &account, const QString &without) const
    {
        for (const Mail &mail : Mailbox::shared().mails())
            if (mail.account == account && mail.labels.contains(QStringLiteral("INBOX")) && !mail.labels.contains(without))
                return mail.id();
        return {};
    }
    // Picks `count` inbox rows of `account` that carry no user label, and returns their keys.
    Q_INVOKABLE QStringList pickInbox(const QString &account, int count) const
    {
        IdSet picked;
        QStringList keys;
        for (const Mail &mail : Mailbox::shared().visible())
            if (keys.size() < count && mail.account == account && mail.labels.contains(QStringLiteral("INBOX"))
                && !mail.labels.contains(QStringLiteral("Label_2"))) {
                picked.insert(mail.id());
                keys.append(mail.id());
            }
        Mailbox::shared().setPicked(picked);
        return keys;
    }
    Q_INVOKABLE void pickTwoAccounts() const
    {
        IdSet picked;
        QSet<QString> accounts;
        for (const Mail &mail : Mailbox::shared().visible())
            if (!accounts.contains(mail.account) && accounts.size() < 2) {
                accounts.insert(mail.account);
                picked.insert(mail.id());
            }
        Mailbox::shared().setPicked(picked);
    }
    Q_INVOKABLE QStringList serverChanges() const { return changes; }
    Q_INVOKABLE void openLabels()
    {
        Mailbox::shared().setFolder(Folder::labels);
        Mailbox::shared().setLabel(std::nullopt);
    }
};

class Setup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        Defaults::standard().set(QStringLiteral("faviconEndpoint"), QStringLiteral("http://127.0.0.1:9"));
        Mailbox::registerQml();
        Prefs::shared().installRules(Mailbox::shared());
        Mailbox::shared().loadDemo();
        Mailbox::shared().hooks.openPane = [] { Pane::shared().setOpen(true); };
        m_server.onLabels = [](QString address) -> QCoro::Task<QList<MailLabel>> { co_return Demo::labels(address); };
        m_server.onModify = [this](Mail mail, Actions::Labels add, Actions::Labels remove) -> QCoro::Task<> {
            QStringList added = add.values(), removed = remove.values();
            added.sort();
            removed.sort();
            m_probe.changes.append(mail.id() + QLatin1Char(' ') + added.join(QLatin1Char(',')) + QLatin1Char(' ')
                                   + removed.join(QLatin1Char(',')));
            co_return;
        };
    }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        engine->rootContext()->setContextProperty(QStringLiteral("probe"), &m_probe);
    }

private:
    Probe m_probe;
    StandInServices m_server;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_mailarea, Setup)
#include "tst_mailarea.moc"
