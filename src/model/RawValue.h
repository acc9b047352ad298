#pragma once

#include <QString>

#include <cstddef>
#include <optional>

// Enums stored by raw value: a table of names in case order, indexed by the enum's value.
namespace RawValue {

template <typename E, std::size_t N>
QString name(const char *const (&names)[N], E value)
{
    return QLatin1String(names[std::size_t(value)]);
}

// None for a text that is no case's raw value; the caller keeps its default.
template <typename E, std::size_t N>
std::optional<E> from(const char *const (&names)[N], const QString &raw)
{
    for (std::size_t i = 0; i < N; ++i)
        if (raw == QLatin1String(names[i]))
            return E(i);
    return std::nullopt;
}

} // namespace RawValue
