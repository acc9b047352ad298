#pragma once

#include <QColor>
#include <QString>

// The icon of a menu option or label: a symbol by name, a sender logo, a filled dot of a
// colour, or nothing.
struct MenuIcon {
    enum class Kind { symbol, logo, dot, none };

    Kind kind = Kind::none;
    QString symbol; // symbol name, or the logo's address
    QColor color;   // the dot's colour

    static MenuIcon named(const QString &name) { return {Kind::symbol, name, {}}; }
    static MenuIcon logo(const QString &address) { return {Kind::logo, address, {}}; }
    static MenuIcon dot(const QColor &color) { return {Kind::dot, {}, color}; }
    static MenuIcon nothing() { return {}; }

    bool operator==(const MenuIcon &) const = default;
};
