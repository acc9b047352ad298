/*
 * Opens the folder read-only, fetches its subject headers and leaves it again, waiting for each
 * command's reply.
 */
#pragma once

#include "imap/IMAPArgs.h"
#include "imap/IMAPConnection.h"
#include "imap/IMAPParse.h"
#include "platform/Async.h"

#include <QStringList>

// The subjects of a server folder, sorted, read over a test's own connection without
// changing any flag.
inline QStringList serverSubjects(IMAPConnection &connection, const QString &folder)
{
    const auto run = [&](const QString &command) { return Async::wait(connection.run(command)); };
    run(QStringLiteral("EXAMINE ") + IMAPArgs::quote(folder));
    QStringList found;
    bool any = false;
    // An empty folder answers with the bare word SEARCH, a single token; "SEARCH 4 7" has three.
    for (const auto &tokens : IMAPParse::untagged(run(QStringLiteral("UID SEARCH ALL"))))
        any = any || tokens.size() > 1;
    // Cutting at the first colon only turns "Subject: Re: Hi" into "Re: Hi".
    if (any)
        for (const IMAPLine &line : run(QStringLiteral("UID FETCH 1:* (BODY.PEEK[HEADER.FIELDS (SUBJECT)])")))
            for (const IMAPPiece &piece : line)
                if (piece.kind == IMAPPiece::Kind::Literal)
                    found << QString::fromUtf8(piece.bytes).section(QLatin1Char(':'), 1).trimmed();
    run(QStringLiteral("UNSELECT"));
    found.sort();
    return found;
}
