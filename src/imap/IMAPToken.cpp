#include "imap/IMAPToken.h"

std::optional<QString> IMAPToken::text() const
{
    switch (kind) {
    case Kind::Atom:
    case Kind::String:
        return QString::fromUtf8(bytes);
    case Kind::List:
    case Kind::None:
        break;
    }
    return std::nullopt;
}

bool IMAPToken::operator==(const IMAPToken &other) const
{
    return kind == other.kind && bytes == other.bytes && list == other.list;
}
