/*
 * Fills the dropdown under the search field with matching messages and filter chips while the user
 * types. Each change of the text restarts a short pause; when it ends, the query is parsed, the
 * cache is asked if the query needs it, and the loaded mails are filtered, scored and reduced to
 * one row per conversation. A generation number ties a cache answer to the text it was asked for,
 * so late answers are dropped. Scoring works on encoded folded bytes, while highlighting folds the
 * original text again because it needs positions in it.
 */
#include "views/main/Suggest.h"

#include "actions/Actions.h"
#include "mailbox/Mailbox.h"
#include "model/Fmt.h"
#include "model/SearchText.h"

#include <QDateTime>
#include <QVariantMap>

#include <algorithm>
#include <numeric>
#include <string_view>

namespace {

// Shared by every Suggest and not owned here: nothing in this code deletes it, so the source must
// stay alive while it is set. While it is null, suggestions come from the loaded mails alone.
Suggest::Source *cacheSource = nullptr;

// One unit of SearchText's encoded folded text at `at` (UTF-8's bit pattern); `at` moves
// past it.
char16_t unitAt(QByteArrayView text, qsizetype &at)
{
    // A byte beyond the end counts as 0, so a sequence cut short is not read out of bounds.
    const auto byte = [&](qsizetype i) { return i < text.size() ? char16_t(uchar(text[i]) & 0x3f) : char16_t(0); };
    const auto lead = uchar(text[at]);
    if (lead < 0x80) {
        at += 1;
        return lead;
    }
    // Two bytes carry 5 and 6 bits: C3 9F gives (3 << 6) | 1F, which is DF, the letter ß.
    if (lead < 0xe0) {
        const char16_t unit = char16_t((lead & 0x1f) << 6) | byte(at + 1);
        at += 2;
        return unit;
    }
    // Three bytes carry 4, 6 and 6 bits and fill a whole UTF-16 unit. There is no four-byte case,
    // as the text is encoded unit by unit.
    const char16_t unit = char16_t((lead & 0x0f) << 12) | char16_t(byte(at + 1) << 6) | byte(at + 2);
    at += 3;
    return unit;
}

// Moves `at` past the character whatever the answer is, so callers must keep the old position if
// they still need it. ASCII is decided without the slower QChar look-up.
bool letterOrNumber(QByteArrayView text, qsizetype &at)
{
    const auto lead = uchar(text[at]);
    if (lead < 0x80) {
        ++at;
        return (lead >= 'a' && lead <= 'z') || (lead >= '0' && lead <= '9') || (lead >= 'A' && lead <= 'Z');
    }
    return QChar(unitAt(text, at)).isLetterOrNumber();
}

// Whether one of the text's words (the runs of letters and digits) begins with the term.
bool wordBegins(QByteArrayView text, QByteArrayView term)
{
    const qsizetype size = text.size();
    qsizetype at = 0;
    while (at < size) {
        // `next` runs one character ahead of `start`. When the loop stops, `start` is on the first
        // letter or digit of a word and `next` just behind it, which is where the search for the
        // word's end goes on.
        qsizetype start = at, next = at;
        while (start < size && !letterOrNumber(text, next))
            start = next;
        if (start >= size)
            break;
        qsizetype end = next;
        for (next = end; end < size && letterOrNumber(text, next);)
            end = next;
        // The term is compared with the word alone. In "re: invoice 42" the term "inv" matches and
        // "voice" does not; a term with punctuation inside, such as "a-b", can't match here and is
        // left to the weaker tests.
        if (text.sliced(start, end - start).startsWith(term))
            return true;
        at = end;
    }
    return false;
}

// A plain byte search is enough, because both sides are in the same encoding and a lead byte can't
// be mistaken for a continuation byte.
bool holds(QByteArrayView text, QByteArrayView term)
{
    return std::string_view(text.data(), size_t(text.size())).find(std::string_view(term.data(), size_t(term.size())))
           != std::string_view::npos;
}

// The score of row `row` of the folded text for one term in the same code (see
// Suggest::score).
std::optional<int> scoreRow(const SearchText &text, qsizetype row, QByteArrayView term)
{
    // The tests run from the best match to the weakest, and the first that holds decides: 0 a word
    // of the subject, 1 a word of the sender's name, 2 the start of the address, 3 anywhere in
    // these, 4 in the snippet.
    const QByteArrayView subject = text.text(row, SearchText::subject);
    if (wordBegins(subject, term))
        return 0;
    const QByteArrayView address = text.text(row, SearchText::fromEmail);
    const QByteArrayView ownName = text.text(row, SearchText::fromName);
    // A sender without a name is judged by the address, so a word inside the address can then
    // score 1.
    const QByteArrayView name = ownName.isEmpty() ? address : ownName;
    if (wordBegins(name, term))
        return 1;
    if (address.startsWith(term))
        return 2;
    if (holds(subject, term) || holds(name, term) || holds(address, term))
        return 3;
    if (holds(text.text(row, SearchText::snippet), term))
        return 4;
    return std::nullopt;
}

// Terms must pass through the same folding and encoding as the stored text, otherwise the byte
// comparisons in scoreRow would miss.
QByteArray encoded(const QString &term)
{
    QByteArray out;
    SearchText::encode(SearchQuery::fold(term), out);
    return out;
}

// Suggest::rank over rows `rows` of `mails`, scored on `text`, the folded text of `mails`.
QList<Mail> ranked(const QList<Mail> &mails, const SearchText &text, const QList<qsizetype> &rows,
                   const QStringList &terms, const QSet<QString> &fts, int limit)
{
    QList<QByteArray> needles;
    for (const QString &term : terms)
        needles.append(encoded(term));
    // The hits' message ids, by gid first: most rows are not hits, and their ids need
    // not be made.
    QSet<QString> ftsGids;
    // Takes the part behind the first slash. A key without a slash is kept whole, since indexOf
    // gives -1 and the cut then starts at 0.
    for (const QString &key : fts)
        ftsGids.insert(key.mid(key.indexOf(u'/') + 1));
    struct Graded {
        int level;
        // Points into `mails`, which the caller keeps unchanged for the length of this call; only
        // the rows that are kept get copied.
        const Mail *mail;
    };
    QList<Graded> graded;
    graded.reserve(rows.size());
    for (const qsizetype row : rows) {
        const Mail &mail = mails[row];
        // A mail is as good as its worst term: with "invoice tam", a subject word (0) and a sender
        // word (1) give level 1. Without terms every row stays at 0 and the date alone decides.
        int level = 0;
        for (const QByteArray &needle : needles) {
            const std::optional<int> found = scoreRow(text, row, needle);
            if (!found) {
                level = -1;
                break;
            }
            level = std::max(level, *found);
        }
        // A term was not found in the loaded fields. The mail can still be a hit of the full-text
        // index, and then ranks behind all the direct matches. The gid test is only a quick sieve;
        // the full id decides.
        if (level < 0) {
            if (!ftsGids.contains(mail.gid) || !fts.contains(mail.id()))
                continue;
            level = 5;
        }
        graded.append({level, &mail});
    }
    // Best level first, then newest first; mails equal in both keep their order in the list.
    std::stable_sort(graded.begin(), graded.end(), [](const Graded &a, const Graded &b) {
        if (a.level != b.level)
            return a.level < b.level;
        return a.mail->date > b.mail->date;
    });
    QList<Mail> kept;
    QSet<QString> conversations;
    for (const Graded &entry : graded) {
        if (kept.size() >= limit)
            break;
        // Since the rows are already sorted, the first mail of a conversation is its best one.
        // Later ones are skipped and don't count towards the limit.
        const QString key = entry.mail->threadKey();
        if (conversations.contains(key))
            continue;
        conversations.insert(key);
        kept.append(*entry.mail);
    }
    return kept;
}

// One code point without case or accents: "É" reads "e".
QString foldPoint(QStringView point)
{
    QString folded;
    // Compatibility decomposition splits letters from their accents, which are then dropped. The
    // result can be longer than the input, as a ligature becomes several letters, or empty for a
    // lone accent.
    for (const QChar c : point.toString().normalized(QString::NormalizationForm_KD)) {
        const QChar::Category category = c.category();
        if (category != QChar::Mark_NonSpacing && category != QChar::Mark_SpacingCombining && category != QChar::Mark_Enclosing)
            folded.append(c);
    }
    return folded.toLower();
}

// The folded text, and for each of its units the range of the original it came from.
struct Folded {
    // Has exactly as many units as `origin` has entries; highlights relies on this to index one by
    // a position in the other.
    QString text;
    QList<std::pair<qsizetype, qsizetype>> origin; // (start, end) in the original
};

Folded fold(const QString &text)
{
    Folded folded;
    for (qsizetype i = 0; i < text.size();) {
        // A valid surrogate pair is folded as one code point; half a pair goes through alone.
        const qsizetype width = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
        const QString piece = foldPoint(QStringView(text).mid(i, width));
        // A combining accent folds to nothing: it belongs to the letter before it.
        if (piece.isEmpty() && !folded.origin.isEmpty())
            folded.origin.last().second = i + width;
        // Each unit of a longer folding points back to the whole code point it came from.
        for (qsizetype k = 0; k < piece.size(); ++k)
            folded.origin.append({i, i + width});
        folded.text.append(piece);
        i += width;
    }
    return folded;
}

} // namespace

void Suggest::setSource(Source *source)
{
    cacheSource = source;
}

Suggest::Suggest(QObject *parent) : Suggest(Mailbox::shared(), parent) {}

Suggest::Suggest(Mailbox &box, QObject *parent) : QObject(parent), m_box(&box)
{
    m_pause.setSingleShot(true);
    m_pause.setInterval(pauseMs);
    // Every update restarts this timer, so only the last change within a pause is computed, with
    // the generation that is current when the timer fires.
    connect(&m_pause, &QTimer::timeout, this, [this] { compute(m_generation); });
    m_close.setSingleShot(true);
    m_close.setInterval(closeMs);
    // The focus is checked when the timer fires, so a field that got it back in the meantime keeps
    // its dropdown open.
    connect(&m_close, &QTimer::timeout, this, [this] {
        if (!m_focused)
            setOpen(false);
    });
    // Opening a message closes the dropdown, focus or not.
    connect(&box, &Mailbox::selectedChanged, this, [this] { setOpen(false); });
}

void Suggest::setOpen(bool open)
{
    if (m_open == open)
        return;
    m_open = open;
    emit openChanged();
}

void Suggest::setPick(int pick)
{
    if (m_pick == pick)
        return;
    m_pick = pick;
    emit pickChanged();
}

void Suggest::setRows(const QList<Mail> &rows)
{
    if (m_rows == rows)
        return;
    m_rows = rows;
    emit rowsChanged();
}

void Suggest::setChips(const QList<SearchChip> &chips)
{
    if (m_chips == chips)
        return;
    m_chips = chips;
    emit chipsChanged();
}

void Suggest::setTerms(const QStringList &terms)
{
    if (m_terms == terms)
        return;
    m_terms = terms;
    emit termsChanged();
}

QVariantList Suggest::rowItems() const
{
    QVariantList items;
    // Taken once, so that all rows are dated against the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    for (const Mail &mail : m_rows) {
        const QString subject = mail.subject.isEmpty() ? QStringLiteral("(no subject)") : mail.subject;
        const QString date = Fmt::date(mail.date, now);
        const QString sender = mail.senderName();
        // Subject and name are HTML with the matches in bold; the label is plain text and uses the
        // subject as it is, without the placeholder.
        items.append(QVariantMap{
            {QStringLiteral("id"), mail.id()},
            {QStringLiteral("subject"), bold(subject, m_terms)},
            {QStringLiteral("name"), bold(mail.rowName(), m_terms)},
            {QStringLiteral("date"), date},
            {QStringLiteral("unread"), mail.unread()},
            {QStringLiteral("label"), mail.subject + QStringLiteral(", from ") + sender + QStringLiteral(", ") + date},
        });
    }
    return items;
}

QVariantList Suggest::chipItems() const
{
    QVariantList items;
    for (const SearchChip &chip : m_chips)
        items.append(QVariantMap{{QStringLiteral("title"), chip.title()},
                                 {QStringLiteral("symbol"), chip.symbol()},
                                 {QStringLiteral("op"), chip.op()}});
    return items;
}

// Forgets the picked row at once but leaves the visible rows until the pause ends. Raising the
// generation also disowns a cache look-up still under way.
void Suggest::update(const QString &text, bool focused)
{
    setPick(-1);
    m_text = text;
    m_focused = focused;
    ++m_generation;
    m_pause.start();
}

void Suggest::compute(quint64 generation)
{
    if (!m_box)
        return;
    const SearchQuery query(m_text);
    const QStringList words = query.terms();
    static const QString blanks = QStringLiteral(" \t");
    QStringView trimmed(m_text);
    while (!trimmed.isEmpty() && blanks.contains(trimmed.front()))
        trimmed = trimmed.mid(1);
    while (!trimmed.isEmpty() && blanks.contains(trimmed.back()))
        trimmed.chop(1);
    // Blank text or a lost focus closes the dropdown without asking the cache. The updated signal
    // is still sent, so every compute that ends here is announced.
    if (!m_focused || trimmed.isEmpty()) {
        setTerms(words);
        setOpen(false);
        setRows({});
        emit updated();
        return;
    }
    const bool demo = m_box->demo();
    // A NUL can't reach the full-text index as typed; such a word finds nothing there.
    const bool fullText = !demo && !words.isEmpty()
                          && std::none_of(words.cbegin(), words.cend(), [](const QString &word) { return word.contains(QChar(0)); });
    // Attachments are asked for separately from the words, so a query with only the attachment
    // operator still goes to the cache, with an empty match text.
    const bool attachments = !demo && query.attachment();
    if (!cacheSource || (!fullText && !attachments)) {
        finish(query, {});
        return;
    }
    QPointer<Suggest> self(this);
    // The answer may come after this object is gone or after more typing, so it checks both before
    // it touches anything.
    cacheSource->look(fullText ? prefixMatch(words) : QString(), attachments, [self, generation, query](Found found) {
        // A newer text was typed meanwhile: its own look-up answers for it.
        if (self && self->m_generation == generation)
            self->finish(query, found);
    });
}

void Suggest::finish(const SearchQuery &query, const Found &found)
{
    Mailbox &box = *m_box;
    // The user's own addresses in lower case, needed by the query's filters and by the contact
    // search below.
    QSet<QString> mine;
    for (const Account &account : box.accounts())
        mine.insert(account.email.toLower());
    const QStringList words = query.terms();
    // Set before the rows, so that whoever reads rowItems on rowsChanged gets the marks for the
    // new words.
    setTerms(words);

    // UTC: judging a row's age then needs no time zone look-up.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QList<Mail> &mails = box.mails();
    // Scored on the mailbox's folded text, kept in step with its rows, rather than
    // on every row's fields lower-cased again for each keystroke.
    const SearchText &text = box.searchText();
    // Positions in `mails`, not copies. They also select the row in the folded text, so both lists
    // must stay in step until the ranking is done.
    QList<qsizetype> rows;
    for (qsizetype i = 0; i < mails.size(); ++i)
        if (query.filters(mails[i], mine, found.attachments, now) && query.scope(mails[i]))
            rows.append(i);
    setRows(ranked(mails, text, rows, words, found.keys, rowLimit));

    // The word still being typed, the only one a sender is suggested for. After "tam " it is
    // empty, after "budget tam" it is "tam".
    const QString last = m_text.endsWith(u' ') || words.isEmpty() ? QString() : words.last();
    setChips(chips(query, last, [&](const QString &word) { return Contacts::pick(word, m_contacts.of(mails, mine), 1); }));
    setOpen(true);
    emit updated();
}

// Returns whether the key was used, which is the case whenever the dropdown is open. The pick runs
// from 0 to rowCount() inclusive, and the position after the last row stands for the full search.
// With 3 rows, a first step down picks 0 and a first step up picks 3; further steps stop at either
// end.
bool Suggest::move(int step)
{
    if (!m_open)
        return false;
    if (m_pick < 0)
        setPick(step > 0 ? 0 : rowCount());
    else
        setPick(std::clamp(m_pick + step, 0, rowCount()));
    return true;
}

void Suggest::submit()
{
    if (m_box)
        submit(*m_box);
}

void Suggest::submit(Mailbox &box)
{
    setOpen(false);
    // No pick (-1) and the position behind the last row both fail this test and start the search.
    if (m_pick >= 0 && m_pick < rowCount())
        openRow(m_rows.at(m_pick), box);
    else
        Actions::search();
}

void Suggest::openRow(const Mail &mail, Mailbox &box)
{
    setOpen(false);
    if (box.hooks.closeChat)
        box.hooks.closeChat();
    box.reveal(mail.id());
}

void Suggest::openRowAt(int index)
{
    if (m_box && index >= 0 && index < rowCount())
        openRow(m_rows.at(index), *m_box);
}

void Suggest::applyChip(int index)
{
    // The chip rewrites the mailbox's current search text, not the copy kept here from the last
    // update.
    if (m_box && index >= 0 && index < m_chips.size())
        m_box->setSearch(m_chips.at(index).apply(m_box->search()));
}

// Does not close at once: the dropdown stays for closeMs, so a click that took the focus away can
// still reach it.
void Suggest::focusLost()
{
    m_focused = false;
    m_close.start();
}

void Suggest::focusGained()
{
    m_focused = true;
}

// Offers only what the query doesn't hold yet, in a fixed order. For "is:unread tam" with a known
// contact that gives the contact, attachment, week and from-me chips. A from: operator removes
// both sender chips.
QList<SearchChip> Suggest::chips(const SearchQuery &query, const QString &last,
                                 const std::function<QList<Contact>(const QString &)> &contacts)
{
    QList<SearchChip> list;
    const bool hasFrom = query.from().has_value();
    // One letter would match too many people, so the contact search starts at two.
    if (!hasFrom && last.size() >= 2 && contacts) {
        const QList<Contact> found = contacts(last);
        if (!found.isEmpty())
            list.append(SearchChip::from(found.first().email, found.first().name));
    }
    if (!query.attachment())
        list.append(SearchChip::attachment());
    if (!query.newerDays())
        list.append(SearchChip::week());
    if (!hasFrom)
        list.append(SearchChip::fromMe());
    const QList<SearchQuery::Term> plain = query.plain();
    if (!std::any_of(plain.cbegin(), plain.cend(), [](const SearchQuery::Term &term) {
            return term.key == QLatin1String("is") && term.value == QLatin1String("unread");
        }))
        list.append(SearchChip::unread());
    return list;
}

// Builds folded text for a single mail and scores its only row, so the answer is the one the
// dropdown's ranking would use.
std::optional<int> Suggest::score(const Mail &mail, const QString &term)
{
    SearchText text;
    text.update({mail});
    return scoreRow(text, 0, encoded(term));
}

QList<Mail> Suggest::rank(const QList<Mail> &candidates, const QStringList &terms, const QSet<QString> &fts, int limit)
{
    SearchText text;
    text.update(candidates);
    // All positions in order: unlike in finish, no filter has run, so the caller must pass only
    // mails that may appear.
    QList<qsizetype> rows(candidates.size());
    std::iota(rows.begin(), rows.end(), qsizetype(0));
    return ranked(candidates, text, rows, terms, fts, limit);
}

QList<std::pair<qsizetype, qsizetype>> Suggest::highlights(const QString &text, const QStringList &terms)
{
    QList<std::pair<qsizetype, qsizetype>> ranges; // (start, end) while collecting
    if (text.isEmpty())
        return {};
    const Folded folded = fold(text);
    for (const QString &term : terms) {
        // Folded in the same way as the text, so "É" in a term marks "e" and the reverse. A term
        // that folds to nothing is skipped, as an empty needle would match everywhere without
        // advancing.
        const QString needle = fold(term).text;
        if (needle.isEmpty())
            continue;
        qsizetype from = 0;
        while (from < folded.text.size()) {
            const qsizetype at = folded.text.indexOf(needle, from);
            if (at < 0)
                break;
            const qsizetype end = at + needle.size();
            // The end comes from the last matched unit's origin, so a match that ends inside an
            // expanded ligature marks the whole character.
            ranges.append({folded.origin.at(at).first, folded.origin.at(end - 1).second});
            from = end;
        }
    }
    std::stable_sort(ranges.begin(), ranges.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    // Joins ranges that overlap or touch: "inv" and "invoice" on "Invoice 7" give (0, 3) and (0,
    // 7), which become one range.
    QList<std::pair<qsizetype, qsizetype>> merged;
    for (const auto &range : ranges) {
        if (!merged.isEmpty() && merged.last().second >= range.first)
            merged.last().second = std::max(merged.last().second, range.second);
        else
            merged.append(range);
    }
    // From here on the pairs are (start, length), the form that bold expects.
    for (auto &range : merged)
        range.second -= range.first;
    return merged;
}

QString Suggest::bold(const QString &text, const QStringList &terms)
{
    QString out;
    qsizetype at = 0;
    // Needs sorted ranges without overlap, which highlights guarantees. Each piece is escaped on
    // its own after cutting, because the positions count units of the unescaped text and the added
    // tags must not be escaped.
    for (const auto &[start, length] : highlights(text, terms)) {
        out += text.mid(at, start - at).toHtmlEscaped();
        out += QStringLiteral("<b>") + text.mid(start, length).toHtmlEscaped() + QStringLiteral("</b>");
        at = start + length;
    }
    out += text.mid(at).toHtmlEscaped();
    return out;
}

QString Suggest::prefixMatch(const QStringList &terms)
{
    QStringList pieces;
    for (QString term : terms) {
        // A quote inside the word would end the quoted piece early. The star stands outside the
        // quotes and makes the word a prefix.
        term.remove(u'"');
        pieces.append(u'"' + term + QStringLiteral("\"*"));
    }
    return pieces.join(u' ');
}
