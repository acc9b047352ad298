// The user's files on a full disk: the settings file and a calendar folder lie on a small
// tmpfs of the test's own, filled to the last byte. Every write fails visibly and leaves
// the old file byte for byte; once room is made the next write goes through.
//
// The tmpfs is mounted in a mount namespace of this process alone, so it goes with the
// process whatever happens to it. Where no file system can be mounted (no privilege), the
// writer's seam fails every flush below the folder instead; the log says which was used.
#include "actions/Actions.h"
#include "calendar/Cal.h"
#include "calendar/CalState.h"
#include "calendar/Meetings.h"
#include "mailbox/Mailbox.h"
#include "model/SavedDraft.h"
#include "platform/Async.h"
#include "platform/Defaults.h"
#include "platform/Failure.h"
#include "platform/Paths.h"
#include "platform/SafeFile.h"
#include "prefs/Prefs.h"
#include "rich/Rich.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <fcntl.h>
#include <functional>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// The folder all the user's files go below, and whether it is a tmpfs of our own.
QString root;
bool mounted = false;

// Mounts before any thread starts: a process with threads cannot leave the shared mount
// namespace.
void mountSmallDisk()
{
    const QByteArray base = qEnvironmentVariableIsEmpty("TMPDIR") ? QByteArray("/tmp") : qgetenv("TMPDIR");
    QByteArray folder = base + "/tidewick-fulldisk-XXXXXX";
    if (!::mkdtemp(folder.data()))
        qFatal("no folder for the small disk below %s", base.constData());
    root = QFile::decodeName(folder);
    mounted = ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
              && ::mount("tmpfs", folder.constData(), "tmpfs", 0, "size=1m,mode=0700") == 0;
}

void unmountSmallDisk()
{
    if (mounted && ::umount2(QFile::encodeName(root).constData(), MNT_DETACH) == 0)
        mounted = false;
    QDir(root).removeRecursively();
}

QString fillerPath()
{
    return QDir(root).filePath(QStringLiteral("filler"));
}

// Takes every free byte of the small disk (or turns the seam on).
void fill()
{
    if (!mounted) {
        SafeFile::failFlushesUnder(root);
        return;
    }
    const int fd = ::open(QFile::encodeName(fillerPath()).constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    QVERIFY(fd >= 0);
    const QByteArray page(4096, 'x');
    while (::write(fd, page.constData(), page.size()) == page.size()) {
    }
    while (::write(fd, "x", 1) == 1) { // the last page's tail
    }
    ::close(fd);
}

void makeRoom()
{
    SafeFile::failFlushesUnder({});
    QFile::remove(fillerPath());
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The files a folder holds, temporary ones included.
QStringList listing(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// The saved drafts as a fresh reader finds them in the settings file.
QByteArray storedDrafts()
{
    return Defaults(Defaults::standard().domain()).data(SavedDraft::key).value_or(QByteArray());
}

// The calendar file that holds the event with that identifier (its UID).
QString eventFile(const QString &identifier)
{
    QDirIterator files(Cal::shared().folder(), {QStringLiteral("*.ics")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (bytesOf(path).contains("UID:" + identifier.toUtf8()))
            return path;
    }
    return {};
}

QString ownFolder(const QString &name)
{
    const QString folder = QDir(root).filePath(name);
    QDir().mkpath(folder);
    return folder;
}

// One writer of the user's files: writes `text` and says why it failed (empty: written),
// and the file that holds it.
struct Writer {
    const char *name;
    std::function<QString(const QString &text)> write;
    std::function<QString()> file; // after a write
};

QString &lastSignature()
{
    static QString path;
    return path;
}

CalEvent &probeEvent()
{
    static CalEvent event = [] {
        CalEvent made;
        made.start = QDateTime(QDate(2026, 3, 2), QTime(9, 0));
        made.end = made.start.addSecs(3600);
        return made;
    }();
    return event;
}

QString failure(const std::function<void()> &write)
{
    try {
        write();
        return {};
    } catch (const Failure &failed) {
        return failed.description().isEmpty() ? QStringLiteral("failed") : failed.description();
    }
}

const QList<Writer> &writers()
{
    static const QList<Writer> rows = {
        // What the printed PDF, an attachment, a saved original, the Google client file,
        // the desktop entry, a downloaded update, a sender logo and the sync's last error
        // are written with.
        {"a file replaced whole (SafeFile)",
         [](const QString &text) { return SafeFile::replace(QDir(ownFolder("saved")).filePath("original.eml"), text.toUtf8()).value_or(QString()); },
         [] { return QDir(ownFolder("saved")).filePath("original.eml"); }},
        {"a setting (Defaults)",
         [](const QString &text) {
             Defaults &defaults = Defaults::standard();
             return defaults.set(QStringLiteral("probe"), text) ? QString() : defaults.lastError();
         },
         [] { return Defaults::standard().path(); }},
        {"the saved drafts (SavedDraft)",
         [](const QString &text) {
             SavedDraft draft;
             draft.subject = text;
             return SavedDraft::save({{QStringLiteral("new-probe"), draft}}, {}) ? QString() : Defaults::standard().lastError();
         },
         [] { return Defaults::standard().path(); }},
        {"an event (Cal)",
         [](const QString &text) {
             probeEvent().title = text;
             return failure([] { Cal::shared().saveEvent(probeEvent()); });
         },
         [] { return eventFile(probeEvent().identifier); }},
        {"a signature image (Rich)",
         [](const QString &text) {
             // Named by its bytes: a failed write leaves no file cut short under the name.
             lastSignature() = Rich::signatureFile(text.toUtf8(), QStringLiteral("image/png"), QStringLiteral("me@x.example"));
             return bytesOf(lastSignature()) == text.toUtf8() ? QString() : QStringLiteral("not written");
         },
         [] { return lastSignature(); }},
    };
    return rows;
}

} // namespace

class TestSafeFile : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qInfo("%s", mounted ? "a full tmpfs of 1 MiB" : "no tmpfs could be mounted: the writer's seam fails each flush");
        QVERIFY(!root.isEmpty());
        Paths::redirect(root);
        // As the window wires it: a file that keeps its old contents is named in a toast.
        connect(&Defaults::events(), &DefaultsEvents::notKept, &Mailbox::shared(),
                [](const QString &, const QString &error) { Actions::settingsNotKept(error); });
        Prefs::shared(); // writes every setting back, while there is room
        QVERIFY(Defaults::standard().lastError().isEmpty());
    }

    void cleanup() { makeRoom(); }

    void cleanupTestCase() { unmountSmallDisk(); }

    // A draft autosave, a preference change and an event edit, each as the user makes it.
    void userActionsFailVisibly()
    {
        Mailbox &box = Mailbox::shared();
        Actions::saveWhileTyping(std::chrono::milliseconds(0));
        const QString settings = Defaults::standard().path();
        const auto type = [&](const QString &body) {
            box.changeDraft([&](OptionalDraft &draft) { draft->body = body; });
        };
        Draft draft;
        draft.to = QStringLiteral("ann@x.example");
        draft.subject = QStringLiteral("Plans");
        box.setDraft(draft);
        type(QStringLiteral("first words"));
        QTRY_VERIFY_WITH_TIMEOUT(storedDrafts().contains("first words"), 30000);

        CalEvent event;
        event.title = QStringLiteral("Dentist");
        event.start = QDateTime(QDate(2026, 3, 3), QTime(10, 0));
        event.end = event.start.addSecs(1800);
        Cal::shared().saveEvent(event);
        const QString ics = eventFile(event.identifier);
        QVERIFY(!ics.isEmpty());
        const QByteArray oldSettings = bytesOf(settings);
        const QByteArray oldEvent = bytesOf(ics);
        const QStringList calendarFiles = listing(QFileInfo(ics).path());
        const bool snippets = Prefs::shared().showSnippets();
        const QVariant storedSnippets = Defaults(Defaults::standard().domain()).object(QStringLiteral("showSnippets"));

        fill();
        QSignalSpy notKept(&Defaults::events(), &DefaultsEvents::notKept);
        type(QStringLiteral("more words that find no room"));
        // The composer's error line shows this.
        QTRY_VERIFY_WITH_TIMEOUT(!box.draftsError().isEmpty(), 30000);
        QVERIFY2(box.toast() && box.toast()->text.startsWith(QLatin1String("Couldn't save your settings: ")),
                 qPrintable(box.toast() ? box.toast()->text : QStringLiteral("no toast")));
        QCOMPARE(bytesOf(settings), oldSettings);

        box.setToast(std::nullopt);
        const qsizetype before = notKept.size();
        Prefs::shared().setShowSnippets(!snippets);
        QCOMPARE(notKept.size(), before + 1);
        QVERIFY(box.toast() && box.toast()->text.startsWith(QLatin1String("Couldn't save your settings: ")));
        QCOMPARE(bytesOf(settings), oldSettings);

        EventDraft edit;
        edit.event = Cal::shared().event(event.identifier);
        QVERIFY(edit.event);
        edit.title = QStringLiteral("Dentist, moved");
        edit.start = event.start.addSecs(3600);
        edit.end = edit.start.addSecs(1800);
        QVERIFY(!Async::wait(Meetings::save(edit)));
        QVERIFY2(box.toast()->text.startsWith(QLatin1String("Couldn't save it: Couldn't write to the calendar: ")),
                 qPrintable(box.toast()->text));
        QCOMPARE(bytesOf(ics), oldEvent);
        QCOMPARE(listing(QFileInfo(ics).path()), calendarFiles); // no temporary file left behind

        makeRoom();
        type(QStringLiteral("words after the room was made"));
        QTRY_VERIFY_WITH_TIMEOUT(storedDrafts().contains("words after the room was made"), 30000);
        QCOMPARE(box.draftsError(), QString());
        Prefs::shared().setShowSnippets(!snippets);
        QVERIFY(Defaults(Defaults::standard().domain()).object(QStringLiteral("showSnippets")) != storedSnippets);
        QVERIFY(Async::wait(Meetings::save(edit)));
        QVERIFY(bytesOf(ics).contains("SUMMARY:Dentist\\, moved"));
        box.setDraft(std::nullopt);
    }

    // Every writer of the user's files, on the full disk and after room is made.
    void everyWriterKeepsTheOldFile_data()
    {
        QTest::addColumn<int>("row");
        for (int row = 0; row < writers().size(); ++row)
            QTest::newRow(writers().at(row).name) << row;
    }
    void everyWriterKeepsTheOldFile()
    {
        QFETCH(int, row);
        const Writer &writer = writers().at(row);
        QCOMPARE(writer.write(QStringLiteral("the first text")), QString());
        const QString file = writer.file();
        const QByteArray old = bytesOf(file);
        const QStringList files = listing(QFileInfo(file).path());
        QVERIFY(!old.isEmpty());

        fill();
        const QString error = writer.write(QStringLiteral("the second text, longer than the first"));
        QVERIFY2(!error.isEmpty(), "the write on a full disk was reported as done");
        QCOMPARE(bytesOf(file), old);
        QCOMPARE(listing(QFileInfo(file).path()), files); // no temporary file left behind

        makeRoom();
        QCOMPARE(writer.write(QStringLiteral("the second text, longer than the first")), QString());
        QVERIFY(bytesOf(writer.file()).contains("the second text"));
    }
};

int main(int argc, char **argv)
{
    mountSmallDisk();
    int result = 0;
    {
        QGuiApplication app(argc, argv);
        TestSafeFile test;
        result = QTest::qExec(&test, argc, argv);
    }
    unmountSmallDisk();
    return result;
}

#include "tst_safefile.moc"
