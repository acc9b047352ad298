// The main window's views compile without the web engine: its libraries, the largest the
// program loads, come with the reader and its first message body, after the list's first
// frame, not while the window waits for its views' types.
#include "support/RootWindow.h"

#include "mailbox/Mailbox.h"
#include "views/reader/BodyProfile.h"

#include <QFile>
#include <QGuiApplication>
#include <QQmlEngine>

namespace {

bool loaded(const QByteArray &library)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

} // namespace

class TestViewTypes : public QObject {
    Q_OBJECT

private slots:
    void webEngineComesWithTheReaderOnly()
    {
        Mailbox::registerQml();
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        const QByteArray web = "libQt6WebEngineCore";
        QVERIFY(!loaded(web));
        QQmlComponent views(&engine, QUrl(QStringLiteral("qrc:/Tidewick/App/RootView.qml")));
        QVERIFY2(views.isReady(), qPrintable(views.errorString()));
        QVERIFY2(!loaded(web), "the views' types brought the web engine");
        // The check sees the library once a body's types do come in.
        QQmlComponent reader(&engine, QUrl(QStringLiteral("qrc:/Tidewick/App/ReaderPane.qml")));
        QVERIFY2(reader.isReady(), qPrintable(reader.errorString()));
        QVERIFY(loaded(web));
    }
};

int main(int argc, char **argv)
{
    BodyProfile::prepareProcess(); // as the program does, before the application object
    QGuiApplication app(argc, argv);
    TestViewTypes test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_viewtypes.moc"
