#pragma once

#include "model/Attachment.h"

#include <QList>
#include <QString>

// An opened message body, as loaded from the server or the cache. The cache keeps its
// fields in columns (the attachments as a JSON array of Attachment).
struct Opened {
    QString html; // a plain-text-only message arrives escaped inside <pre>
    QList<Attachment> attachments;
    QString unsubscribe;     // List-Unsubscribe, "" when absent
    QString unsubscribePost; // List-Unsubscribe-Post, "" when absent
    QString ics;             // the iCalendar part's text, "" when none

    bool operator==(const Opened &) const = default;
};
