#include "mailbox/Labels.h"

#include "model/Mail.h"

#include <QCollator>
#include <QJsonArray>

#include <algorithm>

namespace Labels {

QList<MailLabel> sorted(QList<MailLabel> labels)
{
    QCollator collator; // the user's locale
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    std::stable_sort(labels.begin(), labels.end(), [&](const MailLabel &a, const MailLabel &b) {
        return collator.compare(a.name, b.name) < 0;
    });
    return labels;
}

std::optional<QColor> color(const std::optional<QString> &text)
{
    if (!text || text->size() != 7 || !text->startsWith(QLatin1Char('#')))
        return std::nullopt;
    const QStringView digits = QStringView(*text).mid(1);
    // toUInt alone would take a sign or "0x"; only six plain hex digits count.
    for (const QChar c : digits)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return std::nullopt;
    const uint v = digits.toUInt(nullptr, 16);
    return QColor::fromRgbF(float((v >> 16) & 0xFF) / 255.f, float((v >> 8) & 0xFF) / 255.f, float(v & 0xFF) / 255.f, 1.f);
}

Change change(const MailLabel &to, bool labelAs, const std::optional<MailLabel> &from)
{
    if (labelAs)
        return {{to.label}, {}};
    QSet<QString> remove = to.label == Mail::inboxLabel ? QSet<QString>{QStringLiteral("SPAM"), QStringLiteral("TRASH")}
                                                        : QSet<QString>{Mail::inboxLabel};
    if (from)
        remove.insert(from->label);
    remove.remove(to.label);
    return {{to.label}, remove};
}

QList<QJsonObject> batchDelete(const QStringList &ids)
{
    QList<QJsonObject> bodies;
    for (qsizetype start = 0; start < ids.size(); start += batchSize)
        bodies.append(QJsonObject{{QStringLiteral("ids"), QJsonArray::fromStringList(ids.mid(start, batchSize))}});
    return bodies;
}

namespace {

MailLabel fixed(const QString &account, const QString &label, const QString &name, const std::optional<QString> &folder = {})
{
    return {account, label, name, std::nullopt, folder};
}

} // namespace

QList<MailLabel> gmail(const QList<GmailItem> &items, const QString &account)
{
    QList<MailLabel> labels;
    for (const GmailItem &item : items) {
        if (item.type != QLatin1String("user") || item.visibility == QLatin1String("labelHide"))
            continue;
        labels.append({account, item.id, item.name, item.background, std::nullopt});
    }
    labels = sorted(labels);
    labels.append(fixed(account, QStringLiteral("SPAM"), QStringLiteral("Spam")));
    labels.append(fixed(account, QStringLiteral("TRASH"), QStringLiteral("Trash")));
    return labels;
}

QList<MailLabel> imap(const FolderList &folders, const QString &account, const Special &special)
{
    const QSet<QString> skip{QStringLiteral("inbox"), special.inbox.toLower(), special.sent.toLower(), special.drafts.toLower()};
    QList<MailLabel> ordinary, spam, trash;
    for (const auto &[name, flags] : folders) {
        if (flags.contains(QStringLiteral("\\noselect")) || flags.contains(QStringLiteral("\\nonexistent")))
            continue;
        if (skip.contains(name.toLower()))
            continue;
        // The special folders match as the engine spelled them: a "junk" beside "Junk" is
        // an ordinary folder.
        if (name == special.junk)
            spam.append(fixed(account, QStringLiteral("SPAM"), QStringLiteral("Spam"), name));
        else if (name == special.trash)
            trash.append(fixed(account, QStringLiteral("TRASH"), QStringLiteral("Trash"), name));
        else
            ordinary.append({account, name, name, std::nullopt, name});
    }
    return sorted(ordinary) + spam + trash;
}

} // namespace Labels
