// A stand-in for the desktop portal's settings, on whatever session bus it is started
// with: answers Read for the values given as arguments ("color-scheme=1", "contrast=1",
// "enable-animations=false") and announces a change for each such line on its input.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusVariant>
#include <QMap>
#include <QPair>
#include <QSocketNotifier>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

namespace {
QPair<QString, QString> where(const QString &key)
{
    // Every other key, known or not, lands in the appearance group, so "contrast" becomes the pair
    // (org.freedesktop.appearance, contrast).
    const QString group = key == QLatin1String("enable-animations") ? QStringLiteral("org.gnome.desktop.interface")
                                                                    : QStringLiteral("org.freedesktop.appearance");
    return {group, key};
}

QVariant typed(const QString &key, const QString &text)
{
    // The type goes out on the bus with the value: a boolean for this key, an unsigned integer for
    // the rest. Just the exact text "true" gives true, and text that is no number gives 0.
    if (key == QLatin1String("enable-animations"))
        return text == QLatin1String("true");
    return text.toUInt();
}
} // namespace

class PortalSettings : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // Keyed by the same (group, key) pair a caller of Read sends, so a known key asked for under
    // the wrong group is not found.
    QMap<QPair<QString, QString>, QVariant> values;

    void set(const QString &assignment, bool announce)
    {
        const QString key = assignment.section(QLatin1Char('='), 0, 0);
        const QVariant value = typed(key, assignment.section(QLatin1Char('='), 1));
        // Stored before the signal goes out, so a listener that answers the change with a Read
        // gets the new value.
        values.insert(where(key), value);
        if (announce)
            emit SettingChanged(where(key).first, key, QDBusVariant(value));
    }

public slots:
    QDBusVariant Read(const QString &group, const QString &key)
    {
        const auto found = values.constFind({group, key});
        if (found == values.constEnd()) {
            // Once an error reply is sent, the empty variant returned below is not sent as an
            // answer.
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("Requested setting not found"));
            return {};
        }
        // Read answers a variant inside a variant.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(*found)));
    }

signals:
    void SettingChanged(const QString &group, const QString &key, const QDBusVariant &value);
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qRegisterMetaType<QDBusVariant>(); // the change signal carries one
    PortalSettings settings;
    // The starting values are in place before the object is on the bus, so the first Read can
    // already find them.
    for (const QString &argument : app.arguments().mid(1))
        settings.set(argument, false);
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object comes before the name: a client that waits for the name to appear can call at
    // once. If either registration fails, the process ends without printing "ready".
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &settings,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) ||
        !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")))
        return 1;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char line[256];
        const ssize_t n = ::read(STDIN_FILENO, line, sizeof line - 1);
        // Zero means the input was closed, so whoever started this process can end it by closing
        // the pipe.
        if (n <= 0) {
            app.quit();
            return;
        }
        for (const QString &assignment : QString::fromUtf8(line, int(n)).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            settings.set(assignment.trimmed(), true);
    });
    std::printf("ready\n");
    // Output to a pipe is buffered in blocks; without the flush a starter waiting for "ready"
    // would not see it.
    std::fflush(stdout);
    return app.exec();
}

#include "tst_appearance_portal.moc"
