/*
 * Works out the texts, flags and rows that the Ask views draw from mails, answer blocks, tool
 * steps and conversations. Most of it is functions without state; MailIndex owns a copy of the
 * mails and RowDates keeps texts between calls. A MailIndex is built first and handed to the block
 * and card functions, which look up messages by id or count them by sender. Prose takes a path of
 * its own: html() calls inline_(), which uses link() and span() to find markup, calls itself for
 * nested text and escapes the rest.
 */
#include "views/ask/AskBlocks.h"

#include "ask/Agent.h"
#include "model/Fmt.h"

#include <QUrl>

// ---- the cached rows ----

MailIndex::MailIndex(const QList<Mail> &mails) : m_mails(mails)
{
    // Sized for the case in which each id occurs once; repeats only leave room to spare.
    m_ids.reserve(mails.size());
    for (qsizetype i = 0; i < m_mails.size(); ++i) {
        const QString id = m_mails[i].id();
        auto at = m_ids.find(id);
        // Keeps the first and last position of an id. Ids a, b, a give a the pair {0, 2} and b the
        // pair {1, 1}.
        if (at == m_ids.end())
            m_ids.insert(id, {i, i});
        else
            at->second = i;
        // Counts rows, not distinct ids, so a message cached twice adds two to its sender.
        ++m_senders[m_mails[i].fromEmail.toLower()];
    }
}

const Mail *MailIndex::first(const QString &id) const
{
    const auto at = m_ids.constFind(id);
    // The pointer leads into the index's own list and is good only while the index lives
    // unchanged.
    return at == m_ids.cend() ? nullptr : &m_mails[at->first];
}

const Mail *MailIndex::last(const QString &id) const
{
    const auto at = m_ids.constFind(id);
    return at == m_ids.cend() ? nullptr : &m_mails[at->second];
}

int MailIndex::from(const QString &email) const
{
    // An unknown address gives 0, the default of value(). Both sides are lower-cased, so the
    // caller's spelling does not matter.
    return m_senders.value(email.toLower());
}

// ---- row dates ----

QString RowDates::text(const QDateTime &date, const QDateTime &now)
{
    // Rows drawn with the same `now` skip the zone and locale lookups. The invalid zone marks the
    // first call, before anything is stored.
    if (now != m_now || !m_zone.isValid()) {
        m_now = now;
        const QTimeZone zone = QTimeZone::systemTimeZone();
        const QDate today = now.toTimeZone(zone).date();
        const QString locale = QLocale().name();
        // A later moment of the same day keeps both caches. Midnight, a new zone or a new locale
        // would make the stored texts wrong, so they all go.
        if (zone != m_zone || today != m_today || locale != m_locale) {
            m_zone = zone;
            m_today = today;
            m_locale = locale;
            m_days.clear();
            m_times.clear();
        }
    }
    // The day is taken in the stored zone, the same one m_today was worked out in; otherwise a
    // mail near midnight could land under the wrong day.
    const QDate day = date.toTimeZone(m_zone).date();
    const bool today = day == m_today;
    if (today) {
        // Today's rows are keyed by the millisecond, as two mails of today may need different
        // texts.
        if (const auto at = m_times.constFind(date.toMSecsSinceEpoch()); at != m_times.cend())
            return *at;
    } else if (const auto at = m_days.constFind(day); at != m_days.cend()) {
        return *at;
    }
    const QString text = Fmt::date(date, now, m_zone);
    if (today)
        m_times.insert(date.toMSecsSinceEpoch(), text);
    else
        m_days.insert(day, text);
    return text;
}

// ---- prose ----

namespace AskText {

namespace {

QString escaped(QStringView text)
{
    // Quotes are escaped too because inline_() also puts the result inside an href attribute. A
    // line break becomes a tag, as rich text needs.
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'&')
            out += QStringLiteral("&amp;");
        else if (c == u'<')
            out += QStringLiteral("&lt;");
        else if (c == u'>')
            out += QStringLiteral("&gt;");
        else if (c == u'"')
            out += QStringLiteral("&quot;");
        else if (c == u'\n')
            out += QStringLiteral("<br>");
        else
            out += c;
    }
    return out;
}

bool wordChar(QStringView text, qsizetype at)
{
    // A position before the start or past the end counts as no word character, so callers may pass
    // at - 1 and the end unchecked.
    return at >= 0 && at < text.size() && text[at].isLetterOrNumber();
}

// `[label](target)` from `at` (on the "["): the label, the target and the end, or none.
struct Link {
    QStringView label;
    QStringView target;
    qsizetype end = 0;
};
std::optional<Link> link(QStringView text, qsizetype at)
{
    // Takes the first "]" and, further down, the first ")". In "[a](b)" from 0 they are at 2 and
    // 5: the label is "a", the target "b" and the end 6, just past the link.
    const qsizetype close = text.indexOf(u']', at + 1);
    if (close < 0 || close + 1 >= text.size() || text[close + 1] != u'(')
        return std::nullopt;
    const QStringView label = text.mid(at + 1, close - at - 1);
    // With no "[" in the label, the inline_() call on it finds no further link, so anchors do not
    // nest.
    if (label.contains(u'[') || label.contains(u'\n'))
        return std::nullopt;
    const qsizetype end = text.indexOf(u')', close + 2);
    if (end < 0)
        return std::nullopt;
    const QStringView target = text.mid(close + 2, end - close - 2).trimmed();
    // White space within the target means this is not a link; blanks around it were trimmed
    // already.
    if (target.isEmpty() || std::any_of(target.begin(), target.end(), [](QChar c) { return c.isSpace(); }))
        return std::nullopt;
    return Link{label, target, end + 1};
}

// Declared ahead because span() stands between this line and the definition, which recurses for
// nested styles.
QString inline_(QStringView text);

// A run between `delim` pairs from `at`: its content and end, when the closing one follows
// on the same paragraph and the content neither starts nor ends with white space.
std::optional<std::pair<QStringView, qsizetype>> span(QStringView text, qsizetype at, QStringView delim)
{
    const qsizetype from = at + delim.size();
    // An opening marker followed by white space, or at the very end, is plain text: "2 * 3" stays
    // as written.
    if (from >= text.size() || text[from].isSpace())
        return std::nullopt;
    qsizetype close = from;
    for (;;) {
        close = text.indexOf(delim, close);
        if (close < 0)
            return std::nullopt;
        // A lone marker skips the doubled ones of strong text inside it.
        if (delim.size() == 1 && close + 1 < text.size() && text[close + 1] == delim[0]) {
            // In "*a **b** c*" the doubled markers at 3 and 6 are jumped over and the one at 10
            // closes, leaving "a **b** c" for the recursive call.
            close += 2;
            continue;
        }
        if (!text[close - 1].isSpace())
            break;
        // A marker after white space cannot close, so the search goes on one further: "*a * b*"
        // closes at 6, not at 3.
        ++close;
    }
    // Nothing between the markers, as in "****", is no span; the caller then writes them out as
    // text.
    if (close < 0 || close == from)
        return std::nullopt;
    const QStringView inside = text.mid(from, close - from);
    // Emphasis may cross a single line break but not an empty line.
    if (inside.contains(QStringLiteral("\n\n")))
        return std::nullopt;
    // An underscore inside a word is no emphasis (snake_case).
    if (delim[0] == u'_' && (wordChar(text, at - 1) || wordChar(text, close + delim.size())))
        return std::nullopt;
    // The second value is the position after the closing marker, where the caller resumes.
    return std::make_pair(inside, close + delim.size());
}

QString inline_(QStringView text)
{
    // Each turn either consumes a whole construct and continues, or falls through to the end and
    // writes one escaped character. Failed markup therefore shows as typed, and i always moves
    // forward.
    QString out;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        // Tested first, so an escaped marker cannot open anything: "\*a*" gives a literal star.
        // Before other characters the backslash is kept.
        if (c == u'\\' && i + 1 < text.size() && QStringLiteral("\\`*_[]()!#").contains(text[i + 1])) {
            out += escaped(text.mid(i + 1, 1));
            i += 2;
            continue;
        }
        if (c == u'`') {
            const qsizetype close = text.indexOf(u'`', i + 1);
            // False both when no closing backtick exists (-1) and when the pair is empty. Code
            // content is escaped but not parsed, so stars inside it stay.
            if (close > i + 1) {
                out += QStringLiteral("<code>") + escaped(text.mid(i + 1, close - i - 1)) + QStringLiteral("</code>");
                i = close + 1;
                continue;
            }
        }
        // Must come before the "[" test, or the "!" would be written out and the rest drawn as a
        // link.
        if (c == u'!' && i + 1 < text.size() && text[i + 1] == u'[') {
            // Image syntax is never drawn: the whole of it stays as written.
            if (const auto image = link(text, i + 1)) {
                out += escaped(text.mid(i, image->end - i));
                i = image->end;
                continue;
            }
        }
        if (c == u'[') {
            if (const auto found = link(text, i)) {
                const QString target = found->target.toString();
                // A target with another scheme is written out in full, brackets included, so the
                // reader still sees it.
                if (opens(target)) {
                    out += QStringLiteral("<a href=\"") + escaped(target) + QStringLiteral("\">") + inline_(found->label)
                           + QStringLiteral("</a>");
                } else {
                    out += escaped(text.mid(i, found->end - i));
                }
                i = found->end;
                continue;
            }
        }
        if (c == u'*' || c == u'_') {
            // The doubled marker is tried first. When it has no partner, one character is written
            // and the next gets its own try: "**a*" gives a star followed by an italic "a".
            const QString two(2, c);
            if (text.mid(i).startsWith(two)) {
                if (const auto strong = span(text, i, two)) {
                    out += QStringLiteral("<b>") + inline_(strong->first) + QStringLiteral("</b>");
                    i = strong->second;
                    continue;
                }
            } else if (const auto em = span(text, i, text.mid(i, 1))) {
                out += QStringLiteral("<i>") + inline_(em->first) + QStringLiteral("</i>");
                i = em->second;
                continue;
            }
        }
        out += escaped(text.mid(i, 1));
        ++i;
    }
    return out;
}

} // namespace

bool opens(const QString &url)
{
    // An address without a scheme gives an empty one and is refused, so relative links stay text.
    const QString scheme = QUrl(url).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}

QString html(const QString &markdown)
{
    // Spaces and line breaks are kept as written.
    return QStringLiteral("<span style=\"white-space: pre-wrap\">") + inline_(markdown) + QStringLiteral("</span>");
}

} // namespace AskText

// ---- answer blocks ----

namespace PartView {

QString title(const Gen::Act &act, const MailIndex &mails)
{
    // A label given with the action wins over the built titles.
    if (!act.label.isEmpty())
        return act.label;
    const qsizetype n = act.ids.size();
    if (act.kind == QLatin1String("archive"))
        return n == 1 ? QStringLiteral("Archive it") : QStringLiteral("Archive these ") + QString::number(n);
    if (act.kind == QLatin1String("star"))
        return n == 1 ? QStringLiteral("Star it") : QStringLiteral("Star these ") + QString::number(n);
    if (act.kind == QLatin1String("reply")) {
        // Only the first id names the person; with no id, or one that is not cached, the title
        // says "them".
        const Mail *mail = act.ids.isEmpty() ? nullptr : mails.first(act.ids.first());
        const QString who = !mail ? QStringLiteral("them") : mail->senderName();
        return QStringLiteral("Draft reply to ") + who;
    }
    if (act.kind == QLatin1String("search"))
        return QStringLiteral("Search \u201C") + act.query + QStringLiteral("\u201D");
    // An unknown kind shows its own name, while symbol() returns an empty string for it.
    return act.kind;
}

QString symbol(const QString &kind)
{
    if (kind == QLatin1String("archive"))
        return QStringLiteral("archivebox");
    if (kind == QLatin1String("star"))
        return QStringLiteral("star");
    if (kind == QLatin1String("reply"))
        return QStringLiteral("arrowshape.turn.up.left");
    if (kind == QLatin1String("search"))
        return QStringLiteral("magnifyingglass");
    return {};
}

QString hint(const Gen::Act &act)
{
    if (act.kind == QLatin1String("reply"))
        return QStringLiteral("Opens a draft reply");
    if (act.kind == QLatin1String("search"))
        return QStringLiteral("Searches your mail");
    return QStringLiteral("Acts on %1 emails, with Undo").arg(act.ids.size());
}

} // namespace PartView

namespace TableBlock {

QList<bool> trailing(const Gen::Table &table)
{
    QList<bool> list;
    // One entry per column, so the list lines up with the headers. No rows, or a first row too
    // short to reach the column, gives false; later rows are not looked at.
    for (qsizetype c = 0; c < table.columns.size(); ++c)
        list.append(c > 0 && !table.rows.isEmpty() && c < table.rows.first().size()
                    && Gen::amount(table.rows.first()[c]).has_value());
    return list;
}

} // namespace TableBlock

namespace PeopleBlock {

QString line(const Gen::Person &person, const MailIndex &mails)
{
    const int count = mails.from(person.email);
    // With no cached mail from the person the count is left out instead of showing "0 emails".
    if (count == 0)
        return person.email;
    return person.email + QStringLiteral(" · ") + QString::number(count)
           + (count == 1 ? QStringLiteral(" email") : QStringLiteral(" emails"));
}

} // namespace PeopleBlock

// ---- tool cards ----

namespace ToolCard {

QString cachedSubject(const Step &step, const MailIndex &mails)
{
    const auto id = step.input.constFind(QStringLiteral("id"));
    // A step without an "id" and a message that is not cached both give an empty string.
    if (id == step.input.cend())
        return {};
    const Mail *mail = mails.first(*id);
    if (!mail)
        return {};
    return (mail->subject.isEmpty() ? QStringLiteral("(no subject)") : mail->subject) + QStringLiteral(" · ")
           + mail->senderName();
}

QList<Mail> rows(const Step &step, const MailIndex &mails)
{
    QList<Mail> list;
    // Only a step whose ok is true lists messages, and read_message lists none even then.
    if (step.ok != true || step.tool == QLatin1String("read_message"))
        return list;
    // Ids that are not cached are skipped, so the list can be shorter than step.ids; a repeated id
    // gives a repeated row.
    for (const QString &id : step.ids)
        if (const Mail *mail = mails.last(id))
            list.append(*mail);
    return list;
}

QStringList lines(const Step &step)
{
    QStringList list;
    for (const QString &line : Agent::readable(step).split(u'\n')) {
        bool blank = true;
        // Blank means only spaces, tabs and carriage returns. Lines that are kept stay untrimmed,
        // so their indentation survives.
        for (const QChar c : line)
            if (c != u' ' && c != u'\t' && c != u'\r') {
                blank = false;
                break;
            }
        if (!blank)
            list.append(line);
    }
    return list;
}

QStringList shown(const QStringList &lines, bool more)
{
    // The limits 6 and 5 must match those in moreTitle(). Six lines show five, and the button then
    // reads "Show 1 more line".
    return more || lines.size() < 6 ? lines : lines.mid(0, 5);
}

QString moreTitle(int lines, bool more)
{
    // `lines` is the full count, not the number shown; below six nothing is hidden and no button
    // is needed.
    if (lines < 6)
        return {};
    if (more)
        return QStringLiteral("Show less");
    const int hidden = lines - 5;
    return QStringLiteral("Show ") + QString::number(hidden) + (hidden == 1 ? QStringLiteral(" more line") : QStringLiteral(" more lines"));
}

} // namespace ToolCard

// ---- turns ----

namespace ThinkingRow {

namespace {

// The last `count` characters, never splitting a surrogate pair.
QString tail(const QString &text, qsizetype count)
{
    if (text.size() <= count)
        return text;
    // If the cut falls inside a pair it moves forward past the low half, so the result may be one
    // unit shorter than `count`.
    qsizetype from = text.size() - count;
    if (text[from].isLowSurrogate())
        ++from;
    return text.mid(from);
}

QString head(const QString &text, qsizetype count)
{
    if (text.size() <= count)
        return text;
    // Looks at the last unit that would be kept: a high surrogate there has lost its partner and
    // is dropped. `count` must be at least 1.
    return text.left(text[count - 1].isHighSurrogate() ? count - 1 : count);
}

} // namespace

QString preview(const QString &text, bool live, bool open)
{
    // Open wins over live, so an opened row shows the full text even while it grows.
    if (open)
        return text;
    if (live)
        return tail(text, 240);
    for (const QString &line : text.split(u'\n'))
        if (!line.trimmed().isEmpty())
            return line;
    return {};
}

QString spoken(const QString &text, bool live)
{
    // The text is taken from the start even while live, unlike preview(), which shows the end.
    return (live ? QStringLiteral("Thinking: ") : QStringLiteral("Thought: ")) + head(text, 200);
}

} // namespace ThinkingRow

namespace TurnText {

QString error(const QString &error)
{
    // Compares the exact text, full stop included; any other wording gets the prefix.
    return error == QLatin1String("Stopped.") ? error : QStringLiteral("Couldn't get an answer: ") + error;
}

bool working(const Turn &turn)
{
    // With no steps yet nothing else shows progress, so the line does.
    if (!turn.steps || turn.steps->isEmpty())
        return true;
    const Step &last = turn.steps->last();
    // Only the last step matters. Live text, thinking, or a tool whose ok does not hold already
    // shows activity, so the line is hidden.
    return !(last.id == QLatin1String("live") || last.id == QLatin1String("thinking")
             || (last.kind == Step::Kind::tool && !last.ok));
}

QString title(const Conversation &chat)
{
    return chat.turns.isEmpty() ? QStringLiteral("New chat") : chat.turns.first().question;
}

QString questions(qsizetype count)
{
    // Only exactly 1 takes the singular, so zero reads "0 questions".
    return QString::number(count) + (count == 1 ? QStringLiteral(" question") : QStringLiteral(" questions"));
}

} // namespace TurnText
