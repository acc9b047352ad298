// A second process for the drafts test: saves `count` drafts named "<tag>-<n>" one after
// another, each save merging with what the other writer put on disk meanwhile.
#include "model/SavedDraft.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    const QString tag = args[1];
    const int count = args[2].toInt();
    SavedDraft::Drafts mine;
    for (int n = 0; n < count; ++n) {
        SavedDraft::Drafts next = mine;
        SavedDraft draft;
        draft.from = tag;
        draft.body = QString::number(n);
        next.insert(tag + QLatin1Char('-') + QString::number(n), draft);
        if (!SavedDraft::save(next, mine))
            return 1;
        mine = next;
    }
    return 0;
}
