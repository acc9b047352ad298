// The reader card over the demo mailbox in a real window: the toolbar of each of the first
// rows offers exactly the items its message and account call for, the faces follow the
// mailbox, and a toolbar click reaches the mail actions.
#include "prefs/Prefs.h"
#include "mailbox/Mailbox.h"
#include "model/Theme.h"
#include "views/kit/Look.h"
#include "views/main/Keys.h"
#include "views/reader/BodyProfile.h"
#include "views/reader/Reader.h"
#include "support/QuickWindow.h"

#include <QDir>
#include <QPainter>
#include <QPdfWriter>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QtQuickTest/quicktest.h>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tidewick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_ListPlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_TimePlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_ReaderPlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_MainPlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_CalendarPlugin)

namespace {

// The reader's source for a message whose body is in the cache: `html` for every message.
struct CachedBody : BodySource {
    explicit CachedBody(QString html) : html(std::move(html)) {}
    QString html;
    std::optional<Opened> cached(const Mail &) override
    {
        Opened opened;
        opened.html = html;
        return opened;
    }
    QCoro::Task<Opened> body(Mail mail) override { co_return *cached(mail); }
    void markRead(Mail) override {}
    void prefetch(const QList<Mail> &) override {}
    QCoro::Task<> conversation(Mail) override { co_return; }
    std::optional<double> height(const QString &) override { return std::nullopt; }
    void rememberHeight(const QString &, double) override {}
    QCoro::Task<QUrl> file(Attachment, std::optional<QUrl>) override { co_return QUrl(); }
    QCoro::Task<QByteArray> original(Mail) override { co_return QByteArray(); }
};

} // namespace

class TestReaderCard : public QObject {
    Q_OBJECT

    QQmlApplicationEngine *engine = nullptr;
    QQuickWindow *window = nullptr;
    QQuickItem *card = nullptr;

    Mailbox &box() { return Mailbox::shared(); }

    // The items of the toolbar's row in order, the buttons of its inner row in its place.
    static QList<QQuickItem *> rowItems(QQuickItem *row)
    {
        QList<QQuickItem *> items;
        for (QQuickItem *child : row->childItems()) {
            if (child->objectName() == QLatin1String("toolCells"))
                items += child->childItems();
            else
                items.append(child);
        }
        return items;
    }

    // The toolbar items the window shows now, in order.
    QStringList shownItems()
    {
        QStringList items;
        const auto row = card->property("toolbar").value<QQuickItem *>()->property("row").value<QQuickItem *>();
        for (QQuickItem *child : rowItems(row))
            if (child->objectName().startsWith(QLatin1String("tool-")) && child->isVisible() && child->width() > 0)
                items.append(child->objectName().mid(5));
        items.removeAll(QStringLiteral("more"));
        return items;
    }

    // The items waiting in the toolbar's more menu, in order.
    static QStringList moreItems(QQuickItem *strip)
    {
        QStringList items;
        for (const QVariant &item : strip->property("hidden").toList())
            items.append(item.toMap().value(QStringLiteral("id")).toString());
        return items;
    }

    // What the toolbar must offer for `m` with every part plugged in.
    QStringList expected(const Mail &m)
    {
        const bool spam = m.labels.contains(QStringLiteral("SPAM"));
        const std::optional<Account> account = box().account(m.account);
        QStringList items{"reply", "archive", "star", "read", "trash"};
        if (!spam)
            items << "spam";
        items << "snooze" << "move";
        if (account && !account->isImap())
            items << "label";
        items << "mute" << "meeting" << "print" << "original";
        if (spam)
            items << "notSpam";
        // No AI provider (AI is off) and demo bodies carry no List-Unsubscribe.
        if (account)
            items << "account";
        return items;
    }

private slots:
    void initTestCase()
    {
        Mailbox::registerQml();
        Prefs::shared().setAiEnabled(false);
        Prefs::shared().setMarkReadDelay(0);
        box().loadDemo();
        // Every part the toolbar can call is plugged in.
        Keys::hooks().reply = [](Mailbox &, bool) {};
        Reader::hooks().print = [](Mail) {};
        Reader::hooks().schedule = [](Mail) {};
        Reader::hooks().findTasks = [](Mail, QString) {};
        engine = new QQmlApplicationEngine(this);
        engine->addImportPath(QStringLiteral("qrc:/"));
        engine->loadData(R"(
            import QtQuick
            import Tidewick.Reader
            Window {
                width: 1300
                height: 800
                visible: true
                ReaderCard {
                    objectName: "card"
                    anchors.fill: parent
                    labelPicker: Component {
                        Item {
                            property bool labelAs
                            property bool compact
                            property string account
                            property string messageId
                            property bool toggled: false
                            function toggle() { toggled = !toggled }
                            implicitWidth: 34
                            implicitHeight: 30
                        }
                    }
                    snoozeMenu: Component { Item { objectName: "snoozeMenu"; implicitWidth: 200; implicitHeight: 40 } }
                    composer: Component { Item { objectName: "composer"; implicitHeight: 120 } }
                }
            })");
        QVERIFY(!engine->rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().first());
        QVERIFY(window);
        card = window->findChild<QQuickItem *>(QStringLiteral("card"));
        QVERIFY(card);
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    void cleanup() { window->setWidth(1300); }

    void toolbarOfTheFirstRows()
    {
        const QList<Mail> rows = box().visible().mid(0, 8);
        QVERIFY(rows.size() >= 5);
        for (const Mail &row : rows) {
            box().setSelected(row.id());
            QTRY_VERIFY(Reader::shared().loaded());
            const Mail m = *box().current(); // read now: opening marked it read
            QTRY_COMPARE(shownItems(), expected(m));
            const QVariantList items = Reader::shared().property("toolbar").toList();
            const QVariantMap star = items.at(2).toMap();
            const bool starred = m.labels.contains(QStringLiteral("STARRED"));
            QCOMPARE(star.value("label").toString(), starred ? QStringLiteral("Unstar") : QStringLiteral("Star"));
            QCOMPARE(items.at(3).toMap().value("label").toString(), QStringLiteral("Mark unread"));
        }
    }

    // The reader card's widths at the window's minimum width (1080): beside the list
    // (542), with the sender card open (346: the list gave up width down to its 300), with
    // it open at text scale 1.2 and above (286), and narrower still. Every button the row
    // keeps lies whole inside the card, the rest are in the more menu in their order, and
    // the account's address is whole while a button could still give way.
    void narrowCardMovesButtonsToTheMoreMenu_data()
    {
        QTest::addColumn<int>("width");
        for (int width : {1300, 542, 346, 286, 200})
            QTest::newRow(qPrintable(QString::number(width))) << width;
    }
    void narrowCardMovesButtonsToTheMoreMenu()
    {
        QFETCH(int, width);
        box().setSelected(box().visible().first().id());
        QTRY_VERIFY(Reader::shared().loaded());
        const QStringList all = expected(*box().current());
        window->setWidth(width);
        QTRY_COMPARE(card->width(), qreal(width));
        auto *strip = card->property("toolbar").value<QQuickItem *>();
        // The row's buttons, then the menu's, then the account at the row's end.
        const auto offered = [&] {
            QStringList row = shownItems();
            const bool account = row.removeAll(QStringLiteral("account")) > 0;
            return row + moreItems(strip) + (account ? QStringList{QStringLiteral("account")} : QStringList());
        };
        QTRY_COMPARE(offered(), all);
        const bool more = !moreItems(strip).isEmpty();
        QCOMPARE(strip->property("more").value<QQuickItem *>()->isVisible(), more);
        QCOMPARE(width < 1300, more);
        // Laid out at the next polish: every shown item inside the card, the address whole
        // while there are buttons in the row.
        const auto row = strip->property("row").value<QQuickItem *>();
        const auto outside = [&] {
            QStringList out;
            for (QQuickItem *child : rowItems(row)) {
                if (!child->objectName().startsWith(QLatin1String("tool-")) || !child->isVisible())
                    continue;
                const QRectF inCard = child->mapRectToItem(card, QRectF(0, 0, child->width(), child->height()));
                if (inCard.left() < 0 || inCard.right() > card->width() + 0.5)
                    out.append(child->objectName());
                if (child->objectName() == QLatin1String("tool-account") && shownItems().size() > 2 &&
                    child->width() < strip->property("accountWidth").toReal())
                    out.append(QStringLiteral("cut address"));
            }
            return out;
        };
        QTRY_COMPARE(outside(), QStringList());
        // The sender's name is whole at the window's minimum width: the date goes under it
        // when both do not fit side by side.
        QQuickItem *name = drawnItem(card, QStringLiteral("senderName"));
        QVERIFY(name);
        if (width >= 286)
            QTRY_VERIFY(!name->property("truncated").toBool());
    }

    // At the window's minimum width with the sender card open (the card 346 wide at text
    // scale 1.0, 286 at 1.2 and above) a long sender name wraps inside the card rather than
    // being cut, as does a long address, and the date goes under them.
    void aLongSenderNameIsWhole_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("width");
        QTest::newRow("1.0") << 1.0 << 346;
        QTest::newRow("1.4") << 1.4 << 286;
    }
    void aLongSenderNameIsWhole()
    {
        QFETCH(double, scale);
        QFETCH(int, width);
        const QString longName = QStringLiteral("Marisol Etxeberria-Lindqvist from Pennrook Support");
        const QString longAddress = QStringLiteral("marisol.etxeberria-lindqvist@support.pennrook.example");
        const QString id = box().visible().first().id();
        QList<Mail> mails = box().mails();
        for (Mail &mail : mails)
            if (mail.id() == id) {
                mail.fromName = longName;
                mail.fromEmail = longAddress;
            }
        box().setMails(mails);
        box().setSelected(id);
        Prefs::shared().setTextScale(scale);
        window->setWidth(width);
        QTRY_COMPARE(card->width(), qreal(width));
        QQuickItem *name = nullptr;
        QTRY_VERIFY((name = drawnItem(card, QStringLiteral("senderName"))) && name->property("text") == longName);
        QTRY_VERIFY(!name->property("truncated").toBool() && name->property("lineCount").toInt() > 1);
        const QRectF drawn = name->mapRectToItem(card, QRectF(0, 0, name->width(), name->height()));
        QVERIFY2(drawn.left() >= 0 && drawn.right() <= width, qPrintable(QString::number(drawn.right())));
        QVERIFY(name->height() >= name->property("contentHeight").toReal());
        // The address has no line limit either: it breaks inside itself rather than end in "…".
        QQuickItem *address = drawnItem(card, QStringLiteral("senderAddress"));
        QVERIFY(address);
        QCOMPARE(address->property("text").toString(), longAddress);
        QVERIFY(!address->property("truncated").toBool());
        const QRectF addressDrawn = address->mapRectToItem(card, QRectF(0, 0, address->width(), address->height()));
        QVERIFY2(addressDrawn.right() <= width, qPrintable(QString::number(addressDrawn.right())));
        QVERIFY(address->height() >= address->property("contentHeight").toReal());
        QQuickItem *date = drawnItem(card, QStringLiteral("date"));
        QVERIFY(date);
        QVERIFY(date->mapToItem(card, QPointF(0, 0)).y() >= addressDrawn.bottom());
        Prefs::shared().setTextScale(1.0);
        box().loadDemo();
    }

    // The more menu's items act as their buttons do: Show original opens the raw source,
    // Snooze the snooze menu under the more button, Move to the picker.
    void moreMenuItemsAct()
    {
        box().setSelected(box().visible().first().id());
        QTRY_VERIFY(Reader::shared().loaded());
        window->setWidth(286);
        auto *strip = card->property("toolbar").value<QQuickItem *>();
        QTRY_VERIFY(moreItems(strip).contains(QStringLiteral("original")));
        QVERIFY(moreItems(strip).contains(QStringLiteral("snooze")));
        QVERIFY(moreItems(strip).contains(QStringLiteral("move")));
        const auto choose = [&](const QString &id) {
            auto *more = strip->property("more").value<QQuickItem *>();
            QTest::mouseClick(window, Qt::LeftButton, {}, more->mapToScene(QPointF(more->width() / 2, more->height() / 2)).toPoint());
            QObject *menu = strip->property("overflowMenu").value<QObject *>();
            QTRY_VERIFY(menu->property("opened").toBool());
            QQuickItem *entry = nullptr;
            QTRY_VERIFY((entry = drawnItem(window->contentItem(), QStringLiteral("more-") + id)) && entry->width() > 0);
            // The menu's list places its entries at its next polish.
            QVERIFY(QQuickTest::qWaitForPolish(window));
            QTest::mouseClick(window, Qt::LeftButton, {}, entry->mapToScene(QPointF(entry->width() / 2, entry->height() / 2)).toPoint());
            QTRY_VERIFY(!menu->property("opened").toBool());
        };
        choose(QStringLiteral("original"));
        QTRY_VERIFY(box().original().has_value());
        box().setOriginal(std::nullopt);

        choose(QStringLiteral("snooze"));
        QTRY_VERIFY(box().snoozing());
        QQuickItem *snoozeMenu = nullptr;
        QTRY_VERIFY((snoozeMenu = drawnItem(window->contentItem(), QStringLiteral("snoozeMenu"))));
        QTRY_VERIFY(snoozeMenu->isVisible());
        // Under the button near the window's edge, the popover moves inside the window
        // rather than being narrowed to fit, which cut its picks' times.
        const QRectF shown = snoozeMenu->mapRectToScene(QRectF(0, 0, snoozeMenu->width(), snoozeMenu->height()));
        QVERIFY2(snoozeMenu->width() >= snoozeMenu->implicitWidth() && shown.right() <= window->width(),
                 qPrintable(QStringLiteral("%1 wide of %2, right edge at %3").arg(snoozeMenu->width()).arg(snoozeMenu->implicitWidth()).arg(shown.right())));
        box().setSnoozing(false);

        choose(QStringLiteral("move"));
        // The cell holds the loader of the picker the card was given.
        QQuickItem *cell = drawnItem(card, QStringLiteral("tool-move"), false);
        QVERIFY(cell && !cell->childItems().isEmpty() && !cell->childItems().first()->childItems().isEmpty());
        QQuickItem *picker = cell->childItems().first()->childItems().first();
        QTRY_VERIFY(picker->property("toggled").toBool());
    }

    void spamAndAPartMissing()
    {
        // A message in Spam offers Not spam in place of Report spam.
        const Mail first = box().visible().first();
        box().changeMails([&](QList<Mail> &mails) {
            for (Mail &m : mails)
                if (m.id() == first.id())
                    m.labels.insert(QStringLiteral("SPAM"));
        });
        box().setSelected(first.id());
        QTRY_COMPARE(shownItems(), expected(*box().current()));
        QVERIFY(shownItems().contains(QStringLiteral("notSpam")));
        box().changeMails([&](QList<Mail> &mails) {
            for (Mail &m : mails)
                if (m.id() == first.id())
                    m.labels.remove(QStringLiteral("SPAM"));
        });

        // Without the printer nothing offers to print.
        const auto print = Reader::hooks().print;
        Reader::hooks().print = nullptr;
        box().setSelected(box().visible().at(1).id());
        QTRY_VERIFY(!shownItems().contains(QStringLiteral("print")));
        Reader::hooks().print = print;
    }

    void starFromTheToolbar()
    {
        const Mail m = box().visible().at(2);
        box().setSelected(m.id());
        QTRY_COMPARE(Reader::shared().currentId(), m.id());
        const bool starred = m.labels.contains(QStringLiteral("STARRED"));
        const auto row = card->property("toolbar").value<QQuickItem *>()->property("row").value<QQuickItem *>();
        QQuickItem *star = nullptr;
        for (QQuickItem *child : rowItems(row))
            if (child->objectName() == QLatin1String("tool-star"))
                star = child;
        QVERIFY(star);
        QTRY_VERIFY(star->x() > 0); // laid out after Reply
        QTest::mouseClick(window, Qt::LeftButton, {}, star->mapToScene(QPointF(star->width() / 2, star->height() / 2)).toPoint());
        QTRY_COMPARE(box().current()->labels.contains(QStringLiteral("STARRED")), !starred);
    }

    // Each tile shows its file's symbol and size, and a click reaches the strip.
    void attachmentTiles()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        QQmlComponent component(engine);
        component.setData(R"(
            import Tidewick.Reader
            Attachments {
                width: 700
                files: [{ name: "plan.pdf", mime: "application/pdf", size: 2500, id: "2", message: "m", account: "a" },
                        { name: "notes.txt", mime: "text/plain", size: 120, id: "3", message: "m", account: "a" }]
            })", QUrl(QStringLiteral("qrc:/walk/Tiles.qml")));
        auto *strip = qobject_cast<QQuickItem *>(component.create());
        QVERIFY2(strip, qPrintable(component.errorString()));
        strip->setParentItem(window->contentItem());
        QObject *shelf = strip->property("shelf").value<QObject *>();
        QVERIFY(shelf);
        for (int index : {0, 1}) {
            QQuickItem *tile = nullptr;
            QTRY_VERIFY((tile = drawnItem(strip, QStringLiteral("attachment-") + QString::number(index), false)));
            QTRY_VERIFY(tile->isVisible() && tile->width() > 0);
            QCOMPARE(tile->property("sizeText").toString(), QLocale().formattedDataSize(index ? 120 : 2500, 1, QLocale::DataSizeSIFormat));
            bool symbolShown = false;
            for (QQuickItem *icon : tile->findChildren<QQuickItem *>())
                if (icon->property("symbol").isValid() && !icon->property("symbol").toString().isEmpty())
                    symbolShown = true;
            QVERIFY(symbolShown);
        }
        QSignalSpy finished(shelf, SIGNAL(finished(QString, QUrl)));
        QQuickItem *first = drawnItem(strip, QStringLiteral("attachment-0"), false);
        QTest::mouseClick(window, Qt::LeftButton, {}, first->mapToScene(QPointF(20, first->height() / 2)).toPoint());
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).toString(), QStringLiteral("2"));
        delete strip;
    }

    // Preview shows a PDF's pages and a forwarded message in the window itself.
    void previewShowsItInTheWindow_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<QString>("shown");
        QTest::newRow("PDF") << "plan.pdf" << "application/pdf" << "previewPage";
        QTest::newRow("forwarded message") << "Lunch.eml" << "message/rfc822" << "previewBody";
    }
    void previewShowsItInTheWindow()
    {
        QFETCH(QString, name);
        QFETCH(QString, mime);
        QFETCH(QString, shown);
        QTemporaryDir folder;
        const QString path = folder.filePath(name);
        if (mime == QLatin1String("application/pdf")) {
            QPdfWriter writer(path);
            QPainter painter(&writer);
            painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 40));
            painter.drawText(QPointF(400, 1200), QStringLiteral("Quarterly plan"));
            writer.newPage();
            painter.drawText(QPointF(400, 1200), QStringLiteral("Second page"));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("From: Cy <cy@example.test>\r\nDate: Tue, 3 Mar 2026 10:00:00 +0000\r\nSubject: Lunch\r\n\r\n"
                       "See you at noon.\r\n");
        }
        struct Files : BodySource {
            QString path;
            std::optional<Opened> cached(const Mail &) override { return std::nullopt; }
            QCoro::Task<Opened> body(Mail) override { co_return Opened(); }
            void markRead(Mail) override {}
            void prefetch(const QList<Mail> &) override {}
            QCoro::Task<> conversation(Mail) override { co_return; }
            std::optional<double> height(const QString &) override { return std::nullopt; }
            void rememberHeight(const QString &, double) override {}
            QCoro::Task<QUrl> file(Attachment, std::optional<QUrl>) override { co_return QUrl::fromLocalFile(path); }
            QCoro::Task<QByteArray> original(Mail) override { co_return QByteArray(); }
        } files;
        files.path = path;
        Reader::shared().setSource(&files);
        const auto restore = qScopeGuard([] { Reader::shared().setSource(nullptr); });

        // No fault of a view (the web engine has its own say, which is not one).
        QTest::failOnWarning(QRegularExpression(QStringLiteral("qml|TypeError|Binding loop|ReferenceError")));
        QQmlComponent component(engine);
        component.setData(QStringLiteral(R"(
            import Tidewick.Reader
            Attachments {
                width: 700
                files: [{ name: "%1", mime: "%2", size: 2500, id: "%1", message: "m", account: "a" }]
            })").arg(name, mime).toUtf8(), QUrl(QStringLiteral("qrc:/walk/Preview.qml")));
        std::unique_ptr<QQuickItem> strip(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY2(strip, qPrintable(component.errorString()));
        strip->setParentItem(window->contentItem());
        QQuickItem *tile = nullptr;
        QTRY_VERIFY((tile = drawnItem(strip.get(), QStringLiteral("attachment-0"), false)) && tile->width() > 0);
        QTest::mouseClick(window, Qt::LeftButton, {}, tile->mapToScene(QPointF(20, tile->height() / 2)).toPoint());
        QObject *shelf = strip->property("shelf").value<QObject *>();
        QTRY_COMPARE_WITH_TIMEOUT(shelf->property("preview").toMap().value("kind").toString(),
                                  shown == QLatin1String("previewPage") ? QStringLiteral("pdf") : QStringLiteral("message"), 20000);
        QQuickItem *content = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((content = drawnItem(window->contentItem(), shown, false)) && content->isVisible(), 20000);
        if (shown == QLatin1String("previewPage")) {
            QTRY_COMPARE_WITH_TIMEOUT(content->property("status").toInt(), 1, 20000); // Image.Ready
            QVERIFY(content->property("implicitWidth").toReal() > 100);
            QQuickItem *list = drawnItem(window->contentItem(), QStringLiteral("previewPages"), false);
            QVERIFY(list && list->property("count").toInt() == 2);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(content->property("coordinator").value<QObject *>()->property("height").toReal() > 0, 30000);
            QQuickItem *subject = drawnItem(window->contentItem(), QStringLiteral("previewSubject"), false);
            QVERIFY(subject);
            QCOMPARE(subject->property("text").toString(), QStringLiteral("Lunch"));
        }
        QTest::qWait(500); // the page drawn for the screenshot
        QDir().mkpath(QStringLiteral(TIDEWICK_ARTEFACTS));
        window->grabWindow().save(QStringLiteral(TIDEWICK_ARTEFACTS "/preview-%1.png").arg(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-')));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(shelf->property("preview").toMap().isEmpty());
    }

    // A plain-text message read from the cache, shown while the theme switches: its body
    // stays see-through, on the card's own colour, and so when it is opened again.
    void plainBodyFollowsAThemeSwitch()
    {
        CachedBody bodies(QStringLiteral("<pre>Plain text kept in the cache.\nA second line.</pre>"));
        Themes::apply(Theme::light);
        box().setSelected(std::nullopt);
        box().setDemo(false);
        Reader::shared().setSource(&bodies);
        const auto restore = qScopeGuard([&] {
            box().setSelected(std::nullopt);
            Reader::shared().setSource(nullptr);
            box().setDemo(true);
            Themes::apply(Theme::autoTheme);
        });
        // How far the body's colour just inside its top right corner is from the card's
        // just beside it.
        const auto apart = [&] {
            QQuickItem *body = card->property("body").value<QQuickItem *>();
            if (!body || body->width() < 40 || body->height() < 8)
                return -1;
            const QImage shot = window->grabWindow();
            const qreal ratio = shot.devicePixelRatio();
            const auto at = [&](qreal x) { return shot.pixelColor((body->mapToScene(QPointF(x, 3)) * ratio).toPoint()); };
            const QColor inside = at(body->width() - 4), beside = at(body->width() + 9);
            return std::abs(inside.red() - beside.red()) + std::abs(inside.green() - beside.green())
                 + std::abs(inside.blue() - beside.blue());
        };
        const QList<Mail> rows = box().visible();
        for (const QString &id : {rows.at(0).id(), rows.at(1).id(), rows.at(0).id()}) {
            box().setSelected(id);
            QTRY_VERIFY_WITH_TIMEOUT(Reader::shared().loaded() && Reader::shared().html().contains(QStringLiteral("cache")), 20000);
            for (const Theme look : {Theme::dark, Theme::light, Theme::dark}) {
                Themes::apply(look);
                QTRY_COMPARE(Look::shared().dark(), look == Theme::dark);
                QTRY_VERIFY_WITH_TIMEOUT(apart() >= 0 && apart() <= 12, 20000);
            }
        }
    }

    void faces()
    {
        box().setSelected(std::nullopt);
        QCOMPARE(Reader::shared().face(), QStringLiteral("empty"));
        box().setSelected(box().visible().first().id());
        QCOMPARE(Reader::shared().face(), QStringLiteral("conversation"));
        box().setDraft(Draft());
        QCOMPARE(Reader::shared().face(), QStringLiteral("compose"));
        QTRY_VERIFY(window->findChild<QQuickItem *>(QStringLiteral("composer")));
        box().setDraft(std::nullopt);
        QCOMPARE(Reader::shared().face(), QStringLiteral("conversation"));
    }

    // "Load images" on a message whose images cannot come (nothing listens where they
    // are) says so under the banner's place.
    void loadImagesThatBringNoneSaySo()
    {
        CachedBody bodies(QStringLiteral("<p>Our news</p><img src=\"http://127.0.0.1:9/hero.png\" width=\"40\" height=\"40\">"));
        Prefs::shared().setBlockRemoteImages(true);
        box().setSelected(std::nullopt);
        box().setDemo(false);
        Reader::shared().setSource(&bodies);
        box().setSelected(box().visible().first().id());
        QQuickItem *load = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((load = drawnItem(card, QStringLiteral("loadImages"))) && load->width() > 0, 30000);
        QVERIFY(!drawnItem(card, QStringLiteral("imagesMissing")));
        QTest::mouseClick(window, Qt::LeftButton, {}, load->mapToScene(QPointF(load->width() / 2, load->height() / 2)).toPoint());
        QTRY_VERIFY_WITH_TIMEOUT(drawnItem(card, QStringLiteral("imagesMissing")), 30000);
        QVERIFY(!drawnItem(card, QStringLiteral("remoteBanner")));
        QDir().mkpath(QStringLiteral(TIDEWICK_ARTEFACTS));
        window->grabWindow().save(QStringLiteral(TIDEWICK_ARTEFACTS "/images-missing.png"));
        box().setSelected(std::nullopt);
        Reader::shared().setSource(nullptr);
        box().setDemo(true);
    }
};

int main(int argc, char **argv)
{
    BodyProfile::prepareProcess();
    QGuiApplication app(argc, argv);
    TestReaderCard test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_readercard.moc"
