/*
 * Drives the rich text editor in a real window with synthesized key presses and checks the HTML
 * its controller reports. Before each test function a fresh view and scene are built from inline
 * QML; afterwards both are torn down. Keys go to the window, so focus decides who receives them.
 * The scene stores new HTML on each edited signal, and the tests poll that stored text instead of
 * asking the controller.
 */
#include "rich/Rich.h"
#include "views/compose/RichController.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Static QML plugins must be referenced from code, or the linker may drop them and the scene's
// import would fail.
Q_IMPORT_QML_PLUGIN(Tidewick_ComposePlugin)
Q_IMPORT_QML_PLUGIN(Tidewick_TimePlugin)

namespace {

// The aliases are there for C++: an id cannot be read through property(), an alias can.
const QByteArray scene = R"(
import QtQuick
import Tidewick.Compose

Item {
    width: 520
    height: 300
    property alias controller: c
    property alias editor: editor
    property string html: ""
    RichController { id: c }
    Column {
        FormatBar { controller: c }
        RichEditor {
            id: editor
            width: 500
            height: 240
            controller: c
            label: "Message"
            onEdited: (rich, plain) => html = c.html("")
        }
    }
}
)";

} // namespace

// The editor under a real window: typing, the command keys, a list, a link and a paste.
class TestRichEditor : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_view = std::make_unique<QQuickView>();
        m_view->engine()->addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(m_view->engine());
        // The URL only names the inline text and serves as base for relative paths; the content
        // comes from the first argument.
        component.setData(scene, QUrl(QStringLiteral("qrc:/tst/Scene.qml")));
        QObject *made = component.create();
        QVERIFY2(made, qPrintable(component.errorString()));
        m_root = qobject_cast<QQuickItem *>(made);
        // This sets the visual parent only, not the QObject owner, so cleanup() has to delete the
        // root itself.
        m_root->setParentItem(m_view->contentItem());
        m_view->resize(520, 300);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        m_controller = m_root->property("controller").value<RichController *>();
        QVERIFY(m_controller);
        area()->forceActiveFocus();
        QTRY_VERIFY(area()->hasActiveFocus());
    }

    void cleanup()
    {
        // The scene goes before the view, because the view owns the engine the scene runs in.
        delete m_root;
        m_root = nullptr;
        m_view.reset();
    }

    void typeFormatListAndLink()
    {
        type(QStringLiteral("Hello "));
        QTest::keyClick(m_view.get(), Qt::Key_B, Qt::ControlModifier);
        type(QStringLiteral("bold"));
        // The second press ends bold, so the next paragraph starts plain.
        QTest::keyClick(m_view.get(), Qt::Key_B, Qt::ControlModifier);
        QTest::keyClick(m_view.get(), Qt::Key_Return);
        m_controller->toggleList(false);
        type(QStringLiteral("item"));
        QTRY_COMPARE(html(), QStringLiteral("<div>Hello <b>bold</b></div><ul><li>item</li></ul>"));

        // Ctrl+K over "Hello": the link field takes the keys, Return applies.
        QMetaObject::invokeMethod(area(), "select", Q_ARG(int, 0), Q_ARG(int, 5));
        QTest::keyClick(m_view.get(), Qt::Key_K, Qt::ControlModifier);
        QVERIFY(m_controller->linking());
        // Typing before the focus has moved would replace the selected "Hello".
        QTRY_VERIFY(!area()->hasActiveFocus());
        type(QStringLiteral("example.com"));
        QTest::keyClick(m_view.get(), Qt::Key_Return);
        QVERIFY(!m_controller->linking());
        QTRY_COMPARE(html(), QStringLiteral("<div><a href=\"https://example.com\">Hello</a> <b>bold</b></div><ul><li>item</li></ul>"));

        // Each command is one undo step: undoing the link leaves the list.
        QTRY_VERIFY(area()->hasActiveFocus());
        QTest::keyClick(m_view.get(), Qt::Key_Z, Qt::ControlModifier);
        QTRY_COMPARE(html(), QStringLiteral("<div>Hello <b>bold</b></div><ul><li>item</li></ul>"));
    }

    // A pasted page keeps its text and loads neither a local file nor a remote image.
    void pasteDropsOutsideImages()
    {
        auto *data = new QMimeData;
        data->setHtml(QStringLiteral("<p style=\"font-size:40px;color:red\">pasted <b>text</b>"
                                     "<img src=\"file:///etc/hostname\"><img src=\"http://127.0.0.1:9/t.png\"></p>"));
        // The clipboard takes ownership of the data, so it is not deleted here.
        QGuiApplication::clipboard()->setMimeData(data);
        QTest::keyClick(m_view.get(), Qt::Key_V, Qt::ControlModifier);
        QTRY_COMPARE(html(), QStringLiteral("<div>pasted <b>text</b></div>"));
    }

private:
    void type(const QString &text)
    {
        // Only Latin-1 text can be typed this way; other characters become 0.
        for (const QChar c : text)
            QTest::keyClick(m_view.get(), c.toLatin1());
    }
    QQuickItem *area() const
    {
        return m_root->property("editor").value<QQuickItem *>()->property("area").value<QQuickItem *>();
    }
    QString html() const { return m_root->property("html").toString(); }

    std::unique_ptr<QQuickView> m_view;
    QQuickItem *m_root = nullptr;
    RichController *m_controller = nullptr;
};

QTEST_MAIN(TestRichEditor)
#include "tst_rich_editor.moc"
