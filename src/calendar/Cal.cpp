#include "calendar/Cal.h"

#include "prefs/Prefs.h"
#include "calendar/ICS.h"
#include "mailbox/Mailbox.h"
#include "platform/Paths.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSaveFile>
#include <QUrl>
#include <QUuid>

#include <algorithm>

namespace {

// New events and reminders go to these calendars when the store has none of its own.
const QString eventsFolder = QStringLiteral("personal");
const QString remindersFolder = QStringLiteral("reminders");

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
            {QStringLiteral("Work"), QStringLiteral("Work"), QColor::fromRgbF(0.2f, 0.5f, 0.95f)},
            {QStringLiteral("School"), QStringLiteral("School"), QColor::fromRgbF(0.95f, 0.55f, 0.15f)},
            {QStringLiteral("Personal"), QStringLiteral("Personal"), QColor::fromRgbF(0.2f, 0.7f, 0.4f)},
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

void writeFile(const QString &path, const QString &text)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw TextFailure(QStringLiteral("Couldn't write to the calendar: ") + file.errorString());
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    file.write(text.toUtf8());
    if (!file.commit())
        throw TextFailure(QStringLiteral("Couldn't write to the calendar: ") + file.errorString());
}

std::optional<CalEvent> readEvent(const QString &path, const QString &calendar)
{
    const QString text = fileText(path);
    const std::optional<Invite> invite = ICS::parse(text);
    if (!invite || invite->uid.isEmpty())
        return std::nullopt;
    CalEvent event;
    event.identifier = invite->uid;
    event.calendar = calendar;
    event.title = invite->summary;
    event.start = *invite->start;
    event.end = invite->end.value_or(*invite->start);
    event.allDay = invite->allDay;
    if (event.allDay)
        event.end = std::max(event.start, event.end.addSecs(-1));
    event.location = invite->location;
    event.notes = invite->notes;
    event.tentative = invite->status == QLatin1String("TENTATIVE");
    bool inside = false;
    for (const QString &raw : ICS::unfold(text)) {
        const ICS::ContentLine line = ICS::line(raw);
        if (line.name == QLatin1String("BEGIN") && line.value.trimmed().toUpper() == QLatin1String("VEVENT"))
            inside = true;
        else if (inside && line.name == QLatin1String("URL")) {
            event.url = line.value.trimmed();
            break;
        } else if (line.name == QLatin1String("END") && line.value.trimmed().toUpper() == QLatin1String("VEVENT"))
            break;
    }
    return event;
}

QString eventText(const CalEvent &event)
{
    QStringList lines = {QStringLiteral("BEGIN:VCALENDAR"), QStringLiteral("VERSION:2.0"),
                         QStringLiteral("PRODID:-//Tidewick//Mail//EN"), QStringLiteral("BEGIN:VEVENT"),
                         QLatin1String("UID:") + event.identifier,
                         QLatin1String("DTSTAMP:") + ICS::stamp(QDateTime::currentDateTimeUtc(), false)};
    if (event.allDay) {
        // The file keeps iCalendar's exclusive end: the day after the last day.
        const QDate last = event.end.toTimeZone(QTimeZone::systemTimeZone()).date();
        const QDate first = event.start.toTimeZone(QTimeZone::systemTimeZone()).date();
        lines << QLatin1String("DTSTART;VALUE=DATE:") + ICS::stamp(event.start, true)
              << QLatin1String("DTEND;VALUE=DATE:") + std::max(last, first).addDays(1).toString(QStringLiteral("yyyyMMdd"));
    } else {
        lines << QLatin1String("DTSTART:") + ICS::stamp(event.start, false)
              << QLatin1String("DTEND:") + ICS::stamp(event.end, false);
    }
    lines << QLatin1String("SUMMARY:") + ICS::escape(event.title);
    if (!event.location.isEmpty())
        lines << QLatin1String("LOCATION:") + ICS::escape(event.location);
    if (!event.notes.isEmpty())
        lines << QLatin1String("DESCRIPTION:") + ICS::escape(event.notes);
    if (!event.url.isEmpty())
        lines << QLatin1String("URL:") + QString::fromUtf8(QUrl(event.url).toEncoded());
    lines << (event.tentative ? QStringLiteral("STATUS:TENTATIVE") : QStringLiteral("STATUS:CONFIRMED"))
          << QStringLiteral("TRANSP:OPAQUE") << QStringLiteral("END:VEVENT") << QStringLiteral("END:VCALENDAR");
    QString out;
    for (const QString &line : lines)
        out += ICS::fold(line) + QLatin1String("\r\n");
    return out;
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

} // namespace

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

Cal::Cal(QString folder, QObject *parent) : QObject(parent), m_folder(std::move(folder))
{
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        watch();
        bump();
    });
    watch();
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
    ++m_revision;
    emit revisionChanged();
}

bool Cal::isDenied() const
{
    return m_status == restricted || m_status == denied || m_status == writeOnly;
}

QCoro::Task<bool> Cal::access()
{
    // The store is the user's own folder: nothing to ask for.
    co_return demo() || m_status == fullAccess;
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
                             QColor(fileText(QDir(folder).filePath(QStringLiteral("color"))).trimmed())};
        if (calendar.title.isEmpty())
            calendar.title = id;
        if (!calendar.color.isValid())
            calendar.color = QColor(0x8e, 0x8e, 0x93);
        out.append(calendar);
    }
    return out;
}

QList<CalEvent> Cal::allEvents() const
{
    QList<CalEvent> events;
    for (const auto &[path, calendar] : eventFiles(m_folder))
        if (std::optional<CalEvent> event = readEvent(path, calendar))
            events.append(*event);
    return events;
}

QList<CalEvent> Cal::events(const QDateTime &from, const QDateTime &to) const
{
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
    for (const CalEvent &event : allEvents())
        if (overlaps(event))
            out.append(event);
    std::stable_sort(out.begin(), out.end(), [](const CalEvent &a, const CalEvent &b) { return a.start < b.start; });
    return out;
}

std::optional<CalEvent> Cal::existing(const Invite &invite) const
{
    if (!invite.start)
        return std::nullopt;
    const QDateTime to = invite.end ? *invite.end : invite.start->addSecs(60);
    for (const CalEvent &event : events(*invite.start, to))
        if (event.title == invite.summary && event.start == *invite.start)
            return event;
    return std::nullopt;
}

QList<CalEvent> Cal::conflicts(const Invite &invite) const
{
    if (!invite.start || !invite.end || invite.allDay)
        return {};
    // Only the invitation's own event is left out: an event without an own event to
    // compare with is a conflict like any other.
    const std::optional<CalEvent> own = existing(invite);
    QList<CalEvent> out;
    for (const CalEvent &event : events(*invite.start, std::max(invite.start->addSecs(60), *invite.end))) {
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
    for (const auto &[path, calendar] : eventFiles(m_folder))
        if (std::optional<CalEvent> event = readEvent(path, calendar); event && event->identifier == identifier)
            return event;
    return std::nullopt;
}

QString Cal::fileOf(const QString &identifier) const
{
    // Paths come from the folder listing only: an identifier never names a file.
    for (const auto &[path, calendar] : eventFiles(m_folder))
        if (std::optional<CalEvent> event = readEvent(path, calendar); event && event->identifier == identifier)
            return path;
    return {};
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
    if (path.isEmpty()) {
        if (event.calendar.isEmpty() || !QDir(QDir(m_folder).filePath(event.calendar)).exists())
            event.calendar = defaultCalendar(eventsFolder, QStringLiteral("Personal"));
        if (event.calendar.isEmpty())
            throw CalError(CalError::noCalendar);
        path = QDir(QDir(m_folder).filePath(event.calendar)).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".ics"));
    }
    writeFile(path, eventText(event));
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

void Cal::save(const Invite &invite, bool tentative)
{
    if (!invite.start)
        return;
    std::optional<CalEvent> event;
    if (const QString saved = Prefs::shared().calendarEvents().value(invite.uid); !saved.isEmpty())
        event = this->event(saved);
    if (!event) {
        if (existing(invite))
            return; // the user has this meeting already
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
    Prefs::shared().changeCalendarEvents([&](StringMap &map) {
        if (event->identifier.isEmpty())
            map.remove(invite.uid);
        else
            map.insert(invite.uid, event->identifier);
    });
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

void Cal::openSettings()
{
    // The calendars are a folder of ours: show it in the file manager.
    QDesktopServices::openUrl(QUrl::fromLocalFile(shared().folder()));
}
