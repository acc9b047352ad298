#pragma once

#include <QString>

#include <optional>

// A label (Gmail) or folder (IMAP) of one account, as the label list and the Labels
// place show it.
struct MailLabel {
    QString account;
    QString label; // the server's label id or folder path
    QString name;  // the shown name
    std::optional<QString> color;
    std::optional<QString> folder;

    bool operator==(const MailLabel &) const = default;
};
