#include "prefs/Migration.h"

#include "BuildInfo.h"

namespace Migration {

void run(Defaults &into, const QString &from, const QString &identifier)
{
    // A recording build keeps its own data and never takes over the old settings.
    if (identifier.endsWith(QLatin1String(".Recording")))
        return;
    // Accounts of its own: nothing may overwrite them.
    if (into.contains(QStringLiteral("accounts")))
        return;
    if (into.string(QStringLiteral("migratedFrom")))
        return;
    QVariantMap old = Defaults::persistentDomain(from);
    if (!old.contains(QStringLiteral("accounts")))
        return;
    // The copy and the mark in one write, so a crash cannot leave a copy without a mark.
    old.insert(QStringLiteral("migratedFrom"), from);
    into.set(old);
}

void run(Defaults &into, const QString &from)
{
    run(into, from, QString::fromLatin1(BuildInfo::identifier));
}

} // namespace Migration
