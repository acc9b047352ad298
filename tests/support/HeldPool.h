#pragma once

#include <QSemaphore>
#include <QThreadPool>

#include <memory>
#include <utility>

// Keeps every thread of the global pool busy, so that work handed to it meanwhile
// (QtConcurrent::run) waits until release(): a test sees what happens before that work
// runs. The held tasks share their semaphore, since some may start only after the test.
class HeldPool {
public:
    HeldPool() : m_count(QThreadPool::globalInstance()->maxThreadCount())
    {
        for (int i = 0; i < m_count; ++i)
            QThreadPool::globalInstance()->start([held = m_held] { held->acquire(); });
    }
    ~HeldPool() { release(); }
    HeldPool(const HeldPool &) = delete;
    HeldPool &operator=(const HeldPool &) = delete;

    void release() { m_held->release(std::exchange(m_count, 0)); }

private:
    std::shared_ptr<QSemaphore> m_held = std::make_shared<QSemaphore>();
    int m_count;
};
