#include "platform/Keychain.h"

#include "platform/Async.h"

#include <qt6keychain/keychain.h>

#include <memory>

namespace Keychain {

namespace {

// Runs one QtKeychain job to its end. The job is owned here (no auto-delete) so its
// error can be read after it finished.
QCoro::Task<> finished(QKeychain::Job *job)
{
    Async::Wake wake;
    // Queued: the caller resumes after the job's own signal has returned, so it may
    // delete the job at once.
    QObject::connect(job, &QKeychain::Job::finished, job, [&wake] { wake.fire(false); }, Qt::QueuedConnection);
    job->setAutoDelete(false);
    job->setInsecureFallback(false); // a secret never goes to a plain file
    job->start();
    co_await Async::WakeAwaiter{&wake};
}

} // namespace

QString Error::description() const
{
    return QStringLiteral("The key chain did not keep the secret: ") + m_detail;
}

QCoro::Task<std::optional<QString>> get(QString account, QString service)
{
    std::unique_ptr<QKeychain::ReadPasswordJob> job(new QKeychain::ReadPasswordJob(service));
    job->setKey(account);
    co_await finished(job.get());
    if (job->error() != QKeychain::NoError)
        co_return std::nullopt;
    co_return QString::fromUtf8(job->binaryData());
}

QCoro::Task<> set(QString text, QString account, QString service)
{
    // A write replaces the item of the same service and account in place, so the old
    // secret stays until the new one is kept: nothing is lost when the write fails.
    std::unique_ptr<QKeychain::WritePasswordJob> job(new QKeychain::WritePasswordJob(service));
    job->setKey(account);
    job->setBinaryData(text.toUtf8());
    co_await finished(job.get());
    if (job->error() != QKeychain::NoError)
        throw Error(QStringLiteral("%1 for “%2” (%3)").arg(service, account, job->errorString()));
}

QCoro::Task<> remove(QString account, QString service)
{
    std::unique_ptr<QKeychain::DeletePasswordJob> job(new QKeychain::DeletePasswordJob(service));
    job->setKey(account);
    co_await finished(job.get());
    // Nothing to do when there was no item; other failures show up at the next set().
}

} // namespace Keychain
