// The message list over the demo mailbox, in a real window: picking rows, the bulk bar,
// and the older-mail footer.
#include "mailbox/Mailbox.h"
#include "model/SavedDraft.h"
#include "platform/Defaults.h"
#include "prefs/Prefs.h"
#include "time/When.h"
#include "views/kit/Kit.h"
#include "views/list/MailList.h"

#include "support/DrawnText.h"

#include <QCoroSignal>
#include <QImage>
#include <QQmlContext>
#include <QtQml/qqmlextensionplugin.h>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(Tidewick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_ListPlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_TimePlugin)

// What the test reads and does beside the views: the sync engine's older mail, held open
// until released, and the toast.
class Probe : public QObject {
    Q_OBJECT
    Q_PROPERTY(int olderCalls MEMBER m_olderCalls NOTIFY olderCallsChanged)

public:
    Q_INVOKABLE void release() { emit released(); }
    Q_INVOKABLE QString toast() const
    {
        return Mailbox::shared().toast() ? Mailbox::shared().toast()->text : QString();
    }
    Q_INVOKABLE bool inInbox(const QString &id) const
    {
        for (const Mail &mail : Mailbox::shared().mails())
            if (mail.id() == id)
                return mail.labels.contains(QStringLiteral("INBOX"));
        return false;
    }
    Q_INVOKABLE void hoverActions(bool on) { Prefs::shared().setHoverActions(on); }
    Q_INVOKABLE void textScale(double scale) { Prefs::shared().setTextScale(scale); }
    // The rows of `item`'s area, as the window shows it now, that hold any pixel other
    // than the area's most common colour; counted from the item's top.
    Q_INVOKABLE QList<int> inkRows(QQuickItem *item) const
    {
        const QImage image = item->window()->grabWindow();
        const qreal ratio = image.devicePixelRatio();
        const QRect area = QRectF(item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).topLeft() * ratio,
                                  QSizeF(item->width(), item->height()) * ratio)
                               .toAlignedRect()
                               .intersected(image.rect());
        return DrawnText::inkedRows(image, area);
    }
    // The runs of inked rows of `item`'s area, each as [first, last] counted from its top:
    // where the lines of a text are drawn. Two lines drawn over each other make one run.
    Q_INVOKABLE QVariantList inkRuns(QQuickItem *item) const
    {
        QVariantList runs;
        int first = -1, last = -2;
        for (const int row : inkRows(item)) {
            if (row != last + 1) {
                if (first >= 0)
                    runs.append(QVariant(QVariantList{first, last}));
                first = row;
            }
            last = row;
        }
        if (first >= 0)
            runs.append(QVariant(QVariantList{first, last}));
        return runs;
    }
    // The texts under `item` drawn over each other, one line each.
    Q_INVOKABLE QStringList overlapping(QQuickItem *item) const { return DrawnText::overlapping(item); }
    // A saved reply to the message `id`: its row shows the Draft mark.
    Q_INVOKABLE void saveDraftFor(const QString &id)
    {
        SavedDraft::Drafts drafts = Mailbox::shared().drafts();
        drafts.insert(id, SavedDraft());
        Mailbox::shared().setDrafts(drafts);
    }
    Q_INVOKABLE QStringList picked() const { return Mailbox::shared().picked().values(); }
    // The engine's start: the list waits for the cached rows, then has them.
    Q_INVOKABLE void listing()
    {
        MailList::shared().setListed(false);
        Mailbox::shared().setMails({});
    }
    Q_INVOKABLE void listed()
    {
        Mailbox::shared().loadDemo();
        MailList::shared().setListed(true);
    }
    Q_INVOKABLE void reset()
    {
        Mailbox::shared().loadDemo();
        Mailbox::shared().setFolder(Folder::inbox);
        Mailbox::shared().setPicked({});
        Mailbox::shared().setToast(std::nullopt);
        Mailbox::shared().setDrafts({});
    }

    QCoro::Task<> older()
    {
        ++m_olderCalls;
        emit olderCallsChanged();
        co_await qCoro(this, &Probe::released);
    }

signals:
    void olderCallsChanged();
    void released();

private:
    int m_olderCalls = 0;
};

class Setup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        Kit::prepareWindows(); // the text drawn as the program draws it
        // Logos are looked up against a closed loopback port: never the internet.
        Defaults::standard().set(QStringLiteral("faviconEndpoint"), QStringLiteral("http://127.0.0.1:9"));
        Mailbox::registerQml();
        Mailbox::shared().loadDemo();
        MailList::shared().hooks.loadOlder = [this](std::optional<QString>, QStringList) { return m_probe.older(); };
        // The row menu's snooze picks, as the program gives them; snoozing itself is not
        // reached here.
        MailList::shared().hooks.snoozePicks = [](const QDateTime &now) {
            QList<MailList::Choice> picks;
            for (const When::Choice &choice : When::snooze(now))
                picks.append({choice.title, choice.symbol, choice.date});
            return picks;
        };
        MailList::shared().hooks.snooze = [](const Mail &, const QDateTime &) {};
    }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        engine->rootContext()->setContextProperty(QStringLiteral("probe"), &m_probe);
    }

private:
    Probe m_probe;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_listcard, Setup)
#include "tst_listcard.moc"
