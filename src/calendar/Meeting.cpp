/*
 * Picks the video-meeting link out of an event's texts: a regular expression finds https
 * candidates, each is trimmed and parsed, and the first with a known host is returned.
 */
#include "calendar/Meeting.h"

#include <QRegularExpression>

namespace Meeting {

std::optional<QUrl> link(const QList<std::optional<QString>> &texts)
{
    // Zoom, Google Meet, Teams (work, then personal accounts), Webex, Whereby.
    static const QStringList hosts = {QStringLiteral("zoom.us"),           QStringLiteral("meet.google.com"),
                                      QStringLiteral("teams.microsoft.com"), QStringLiteral("teams.live.com"),
                                      QStringLiteral("webex.com"),         QStringLiteral("whereby.com")};
    // Quotes, angle brackets, parentheses and a closing square bracket end a candidate, so a link
    // set inside them comes out bare.
    static const QRegularExpression pattern(QStringLiteral("https://[^\\s<>\"'()\\]]+"));
    for (const std::optional<QString> &text : texts) {
        if (!text)
            continue;
        auto matches = pattern.globalMatch(*text);
        while (matches.hasNext()) {
            QString candidate = matches.next().captured();
            while (!candidate.isEmpty() && QStringLiteral(".,;:!?").contains(candidate.back()))
                candidate.chop(1);
            const QUrl url(candidate, QUrl::StrictMode);
            if (!url.isValid() || url.host().isEmpty())
                continue;
            // The added dot below keeps the match on a label boundary: us02web.zoom.us passes,
            // notzoom.us doesn't.
            const QString host = url.host().toLower();
            for (const QString &known : hosts)
                if (host == known || host.endsWith(QLatin1Char('.') + known))
                    return url;
        }
    }
    return std::nullopt;
}

} // namespace Meeting
