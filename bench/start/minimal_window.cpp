// bench_start's anchor: a minimal Qt Quick window of the same Qt, in a program that links
// nothing but Qt, so its start loads only what such a window needs.
#include <QGuiApplication>
#include <QQmlApplicationEngine>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData(R"(
import QtQuick
import QtQuick.Window
Window { width: 1380; height: 860; visible: true; color: "white" }
)");
    return engine.rootObjects().isEmpty() ? 2 : app.exec();
}
