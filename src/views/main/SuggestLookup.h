#pragma once

#include "model/Store.h"
#include "views/main/Suggest.h"

#include <QThreadPool>

#include <atomic>
#include <limits>
#include <memory>
#include <mutex>

// The suggestions' cache look-ups on a read connection of their own, on one worker
// thread: a slow prefix query never holds up typing. A newer look-up ends the one still
// running; each answer comes back on the main thread.
class SuggestLookup : public Suggest::Source {
public:
    explicit SuggestLookup(QString path);
    ~SuggestLookup() override;

    void look(const QString &match, bool attachments, std::function<void(Suggest::Found)> done) override;

private:
    Suggest::Found run(const QString &match, bool attachments, quint64 generation);

    QString m_path;
    std::mutex m_mutex;                      // guards the making of the connection
    std::unique_ptr<Store::Lookup> m_lookup; // made on the worker at first use
    std::atomic<quint64> m_latest{0};
    QThreadPool m_pool; // last: finishes its work before the connection goes
};
