#pragma once

#include "platform/Failure.h"

// A failure of the mail cache: the database could not be opened, or a statement failed
// (a lock held past the busy timeout, a full disk, a damaged file). Whatever the failed
// operation was writing was rolled back before this is thrown.
class StoreError : public Failure {
public:
    // `code` is SQLite's extended result code, `detail` its message.
    StoreError(int code, QString detail) : m_code(code), m_detail(std::move(detail)) {}

    int code() const { return m_code; }
    QString description() const override;

private:
    int m_code;
    QString m_detail;
};
