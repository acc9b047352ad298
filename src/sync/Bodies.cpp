// Message bodies, raw source and attachment files of the sync engine.

#include "sync/Sync.h"

#include "mailbox/Mailbox.h"
#include "model/Store.h"
#include "platform/Paths.h"
#include "platform/SafeFile.h"

#include <QCoroFuture>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

QString bodyKey(const Mail &mail) { return mail.account + QLatin1Char('/') + mail.gid; }

bool isCalendar(const Attachment &attachment)
{
    const QString mime = attachment.mime.toLower();
    return mime == QLatin1String("text/calendar") || mime == QLatin1String("application/ics")
           || attachment.name.toLower().endsWith(QLatin1String(".ics"));
}

// The largest calendar attachment worth downloading to read an invitation from.
constexpr qint64 calendarLimit = 999'999;

// One path component made from outside text (a sender's file name, a server's folder
// path): no separators, no control characters, never "." or "..", never empty.
QString component(const QString &text, const QString &fallback)
{
    QString name = text.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
    QString out;
    for (const QChar c : std::as_const(name))
        out.append(c.category() == QChar::Other_Control || c == QChar(0) ? QLatin1Char('_') : c);
    out = out.trimmed();
    while (out.startsWith(QLatin1Char('.')))
        out.remove(0, 1);
    if (out.isEmpty())
        out = fallback;
    // File systems refuse names longer than 255 bytes.
    while (out.toUtf8().size() > 200)
        out.chop(1);
    return out;
}

QString digest(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

void makePrivate(const QString &path)
{
    // The cache folder above it too, so nothing in it is open to other users.
    if (QFileInfo(path).absolutePath() == QDir(Paths::cacheDir()).absolutePath())
        Paths::makePrivate(Paths::cacheDir());
    if (!Paths::makePrivate(path))
        throw TextFailure(QStringLiteral("Couldn't create the folder %1.").arg(path));
}

bool inside(const QString &path, const QString &folder)
{
    const QString parent = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    const QString root = QFileInfo(folder).canonicalFilePath();
    return !root.isEmpty() && parent == root;
}

// The stored body's size; -1 for none or an unreadable cache (which only means a fetch).
qint64 storedBytes(Store &store, const Mail &mail)
{
    try {
        return store.bodyBytes(mail.account, mail.gid);
    } catch (const Failure &) {
        return -1;
    }
}

} // namespace

std::optional<Opened> Sync::cached(const Mail &mail)
{
    const QString key = bodyKey(mail);
    if (const auto found = m_bodies.constFind(key); found != m_bodies.cend())
        return *found;
    std::optional<Opened> stored;
    try {
        // Reading tens of megabytes here would hold the window; body() reads those.
        if (storedBytes(*m_store, mail) > largeBody)
            return std::nullopt;
        stored = m_store->body(mail.account, mail.gid);
    } catch (const Failure &failure) {
        // An unreadable cache only means a fetch from the server.
        qWarning("could not read a stored body: %s", failure.what());
    }
    if (stored)
        m_bodies.insert(key, *stored);
    return stored;
}

QCoro::Task<Opened> Sync::body(Mail mail)
{
    if (auto known = cached(mail))
        co_return *known;
    if (storedBytes(*m_store, mail) > largeBody) {
        const QFuture<std::optional<Opened>> reading = QtConcurrent::run([path = m_store->path(), mail] {
            try {
                Store::Lookup lookup(path);
                return lookup.body(mail.account, mail.gid);
            } catch (const Failure &failure) {
                qWarning("could not read a stored body: %s", failure.what());
                return std::optional<Opened>();
            }
        });
        if (const std::optional<Opened> stored = co_await reading) {
            m_bodies.insert(bodyKey(mail), *stored);
            co_return *stored;
        }
    }
    Opened opened;
    if (isIMAP(mail.account)) {
        opened = co_await imap().body(accountOf(mail.account), mail);
    } else {
        const std::shared_ptr<GmailApi> gmail = client(mail.account);
        const GmailApi::Full full = co_await gmail->full(mail.gid);
        opened.attachments = full.attachments;
        opened.ics = co_await calendarText(full, mail, gmail);
        opened.html = full.html;
        opened.unsubscribe = full.unsubscribe;
        opened.unsubscribePost = full.unsubscribePost;
    }
    m_bodies.insert(bodyKey(mail), opened);
    std::optional<QString> failed;
    if (opened.html.size() > largeBody) {
        // Writing tens of megabytes keeps a thread for a while: a large body is written on
        // a worker, through a connection of its own, as it is read. (The future is named:
        // gcc 12 destroys a temporary in a co_await twice, and the lambda holds the body.)
        const auto write = [path = m_store->path(), opened, mail]() -> std::optional<QString> {
            try {
                Store(path).saveBody(opened, mail.account, mail.gid);
                return std::nullopt;
            } catch (const Failure &failure) {
                return failure.description();
            }
        };
        const QFuture<std::optional<QString>> writing = QtConcurrent::run(write);
        failed = co_await writing;
    } else {
        try {
            m_store->saveBody(opened, mail.account, mail.gid);
        } catch (const Failure &failure) {
            failed = failure.description();
        }
    }
    if (failed) // the body is here and held in memory; only the next launch fetches it again
        cacheFailed(mail.account, *failed);
    else if (!opened.attachments.isEmpty()) // a has:attachment search now finds this message too
        m_mailbox.attachmentsChanged();
    co_return opened;
}

QCoro::Task<QString> Sync::calendarText(const GmailApi::Full &full, Mail mail, std::shared_ptr<GmailApi> gmail)
{
    if (full.calendar && !full.calendar->isEmpty())
        co_return *full.calendar;
    const auto candidate = std::find_if(full.attachments.begin(), full.attachments.end(), isCalendar);
    if (candidate == full.attachments.end() || candidate->size > calendarLimit)
        co_return QString();
    std::optional<QByteArray> bytes;
    try {
        bytes = co_await gmail->attachment(mail.gid, candidate->id);
    } catch (...) {
        // The invitation card is an extra: the body opens without it.
        qWarning("could not fetch an invitation: %s", qPrintable(describe(std::current_exception())));
    }
    co_return bytes ? QString::fromUtf8(*bytes) : QString();
}

QCoro::Task<QByteArray> Sync::original(Mail mail)
{
    if (isIMAP(mail.account)) {
        co_return co_await imap().raw(accountOf(mail.account), mail);
    }
    const std::shared_ptr<GmailApi> gmail = client(mail.account);
    co_return co_await gmail->raw(mail.gid);
}

void Sync::prefetch(const QList<Mail> &mails)
{
    if (m_prefetching)
        m_prefetching->cancel();
    QList<Mail> wanted;
    for (const Mail &mail : mails) {
        if (!cached(mail))
            wanted.append(mail);
    }
    if (wanted.isEmpty())
        return;
    Async::CancelToken token;
    m_prefetching = token;
    prefetchRun(wanted, token); // runs on by itself; the token ends it
}

QCoro::Task<> Sync::prefetchRun(QList<Mail> mails, Async::CancelToken token)
{
    for (const Mail &mail : mails) {
        if (token.isCancelled())
            co_return;
        try {
            co_await body(mail);
        } catch (...) {
            // A body that won't load now is fetched again when it is opened.
        }
    }
}

void Sync::forgetBodies(const QString &account)
{
    const QString prefix = account + QLatin1Char('/');
    m_bodies.removeIf([&](const QHash<QString, Opened>::iterator &it) { return it.key().startsWith(prefix); });
}

void Sync::forgetBodies() { m_bodies.clear(); }

QString Sync::attachmentFolder() { return QDir(Paths::cacheDir()).filePath(QStringLiteral("Attachments")); }

QCoro::Task<QUrl> Sync::file(Attachment attachment, std::optional<QUrl> folder)
{
    QByteArray bytes;
    if (isIMAP(attachment.account)) {
        Mail mail;
        mail.account = attachment.account;
        mail.gid = attachment.message;
        bytes = co_await imap().attachment(accountOf(attachment.account), mail, attachment.id);
    } else {
        const std::shared_ptr<GmailApi> gmail = client(attachment.account);
        bytes = co_await gmail->attachment(attachment.message, attachment.id);
    }
    const QString name = component(attachment.name, QStringLiteral("attachment"));

    if (!folder) {
        // A folder per attachment, named by a digest of its identity: opening it again
        // replaces the same file, and two attachments of one name never meet.
        const QString base = attachmentFolder();
        makePrivate(base);
        const QString place = QDir(base).filePath(
            digest(attachment.account + QLatin1Char('\n') + attachment.message + QLatin1Char('\n') + attachment.id));
        makePrivate(place);
        const QString target = QDir(place).filePath(name);
        if (!inside(target, base + QLatin1Char('/') + QFileInfo(place).fileName()))
            throw TextFailure(QStringLiteral("Couldn't save the attachment %1.").arg(name));
        // QSaveFile writes through a symbolic link to the file it names, so a link found
        // here goes first; only the private folder keeps one from being planted between.
        if (QFileInfo(target).isSymLink())
            QFile::remove(target);
        if (const std::optional<QString> error = SafeFile::replace(target, bytes))
            throw TextFailure(QStringLiteral("Couldn't save the attachment %1: %2").arg(name, *error));
        co_return QUrl::fromLocalFile(target);
    }

    const QString chosen = folder->toLocalFile();
    if (!QDir().mkpath(chosen))
        throw TextFailure(QStringLiteral("Couldn't create the folder %1.").arg(chosen));
    // "report.pdf" goes on as "report 2.pdf", "notes" as "notes 2".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString suffix = dot > 0 ? name.mid(dot) : QString();
    for (int counter = 1; counter < 10'000; ++counter) {
        const QString candidate = counter == 1 ? name : QStringLiteral("%1 %2%3").arg(stem).arg(counter).arg(suffix);
        const QString target = QDir(chosen).filePath(candidate);
        if (!inside(target, chosen))
            break;
        QFile out(target);
        // NewOnly creates exclusively: an existing file or link takes the next name.
        // Unbuffered: a write that doesn't fit says so here, not in a close nobody checks.
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            if (QFileInfo(target).exists() || QFileInfo(target).isSymLink())
                continue;
            throw TextFailure(QStringLiteral("Couldn't save the attachment %1: %2").arg(candidate, out.errorString()));
        }
        if (out.write(bytes) != bytes.size() || !out.flush() || ::fsync(out.handle()) != 0) {
            const QString error = out.error() != QFileDevice::NoError ? out.errorString() : QString::fromLocal8Bit(std::strerror(errno));
            out.remove(); // our own new file, never one that was there: no file cut short is left
            throw TextFailure(QStringLiteral("Couldn't save the attachment %1: %2").arg(candidate, error));
        }
        out.close();
        co_return QUrl::fromLocalFile(target);
    }
    throw TextFailure(QStringLiteral("Couldn't save the attachment %1.").arg(name));
}
