#include "imap/IMAPSync.h"

#include "imap/IMAPArgs.h"

IMAPSync &IMAPSync::shared()
{
    static IMAPSync engine;
    return engine;
}

std::optional<std::pair<QString, quint32>> IMAPSync::movedTo(const QString &key) const
{
    const auto it = moved.constFind(key);
    if (it == moved.cend())
        return std::nullopt;
    return std::pair{it->folder, it->uid};
}

std::optional<QString> IMAPSync::undoFolder(const QString &key) const
{
    const auto it = moved.constFind(key);
    if (it == moved.cend())
        return std::nullopt;
    return it->from;
}

SerialGate &IMAPSync::gate(const QString &address)
{
    auto &slot = m_gates[address];
    if (!slot)
        slot = std::make_unique<SerialGate>();
    return *slot;
}

QSet<QString> IMAPSync::labels(const std::optional<IMAPToken> &flags, const QString &base)
{
    QSet<QString> seen;
    if (flags)
        for (const IMAPToken &flag : flags->items())
            seen.insert(flag.text().value_or(QString()).toLower());
    QSet<QString> result{base};
    if (!seen.contains(QStringLiteral("\\seen")))
        result.insert(QStringLiteral("UNREAD"));
    if (seen.contains(QStringLiteral("\\flagged")))
        result.insert(QStringLiteral("STARRED"));
    return result;
}

std::optional<std::pair<quint32, QString>> IMAPSync::parse(const QString &gid)
{
    const qsizetype bar = gid.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return std::nullopt;
    bool ok = false;
    const quint32 uid = gid.left(bar).toUInt(&ok);
    if (!ok)
        return std::nullopt;
    return std::pair{uid, gid.mid(bar + 1)};
}

IMAPSync::Folders IMAPSync::pick(const std::vector<std::pair<QString, QSet<QString>>> &list)
{
    const auto find = [&](const QString &flag, const QStringList &names, const QString &fallback) {
        for (const auto &[name, flags] : list)
            if (flags.contains(flag))
                return name;
        for (const QString &usual : names)
            for (const auto &[name, flags] : list)
                if (name.compare(usual, Qt::CaseInsensitive) == 0)
                    return name;
        return fallback;
    };
    Folders f;
    f.inbox = QStringLiteral("INBOX");
    f.sent = find(QStringLiteral("\\sent"), {"Sent Messages", "Sent", "Sent Items"}, QStringLiteral("Sent Messages"));
    f.archive = find(QStringLiteral("\\archive"), {"Archive", "Archives"}, QStringLiteral("Archive"));
    f.trash = find(QStringLiteral("\\trash"), {"Deleted Messages", "Trash", "Deleted Items"},
                   QStringLiteral("Deleted Messages"));
    f.drafts = find(QStringLiteral("\\drafts"), {"Drafts"}, QStringLiteral("Drafts"));
    f.junk = find(QStringLiteral("\\junk"), {"Junk", "Junk E-mail", "Spam", "Bulk Mail"}, QStringLiteral("Junk"));
    return f;
}

QString IMAPSync::searchCriteria(const QString &query, const std::optional<QString> &criteria)
{
    const QString result = criteria ? *criteria : QStringLiteral("TEXT ") + IMAPArgs::quote(query);
    for (QChar c : result)
        if (c.unicode() > 0x7f)
            return QStringLiteral("CHARSET UTF-8 ") + result;
    return result;
}
