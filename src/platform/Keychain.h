#pragma once

#include "platform/Failure.h"

#include <QCoroTask>
#include <QString>
#include <optional>

// Secrets by service and account name, kept by the desktop's Secret Service (through
// QtKeychain), never in a file of ours. Items: service "Tidewick Gmail" holds the Google
// refresh token under the bare address, an IMAP password under "imap:" + address and a
// Microsoft refresh token under "ms:" + address; "Tidewick AI" holds API keys.
namespace Keychain {

inline const QString gmailService = QStringLiteral("Tidewick Gmail");

// A secret the key chain would not store or remove. Its text names the service and the
// account, never the secret.
class Error : public Failure {
public:
    explicit Error(QString detail) : m_detail(std::move(detail)) {}
    QString description() const override;

private:
    QString m_detail;
};

// The stored text, or none when there is no item or the key chain can't be reached (an
// empty stored text is a value). Never throws.
QCoro::Task<std::optional<QString>> get(QString account, QString service);

// Replaces the item of `account` under `service` with `text`. Throws Keychain::Error when
// the key chain refuses, so no caller goes on as if the secret were kept.
QCoro::Task<> set(QString text, QString account, QString service);

// Deletes the item when there is one; a missing item or a failure is ignored.
QCoro::Task<> remove(QString account, QString service);

} // namespace Keychain
