/*
 * Shows how much each account keeps in the offline cache and clears its stored bodies. refresh()
 * takes the cache's path on the pane's thread, reads the figures on a worker, and receives them
 * through a watcher into m_sizes, from which rows() builds its texts. pruneAndRefresh() and
 * clear() call their hook first and then refresh. The hooks may be unset, so each is tested before
 * its call.
 */
#include "views/settings/AdvancedPane.h"

#include "mailbox/Mailbox.h"
#include "model/Store.h"
#include "model/StoreError.h"
#include "views/settings/PaneWork.h"

#include <QLocale>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

AdvancedPane::AdvancedPane(QObject *parent) : QObject(parent)
{
    connect(&Mailbox::shared(), &Mailbox::accountsChanged, this, &AdvancedPane::changed);
}

QString AdvancedPane::detail(const Figures &figures, const QLocale &locale)
{
    // Sizes use steps of 1000, not 1024: 1,200,000 bytes read "1.2 MB" in an English locale.
    return locale.toString(figures.messages) + QStringLiteral(" messages listed, ") + locale.toString(figures.opened) +
           QStringLiteral(" opened · ") + locale.formattedDataSize(figures.bytes, 1, QLocale::DataSizeSIFormat);
}

QVariantList AdvancedPane::rows() const
{
    QVariantList rows;
    for (const Account &account : Mailbox::shared().accounts()) {
        // An account without figures yet gets zeros, for example one added since the last read.
        const Figures figures = m_sizes.value(account.email);
        rows << QVariantMap{{QStringLiteral("email"), account.email},
                            {QStringLiteral("detail"), detail(figures, QLocale())},
                            {QStringLiteral("opened"), figures.opened}};
    }
    return rows;
}

void AdvancedPane::setConfirmClear(const QString &address)
{
    if (address == m_confirmClear)
        return;
    m_confirmClear = address;
    emit changed();
}

void AdvancedPane::refresh()
{
    // Numbers this read. If a second refresh() makes the counter 2 while read 1 still runs, read 1
    // finds 1 != 2 on arrival and is dropped. m_sizes keeps the old figures until the new ones
    // come.
    const quint64 generation = ++m_generation;
    m_ready = false;
    m_started.start();
    emit changed();
    const QString file = Mailbox::shared().demo() || !PaneWork::hooks().cacheFile ? QString() : PaneWork::hooks().cacheFile();
    // The watcher is the pane's child: a pane closed before the read ends takes it along,
    // and the finished read then reaches nothing. (A future's then() with the pane as its
    // context would still post to it from the worker while it is being destroyed.)
    auto *watcher = new QFutureWatcher<QHash<QString, Figures>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        // Only the newest read counts: an older one may finish later.
        if (generation != m_generation)
            return;
        m_sizes = watcher->result();
        m_ready = true;
        m_lastWait = m_started.elapsed();
        emit changed();
        emit arrived();
    });
    // Started only after the connection above, so a read that ends quickly still reports its
    // finish. The worker gets a copy of the path and touches nothing of the pane.
    watcher->setFuture(QtConcurrent::run([file] {
        QHash<QString, Figures> sizes;
        if (file.isEmpty())
            return sizes;
        // A cache that can't be read is logged and yields an empty result, so the pane still
        // becomes ready, with zeros in its rows.
        try {
            Store::Lookup lookup(file);
            const auto found = lookup.cacheSizes();
            for (auto it = found.begin(); it != found.end(); ++it)
                sizes.insert(it.key(), {it->messages, it->opened, it->bytes});
        } catch (const StoreError &error) {
            qWarning("The cache's sizes could not be read: %s", qPrintable(error.description()));
        }
        return sizes;
    }));
}

void AdvancedPane::pruneAndRefresh()
{
    if (!Mailbox::shared().demo() && PaneWork::hooks().prune)
        PaneWork::hooks().prune();
    refresh();
}

void AdvancedPane::clear(const QString &address)
{
    // The question closes first, in the demo too, where nothing is cleared.
    setConfirmClear(QString());
    if (Mailbox::shared().demo())
        return;
    if (PaneWork::hooks().clearBodies)
        PaneWork::hooks().clearBodies(address);
    refresh();
}
