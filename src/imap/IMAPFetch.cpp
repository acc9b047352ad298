/*
 * Finds the newest UIDs of a folder, cuts them into batches and turns FETCH replies into mail rows
 * and snippets. newestUids gives the ascending list that batches and batchFloors rely on, and both
 * of those walk it from its end so the newest mail comes first. fetchedOf reads whatever lines a
 * reply holds, without caring which command asked for them. Work moved to another thread comes
 * back through whileAlive, which ties it to the life of the connection.
 */
#include "imap/IMAPFetch.h"

#include "imap/IMAPParse.h"
#include "imap/IMAPSync.h"
#include "model/Address.h"
#include "model/MIMEParse.h"

#include <QHash>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace IMAPFetch {

// The leading space lets this follow a UID set directly. Servers answer BODY.PEEK under the name
// BODY, which is why fetchedOf looks for "BODY[HEADER".
const QString rowItems = QStringLiteral(
    " (UID FLAGS INTERNALDATE BODY.PEEK[HEADER.FIELDS (FROM TO CC REPLY-TO SUBJECT MESSAGE-ID REFERENCES IN-REPLY-TO "
    "LIST-ID LIST-UNSUBSCRIBE X-AUTOREPLY X-AUTORESPOND PRECEDENCE AUTO-SUBMITTED)])");

// With UIDs 1 to 10 without 5, first 3 and size 4, the sets are "8:10", "3:4,6:7" and "1:2". Sizes
// must be above zero, because a take of 0 would leave `end` where it is.
QStringList batches(const QList<quint32> &uids, const BatchSizes &sizes)
{
    QStringList sets;
    qsizetype end = uids.size();
    for (qsizetype take = sizes.first; end > 0; take = sizes.next(uids.size() - end)) {
        const qsizetype begin = std::max<qsizetype>(0, end - take);
        QStringList parts;
        for (qsizetype i = begin; i < end;) {
            qsizetype j = i;
            while (j + 1 < end && uids[j + 1] == uids[j] + 1)
                ++j;
            parts << (j == i ? QString::number(uids[i]) : QString::number(uids[i]) + QLatin1Char(':') + QString::number(uids[j]));
            i = j + 1;
        }
        sets << parts.join(QLatin1Char(','));
        end = begin;
    }
    return sets;
}

// The loop must cut exactly as batches does, or the floors no longer match the sets by index. The
// example there gives 8, 3, 1.
QList<quint32> batchFloors(const QList<quint32> &uids, const BatchSizes &sizes)
{
    QList<quint32> floors;
    qsizetype end = uids.size();
    for (qsizetype take = sizes.first; end > 0; take = sizes.next(uids.size() - end)) {
        const qsizetype begin = std::max<qsizetype>(0, end - take);
        floors << uids[begin];
        end = begin;
    }
    return floors;
}

Fetched fetchedOf(const IMAPReply &reply, const QString &address, const QString &folder, const QString &label,
                  quint32 from)
{
    Fetched result;
    // Rows of the same flags share one label set: sets made row by row cost more to make
    // and to free than the rest of the row.
    QHash<QByteArray, QSet<QString>> labelSets;
    for (const auto &tokens : IMAPParse::untagged(reply)) {
        // A FETCH line is a message number, the word and a list. "* 5 EXISTS" has just two tokens
        // and falls out here.
        if (tokens.size() < 3 || tokens[1].text().value_or(QString()).toUpper() != QLatin1String("FETCH"))
            continue;
        const std::vector<IMAPToken> items = tokens[2].items();
        quint32 uid = 0;
        std::optional<IMAPToken> flags;
        std::optional<QString> internalDate;
        std::optional<QByteArray> header, start;
        // The pairs are read here rather than with IMAPParse::fetchItems, which files the header
        // section and the message body under the same "BODY[]" key.
        for (size_t i = 0; i + 1 < items.size(); i += 2) {
            const QString name = items[i].text().value_or(QString()).toUpper();
            const IMAPToken &value = items[i + 1];
            if (name == QLatin1String("UID"))
                uid = value.text().value_or(QString()).toUInt();
            else if (name == QLatin1String("FLAGS"))
                flags = value;
            else if (name == QLatin1String("INTERNALDATE"))
                internalDate = value.text().value_or(QString());
            else if (name.startsWith(QLatin1String("BODY[HEADER")))
                header = value.bytes;
            else if (name.startsWith(QLatin1String("BODY[]")))
                start = value.bytes;
        }
        // IMAP numbers UIDs from 1, so 0 means the line gave none that could be read, as with a
        // flag change the server reports unasked.
        if (uid == 0)
            continue;
        // Snippets are collected before the row test, so a line with a body but no header still
        // gives one, and neither `from` nor \Deleted holds it back.
        if (start)
            result.snippets.append({uid, MIMEParse::parse(*start).snippet()});
        // If the highest UID is 40, a fetch of "41:*" still returns 40; with `from` at 41 that
        // line makes no second row.
        if (!header || uid < from || (flags && isDeleted(*flags)))
            continue;
        const ParsedMail parsed = MIMEParse::parse(*header);
        const Address::Pair sender = Address::parse(parsed.header(QStringLiteral("from")).value_or(QString()));
        Mail mail;
        mail.gid = QString::number(uid) + QLatin1Char('|') + folder;
        mail.account = address;
        mail.thread = address + QLatin1Char(':') + parsed.threadID();
        mail.fromName = sender.name;
        mail.fromEmail = sender.email;
        mail.subject = parsed.header(QStringLiteral("subject")).value_or(QString());
        // A missing or unreadable arrival date becomes the present moment, so the row still has a
        // date to sort by.
        mail.date = IMAPParse::date(internalDate.value_or(QString())).value_or(QDateTime::currentDateTimeUtc());
        // Keyed by the flags as sent, each after its length: no two lists share a key.
        QByteArray flagKey;
        // \Seen with \Flagged gives "5:\Seen8:\Flagged". The same flags in another order make a
        // second entry, which costs a little time but changes no result.
        if (flags)
            for (const IMAPToken &flag : flags->list)
                flagKey += QByteArray::number(flag.bytes.size()) + ':' + flag.bytes;
        auto labels = labelSets.constFind(flagKey);
        if (labels == labelSets.cend())
            labels = labelSets.insert(flagKey, IMAPSync::labels(flags, label));
        mail.labels = *labels;
        mail.to = parsed.header(QStringLiteral("to")).value_or(QString());
        mail.cc = parsed.header(QStringLiteral("cc")).value_or(QString());
        mail.replyTo = parsed.header(QStringLiteral("reply-to")).value_or(QString());
        mail.messageId = parsed.header(QStringLiteral("message-id")).value_or(QString()).trimmed();
        mail.bulk = Mail::isBulk([&](const QString &name) { return parsed.header(name.toLower()); });
        result.rows << std::move(mail);
        result.uids << uid;
    }
    return result;
}

bool isDeleted(const IMAPToken &flags)
{
    for (const IMAPToken &flag : flags.items())
        if (flag.text().value_or(QString()).compare(QLatin1String("\\Deleted"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The first token of each line is passed over, being the word SEARCH in "* SEARCH 7 3 5", which
// gives 3, 5, 7. The sort is needed because the server's order isn't fixed, while newestUids takes
// the newest from the end.
QList<quint32> searchedUids(const IMAPReply &reply)
{
    QList<quint32> uids;
    for (const auto &tokens : IMAPParse::untagged(reply))
        for (size_t i = 1; i < tokens.size(); ++i)
            uids << tokens[i].text().value_or(QString()).toUInt();
    std::sort(uids.begin(), uids.end());
    return uids;
}

QCoro::Task<> whileAlive(QFuture<void> future, QPointer<QObject> owner)
{
    try {
        co_await future;
    } catch (...) {
        // The caller reads the failure from the future it still holds.
    }
    // Checked after the wait, not before: the QPointer turns null if the owner is destroyed while
    // the worker runs.
    if (!owner)
        co_await std::suspend_always{};
}

QCoro::Task<QList<quint32>> newestUids(IMAPConnection &connection, const QSet<QString> &capabilities, qsizetype take)
{
    if (capabilities.contains(QStringLiteral("ESEARCH"))) {
        const IMAPReply reply = co_await connection.run(QStringLiteral("UID SEARCH RETURN (ALL) ALL"));
        for (const auto &tokens : IMAPParse::untagged(reply)) {
            if (tokens.empty() || tokens[0].text().value_or(QString()).toUpper() != QLatin1String("ESEARCH"))
                continue;
            // "ESEARCH (TAG "A5") UID ALL 1:4,9": no ALL when nothing matched.
            for (size_t i = 1; i + 1 < tokens.size(); ++i)
                if (tokens[i].kind == IMAPToken::Kind::Atom && tokens[i].bytes.toUpper() == "ALL")
                    co_return IMAPParse::newestOfSet(tokens[i + 1].bytes, take);
        }
        // An answer without ALL means an empty folder, so there is no need to fall back to the
        // plain search.
        co_return QList<quint32>{};
    }
    IMAPReply reply = co_await connection.run(QStringLiteral("UID SEARCH ALL"));
    // The reply is moved into the closure, so the worker owns what it reads and shares nothing
    // with this coroutine.
    auto split = [reply = std::move(reply), take] {
        const QList<quint32> uids = searchedUids(reply);
        // Keeps the last `take` entries; the max keeps the start at 0 when the folder holds fewer.
        return uids.mid(std::max<qsizetype>(0, uids.size() - take));
    };
    co_return co_await whileAlive(QtConcurrent::run(std::move(split)), QPointer<QObject>(&connection));
}

} // namespace IMAPFetch
