#pragma once

#include "mailbox/MenuIcon.h"

#include <QHashFunctions>
#include <QString>

#include <optional>

// A label (Gmail) or folder (IMAP) of one account, as the label list and the Labels
// place show it. Rebuilt from the servers in every run, never stored.
struct MailLabel {
    QString account;
    QString label; // what rows carry and changes use: a Gmail label id, or the folder path
    QString name;  // the shown name
    std::optional<QString> color;  // Gmail background colour, "#rrggbb"
    std::optional<QString> folder; // the IMAP folder it stands for

    // Its key in lists and in the hidden-labels preference.
    QString id() const { return account + QLatin1Char('|') + label; }
    MenuIcon icon() const;

    bool operator==(const MailLabel &) const = default;
};

size_t qHash(const MailLabel &label, size_t seed = 0);
