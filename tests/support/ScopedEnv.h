#pragma once

// Environment variables set for one scope; what was there before comes back at its end,
// also when a check fails half-way.

#include <QByteArray>
#include <QList>
#include <QString>

#include <initializer_list>
#include <optional>
#include <utility>

class ScopedEnv {
public:
    ScopedEnv(std::initializer_list<std::pair<const char *, QString>> values)
    {
        for (const auto &[name, value] : values) {
            m_saved.append({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
            qputenv(name, value.toUtf8());
        }
    }
    ~ScopedEnv()
    {
        for (auto it = m_saved.crbegin(); it != m_saved.crend(); ++it) {
            if (it->second)
                qputenv(it->first, *it->second);
            else
                qunsetenv(it->first);
        }
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

    // `folder` before the list of folders in `name` (`unset` when it is not set).
    static QString prepended(const char *name, const QString &folder, const QString &unset = {})
    {
        const QString list = qEnvironmentVariable(name, unset);
        return list.isEmpty() ? folder : folder + u':' + list;
    }

private:
    QList<std::pair<const char *, std::optional<QByteArray>>> m_saved;
};
