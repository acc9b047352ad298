#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <functional>

// A short message at the bottom of the window, optionally with Undo.
struct Toast {
    QUuid id = QUuid::createUuid(); // a new one for every toast; the identity
    QDateTime shown = QDateTime::currentDateTimeUtc();
    QString text;
    double seconds = 6; // how long it stays
    std::function<void()> undo; // empty when there is nothing to undo

    bool operator==(const Toast &other) const { return id == other.id; }
};
