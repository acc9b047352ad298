#pragma once

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The Labels pane's groups: one per account with its labels or folders, loaded when the
// pane is shown. Shown or hidden is the hiddenLabels preference (PaneSettings).
class LabelsPane : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // {email, footer, labels: [{id, name, icon}]} per account, in the rail's order.
    Q_PROPERTY(QVariantList groups READ groups NOTIFY changed)

public:
    explicit LabelsPane(QObject *parent = nullptr);

    bool loading() const { return m_loading; }
    QVariantList groups() const;

    // Asks for the lists not loaded yet; "Loading…" until the work is over.
    Q_INVOKABLE void load();

signals:
    void changed();

private:
    bool m_loading = true;
};
