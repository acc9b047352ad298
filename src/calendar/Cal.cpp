#include "calendar/Cal.h"

#include "prefs/Prefs.h"
#include "calendar/CalFile.h"
#include "calendar/ICS.h"
#include "mailbox/Mailbox.h"
#include "platform/Paths.h"
#include "platform/SafeFile.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QThread>
#include <QUrl>
#include <QUuid>
#include <QCoroSignal>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <sys/stat.h>

namespace {

// New events and reminders go to these calendars when the store has none of its own.
const QString eventsFolder = QStringLiteral("personal");
const QString personalTitle = QStringLiteral("Personal");
const QString remindersFolder = QStringLiteral("reminders");
// What a folder of this store shows without its own colour file, and its source.
const QColor plainColour(0x8e, 0x8e, 0x93);
const QString localSource = QStringLiteral("On this computer");

bool demo()
{
    return Mailbox::shared().demo();
}

struct DemoCalendar {
    QList<CalCalendar> calendars;
    QList<CalEvent> events;
};

// The demo week: made once, on the first call, for the week of that call.
DemoCalendar &demoCache()
{
    static DemoCalendar cache = [] {
        DemoCalendar made;
        made.calendars = {
            {QStringLiteral("Work"), QStringLiteral("Work"), QColor::fromRgbF(0.2f, 0.5f, 0.95f), QString()},
            {QStringLiteral("School"), QStringLiteral("School"), QColor::fromRgbF(0.95f, 0.55f, 0.15f), QString()},
            {QStringLiteral("Personal"), QStringLiteral("Personal"), QColor::fromRgbF(0.2f, 0.7f, 0.4f), QString()},
        };
        const QDate today = QDate::currentDate();
        const int back = (today.dayOfWeek() - int(QLocale().firstDayOfWeek()) + 7) % 7;
        const QDateTime weekStart(today.addDays(-back), QTime(0, 0));
        struct Row {
            const char *title;
            const char *calendar;
            int day;
            int start;
            int length;
            const char *location;
        };
        static const Row rows[] = {
            {"Standup", "Work", 1, 34200, 1800, nullptr},
            {"Design review", "Work", 1, 50400, 3600, "Studio 3"},
            {"Lunch with Tamsin", "Personal", 2, 45000, 3600, "Noodle Bar"},
            {"Office hours", "School", 2, 57600, 3600, nullptr},
            {"UX feedback with Dorian", "Work", 3, 36000, 5400, "Zoom"},
            {"Gym", "Personal", 3, 64800, 3600, nullptr},
            {"Exam 2", "School", 4, 32400, 7200, "Room 1202"},
            {"Partnership call", "Work", 4, 54000, 3600, nullptr},
            {"Product launch", "Work", 5, 0, 86399, nullptr},
            {"1:1 with Perrin", "Work", 5, 39600, 3600, nullptr},
            {"Ramen with Tamsin", "Personal", 6, 68400, 7200, "Downtown"},
            {"Brunch", "Personal", 0, 36000, 3600, nullptr},
            {"Standup", "Work", 8, 34200, 1800, nullptr},
            {"Career fair", "School", 9, 46800, 3600, "Student Union"},
        };
        int number = 0;
        for (const Row &row : rows) {
            CalEvent event;
            // Demo events carry identifiers too, so an own event can be told from a conflict.
            event.identifier = QStringLiteral("demo-%1").arg(++number);
            event.calendar = QString::fromLatin1(row.calendar);
            event.title = QString::fromLatin1(row.title);
            // Plain seconds from the day's midnight, as the week was planned.
            const QDateTime midnight(weekStart.date().addDays(row.day), QTime(0, 0));
            event.start = midnight.addSecs(row.start);
            event.end = event.start.addSecs(row.length);
            event.allDay = QLatin1String(row.title) == QLatin1String("Product launch");
            event.location = row.location ? QString::fromLatin1(row.location) : QString();
            made.events.append(event);
        }
        return made;
    }();
    return cache;
}

void makePrivateFolder(const QString &path)
{
    QDir().mkpath(path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString fileText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Files of other programs can be large; an event file past 1 MiB is not one we read.
    if (file.size() > 1 << 20)
        return {};
    return QString::fromUtf8(file.readAll());
}

// What tells one version of a file from the next: its inode (a replacing write makes a new
// one), size and time of change to the nanosecond.
QString fileKey(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return QStringLiteral("%1|%2|%3.%4")
        .arg(qulonglong(info.st_ino))
        .arg(qlonglong(info.st_size))
        .arg(qlonglong(info.st_mtim.tv_sec))
        .arg(qlonglong(info.st_mtim.tv_nsec));
}

// The text of a file about to be rewritten: a file that cannot be read is never replaced.
QString existingText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw TextFailure(QStringLiteral("Couldn't read the calendar file: ") + file.errorString());
    return QString::fromUtf8(file.readAll());
}

// A file that cannot be written whole keeps what it held.
void writeFile(const QString &path, const QString &text)
{
    if (const std::optional<QString> error = SafeFile::replace(path, text.toUtf8(), QFile::ReadOwner | QFile::WriteOwner))
        throw TextFailure(QStringLiteral("Couldn't write to the calendar: ") + *error);
}

// Every event file of the store with the calendar it belongs to.
QList<QPair<QString, QString>> eventFiles(const QString &root)
{
    QList<QPair<QString, QString>> files;
    const QDir dir(root);
    for (const QString &calendar : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        for (const QString &name : QDir(dir.filePath(calendar)).entryList({QStringLiteral("*.ics")}, QDir::Files, QDir::Name))
            files.append({QDir(dir.filePath(calendar)).filePath(name), calendar});
    return files;
}

// A file whose series are still expanding after this long is left unread: some rules
// (FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30) make one step of libical's iterator search for
// a long time. Generous, so that a slow machine never loses a good file.
constexpr std::chrono::milliseconds fileBudget{1000};
// The most a query on the window's thread reads of files not read before; past it a reader
// thread reads them (a calendar exported with its zones' history is tens of kilobytes a file,
// and ICU takes tens of milliseconds over each such zone).
constexpr qint64 readOnTheSpot = 96 * 1024;
// How long past the budget a worker may stay inside one step before the file is given up.
constexpr std::chrono::milliseconds stepGrace = fileBudget / 4;
// The most events one query gives: more than any view shows.
constexpr qsizetype maxPerQuery = 10000;
// The most spans whose expansions are kept: more than the views ask for between changes.
constexpr qsizetype maxSpans = 64;

bool repeats(const QList<CalFile::Series> &file)
{
    return std::any_of(file.begin(), file.end(), [](const CalFile::Series &s) { return !s.rrule.isEmpty(); });
}

} // namespace

// Tells the store a worker finished a file; forgets it when the store goes, so a worker
// outliving it posts nowhere.
struct Cal::Receiver {
    std::mutex lock;
    Cal *cal = nullptr;

    void post()
    {
        const std::lock_guard held(lock);
        if (cal)
            QMetaObject::invokeMethod(cal, [cal = cal] { cal->collect(); }, Qt::QueuedConnection);
    }
    void read()
    {
        const std::lock_guard held(lock);
        if (cal)
            QMetaObject::invokeMethod(cal, [cal = cal] { cal->adoptRead(); }, Qt::QueuedConnection);
    }
};

// Files read on a thread of their own, for a store whose window must not wait for them.
struct Cal::Reading {
    QList<QPair<QString, QString>> files; // path, calendar
    std::shared_ptr<Receiver> receiver;
    std::mutex lock;
    QList<std::pair<QString, Read>> results;
    bool done = false;
    std::atomic_bool stop = false; // the store is gone

    void run()
    {
        for (const auto &[path, calendar] : std::as_const(files)) {
            if (stop)
                break;
            Read read{fileKey(path), calendar, {}};
            read.series = CalFile::read(fileText(path), calendar);
            const std::lock_guard held(lock);
            results.append({path, std::move(read)});
        }
        {
            const std::lock_guard held(lock);
            done = true;
        }
        receiver->read();
    }
};

// One span's expansion on a worker thread, file after file. A worker stuck inside one step
// is left to finish on its own at the lowest priority: it owns everything it reads.
struct Cal::Job {
    int generation = 0;
    QDateTime from, to;
    QStringList paths;
    QList<QList<CalFile::Series>> files;
    std::shared_ptr<Receiver> receiver;
    QPointer<QThread> thread; // the window's thread only

    std::mutex lock;
    std::condition_variable advanced;
    qsizetype current = 0; // the file being expanded; files.size() when all are done
    std::chrono::steady_clock::time_point since;
    QList<std::optional<QList<CalEvent>>> results; // none: out of time
    qsizetype finished = 0; // the results in, from the first
    qsizetype taken = 0;    // the results the store has collected
    bool abandoned = false; // given up on: stop after this step and tell nothing more
    std::atomic_bool stop = false; // set with `abandoned`: the expansion ends at its next step
    bool quiet = false;     // its caller waits for it: no view needs telling

    Job(int generation, QDateTime from, QDateTime to, QStringList paths, QList<QList<CalFile::Series>> files,
        std::shared_ptr<Receiver> receiver)
        : generation(generation), from(std::move(from)), to(std::move(to)), paths(std::move(paths)),
          files(std::move(files)), receiver(std::move(receiver)), since(std::chrono::steady_clock::now())
    {
        results.resize(this->files.size());
    }

    bool done() const { return current == files.size(); }
    // Inside one step past the budget and its grace.
    bool stuck() const { return !done() && std::chrono::steady_clock::now() >= since + fileBudget + stepGrace; }

    void run()
    {
        for (qsizetype i = 0; i < files.size(); ++i) {
            {
                const std::lock_guard held(lock);
                if (abandoned)
                    return;
                current = i;
                since = std::chrono::steady_clock::now();
            }
            const QDeadlineTimer deadline(fileBudget.count());
            std::optional<QList<CalEvent>> events(std::in_place);
            for (const CalFile::Series &series : std::as_const(files[i])) {
                const std::optional<QList<CalEvent>> some = CalFile::occurrences(series, from, to, deadline, &stop);
                if (!some) {
                    events.reset();
                    break;
                }
                events->append(*some);
            }
            {
                // On to the next file in the same breath, so a file done in time is never
                // taken for one stuck.
                const std::lock_guard held(lock);
                if (abandoned)
                    return;
                results[i] = std::move(events);
                finished = i + 1;
                current = i + 1;
                since = std::chrono::steady_clock::now();
            }
            advanced.notify_all();
            receiver->post();
        }
    }
};

namespace {

// What tells a file apart from its next version: size and time of change.
QString version(const QString &path)
{
    const QFileInfo info(path);
    return QString::number(info.size()) + QLatin1Char('|') + QString::number(info.lastModified().toMSecsSinceEpoch());
}

} // namespace

QString CalEvent::key() const
{
    if (!start.isValid())
        return identifier + QStringLiteral("|0.0");
    char digits[64];
    const double seconds = double(start.toMSecsSinceEpoch()) / 1000.0;
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, seconds);
    QString number = QString::fromLatin1(digits, error == std::errc() ? end - digits : 0);
    if (!number.contains(QLatin1Char('.')) && !number.contains(QLatin1Char('e')))
        number += QStringLiteral(".0");
    return identifier + QLatin1Char('|') + number;
}

QString Cal::CalError::description() const
{
    switch (which) {
    case noCalendar:
        return QStringLiteral("No calendar to add it to. Choose a default calendar in the Calendar app.");
    case noReminders:
        return QStringLiteral("Tidewick can't reach Reminders. Allow it in System Settings › Privacy & Security › Reminders.");
    case noReminderList:
        return QStringLiteral("No list to add it to. Choose a default list in the Reminders app.");
    }
    return {};
}

Cal &Cal::shared()
{
    static Cal *instance = new Cal(QDir(Paths::dataDir()).filePath(QStringLiteral("calendars")));
    return *instance;
}

Cal::Cal(QString folder, QObject *parent)
    : QObject(parent), m_folder(std::move(folder)), m_receiver(std::make_shared<Receiver>())
{
    m_receiver->cal = this;
    m_watchdog.setInterval(stepGrace);
    connect(&m_watchdog, &QTimer::timeout, this, &Cal::watchdog);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        watch();
        bump();
    });
    watch();
}

Cal::~Cal()
{
    {
        const std::lock_guard held(m_receiver->lock);
        m_receiver->cal = nullptr;
    }
    if (m_reading)
        m_reading->stop = true;
    abandonAll();
}

void Cal::abandonAll() const
{
    for (const std::shared_ptr<Job> &job : std::as_const(m_jobs)) {
        {
            const std::lock_guard held(job->lock);
            job->abandoned = true;
            job->stop = true;
        }
        // What it still works out is of no use: it ends its step on an idle core.
        if (job->thread && job->thread->isRunning())
            job->thread->setPriority(QThread::IdlePriority);
    }
}

void Cal::watch()
{
    if (!QDir(m_folder).exists())
        return;
    QStringList paths = {m_folder};
    for (const QString &calendar : QDir(m_folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        paths.append(QDir(m_folder).filePath(calendar));
    for (const QString &path : paths)
        if (!m_watcher.directories().contains(path))
            m_watcher.addPath(path);
}

void Cal::bump()
{
    m_index.reset();
    // The expansions under way are of the files as they were.
    ++m_generation;
    m_expanded.clear();
    abandonAll();
    refreshed();
}

bool Cal::isDenied() const
{
    return m_status == restricted || m_status == denied || m_status == writeOnly;
}

QCoro::Task<bool> Cal::access()
{
    // The store is the user's own folder: nothing to ask for. Access is refused only
    // when the folder cannot be made or written.
    if (demo())
        co_return true;
    if (!QDir(m_folder).exists())
        makePrivateFolder(m_folder);
    const QFileInfo info(m_folder);
    const int status = info.isDir() && info.isWritable() ? fullAccess : denied;
    if (status != m_status) {
        m_status = status;
        emit statusChanged();
    }
    co_return m_status == fullAccess;
}

QList<CalCalendar> Cal::calendars() const
{
    if (demo())
        return demoCache().calendars;
    if (m_status != fullAccess)
        return {};
    QList<CalCalendar> out;
    const QDir dir(m_folder);
    for (const QString &id : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString folder = dir.filePath(id);
        CalCalendar calendar{id, fileText(QDir(folder).filePath(QStringLiteral("displayname"))).trimmed(),
                             QColor(fileText(QDir(folder).filePath(QStringLiteral("color"))).trimmed()), QString()};
        if (calendar.title.isEmpty())
            calendar.title = id;
        calendar.source = localSource;
        calendar.writable = QFileInfo(folder).isWritable();
        if (!calendar.color.isValid())
            calendar.color = plainColour;
        out.append(calendar);
    }
    return out;
}

QString Cal::defaultCalendarID() const
{
    // The demo's events are kept in memory, in its Personal calendar.
    if (demo())
        return QStringLiteral("Personal");
    if (m_status != fullAccess)
        return {};
    const QList<CalCalendar> all = calendars();
    for (const CalCalendar &calendar : all)
        if (calendar.id == eventsFolder)
            return calendar.writable ? calendar.id : QString();
    if (all.isEmpty())
        return eventsFolder;
    for (const CalCalendar &calendar : all)
        if (calendar.writable)
            return calendar.id;
    return {};
}

std::optional<CalCalendar> Cal::defaultEntry() const
{
    const QString id = defaultCalendarID();
    if (id.isEmpty())
        return std::nullopt;
    for (const CalCalendar &calendar : calendars())
        if (calendar.id == id)
            return calendar;
    // Not made yet: the first save makes it so (saveEvent).
    return CalCalendar{id, personalTitle, plainColour, localSource};
}

const QList<Cal::Indexed> &Cal::index() const
{
    return *indexed(true);
}

const QList<Cal::Indexed> *Cal::indexed(bool now) const
{
    // Made once after each change of the store, so the grids' queries on every redraw
    // read no file; a change reads again only the files that changed.
    if (m_index)
        return &*m_index;
    // A folder made since (by the first save, or by another program) is watched from now.
    const_cast<Cal *>(this)->watch();
    const QList<QPair<QString, QString>> files = eventFiles(m_folder);
    QList<QPair<QString, QString>> unread;
    QStringList keys;
    qint64 bytes = 0;
    for (const auto &file : files) {
        const QString key = fileKey(file.first);
        const auto known = m_read.constFind(file.first);
        if (known != m_read.cend() && known->key == key && known->calendar == file.second)
            continue;
        unread.append(file);
        keys.append(key);
        bytes += QFileInfo(file.first).size();
    }
    if (!now && bytes > readOnTheSpot) {
        if (!m_reading) {
            m_reading = std::make_shared<Reading>();
            m_reading->files = unread;
            m_reading->receiver = m_receiver;
            QThread *thread = QThread::create([reading = m_reading] { reading->run(); });
            thread->setObjectName(QStringLiteral("calendar reader"));
            connect(thread, &QThread::finished, thread, &QObject::deleteLater);
            thread->start();
        }
        return nullptr;
    }
    for (qsizetype i = 0; i < unread.size(); ++i)
        m_read.insert(unread[i].first, Read{keys[i], unread[i].second, CalFile::read(fileText(unread[i].first), unread[i].second)});
    QSet<QString> present;
    for (const auto &file : files)
        present.insert(file.first);
    m_read.removeIf([&](const QHash<QString, Read>::iterator &at) { return !present.contains(at.key()); });

    m_index.emplace();
    m_byId.clear();
    m_byFile.clear();
    m_paths.clear();
    for (const auto &file : files)
        for (const CalFile::Series &series : std::as_const(m_read[file.first].series)) {
            if (m_byId.contains(series.master.identifier))
                continue; // the first file of an identifier is the event
            m_byId.insert(series.master.identifier, m_index->size());
            if (m_paths.isEmpty() || m_paths.last() != file.first) {
                m_paths.append(file.first);
                m_byFile.append(QList<CalFile::Series>());
            }
            m_byFile.last().append(series);
            m_index->append(Indexed{file.first, series});
        }
    return &*m_index;
}

void Cal::adoptRead() const
{
    if (!m_reading)
        return;
    QList<std::pair<QString, Read>> results;
    {
        const std::lock_guard held(m_reading->lock);
        if (!m_reading->done)
            return;
        results = std::move(m_reading->results);
    }
    m_reading.reset();
    // Each is kept under the version it was read from: a file changed since is read again.
    for (auto &[path, read] : results)
        m_read.insert(path, std::move(read));
    m_index.reset();
    refreshSoon();
}

QList<CalEvent> Cal::events(const QDateTime &from, const QDateTime &to) const
{
    return query(from, to, true);
}

QList<CalEvent> Cal::ready(const QDateTime &from, const QDateTime &to) const
{
    return query(from, to, false);
}

QList<CalEvent> Cal::query(const QDateTime &from, const QDateTime &to, bool wait, bool *complete) const
{
    if (complete)
        *complete = true;
    const auto overlaps = [&](const CalEvent &e) { return e.end > from && e.start < to; };
    QList<CalEvent> out;
    if (demo()) {
        for (const CalEvent &event : demoCache().events)
            if (overlaps(event))
                out.append(event);
        return out;
    }
    if (m_status != fullAccess)
        return {};
    if (!indexed(wait)) {
        if (complete)
            *complete = false;
        return {};
    }
    const Span span{from.toMSecsSinceEpoch(), to.toMSecsSinceEpoch()};
    // Single events are read here; repeating ones come from the workers, once per span.
    QStringList missing;
    QList<QList<CalFile::Series>> missingFiles;
    for (qsizetype i = 0; i < m_paths.size(); ++i) {
        const QString &path = m_paths[i];
        if (!repeats(m_byFile[i])) {
            for (const CalFile::Series &series : std::as_const(m_byFile[i]))
                out.append(*CalFile::occurrences(series, from, to));
            continue;
        }
        // A file that ran out of time before is not expanded again until it changes.
        if (const auto bad = m_unreadable.constFind(path); bad != m_unreadable.cend() && *bad == version(path))
            continue;
        if (const auto done = m_expanded.constFind(span); done != m_expanded.cend() && done->contains(path)) {
            out.append(done->value(path));
            continue;
        }
        if (complete)
            *complete = false;
        if (!wait && pending(span, path))
            continue;
        missing.append(path);
        missingFiles.append(m_byFile[i]);
    }
    if (!missing.isEmpty()) {
        std::shared_ptr<Job> job = start(from, to, missing, missingFiles, wait);
        if (wait) {
            // Each file's budget, and a little more for a worker inside one step.
            while (job) {
                std::unique_lock held(job->lock);
                if (job->advanced.wait_until(held, job->since + fileBudget + stepGrace, [&] { return job->done(); }))
                    break;
                held.unlock();
                job = giveUp(job);
            }
            collect();
            const QHash<QString, QList<CalEvent>> done = m_expanded.value(span);
            for (const QString &path : std::as_const(missing))
                out.append(done.value(path));
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const CalEvent &a, const CalEvent &b) { return a.start < b.start; });
    if (out.size() > maxPerQuery)
        out.resize(maxPerQuery);
    return out;
}

bool Cal::pending(Span span, const QString &path) const
{
    for (const std::shared_ptr<Job> &job : std::as_const(m_jobs))
        if (job->generation == m_generation && Span{job->from.toMSecsSinceEpoch(), job->to.toMSecsSinceEpoch()} == span &&
            job->paths.contains(path))
            return true;
    return false;
}

std::shared_ptr<Cal::Job> Cal::start(const QDateTime &from, const QDateTime &to, const QStringList &paths,
                                     const QList<QList<CalFile::Series>> &files, bool quiet) const
{
    auto job = std::make_shared<Job>(m_generation, from, to, paths, files, m_receiver);
    job->quiet = quiet;
    QThread *thread = QThread::create([job] { job->run(); });
    thread->setObjectName(QStringLiteral("calendar worker")); // its name in ps and /proc
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    job->thread = thread;
    thread->start();
    m_jobs.append(job);
    if (!m_watchdog.isActive())
        m_watchdog.start();
    return job;
}

std::shared_ptr<Cal::Job> Cal::giveUp(const std::shared_ptr<Job> &job) const
{
    qsizetype at = 0;
    {
        const std::lock_guard held(job->lock);
        if (job->abandoned)
            return nullptr;
        if (!job->stuck())
            return job;
        at = job->current;
        job->results[at].reset();
        job->finished = at + 1;
        job->abandoned = true;
        job->stop = true;
    }
    // Left to finish its step where it costs the least: it runs only on an idle core.
    if (job->thread && job->thread->isRunning())
        job->thread->setPriority(QThread::IdlePriority);
    if (at + 1 == job->files.size())
        return nullptr;
    return start(job->from, job->to, job->paths.mid(at + 1), job->files.mid(at + 1), job->quiet);
}

void Cal::watchdog()
{
    for (const std::shared_ptr<Job> &job : QList<std::shared_ptr<Job>>(m_jobs))
        giveUp(job);
    collect();
}

void Cal::collect() const
{
    bool added = false;
    bool unread = false;
    for (auto at = m_jobs.begin(); at != m_jobs.end();) {
        Job &job = **at;
        QList<std::pair<qsizetype, std::optional<QList<CalEvent>>>> got;
        bool over = false;
        {
            const std::lock_guard held(job.lock);
            for (qsizetype i = job.taken; i < job.finished; ++i)
                got.append({i, job.results[i]});
            job.taken = job.finished;
            over = job.abandoned || job.done();
        }
        if (job.generation == m_generation && !got.isEmpty()) {
            const Span span{job.from.toMSecsSinceEpoch(), job.to.toMSecsSinceEpoch()};
            if (!m_expanded.contains(span) && m_expanded.size() >= maxSpans)
                m_expanded.clear();
            QHash<QString, QList<CalEvent>> &done = m_expanded[span];
            for (const auto &[i, events] : std::as_const(got)) {
                const QString &path = job.paths[i];
                if (events) {
                    done.insert(path, *events);
                    unread = m_unreadable.remove(path) || unread;
                } else {
                    m_unreadable.insert(path, version(path));
                    unread = true;
                }
            }
            added = added || !job.quiet;
        }
        if (over)
            at = m_jobs.erase(at);
        else
            ++at;
    }
    if (m_jobs.isEmpty())
        m_watchdog.stop();
    // Told after the query: a view asking during a redraw is not redrawn inside it.
    if (unread)
        QMetaObject::invokeMethod(const_cast<Cal *>(this), &Cal::unreadableChanged, Qt::QueuedConnection);
    if (added)
        refreshSoon();
}

void Cal::refreshSoon() const
{
    if (m_refreshing) // one new revision for whatever came in meanwhile
        return;
    m_refreshing = true;
    QMetaObject::invokeMethod(
        const_cast<Cal *>(this),
        [this] {
            m_refreshing = false;
            const_cast<Cal *>(this)->refreshed();
        },
        Qt::QueuedConnection);
}

void Cal::refreshed()
{
    ++m_revision;
    emit revisionChanged();
}

QStringList Cal::unreadable() const
{
    QStringList out;
    for (auto at = m_unreadable.cbegin(); at != m_unreadable.cend(); ++at)
        if (QFileInfo::exists(at.key()) && *at == version(at.key()))
            out.append(QDir(m_folder).relativeFilePath(at.key()));
    out.sort();
    return out;
}

std::optional<std::pair<QDateTime, QDateTime>> Cal::around(const Invite &invite)
{
    if (!invite.start)
        return std::nullopt;
    return std::pair{*invite.start, invite.end ? *invite.end : invite.start->addSecs(60)};
}

std::optional<CalEvent> Cal::existing(const Invite &invite, const QList<CalEvent> &near) const
{
    if (!invite.start)
        return std::nullopt;
    // The invitation's own event keeps its UID wherever it moved; a meeting the user put
    // in by hand matches by title and start.
    if (!invite.uid.isEmpty())
        if (std::optional<CalEvent> own = event(invite.uid))
            return own;
    for (const CalEvent &event : near)
        if (event.title == invite.summary && event.start == *invite.start)
            return event;
    return std::nullopt;
}

QCoro::Task<QList<CalEvent>> Cal::settled(QDateTime from, QDateTime to)
{
    const QPointer<Cal> alive(this);
    for (;;) {
        bool complete = false;
        QList<CalEvent> out = query(from, to, false, &complete);
        if (complete)
            co_return out;
        // A worker's file in, or given up on, makes a new revision; asked again now and
        // then all the same, so that nothing missed leaves this waiting.
        co_await qCoro(this, &Cal::revisionChanged, fileBudget + stepGrace);
        if (!alive)
            co_return {};
    }
}

QList<CalEvent> Cal::conflicts(const Invite &invite) const
{
    if (!invite.start || !invite.end || invite.allDay)
        return {};
    // Only the invitation's own event is left out: an event without an own event to
    // compare with is a conflict like any other.
    const auto [from, to] = *around(invite);
    const std::optional<CalEvent> own = existing(invite, ready(from, to));
    QList<CalEvent> out;
    for (const CalEvent &event : ready(*invite.start, std::max(invite.start->addSecs(60), *invite.end))) {
        if (event.allDay || (own && event.identifier == own->identifier))
            continue;
        if (event.end > *invite.start && event.start < *invite.end)
            out.append(event);
    }
    return out;
}

std::optional<CalEvent> Cal::event(const QString &identifier) const
{
    if (demo()) {
        for (const CalEvent &event : demoCache().events)
            if (event.identifier == identifier)
                return event;
        return std::nullopt;
    }
    index();
    if (!m_byId.contains(identifier))
        return std::nullopt;
    return (*m_index)[m_byId.value(identifier)].series.master;
}

QString Cal::fileOf(const QString &identifier) const
{
    // Paths come from the folder listing only: an identifier never names a file.
    index();
    return m_byId.contains(identifier) ? (*m_index)[m_byId.value(identifier)].path : QString();
}

QString Cal::defaultCalendar(const QString &id, const QString &title)
{
    const QString folder = QDir(m_folder).filePath(id);
    if (!QDir(folder).exists()) {
        makePrivateFolder(m_folder);
        makePrivateFolder(folder);
        if (!QDir(folder).exists())
            return {};
        writeFile(QDir(folder).filePath(QStringLiteral("displayname")), title);
        watch();
    }
    return id;
}

void Cal::saveEvent(CalEvent &event)
{
    if (event.identifier.isEmpty())
        event.identifier = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (demo()) {
        // Demo mode never touches the user's calendars.
        QList<CalEvent> &events = demoCache().events;
        const auto at = std::find_if(events.begin(), events.end(), [&](const CalEvent &e) { return e.identifier == event.identifier; });
        if (at != events.end())
            *at = event;
        else
            events.append(event);
        bump();
        return;
    }
    QString path = fileOf(event.identifier);
    if (event.calendar.isEmpty() || !QDir(QDir(m_folder).filePath(event.calendar)).exists())
        event.calendar = path.isEmpty() ? defaultCalendar(eventsFolder, personalTitle)
                                        : QFileInfo(path).dir().dirName();
    if (event.calendar.isEmpty())
        throw CalError(CalError::noCalendar);
    const QString text = path.isEmpty() ? QString() : existingText(path);
    const QString folder = QDir(m_folder).filePath(event.calendar);
    if (!path.isEmpty() && QFileInfo(path).dir().dirName() != event.calendar && !event.occurrence) {
        // Another calendar: the whole file moves, written there before it goes here.
        const QString moved = QDir(folder).filePath(QFileInfo(path).fileName());
        if (QFileInfo::exists(moved))
            throw TextFailure(QStringLiteral("a file of that name is in the other calendar already."));
        writeFile(moved, CalFile::saved(text, event));
        QFile::remove(path);
        bump();
        return;
    }
    if (path.isEmpty())
        path = QDir(folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".ics"));
    writeFile(path, CalFile::saved(text, event));
    bump();
}

bool Cal::removeEvent(const QString &identifier)
{
    if (demo()) {
        QList<CalEvent> &events = demoCache().events;
        const qsizetype removed = events.removeIf([&](const CalEvent &e) { return e.identifier == identifier; });
        if (removed)
            bump();
        return removed > 0;
    }
    const QString path = fileOf(identifier);
    if (path.isEmpty() || !QFile::remove(path))
        return false;
    bump();
    return true;
}

void Cal::removeOccurrence(const CalEvent &event)
{
    if (demo() || !event.occurrence) {
        if (!removeEvent(event.identifier))
            throw TextFailure(QStringLiteral("the event's file couldn't be removed."));
        return;
    }
    const QString path = fileOf(event.identifier);
    if (path.isEmpty())
        throw TextFailure(QStringLiteral("the event is no longer in the calendar."));
    if (const std::optional<QString> rest = CalFile::without(existingText(path), event)) {
        writeFile(path, *rest);
    } else if (!QFile::remove(path)) {
        throw TextFailure(QStringLiteral("the event's file couldn't be removed."));
    }
    bump();
}

QCoro::Task<> Cal::save(Invite invite, bool tentative, QString address)
{
    if (!invite.start)
        co_return;
    if (demo()) {
        saveInDemo(invite, tentative);
        co_return;
    }
    // The event saved for it before: the one with its UID, else the one the map names.
    QString saved;
    if (!invite.uid.isEmpty() && event(invite.uid))
        saved = invite.uid;
    else if (const QString named = Prefs::shared().calendarEvents().value(invite.uid); !named.isEmpty() && event(named))
        saved = named;
    if (saved.isEmpty()) {
        // The store's whole answer: a meeting the user has must not be doubled.
        const auto [from, to] = *around(invite);
        const QPointer<Cal> alive(this);
        const QList<CalEvent> near = co_await settled(from, to);
        if (!alive || existing(invite, near))
            co_return; // the user has this meeting already
    }
    QString path = saved.isEmpty() ? QString() : fileOf(saved);
    const QString calendar = path.isEmpty() ? defaultCalendar(eventsFolder, personalTitle) : QFileInfo(path).dir().dirName();
    if (calendar.isEmpty())
        throw CalError(CalError::noCalendar);
    // The invitation's UID is the event's identifier, so its updates and copies elsewhere meet it.
    const QString identifier = !invite.uid.isEmpty() ? invite.uid
                               : !saved.isEmpty()    ? saved
                                                     : QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString text = path.isEmpty() ? QString() : existingText(path);
    if (path.isEmpty())
        path = QDir(QDir(m_folder).filePath(calendar)).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".ics"));
    writeFile(path, CalFile::invited(text, saved, invite, identifier, address, tentative));
    bump();
    Prefs::shared().changeCalendarEvents([&](StringMap &map) { map.insert(invite.uid, identifier); });
}

void Cal::saveInDemo(const Invite &invite, bool tentative)
{
    std::optional<CalEvent> event;
    if (const QString saved = Prefs::shared().calendarEvents().value(invite.uid); !saved.isEmpty())
        event = this->event(saved);
    if (!event) {
        const auto [from, to] = *around(invite);
        if (existing(invite, query(from, to, false)))
            return;
        event = CalEvent{};
    }
    event->title = invite.summary;
    event->allDay = invite.allDay;
    event->start = *invite.start;
    event->end = invite.end.value_or(*invite.start);
    if (invite.allDay && invite.end)
        event->end = std::max(*invite.start, invite.end->addSecs(-1));
    event->location = invite.location;
    event->notes = invite.notes;
    event->tentative = tentative;
    saveEvent(*event);
    Prefs::shared().changeCalendarEvents([&](StringMap &map) { map.insert(invite.uid, event->identifier); });
}

void Cal::removeOwn(const Invite &invite)
{
    const StringMap map = Prefs::shared().calendarEvents();
    if (!map.contains(invite.uid))
        return;
    removeEvent(map.value(invite.uid));
    Prefs::shared().changeCalendarEvents([&](StringMap &m) { m.remove(invite.uid); });
}

QCoro::Task<> Cal::addReminder(QString title, std::optional<QDateTime> due, bool timed, QString url, QString notes)
{
    if (m_status != fullAccess)
        throw CalError(CalError::noReminders);
    QStringList lines = {QStringLiteral("BEGIN:VCALENDAR"), QStringLiteral("VERSION:2.0"),
                         QStringLiteral("PRODID:-//Tidewick//Mail//EN"), QStringLiteral("BEGIN:VTODO"),
                         QLatin1String("UID:") + QUuid::createUuid().toString(QUuid::WithoutBraces),
                         QLatin1String("DTSTAMP:") + ICS::stamp(QDateTime::currentDateTimeUtc(), false),
                         QLatin1String("SUMMARY:") + ICS::escape(title)};
    if (due)
        lines << (timed ? QLatin1String("DUE:") + ICS::stamp(*due, false) : QLatin1String("DUE;VALUE=DATE:") + ICS::stamp(*due, true));
    if (!url.isEmpty())
        lines << QLatin1String("URL:") + QString::fromUtf8(QUrl(url).toEncoded());
    if (!notes.isEmpty())
        lines << QLatin1String("DESCRIPTION:") + ICS::escape(notes);
    lines << QStringLiteral("END:VTODO") << QStringLiteral("END:VCALENDAR");
    QString text;
    for (const QString &line : lines)
        text += ICS::fold(line) + QLatin1String("\r\n");
    if (demo())
        co_return; // the demo's reminders are not the user's
    const QString list = defaultCalendar(remindersFolder, QStringLiteral("Reminders"));
    if (list.isEmpty())
        throw CalError(CalError::noReminderList);
    writeFile(QDir(QDir(m_folder).filePath(list)).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".ics")), text);
    bump();
}

void Cal::setStatus(Status status)
{
    if (status == m_status)
        return;
    m_status = status;
    emit statusChanged();
}

void Cal::openSettings()
{
    // The calendars are a folder of ours: show it in the file manager.
    QDesktopServices::openUrl(QUrl::fromLocalFile(shared().folder()));
}
