// The composer card in a real window over the demo mailbox: the first focus, picking a
// suggested person with the keys, attachments up to the limit, the send keys, the From
// menu and the AI check's answer (with a stand-in checker).
#include "support/QuickWindow.h"

#include "prefs/Prefs.h"
#include "mailbox/Mailbox.h"
#include "views/compose/ComposeController.h"
#include "views/compose/ComposeSource.h"
#include "views/compose/DraftBuilders.h"
#include "views/compose/FromMenu.h"
#include "views/main/Focus.h"
#include "views/main/Keys.h"

#include <QCoroTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tidewick_ComposePlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_ListPlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_TimePlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_SettingsPlugin)

namespace {

// Answers a check only when told to, so the test can type while it runs.
class HeldChecker : public DraftChecker {
public:
    QList<Draft> asked;
    CheckAnswer answer;
    bool held = false;

    void release() { held = false; }
    QCoro::Task<CheckAnswer> check(Draft draft) override
    {
        asked.append(draft);
        held = true;
        while (held)
            co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        co_return answer;
    }
};

// People on the "server": each look-up waits until released, so an old one can be made to
// answer after a newer one started.
class HeldPeople : public ComposeSource {
public:
    QStringList asked;
    int released = 0;

    QCoro::Task<Opened> body(Mail) override { co_return Opened(); }
    QCoro::Task<QUrl> file(Attachment) override { co_return QUrl(); }
    QCoro::Task<QList<Contact>> people(QString text) override
    {
        const int number = int(asked.size());
        asked.append(text);
        while (released <= number)
            co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        co_return QList<Contact>{{QStringLiteral("Server ") + text, text + QStringLiteral("@server.io")},
                                 {QStringLiteral("Tamsin Quillan"), QStringLiteral("tamsin.quillan@gmail.com")}};
    }
};

QUrl sizedFile(const QTemporaryDir &dir, const QString &name, qint64 bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.resize(bytes);
    return QUrl::fromLocalFile(path);
}

} // namespace

class TestComposeView : public QObject {
    Q_OBJECT

    QuickWindow window;
    QQuickItem *card = nullptr;
    HeldChecker checker;

    ComposeController *controller() const { return card->property("controller").value<ComposeController *>(); }
    QQuickItem *find(const char *name) const { return card->findChild<QQuickItem *>(QString::fromLatin1(name)); }

    void openCard()
    {
        delete card;
        card = window.make("ComposeView { width: 800; height: 700 }");
        QVERIFY(card);
    }

private slots:
    void initTestCase()
    {
        Mailbox::registerQml();
        QVERIFY(window.open("import QtQuick\nimport Tidewick.Compose\n", {800, 700}));
    }
    void init()
    {
        Mailbox &box = Mailbox::shared();
        box.loadDemo();
        box.setDraft(std::nullopt);
        box.setDrafts({});
        Keys::composeNew(box);
        openCard();
    }
    void cleanup()
    {
        delete card;
        card = nullptr;
        Composing::setChecker(nullptr);
    }

    // A new message with an empty To starts there; Down twice and Return take the third
    // person, and the keys stay in the field for the next one.
    void pickSuggestionWithKeys()
    {
        QQuickItem *to = find("toField");
        QTRY_VERIFY(to->hasActiveFocus());
        QTest::keyClick(window.view, Qt::Key_T);
        ComposeController *c = controller();
        QTRY_VERIFY(c->suggestions().size() >= 1);
        QVERIFY(find("suggestions")->isVisible());
        const QList<Contact> offered = c->suggestions();
        const int steps = std::min<int>(2, offered.size() - 1);
        for (int i = 0; i < steps; ++i)
            QTest::keyClick(window.view, Qt::Key_Down);
        QCOMPARE(c->pick(), steps);
        QTest::keyClick(window.view, Qt::Key_Return);
        // The person goes in with the name the suggestion shows.
        const Contact &taken = offered.at(steps);
        QVERIFY(!taken.name.isEmpty());
        QCOMPARE(Mailbox::shared().draft()->to, taken.name + QStringLiteral(" <") + taken.email + QStringLiteral(">, "));
        QVERIFY(to->hasActiveFocus());
        QVERIFY(c->suggestions().isEmpty()); // the next token is empty
        // With nothing to take, Return goes on to the subject.
        QTest::keyClick(window.view, Qt::Key_Return);
        QTRY_VERIFY(find("subjectField")->hasActiveFocus());
    }

    // The server is asked after a pause, only for two characters or more; an answer for
    // an older token is dropped; a person found locally is listed once, at the local place.
    void serverSuggestions()
    {
        HeldPeople server;
        Composing::setSource(&server);
        Mailbox::shared().setDemo(false);
        ComposeController *c = controller();
        QTRY_VERIFY(find("toField")->hasActiveFocus());
        QTest::keyClick(window.view, Qt::Key_T);
        QTest::qWait(2 * ComposeController::lookupPause);
        QCOMPARE(server.asked, QStringList());
        QTest::keyClick(window.view, Qt::Key_A);
        QTRY_COMPARE(server.asked, QStringList{"ta"});
        QTest::keyClick(window.view, Qt::Key_M);
        QTRY_COMPARE(server.asked, (QStringList{"ta", "tam"}));
        server.released = 1; // the older answer arrives last-but-not-current
        QTest::qWait(100);
        QVERIFY(c->remote().isEmpty());
        server.released = 2;
        QTRY_COMPARE(c->remote().size(), 2);
        const QList<Contact> shown = c->suggestions();
        QCOMPARE(shown.first().email, QStringLiteral("tamsin.quillan@gmail.com"));
        QCOMPARE(shown.last().email, QStringLiteral("tam@server.io"));
        QCOMPARE(std::count_if(shown.cbegin(), shown.cend(), [](const Contact &p) { return p.email.startsWith(QLatin1String("tamsin")); }), 1);
        Composing::setSource(nullptr);
        Mailbox::shared().setDemo(true);
    }

    // A reply with its To filled starts in the body.
    void replyStartsInTheBody()
    {
        Mailbox &box = Mailbox::shared();
        Keys::reply(box, box.visible().at(0), false);
        openCard();
        QTRY_VERIFY(find("body")->property("area").value<QQuickItem *>()->hasActiveFocus());
        QVERIFY(!find("toField")->isVisible());
        QVERIFY(find("replyTo")->isVisible());
        // Narrower than its address, the To line shows the address's start and ends in
        // "…"; the draft keeps the whole address.
        card->setWidth(300);
        QQuickItem *replyTo = find("replyTo");
        QTRY_VERIFY(replyTo->property("text").toString().endsWith(QChar(0x2026)));
        QVERIFY(replyTo->property("contentWidth").toReal() <= replyTo->width());
        QVERIFY(!controller()->property("to").toString().contains(QChar(0x2026)));
        QRectF first;
        QVERIFY(QMetaObject::invokeMethod(replyTo, "positionToRectangle", Q_RETURN_ARG(QRectF, first), Q_ARG(int, 0)));
        QCOMPARE(first.x(), replyTo->property("leftPadding").toReal());

        // A new message taking the card's place starts afresh: no Cc rows, keys in To.
        controller()->showCcRows();
        Keys::composeNew(box);
        QVERIFY(!box.draft()->replyTo);
        QVERIFY(!controller()->showCc());
        QTRY_VERIFY(find("toField")->hasActiveFocus());
    }

    // Files up to exactly 25 MB are attached; one byte more is refused and named.
    void attachmentsUpToTheLimit()
    {
        QTemporaryDir dir;
        ComposeController *c = controller();
        const QUrl big = sizedFile(dir, QStringLiteral("big.bin"), 20 * 1024 * 1024);
        const QUrl rest = sizedFile(dir, QStringLiteral("rest.bin"), 5 * 1024 * 1024);
        const QUrl one = sizedFile(dir, QStringLiteral("one.txt"), 1);
        c->attach({big, rest, big, QUrl::fromLocalFile(dir.path())});
        QCOMPARE(Mailbox::shared().draft()->files, (QList<QUrl>{big, rest}));
        QCOMPARE(c->error(), QString());
        QTRY_VERIFY(find("chips")->isVisible());
        c->attach({one});
        QCOMPARE(Mailbox::shared().draft()->files.size(), 2);
        QCOMPARE(c->error(), QStringLiteral("Attachments can be 25 MB in total; one.txt doesn't fit."));
        QTRY_VERIFY(find("errorLine")->isVisible());
        c->removeFile(rest);
        QCOMPARE(c->error(), QStringLiteral("Attachments can be 25 MB in total; one.txt doesn't fit."));
        c->attach({one});
        QCOMPARE(Mailbox::shared().draft()->files, (QList<QUrl>{big, one}));
        QCOMPARE(c->error(), QString());
    }

    // Ctrl+Return does nothing without a recipient (spaces are none); one in Bcc sends.
    void sendKeysNeedARecipient()
    {
        ComposeController *c = controller();
        QTRY_VERIFY(find("toField")->hasActiveFocus());
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(window.view, Qt::Key_Space);
        QVERIFY(!find("sendButton")->isEnabled());
        QTest::keyClick(window.view, Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(Mailbox::shared().draft().has_value());
        c->showCcRows();
        c->setBcc(QStringLiteral("x@x.io"));
        QVERIFY(find("sendButton")->isEnabled());
        QTest::keyClick(window.view, Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(!Mailbox::shared().draft().has_value()); // gone into its undo window
        Mailbox::shared().setToast(std::nullopt);
    }

    // Header values never take a line break; a saved one is refused with its sentence.
    void noLineBreakInHeaders()
    {
        ComposeController *c = controller();
        c->setTo(QStringLiteral("a@a.io\r\nBcc: evil@x.io"));
        c->setSubject(QStringLiteral("one\ntwo"));
        QCOMPARE(Mailbox::shared().draft()->to, QStringLiteral("a@a.io  Bcc: evil@x.io"));
        QCOMPARE(Mailbox::shared().draft()->subject, QStringLiteral("one two"));
        Mailbox::shared().changeDraft([](OptionalDraft &d) { d->cc = QStringLiteral("b@b.io\nBcc: c@c.io"); });
        c->send();
        QVERIFY(Mailbox::shared().draft().has_value());
        QCOMPARE(c->error(), QStringLiteral("An address contains a line break, so the message was not sent."));
    }

    // Choosing an alias of another account moves From there and swaps the signature.
    void fromMenuSwapsTheSignature()
    {
        Mailbox &box = Mailbox::shared();
        const QString gmail = box.accounts().at(0).email;
        const QString work = box.accounts().at(2).email;
        Prefs::shared().setSignatureHTML({{gmail, QStringLiteral("<div>G</div>")}, {work, QStringLiteral("<div><b>W</b></div>")}});
        box.setAliases({{work, {SendAs{QStringLiteral("team@work.example.com"), std::nullopt, false, std::nullopt},
                                SendAs{work, std::nullopt, true, std::nullopt}}}});
        box.setDraft(Keys::signedDraft(box.draft().value(), QStringLiteral("Hi")));
        ComposeController *c = controller();
        QCOMPARE(box.draft()->body, QStringLiteral("Hi\n\n-- \nG"));
        c->choose(QStringLiteral("team@work.example.com"));
        QCOMPARE(box.draft()->from, work);
        QCOMPARE(box.draft()->alias, std::optional<QString>(QStringLiteral("team@work.example.com")));
        QCOMPARE(box.draft()->body, QStringLiteral("Hi\n\n-- \nW"));
        QCOMPARE(c->fromShown(), QStringLiteral("team@work.example.com"));
        c->choose(work);
        QCOMPARE(box.draft()->alias, std::optional<QString>());
        QCOMPARE(box.draft()->body, QStringLiteral("Hi\n\n-- \nW"));
        const QList<FromMenu::Choice> choices = FromMenu::choices(box, true);
        QCOMPARE(choices.size(), box.accounts().size() + 1);
        Prefs::shared().setSignatureHTML({});
        box.setAliases({});
    }

    // One Escape in a menu of the card closes that menu alone; the next closes the card.
    // Each menu stays inside the window.
    void escapeClosesTheMenuFirst_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::newRow("From") << "fromMenu";
        QTest::newRow("Send later") << "sendLaterButton";
        QTest::newRow("reminder") << "remindMenu";
    }
    void escapeClosesTheMenuFirst()
    {
        QFETCH(QString, menu);
        Mailbox &box = Mailbox::shared();
        window.view->setObjectName(QStringLiteral("main"));
        Keys::watchEscape(box);
        box.changeDraft([](OptionalDraft &draft) { draft->to = QStringLiteral("ann@example.com"); });
        // The user has been typing in To when the menu opens.
        find("toField")->forceActiveFocus();
        QQuickItem *button = find(menu.toLatin1().constData());
        QVERIFY(button);
        QTRY_VERIFY(button->isEnabled() && button->width() > 0);
        window.click(button);
        QTRY_VERIFY(Focus::popupOpen(window.view));
        for (QObject *object : window.view->findChildren<QObject *>())
            if (object->inherits("QQuickPopup") && object->property("opened").toBool() && !object->inherits("QQuickToolTip")) {
                auto *popup = object->property("contentItem").value<QQuickItem *>()->parentItem();
                const QRectF shown = popup->mapRectToScene(QRectF(0, 0, popup->width(), popup->height()));
                QVERIFY2(QRectF(0, 0, window.view->width(), window.view->height()).contains(shown),
                         qPrintable(QStringLiteral("%1,%2 %3x%4").arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height())));
            }
        QTest::keyClick(window.view, Qt::Key_Escape);
        QTRY_VERIFY(!Focus::popupOpen(window.view));
        QVERIFY(box.draft());
        QTest::keyClick(window.view, Qt::Key_Escape);
        QTRY_VERIFY(!box.draft());
    }

    // The check button shows only with a checker and a provider; a fix that arrives after
    // the body changed cannot be taken, so nothing typed meanwhile is lost.
    void checkKeepsWhatWasTyped()
    {
        ComposeController *c = controller();
        QVERIFY(!find("checkButton")->isVisible());
        Prefs::shared().setAiEnabled(true);
        Prefs::shared().setAiCheck(AIProvider::claude);
        Composing::setChecker(&checker);
        openCard();
        c = controller();
        QVERIFY(c->checkAvailable());
        Mailbox::shared().changeDraft([](OptionalDraft &d) { d->body = QStringLiteral("teh plan"); });
        checker.answer = {CheckAnswer::Kind::fix, QStringLiteral("the plan"), QString()};

        c->runCheck();
        QVERIFY(c->checking() && !c->checkEnabled());
        Mailbox::shared().changeDraft([](OptionalDraft &d) { d->body = QStringLiteral("teh plan, and more"); });
        checker.release();
        QTRY_VERIFY(c->checkShown());
        QCOMPARE(c->checkHeading(), QStringLiteral("Claude suggests a fix"));
        QVERIFY(c->checkStale());
        QVERIFY(!find("useFix")->isEnabled());
        c->useFix();
        QCOMPARE(Mailbox::shared().draft()->body, QStringLiteral("teh plan, and more"));

        // Checked again without typing: the fix replaces the body.
        c->runCheck();
        QVERIFY(!c->checkShown());
        checker.answer.text = QStringLiteral("the plan, and more");
        checker.release();
        QTRY_VERIFY(c->checkShown());
        QVERIFY(!c->checkStale());
        c->useFix();
        QCOMPARE(Mailbox::shared().draft()->body, QStringLiteral("the plan, and more"));
        QVERIFY(!c->checkShown());
        Prefs::shared().setAiEnabled(false);
    }
};

QTEST_MAIN(TestComposeView)
#include "tst_composeview.moc"
