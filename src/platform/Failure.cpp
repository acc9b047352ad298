/*
 * Turns exceptions into sentences: what() builds its text from description() on first use, and
 * describe() rethrows the pointer to sort it by type.
 */
#include "platform/Failure.h"

const char *Failure::what() const noexcept
{
    // The bytes live in the object because the returned pointer must outlast this call.
    if (m_what.isEmpty())
        m_what = description().toUtf8();
    return m_what.constData();
}

QString describe(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const Failure &failure) {
        // Caught before std::exception, its base class, which would otherwise take it.
        return failure.description();
    } catch (const std::exception &other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
        return QStringLiteral("An unknown error occurred.");
    }
    return {};
}
