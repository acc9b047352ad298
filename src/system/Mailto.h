#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// mailto links: percent escapes decoded, "+" kept as a plus sign, CR LF in the body read as
// one line break. A line break or other control character in an address or the subject
// becomes a space, so a link can never add a header of its own to the message written later.
namespace Mailto {
struct Fields {
    QStringList to; // the link's addresses, then those of every "to" key, in order
    QStringList cc;
    QStringList bcc;
    QString subject;
    QString body;
    bool operator==(const Fields &) const = default;
};

// None when the text is not a mailto link.
std::optional<Fields> parse(const QString &link);
} // namespace Mailto
