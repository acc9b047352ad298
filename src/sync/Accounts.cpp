/*
 * Keeps the account list as compact JSON bytes under one settings key. load(), complete() and
 * save() all read it through stored(): load() skips entries that don't decode, complete() tells
 * whether there were any, and save() carries them over. owns() only compares strings and touches
 * no settings.
 */
#include "sync/Accounts.h"

#include "platform/Defaults.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace Accounts {

namespace {

// "[]" gives an empty array, while a missing value, another type or broken JSON gives nullopt.
std::optional<QJsonArray> stored(const QVariant &value)
{
    if (value.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(value.toByteArray());
    if (!document.isArray())
        return std::nullopt;
    return document.array();
}

} // namespace

QList<Account> load()
{
    QList<Account> accounts;
    const auto array = stored(Defaults::standard().object(key));
    if (!array)
        return accounts;
    for (const QJsonValue &entry : *array) {
        if (auto account = Account::fromJson(entry))
            accounts.append(*account);
    }
    return accounts;
}

bool complete()
{
    const QVariant value = Defaults::standard().object(key);
    // Sets nothing stored apart from something unreadable; load() returns an empty list for both.
    if (!value.isValid())
        return true;
    const auto array = stored(value);
    return array && std::all_of(array->begin(), array->end(), [](const QJsonValue &entry) {
               return Account::fromJson(entry).has_value();
           });
}

void save(const QList<Account> &accounts)
{
    Defaults::standard().update(key, [&](const QVariant &value) -> std::optional<QVariant> {
        QJsonArray out;
        for (const Account &account : accounts)
            out.append(account.toJson());
        // Entries another build wrote, or damaged ones, ride along untouched.
        if (const auto array = stored(value)) {
            for (const QJsonValue &entry : *array) {
                // An entry that decodes but isn't in accounts is dropped, which is how an account
                // gets removed.
                if (!Account::fromJson(entry))
                    out.append(entry);
            }
        }
        return QVariant(QJsonDocument(out).toJson(QJsonDocument::Compact));
    });
}

bool owns(const QString &address, const QString &key)
{
    const qsizetype slash = key.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return false;
    QStringView part = QStringView(key).left(slash);
    const qsizetype tag = std::max(part.lastIndexOf(QLatin1Char(':')), part.lastIndexOf(QLatin1Char('|')));
    if (tag >= 0 && part.mid(tag + 1).contains(QLatin1Char('@')))
        part = part.mid(tag + 1);
    return part == address;
}

} // namespace Accounts
