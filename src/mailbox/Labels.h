#pragma once

#include "mailbox/MailLabel.h"

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

// Pure functions that turn Gmail labels and IMAP folders into one label list, and label
// choices into the add and remove sets of a change. No state; safe on any thread.
namespace Labels {

// Display order: a stable sort by name as file browsers compare file names (case ignored,
// digit runs by value) in the user's locale.
QList<MailLabel> sorted(QList<MailLabel> labels);

// "#rrggbb" (either letter case) as an opaque sRGB colour; nothing for any other text.
std::optional<QColor> color(const std::optional<QString> &text);

// The labels and removals of a Move to (labelAs false) or Label as.
struct Change {
    QSet<QString> add;
    QSet<QString> remove;
    bool operator==(const Change &) const = default;
};
Change change(const MailLabel &to, bool labelAs, const std::optional<MailLabel> &from);

// Request bodies {"ids": [...]} of at most this many ids each, in order.
inline constexpr qsizetype batchSize = 1000;
QList<QJsonObject> batchDelete(const QStringList &ids);

// One Gmail label item as Labels::gmail reads it.
struct GmailItem {
    QString id, name;
    std::optional<QString> type, visibility, background;
};
QList<MailLabel> gmail(const QList<GmailItem> &items, const QString &account);

// Gmail's decoded label list (anything shaped like its answer: an optional list of items
// with id, name, type, labelListVisibility and color.backgroundColor), shown for an
// account: the visible user labels by name, then Spam and Trash.
template <class Answer>
QList<MailLabel> gmail(const Answer &answer, const QString &account)
{
    QList<GmailItem> items;
    if (answer.labels) {
        for (const auto &item : *answer.labels) {
            std::optional<QString> background;
            if (item.color)
                background = item.color->backgroundColor;
            items.append({item.id, item.name, item.type, item.labelListVisibility, background});
        }
    }
    return gmail(items, account);
}

// The special folder paths Labels::imap reads.
struct Special {
    QString inbox, sent, drafts, junk, trash;
};
using FolderList = std::vector<std::pair<QString, QSet<QString>>>;
QList<MailLabel> imap(const FolderList &folders, const QString &account, const Special &special);

// An IMAP folder list (names with lower-cased LIST flags) shown for an account: ordinary
// folders by name, then Junk as Spam and Trash, each only when the server has it.
// `Folders` is the IMAP engine's choice of special folders (same field names).
template <class Folders>
QList<MailLabel> imap(const FolderList &folders, const QString &account, const Folders &special)
{
    return imap(folders, account, Special{special.inbox, special.sent, special.drafts, special.junk, special.trash});
}

} // namespace Labels
