#pragma once

#include <QList>
#include <QString>

// Reading addresses out of header text, and the friendly names list rows show.
// Pure functions; no address is validated.
namespace Address {

struct Pair {
    QString name;  // empty when the text had no display name
    QString email; // the text inside the angle brackets, or the whole trimmed text
    bool operator==(const Pair &) const = default;
};

// One address: "Name <a@b>", "\"Last, First\" <a@b>" or a bare "a@b". A "(comment)" is
// never part of the address; it is the name when there is no other ("a@b (Ann)").
Pair parse(const QString &text);
// An address-list header: commas inside quotes, angle brackets or comments do not split;
// a group's name is dropped and its ";" separates ("undisclosed-recipients:;" is nobody).
QList<Pair> list(const QString &text);
// "Okafor, Tamsin R" gives "Tamsin Okafor"; with no name, "tamsin.okafor@x" does too.
QString friendly(const Pair &pair);

// The entry an address field holds for `pair`: "Name <email>", the name in double quotes
// (with "\\" and "\"" escaped) when it holds more than letters, digits, blanks, RFC 5322's
// atom characters and characters outside ASCII (which the writer encodes); the bare email
// when the name is empty.
QString entry(const Pair &pair);

// Spaces and tabs removed from both ends (line breaks stay).
QString trimmed(const QString &text);

} // namespace Address
