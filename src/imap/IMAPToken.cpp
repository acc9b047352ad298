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

IMAPToken::~IMAPToken()
{
    if (list.empty())
        return;
    // Every list below this one is moved here before its parent goes, so each token
    // destroyed on the way holds only lists already emptied.
    std::vector<IMAPToken> pending = std::move(list);
    while (!pending.empty()) {
        IMAPToken token = std::move(pending.back());
        pending.pop_back();
        for (IMAPToken &child : token.list)
            if (!child.list.empty())
                pending.push_back(std::move(child));
        token.list.clear();
    }
}
