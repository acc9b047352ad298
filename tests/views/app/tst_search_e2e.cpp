// The search field and the command palette in the real window over a Dovecot account, as
// a user meets them: suggestions while typing (bold words, chips, one row per
// conversation, computed once per pause), the arrow keys and Return, the server search,
// a subject written as HTML that stays text and loads nothing; Ctrl+K, "arch" and Return
// archiving on the server, letters typed into the palette leaving mail alone, and the
// three ways to close it. Screenshots of the dropdown and the palette are read back by OCR.
#include "support/Ocr.h"
#include "support/RootWindow.h"
#include "imap/DovecotFixture.h"
#include "imap/ServerSubjects.h"

#include "actions/Actions.h"
#include "app/Root.h"
#include "imap/IMAPSync.h"
#include "mailbox/Mailbox.h"
#include "mailbox/QueryFilter.h"
#include "platform/Async.h"
#include "prefs/Prefs.h"
#include "sync/Sync.h"
#include "views/app/MenuCommands.h"
#include "views/main/Suggest.h"
#include "views/reader/BodyProfile.h"
#include "views/reader/Reader.h"

#include <QDir>
#include <QGuiApplication>
#include <QHostInfo>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

using namespace Qt::StringLiterals;

namespace {

QByteArray message(const QString &from, const QString &subject, int n)
{
    return u"From: %1\r\nTo: tester@example.test\r\nSubject: %2\r\nMessage-ID: <m%3@example.test>\r\n"
           "Content-Type: text/plain; charset=utf-8\r\n\r\nhello\r\n"_s.arg(from, subject)
        .arg(n)
        .toUtf8();
}

// The words OCR read in a picture, in reading order; empty when OCR is not installed.
QString ocr(const QImage &image, const QString &path)
{
    if (QStandardPaths::findExecutable(u"tesseract"_s).isEmpty())
        return {};
    return ocrText(image, path).value_or(QString());
}

// Whether the texts appear in this order in the OCR'd text.
bool inOrder(const QString &read, const QStringList &texts)
{
    qsizetype at = 0;
    for (const QString &text : texts) {
        at = read.indexOf(text, at, Qt::CaseInsensitive);
        if (at < 0)
            return false;
        at += text.size();
    }
    return true;
}

} // namespace

class TestSearchE2E : public QObject {
    Q_OBJECT

    DovecotFixture dovecot;
    QTemporaryDir scratch;
    QTcpServer images; // where the HTML subject would load its picture from
    int imageRequests = 0;
    std::unique_ptr<IMAPConnection> other;
    std::unique_ptr<Sync> sync;
    std::unique_ptr<IMAPSync> engine;
    std::unique_ptr<Root::EngineBodies> bodies;
    std::unique_ptr<Root::WindowShell> shell;
    MenuCommands commands;
    QQmlApplicationEngine *qml = nullptr;
    QQuickWindow *window = nullptr;
    Suggest *suggest = nullptr;
    Account account;

    Mailbox &box() { return Mailbox::shared(); }

    // Items by name in the visual tree: delegates and loaded items have no QObject parent there.
    static void collect(QQuickItem *item, const QString &name, QList<QQuickItem *> &found)
    {
        if (item->objectName() == name)
            found.append(item);
        for (QQuickItem *child : item->childItems())
            collect(child, name, found);
    }
    QQuickItem *find(const char *name)
    {
        QList<QQuickItem *> found;
        collect(window->contentItem(), QLatin1String(name), found);
        if (found.isEmpty())
            qFatal("no item %s", name);
        return found.first();
    }
    QList<QQuickItem *> all(const char *name)
    {
        QList<QQuickItem *> found, shown;
        collect(window->contentItem(), QLatin1String(name), found);
        for (QQuickItem *item : found)
            if (item->isVisible())
                shown.append(item);
        return shown;
    }
    void activate()
    {
        if (QGuiApplication::focusWindow() != window) {
            window->requestActivate();
            QVERIFY(QTest::qWaitForWindowActive(window));
        }
    }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        activate();
        QTest::keyClick(window, Qt::Key(key), modifiers);
    }
    void click(QQuickItem *item, QPointF at = QPointF(-1, -1))
    {
        activate();
        if (at.x() < 0)
            at = QPointF(item->width() / 2, item->height() / 2);
        QTest::mouseClick(window, Qt::LeftButton, {}, item->mapToScene(at).toPoint());
    }
    // Keys typed one after another, with no pause between them.
    void typeText(const QString &text)
    {
        activate();
        for (const QChar c : text)
            QTest::keyClick(window, c.toLatin1());
    }
    // The search field focused and empty, the suggestions settled.
    void freshSearch()
    {
        box().setSearch(QString());
        find("searchText")->forceActiveFocus();
        QTRY_VERIFY(find("searchText")->hasActiveFocus());
        QTest::qWait(2 * Suggest::pauseMs);
    }
    std::optional<Mail> row(const QString &subject)
    {
        for (const Mail &mail : box().mails())
            if (mail.subject == subject)
                return mail;
        return std::nullopt;
    }

private slots:
    void initTestCase()
    {
        QDir().mkpath(QStringLiteral(TIDEWICK_ARTEFACTS));
        QVERIFY(images.listen(QHostAddress::LocalHost));
        connect(&images, &QTcpServer::newConnection, this, [this] { ++imageRequests; });
        QVERIFY(dovecot.start());
        dovecot.trust(u"ca.pem"_s);
        other = dovecot.signedIn();
        DovecotFixture::makeFolders(*other);
        const QStringList senders{u"Tamsin Quillan <tamsin@quillan.example>"_s, u"Corvin <corvin@wren.example>"_s,
                                  u"Al <al@lark.example>"_s, u"Cy <cy@cobble.example>"_s, u"Ilse <ilse@fen.example>"_s,
                                  u"Odo <odo@moss.example>"_s, u"Pim <pim@reed.example>"_s, u"Ruth <ruth@tarn.example>"_s};
        for (int i = 0; i < senders.size(); ++i)
            Async::wait(other->run(u"APPEND INBOX () \"14-Nov-2026 17:21:47 -0500\""_s,
                                   message(senders.at(i), u"Storefront launch %1"_s.arg(i + 1), i)));
        Async::wait(other->run(u"APPEND INBOX () \"14-Nov-2026 17:21:47 -0500\""_s,
                               message(u"Mallory <m@evil.example>"_s,
                                       u"<img src=\"http://127.0.0.1:%1/x.png\"> storefront pics"_s.arg(images.serverPort()), 20)));
        Async::wait(other->run(u"APPEND INBOX () \"14-Nov-2026 17:21:47 -0500\""_s,
                               message(u"Ann <ann@example.test>"_s, u"Quarterly numbers"_s, 21)));

        Mailbox::registerQml();
        account = dovecot.account();
        box().setDemo(false);
        box().setAccounts({account});
        box().hooks.search = &QueryFilter::make;
        Prefs::shared().setAiEnabled(false);
        std::tie(sync, engine) = dovecot.engine(box(), scratch.filePath(u"mail.sqlite"_s));
        // The filed Sent copy wakes nothing: the test drives the passes itself.
        QObject::disconnect(engine.get(), &IMAPSync::sentFiled, sync.get(), nullptr);
        Async::wait(engine->once(account));
        Async::wait(Actions::services()->reload());
        QCOMPARE(box().mails().size(), 10);
        Root::wirePalette(*sync);
        bodies = std::make_unique<Root::EngineBodies>(*sync);
        Reader::shared().setSource(bodies.get());
        shell = std::make_unique<Root::WindowShell>(*sync, box());
        commands.stateSource = [this] { return shell->menuState(); };
        commands.perform = [this](const QString &id, MenuCommands::Target target) { shell->perform(id, target); };

        qml = new QQmlApplicationEngine(this);
        qml->addImportPath(u"qrc:/"_s);
        qml->rootContext()->setContextProperty(u"commands"_s, &commands);
        qml->rootContext()->setContextProperty(u"tidewick"_s, this);
        // The menu bar's shortcut for the palette, as the application window makes it.
        qml->loadData(R"(
            import QtQuick
            import Tidewick.App
            Window {
                width: 1380
                height: 860
                visible: true
                RootView { anchors.fill: parent }
                Shortcut {
                    sequence: "Ctrl+K"
                    onActivated: commands.trigger("palette")
                }
            })");
        QVERIFY(!qml->rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow *>(qml->rootObjects().first());
        QVERIFY(window);
        activate();
        suggest = qml->singletonInstance<Suggest *>(qmlTypeId("Tidewick.Main", 1, 0, "Suggest"));
        QVERIFY(suggest);
    }

    void cleanupTestCase()
    {
        delete qml;
        qml = nullptr;
        Suggest::setSource(nullptr);
        sync.reset();
        engine.reset();
        other.reset();
        dovecot.stop();
    }

    // Typed in one go: one computation, at most six rows, one per conversation, the words
    // in bold, chips; the picture in a subject is text, and nothing asks for it.
    void typingSuggests()
    {
        freshSearch();
        QSignalSpy updated(suggest, &Suggest::updated);
        QSignalSpy rows(suggest, &Suggest::rowsChanged);
        activate();
        typeText(u"storefro laun"_s);
        QCOMPARE(box().search(), u"storefro laun"_s);
        QTRY_COMPARE(updated.count(), 1);
        QTest::qWait(3 * Suggest::pauseMs);
        QCOMPARE(updated.count(), 1);
        QCOMPARE(rows.count(), 1);
        QCOMPARE(suggest->rowCount(), 6);
        QSet<QString> threads;
        for (const Mail &mail : suggest->rows())
            threads.insert(mail.threadKey());
        QCOMPARE(threads.size(), 6);
        QTRY_VERIFY(find("dropdown")->opacity() == 1);
        const QList<QQuickItem *> shown = all("suggestSubject");
        QCOMPARE(shown.size(), 6);
        QVERIFY(shown.first()->property("text").toString().startsWith(u"<b>Storefro</b>nt <b>laun</b>ch "_s));
        QVERIFY(!all("chip").isEmpty());
        const QImage shot = window->grabWindow();
        const QQuickItem *dropdown = find("dropdown");
        const QRectF area = dropdown->mapRectToScene(QRectF(0, 0, dropdown->width(), dropdown->height()));
        const QString read = ocr(shot.copy(area.toRect()), scratch.filePath(u"dropdown.png"_s));
        shot.save(QStringLiteral(TIDEWICK_ARTEFACTS "/search-dropdown.png"));
        if (!read.isEmpty())
            QVERIFY2(inOrder(read, {u"Has attachment"_s, u"launch"_s, u"All search results"_s}), qPrintable(read));

        // The subject written as HTML: found, shown as text, its picture never asked for.
        freshSearch();
        typeText(u"pics"_s);
        QTRY_COMPARE(suggest->rowCount(), 1);
        QTRY_COMPARE(all("suggestSubject").size(), 1);
        QVERIFY(all("suggestSubject").first()->property("text").toString().startsWith(u"&lt;img src="_s));
        QTest::qWait(500);
        QCOMPARE(imageRequests, 0);
    }

    void chipRewritesTheText()
    {
        freshSearch();
        QSignalSpy updated(suggest, &Suggest::updated);
        typeText(u"quarterly"_s);
        QTRY_COMPARE(updated.count(), 1);
        QTRY_VERIFY(!all("chip").isEmpty());
        QList<QQuickItem *> chips = all("chip");
        QQuickItem *attachment = nullptr;
        for (QQuickItem *chip : chips)
            if (chip->property("modelData").toMap().value(u"op"_s) == u"has:attachment"_s)
                attachment = chip;
        QVERIFY(attachment);
        click(attachment);
        QCOMPARE(box().search(), u"quarterly has:attachment "_s);
    }

    void downAndReturnOpenTheRow()
    {
        freshSearch();
        typeText(u"storefro laun"_s);
        QTRY_VERIFY(suggest->open() && suggest->rowCount() == 6);
        const QString first = suggest->rows().first().id();
        key(Qt::Key_Down);
        QCOMPARE(suggest->pick(), 0);
        key(Qt::Key_Return);
        QCOMPARE(box().selected(), first);
        QCOMPARE(box().search(), QString());
        QVERIFY(!suggest->open());
    }

    // Return with nothing highlighted asks the server, and its hits make the list.
    void returnRunsTheServerSearch()
    {
        freshSearch();
        typeText(u"quarterly"_s);
        QTRY_VERIFY(suggest->open());
        QCOMPARE(suggest->pick(), -1);
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!box().searchHits().isEmpty(), 20000);
        QTRY_VERIFY(!box().searching());
        QCOMPARE(box().visible().size(), 1);
        QCOMPARE(box().visible().first().subject, u"Quarterly numbers"_s);
        box().setSearch(QString());
    }

    void paletteArchivesOnTheServer()
    {
        box().setSearch(QString());
        const Mail open = *row(u"Storefront launch 8"_s);
        box().setSelected(open.id());
        find("rootView")->forceActiveFocus();
        key(Qt::Key_K, Qt::ControlModifier);
        QVERIFY(box().palette());
        QTRY_VERIFY(find("paletteQuery")->hasActiveFocus());
        // A single key typed into the query acts on nothing.
        typeText(u"e"_s);
        QTest::qWait(200);
        QVERIFY(row(u"Storefront launch 8"_s)->labels.contains(u"INBOX"_s));
        QVERIFY(box().palette());
        key(Qt::Key_Backspace);
        typeText(u"re"_s);
        QTRY_VERIFY(!all("paletteRow").isEmpty());
        const QImage shot = window->grabWindow();
        shot.save(QStringLiteral(TIDEWICK_ARTEFACTS "/command-palette.png"));
        const QQuickItem *panel = find("commandPalette");
        const QString read = ocr(shot.copy(panel->mapRectToScene(QRectF(0, 0, panel->width(), panel->height())).toRect()),
                                 scratch.filePath(u"palette.png"_s));
        if (!read.isEmpty())
            QVERIFY2(inOrder(read, {u"Reply"_s, u"Reply All"_s, u"Report Spam"_s}), qPrintable(read));
        for (int i = 0; i < 2; ++i)
            key(Qt::Key_Backspace);
        typeText(u"arch"_s);
        key(Qt::Key_Return);
        QVERIFY(!box().palette());
        QTRY_COMPARE_WITH_TIMEOUT(serverSubjects(*other, u"Archive"_s), QStringList{u"Storefront launch 8"_s}, 20000);
    }

    void paletteCloses()
    {
        find("rootView")->forceActiveFocus();
        key(Qt::Key_K, Qt::ControlModifier);
        QTRY_VERIFY(find("paletteQuery")->hasActiveFocus());
        key(Qt::Key_Escape);
        QVERIFY(!box().palette());

        key(Qt::Key_K, Qt::ControlModifier);
        QVERIFY(box().palette());
        QTRY_VERIFY(find("paletteQuery")->hasActiveFocus());
        // The backdrop, away from the panel, once it has faded in.
        QTRY_COMPARE(find("paletteLayer")->opacity(), 1.0);
        click(window->contentItem(), QPointF(window->width() - 60, window->height() - 60));
        QVERIFY(!box().palette());

        key(Qt::Key_K, Qt::ControlModifier);
        QVERIFY(box().palette());
        QTRY_VERIFY(find("paletteQuery")->hasActiveFocus());
        key(Qt::Key_K, Qt::ControlModifier);
        QVERIFY(!box().palette());
    }

    // Opened with remote images allowed, a mail whose pictures point at this machine (by
    // address, by [::1] and by the machine's own name) makes the window send nothing there.
    void remoteContentStaysOffThisMachine()
    {
        Prefs::shared().setBlockRemoteImages(false);
        const QString port = QString::number(images.serverPort());
        QString html;
        for (const QString &here : {u"127.0.0.1:"_s + port, u"[::1]:"_s + port, QHostInfo::localHostName() + u':' + port})
            html += u"<img src=\"http://%1/a.png\"><img srcset=\"http://%1/b.png 2x\"><video poster=\"http://%1/c.png\"></video>"
                    "<table background=\"http://%1/d.png\"><tr><td>t</td></tr></table>"
                    "<div style=\"background:url('http://%1/e.png')\">x</div>"_s.arg(here);
        Async::wait(other->run(u"APPEND INBOX () \"14-Nov-2026 17:30:00 -0500\""_s,
                               u"From: Mallory <m@evil.example>\r\nTo: tester@example.test\r\nSubject: Pictures from home\r\n"
                               "Message-ID: <pics@example.test>\r\nContent-Type: text/html; charset=utf-8\r\n\r\n"
                               "<p>Our pictures</p>%1\r\n"_s.arg(html).toUtf8()));
        Async::wait(engine->once(account));
        const std::optional<Mail> pictures = row(u"Pictures from home"_s);
        QVERIFY(pictures);
        box().setSelected(pictures->id());
        QTRY_VERIFY_WITH_TIMEOUT(Reader::shared().html().contains(u"Our pictures"_s), 20000);
        // Three posters alone make the body taller than the height assumed before it loads.
        QTRY_VERIFY_WITH_TIMEOUT(Reader::shared().bodyHeight() > 400, 30000);
        QTest::qWait(1500); // room for a stray request to arrive
        QCOMPARE(imageRequests, 0);
    }
};

int main(int argc, char **argv)
{
    BodyProfile::prepareProcess(); // as the program does: the gate of remote content included
    QGuiApplication app(argc, argv);
    TestSearchE2E test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_search_e2e.moc"
