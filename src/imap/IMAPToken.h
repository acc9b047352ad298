#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// One piece of a server response as it came off the wire: a line of text (without its
// CR LF) or the exact bytes of a literal announced at the end of the text before it.
struct IMAPPiece {
    enum class Kind { Text, Literal };
    Kind kind = Kind::Text;
    QByteArray bytes;

    static IMAPPiece text(QByteArray b) { return {Kind::Text, std::move(b)}; }
    static IMAPPiece literal(QByteArray b) { return {Kind::Literal, std::move(b)}; }
    bool operator==(const IMAPPiece &) const = default;
};

// One response line with the literals inside it, in order.
using IMAPLine = std::vector<IMAPPiece>;
// The lines a command got back, up to (not including) its tagged status line.
using IMAPReply = std::vector<IMAPLine>;

// A parsed IMAP value, compared by value.
struct IMAPToken {
    enum class Kind { Atom, String, List, None };
    Kind kind = Kind::None;
    QByteArray bytes;              // the atom's text or the string's bytes
    std::vector<IMAPToken> list;   // a list's elements

    IMAPToken() = default;
    IMAPToken(Kind k, QByteArray b, std::vector<IMAPToken> l) : kind(k), bytes(std::move(b)), list(std::move(l)) {}
    IMAPToken(const IMAPToken &) = default;
    IMAPToken(IMAPToken &&) noexcept = default;
    IMAPToken &operator=(const IMAPToken &) = default;
    IMAPToken &operator=(IMAPToken &&) noexcept = default;
    // Takes a deep tree apart one level at a time, so no nesting can exhaust the stack.
    ~IMAPToken();

    static IMAPToken atom(QByteArray text) { return {Kind::Atom, std::move(text), {}}; }
    static IMAPToken string(QByteArray bytes) { return {Kind::String, std::move(bytes), {}}; }
    static IMAPToken makeList(std::vector<IMAPToken> items) { return {Kind::List, {}, std::move(items)}; }
    static IMAPToken none() { return {}; }

    // The elements of a list; empty for anything else.
    std::vector<IMAPToken> items() const { return kind == Kind::List ? list : std::vector<IMAPToken>{}; }
    // The atom, or the string decoded as UTF-8; nothing for a list or NIL.
    std::optional<QString> text() const;

    bool operator==(const IMAPToken &other) const;
};
