#include "model/SearchQuery.h"

#include "model/SearchText.h"

#include <QLocale>

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <numeric>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// Keys and values are compared as string literals in the per-row code: their
// length is known, so most comparisons end at the length.
using namespace Qt::StringLiterals;

namespace {

constexpr qint64 secondsPerDay = 86400;

const QString sent = QStringLiteral("SENT");
const QString trash = QStringLiteral("TRASH");
const QString spam = QStringLiteral("SPAM");

bool isKeyChar(QChar c)
{
    return (c >= u'a' && c <= u'z') || c == u'_';
}

// One character lower-cased, then case-folded by ICU's simple folding ("ς" and "Σ" are
// "σ", "ſ" is "s"). A character always becomes one character in its own plane (so "ß"
// is not "ss"), and folded text keeps its length unit for unit.
inline char32_t foldPoint(char32_t c)
{
    const char32_t lowered = QChar::toLower(c);
    const auto folded = char32_t(u_foldCase(UChar32(lowered), U_FOLD_CASE_DEFAULT));
    return QChar::requiresSurrogates(folded) == QChar::requiresSurrogates(c) ? folded : lowered;
}

// One UTF-16 unit folded on its own, as matching compares mail text; a surrogate is
// folded only with its pair (fold()), alone it stays as it is.
inline char16_t lower(char16_t c)
{
    if (c < 0x80)
        return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    if (QChar::isSurrogate(c))
        return c;
    return char16_t(foldPoint(c));
}

// Every UTF-16 unit that lower() changes, as (what it becomes, the unit) in that
// order; about 1,200 pairs, read to learn how else a value's character is written.
const QList<std::pair<char16_t, char16_t>> &changedByLower()
{
    static const QList<std::pair<char16_t, char16_t>> table = [] {
        QList<std::pair<char16_t, char16_t>> result;
        for (char32_t c = 0; c <= 0xffff; ++c) {
            if (lower(char16_t(c)) != c)
                result.append({lower(char16_t(c)), char16_t(c)});
        }
        std::sort(result.begin(), result.end());
        return result;
    }();
    return table;
}

// How rarely a character occurs in mail text, higher is rarer: the scan below looks
// for the rarest character of a value first and checks the whole value only there.
constexpr std::array<char, 128> rarities = [] {
    std::array<char, 128> table{};
    table.fill(20); // digits, punctuation: rarer than most letters
    constexpr std::string_view common = "etaoinsrhldcumfpgwybvkxjqz"; // commonest first
    for (size_t i = 0; i < common.size(); ++i)
        table[size_t(common[i])] = char(i);
    table[' '] = 0;
    return table;
}();

int rarity(char16_t c)
{
    return c < 0x80 ? rarities[c] : 30;
}

// Whether the text, lower-cased one unit at a time, contains the value. The list
// filter runs this for every field of every cached row as the user types, so it
// builds no lower-cased copy: it looks for the needle's anchor in any of its
// spellings, eight units at a time, and compares the whole value only there.
bool contains(QStringView text, QStringView value, const SearchQuery::Needle &needle)
{
    const qsizetype n = text.size(), m = value.size();
    if (m == 0)
        return true;
    if (m > n)
        return false;
    // A value with a letter outside the BMP is compared with the folded text whole: a
    // surrogate's spellings depend on its pair.
    if (needle.wide)
        return SearchQuery::fold(text).contains(value);
    if (needle.spellings.isEmpty())
        return false;
    const char16_t *p = text.utf16();
    const char16_t *v = value.utf16();
    auto at = [&](qsizetype start) {
        for (qsizetype j = 0; j < m; ++j) {
            if (lower(p[start + j]) != v[j])
                return false;
        }
        return true;
    };
    const qsizetype anchor = needle.anchor;
    const qsizetype last = n - m + anchor; // the anchor's last possible position
    const auto &spellings = needle.spellings;
    if (spellings.size() > 3) {
        // No unit of Unicode 15 has more than three spellings; this only keeps it right.
        for (qsizetype i = anchor; i <= last; ++i) {
            if (spellings.contains(p[i]) && at(i - anchor))
                return true;
        }
        return false;
    }
    // "k", "K" and the Kelvin sign; a repeated spelling costs nothing.
    const char16_t a = spellings[0], b = spellings.value(1, a), c = spellings.value(2, a);
    qsizetype i = anchor;
#ifdef __SSE2__
    {
        const __m128i first = _mm_set1_epi16(short(a));
        const __m128i second = _mm_set1_epi16(short(b));
        const __m128i third = _mm_set1_epi16(short(c));
        for (; i + 8 <= last + 1; i += 8) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
            const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(chunk, first), _mm_cmpeq_epi16(chunk, second)),
                                              _mm_cmpeq_epi16(chunk, third));
            unsigned bits = unsigned(_mm_movemask_epi8(hits));
            while (bits) {
                if (at(i + __builtin_ctz(bits) / 2 - anchor))
                    return true;
                bits &= bits - 1; // each unit sets two mask bits
                bits &= bits - 1;
            }
        }
    }
#endif
    for (; i <= last; ++i) {
        if ((p[i] == a || p[i] == b || p[i] == c) && at(i - anchor))
            return true;
    }
    return false;
}

// The fields of SearchText a term looks in, first to last, or none for a term that is
// judged on the row itself (from:me and to:me read the account's addresses).
std::optional<std::pair<SearchText::Field, SearchText::Field>> searchedFields(const SearchQuery::Term &term)
{
    if (term.key.isEmpty())
        return std::pair{SearchText::fromName, SearchText::to};
    if (term.key == u"from"_s && term.value != u"me"_s)
        return std::pair{SearchText::fromName, SearchText::fromEmail};
    if (term.key == u"to"_s && term.value != u"me"_s)
        return std::pair{SearchText::to, SearchText::to};
    if (term.key == u"subject"_s)
        return std::pair{SearchText::subject, SearchText::subject};
    return std::nullopt;
}

// Sets hits[i] for each row i whose field holds the value (folded and encoded as the
// blocks are). Two of the value's bytes, the rarest and the next rarest, are looked for
// at once, sixteen positions at a time; only where both sit is the whole value compared,
// and a match must lie within one row's text. After a match the rest of the row is skipped.
void mark(const SearchText &text, SearchText::Field field, QByteArrayView value, std::vector<quint8> &hits)
{
    const QByteArrayView block = text.block(field);
    const qsizetype n = block.size(), m = value.size();
    if (m == 0 || m > n)
        return;
    const auto *p = reinterpret_cast<const unsigned char *>(block.data());
    const auto *v = reinterpret_cast<const unsigned char *>(value.data());
    qsizetype anchor = 0, other = 0;
    for (qsizetype j = 1; j < m; ++j) {
        if (rarity(v[j]) > rarity(v[anchor]))
            anchor = j;
    }
    for (qsizetype j = 0; j < m; ++j) {
        if (j != anchor && (other == anchor || rarity(v[j]) > rarity(v[other])))
            other = j;
    }
    const unsigned char a = v[anchor], b = v[other];
    const qsizetype last = n - m; // the last possible start of a match
    qsizetype row = 0;
    qsizetype s = 0;
    while (s <= last) {
        qsizetype candidate = -1;
#ifdef __SSE2__
        const __m128i first = _mm_set1_epi8(char(a));
        const __m128i second = _mm_set1_epi8(char(b));
        for (; s + 16 <= last + 1; s += 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + s + anchor));
            const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + s + other));
            const unsigned bits =
                unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(x, first), _mm_cmpeq_epi8(y, second))));
            if (bits) {
                candidate = s + __builtin_ctz(bits);
                break;
            }
        }
#endif
        if (candidate < 0) {
            for (; s <= last; ++s) {
                if (p[s + anchor] == a && p[s + other] == b) {
                    candidate = s;
                    break;
                }
            }
            if (candidate < 0)
                return;
        }
        while (text.start(field, row + 1) <= candidate)
            ++row;
        const qsizetype end = text.start(field, row + 1);
        if (candidate + m <= end && std::memcmp(p + candidate, v, size_t(m)) == 0) {
            hits[size_t(row)] = 1;
            s = end;
        } else {
            s = candidate + 1;
        }
    }
}

// The label of an in: place ("inbox" is "INBOX"), without building it for every row.
QString placeLabel(const QString &place)
{
    if (place == u"inbox"_s)
        return Mail::inboxLabel;
    if (place == u"sent"_s)
        return sent;
    if (place == u"trash"_s)
        return trash;
    if (place == u"spam"_s)
        return spam;
    return place.toUpper();
}

// Mail::id(), written into a buffer that keeps its capacity from row to row, so
// looking a row up among the attachment ids allocates nothing.
const QString &idOf(const Mail &mail)
{
    thread_local QString id;
    id.resize(0);
    id.append(mail.account).append(u'/').append(mail.gid);
    return id;
}

// Whether the group is one term that compares the mail's date (term() gives those
// terms their instant), which needs nothing beyond the row itself.
bool dateAlone(const QList<SearchQuery::Term> &group)
{
    return group.size() == 1 && group.first().instant;
}

// A whole decimal number, optionally signed; none on anything else or on overflow.
std::optional<qint64> wholeNumber(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    bool negative = false;
    if (text.front() == u'+' || text.front() == u'-') {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        if (__builtin_mul_overflow(value, 10, &value) || __builtin_add_overflow(value, c.unicode() - u'0', &value))
            return std::nullopt;
    }
    return negative ? -value : value;
}

// now minus an age in seconds, in milliseconds since 1970, saturating instead of
// wrapping for ages beyond any calendar.
qint64 before(qint64 nowMs, qint64 ageSeconds)
{
    qint64 ageMs = 0, result = 0;
    if (__builtin_mul_overflow(ageSeconds, qint64(1000), &ageMs) || __builtin_sub_overflow(nowMs, ageMs, &result))
        return std::numeric_limits<qint64>::min();
    return result;
}

QString quoted(QString value)
{
    value.replace(u'\\', QStringLiteral("\\\\"));
    value.replace(u'"', QStringLiteral("\\\""));
    return u'"' + value + u'"';
}

// An IMAP date ("10-Mar-2026") in the current time zone; none outside the four-digit
// years IMAP can write.
std::optional<QString> imapDate(qint64 ms)
{
    if (ms == std::numeric_limits<qint64>::min())
        return std::nullopt;
    const QDate day = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().date();
    if (!day.isValid() || day.year() < 1 || day.year() > 9999)
        return std::nullopt;
    return QLocale::c().toString(day, QStringLiteral("d-MMM-yyyy"));
}

} // namespace

QStringList SearchQuery::tokens(const QString &text)
{
    QStringList result;
    QString current;
    bool quoted = false;
    for (QChar c : text) {
        if (c == u'"') {
            quoted = !quoted;
            current += c;
        } else if (c.isSpace() && !quoted) {
            if (!current.isEmpty())
                result.append(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        result.append(current);
    return result;
}

std::optional<qint64> SearchQuery::days(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QChar unit = text.back();
    const auto count = wholeNumber(QStringView(text).chopped(1));
    if (!count || *count <= 0)
        return std::nullopt;
    qint64 perUnit = 0;
    if (unit == u'd')
        perUnit = 1;
    else if (unit == u'm')
        perUnit = 31;
    else if (unit == u'y')
        perUnit = 366;
    else
        return std::nullopt;
    // Checked before multiplying: an age whose days or seconds leave 64 bits is no age.
    qint64 result = 0, seconds = 0;
    if (__builtin_mul_overflow(*count, perUnit, &result) || __builtin_mul_overflow(result, secondsPerDay, &seconds))
        return std::nullopt;
    return result;
}

std::optional<QDateTime> SearchQuery::date(const QString &value)
{
    QString text = value;
    text.replace(u'-', u'/');
    const QDate day = QDate::fromString(text, QStringLiteral("yyyy/M/d"));
    if (!day.isValid())
        return std::nullopt;
    return day.startOfDay();
}

QString SearchQuery::fold(QStringView text)
{
    QString out(text.size(), Qt::Uninitialized);
    fold(text, reinterpret_cast<char16_t *>(out.data()));
    return out;
}

char16_t SearchQuery::foldUnit(char16_t unit)
{
    return lower(unit);
}

char32_t SearchQuery::foldCharacter(char32_t character)
{
    return foldPoint(character);
}

void SearchQuery::fold(QStringView text, char16_t *to)
{
    const char16_t *p = text.utf16();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (QChar::isHighSurrogate(p[i]) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
            const char32_t folded = foldPoint(QChar::surrogateToUcs4(p[i], p[i + 1]));
            *to++ = QChar::highSurrogate(folded);
            *to++ = QChar::lowSurrogate(folded);
            ++i;
        } else {
            *to++ = lower(p[i]);
        }
    }
}

SearchQuery::Needle::Needle(QStringView value)
{
    if (value.isEmpty())
        return;
    wide = std::any_of(value.begin(), value.end(), [](QChar c) { return c.isSurrogate(); });
    for (qsizetype j = 1; j < value.size(); ++j) {
        if (rarity(value[j].unicode()) > rarity(value[anchor].unicode()))
            anchor = j;
    }
    const char16_t unit = value[anchor].unicode();
    if (lower(unit) == unit)
        spellings.append(unit);
    const auto &table = changedByLower();
    for (auto it = std::lower_bound(table.begin(), table.end(), std::pair<char16_t, char16_t>(unit, 0));
         it != table.end() && it->first == unit; ++it)
        spellings.append(it->second);
}

std::optional<SearchQuery::Term> SearchQuery::term(const QString &token)
{
    Term term;
    QStringView rest(token);
    if (rest.startsWith(u'-')) {
        term.negated = true;
        rest = rest.mid(1);
    }
    if (!rest.startsWith(u'"')) {
        qsizetype i = 0;
        while (i < rest.size() && isKeyChar(rest[i]))
            ++i;
        if (i > 0 && i < rest.size() && rest[i] == u':') {
            term.key = rest.left(i).toString();
            rest = rest.mid(i + 1);
        }
    }
    term.value = rest.toString().remove(u'"');
    if (term.value.isEmpty())
        return std::nullopt;

    const QString &key = term.key, &value = term.value;
    if (key.isEmpty() || key == u"from" || key == u"to" || key == u"subject") {
        term.needle.emplace(value);
        return term;
    }
    if (key == u"is")
        return value == u"unread" || value == u"read" || value == u"starred" ? std::optional(term) : std::nullopt;
    if (key == u"has")
        return value == u"attachment" ? std::optional(term) : std::nullopt;
    if (key == u"in") {
        static const QStringList places = {QStringLiteral("inbox"), QStringLiteral("sent"), QStringLiteral("trash"),
                                           QStringLiteral("spam"), QStringLiteral("anywhere")};
        return places.contains(value) ? std::optional(term) : std::nullopt;
    }
    if (key == u"newer_than" || key == u"older_than") {
        const auto age = days(value);
        if (!age)
            return std::nullopt;
        term.instant = *age * secondsPerDay;
        return term;
    }
    if (key == u"after" || key == u"before") {
        const auto day = date(value);
        if (!day)
            return std::nullopt;
        term.instant = day->toMSecsSinceEpoch();
        return term;
    }
    return std::nullopt; // label:, cc: and the like are left to Gmail's own search
}

SearchQuery::SearchQuery(const QString &text)
{
    bool orPending = false;
    for (const QString &token : tokens(text)) {
        if (token == u"OR") {
            orPending = !groups.isEmpty();
            continue;
        }
        // Folded exactly as mail text is while matching, so a word copied from a mail
        // finds it ("İ" and letters outside the BMP included).
        const auto parsed = term(fold(token));
        if (!parsed) {
            orPending = false;
            continue;
        }
        if (orPending)
            groups.last().append(*parsed);
        else
            groups.append({*parsed});
        orPending = false;
    }
}

bool SearchQuery::holds(const Term &term, const Mail &mail, const QSet<QString> &mine,
                        const QSet<QString> &attachments, qint64 nowMs)
{
    const QString &value = term.value;
    const QString &key = term.key;
    std::optional<Needle> own; // for a term made by hand rather than by term()
    auto found = [&](const QString &field) {
        if (!term.needle && !own)
            own.emplace(value);
        return contains(field, value, term.needle ? *term.needle : *own);
    };
    // The shown sender is the name, or fromEmail when there is none; fromEmail is
    // searched in any case, so only a name needs a look of its own.
    auto foundInName = [&] { return !mail.fromName.isEmpty() && found(mail.fromName); };
    bool result = true;
    if (key.isEmpty()) {
        // Each field lives in its own allocation; asking for all of them at once lets
        // their cache misses overlap instead of queueing one after another.
        for (const QString *field : {&mail.fromName, &mail.fromEmail, &mail.subject, &mail.snippet, &mail.to})
            __builtin_prefetch(field->constData());
        result = foundInName() || found(mail.fromEmail) || found(mail.subject) || found(mail.snippet) || found(mail.to);
    } else if (key == u"from"_s) {
        if (value == u"me"_s)
            result = mail.labels.contains(sent) || mine.contains(mail.fromEmail.toLower());
        else
            result = found(mail.fromEmail) || foundInName();
    } else if (key == u"to"_s) {
        if (value == u"me"_s)
            result = std::any_of(mine.begin(), mine.end(),
                                 [&](const QString &address) { return contains(mail.to, address, Needle(address)); });
        else
            result = found(mail.to);
    } else if (key == u"subject"_s) {
        result = found(mail.subject);
    } else if (key == u"is"_s) {
        if (value == u"unread"_s)
            result = mail.labels.contains(QStringLiteral("UNREAD"));
        else if (value == u"read"_s)
            result = !mail.labels.contains(QStringLiteral("UNREAD"));
        else if (value == u"starred"_s)
            result = mail.labels.contains(QStringLiteral("STARRED"));
    } else if (key == u"has"_s) {
        result = !attachments.isEmpty() && attachments.contains(idOf(mail));
    } else if (key == u"in"_s) {
        result = value == u"anywhere"_s || mail.labels.contains(placeLabel(value));
    } else if (key == u"newer_than"_s || key == u"older_than"_s) {
        const auto age = term.instant ? std::optional(*term.instant / secondsPerDay) : days(value);
        if (age) {
            const qint64 edge = before(nowMs, *age * secondsPerDay);
            const qint64 at = mail.date.toMSecsSinceEpoch();
            result = key == u"newer_than"_s ? at >= edge : at < edge;
        }
    } else if (key == u"after"_s || key == u"before"_s) {
        std::optional<qint64> start = term.instant;
        if (!start) {
            if (const auto day = date(value))
                start = day->toMSecsSinceEpoch();
        }
        // A value that no longer reads as a date lets every mail through.
        if (start) {
            const qint64 at = mail.date.toMSecsSinceEpoch();
            result = key == u"after"_s ? at >= *start : at < *start;
        }
    }
    return result != term.negated;
}

bool SearchQuery::test(const Mail &mail, const QSet<QString> &mine, const QSet<QString> &attachments,
                       const QDateTime &now, bool skipPlainWords, qsizetype row, const Found *found) const
{
    if (found && (row < 0 || row >= found->m_rows))
        found = nullptr;
    // The clock is read only for a term of age: converting a local time reads the time
    // zone files, far dearer than matching the row.
    const bool aged = std::any_of(groups.cbegin(), groups.cend(), [](const QList<Term> &group) {
        return std::any_of(group.cbegin(), group.cend(), [](const Term &term) {
            return term.key == u"newer_than"_s || term.key == u"older_than"_s;
        });
    });
    const qint64 nowMs = aged ? now.toMSecsSinceEpoch() : 0;
    // Groups of dates go first: they often settle the row before any of its text
    // or labels, each a separate allocation, has to be fetched. The order changes
    // no result.
    for (const bool dates : {true, false}) {
        qsizetype first = 0; // the group's first term among found's terms
        for (const QList<Term> &group : groups) {
            const qsizetype base = first;
            first += group.size();
            if (dateAlone(group) != dates)
                continue;
            if (skipPlainWords && group.size() == 1 && group.first().key.isEmpty() && !group.first().negated)
                continue;
            bool any = false;
            for (qsizetype k = 0; k < group.size() && !any; ++k) {
                const Term &term = group[k];
                const std::vector<quint8> *hits = found ? &found->m_terms[size_t(base + k)] : nullptr;
                if (hits && !hits->empty())
                    any = bool((*hits)[size_t(row)]) != term.negated;
                else
                    any = holds(term, mail, mine, attachments, nowMs);
            }
            if (!any)
                return false;
        }
    }
    return true;
}

bool SearchQuery::matches(const Mail &mail, const QSet<QString> &mine, const QSet<QString> &attachments,
                          const QDateTime &now) const
{
    return test(mail, mine, attachments, now, false);
}

bool SearchQuery::filters(const Mail &mail, const QSet<QString> &mine, const QSet<QString> &attachments,
                          const QDateTime &now) const
{
    return test(mail, mine, attachments, now, true);
}

bool SearchQuery::matches(const Mail &mail, qsizetype row, const Found &found, const QSet<QString> &mine,
                          const QSet<QString> &attachments, const QDateTime &now) const
{
    return test(mail, mine, attachments, now, false, row, &found);
}

bool SearchQuery::filters(const Mail &mail, qsizetype row, const Found &found, const QSet<QString> &mine,
                          const QSet<QString> &attachments, const QDateTime &now) const
{
    return test(mail, mine, attachments, now, true, row, &found);
}

SearchQuery::Found SearchQuery::find(const SearchText &text) const
{
    Found found;
    found.m_rows = text.rows();
    for (const QList<Term> &group : groups) {
        for (const Term &term : group) {
            std::vector<quint8> &hits = found.m_terms.emplace_back();
            const auto fields = searchedFields(term);
            if (!fields)
                continue;
            hits.assign(size_t(text.rows()), 0);
            QByteArray value;
            SearchText::encode(term.value, value);
            for (int field = fields->first; field <= fields->second; ++field)
                mark(text, SearchText::Field(field), value, hits);
        }
    }
    Q_ASSERT(found.m_terms.size() == size_t(std::accumulate(groups.begin(), groups.end(), qsizetype(0),
                                                            [](qsizetype n, const QList<Term> &g) { return n + g.size(); })));
    return found;
}

bool SearchQuery::scope(const Mail &mail) const
{
    const auto place = folder();
    if (!place)
        return !mail.labels.contains(trash) && !mail.labels.contains(spam);
    return *place == u"anywhere"_s || mail.labels.contains(placeLabel(*place));
}

QList<SearchQuery::Term> SearchQuery::plain() const
{
    QList<Term> result;
    for (const QList<Term> &group : groups) {
        if (group.size() == 1 && !group.first().negated)
            result.append(group.first());
    }
    return result;
}

std::optional<QString> SearchQuery::fullText() const
{
    QStringList pieces;
    for (const Term &term : plain()) {
        QString column;
        if (term.key == u"from"_s && term.value != u"me"_s)
            column = QStringLiteral("sender : ");
        else if (term.key == u"to"_s && term.value != u"me"_s)
            column = QStringLiteral("to_addr : ");
        else if (term.key == u"subject"_s)
            column = QStringLiteral("subject : ");
        else if (!term.key.isEmpty())
            continue;
        // A NUL can't reach the index; a quote inside a string is written twice.
        if (term.value.contains(QChar(0)))
            continue;
        QString value = term.value;
        pieces.append(column + u'"' + value.replace(u'"', QStringLiteral("\"\"")) + QStringLiteral("\"*"));
    }
    if (pieces.isEmpty())
        return std::nullopt;
    return pieces.join(u' ');
}

QStringList SearchQuery::terms() const
{
    QStringList result;
    for (const Term &term : plain()) {
        if (term.key.isEmpty())
            result.append(term.value);
    }
    return result;
}

namespace {

// The value of the first plain term with the key; reads the groups in place, as
// scope() asks this for every row.
std::optional<QString> firstPlain(const QList<QList<SearchQuery::Term>> &groups, QStringView key)
{
    for (const QList<SearchQuery::Term> &group : groups) {
        if (group.size() == 1 && !group.first().negated && group.first().key == key)
            return group.first().value;
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> SearchQuery::from() const
{
    return firstPlain(groups, u"from");
}

std::optional<QString> SearchQuery::folder() const
{
    return firstPlain(groups, u"in");
}

std::optional<qint64> SearchQuery::newerDays() const
{
    const auto value = firstPlain(groups, u"newer_than");
    return value ? days(*value) : std::nullopt;
}

bool SearchQuery::attachment() const
{
    for (const QList<Term> &group : groups) {
        for (const Term &term : group) {
            if (term.key == u"has")
                return true;
        }
    }
    return false;
}

bool SearchQuery::hasOperators() const
{
    for (const QList<Term> &group : groups) {
        if (group.size() > 1)
            return true;
        for (const Term &term : group) {
            if (term.negated || !term.key.isEmpty() || term.value.contains(u' '))
                return true;
        }
    }
    return false;
}

std::optional<QString> SearchQuery::imap(const QString &me, const QDateTime &now) const
{
    if (!hasOperators() && groups.size() <= 1)
        return std::nullopt;

    const qint64 nowMs = now.toMSecsSinceEpoch();
    auto criterion = [&](const Term &term) -> std::optional<QString> {
        const QString &key = term.key, &value = term.value;
        if (key.isEmpty())
            return QStringLiteral("TEXT ") + quoted(value);
        if (key == u"from" || key == u"to")
            return key.toUpper() + u' ' + quoted(value == u"me" ? me : value);
        if (key == u"subject")
            return QStringLiteral("SUBJECT ") + quoted(value);
        if (key == u"is") {
            if (value == u"unread")
                return QStringLiteral("UNSEEN");
            if (value == u"read")
                return QStringLiteral("SEEN");
            return QStringLiteral("FLAGGED");
        }
        if (key == u"newer_than" || key == u"older_than") {
            const auto age = days(value);
            const auto day = age ? imapDate(before(nowMs, *age * secondsPerDay)) : std::nullopt;
            if (!day)
                return std::nullopt;
            return (key == u"newer_than" ? QStringLiteral("SINCE ") : QStringLiteral("BEFORE ")) + *day;
        }
        if (key == u"after" || key == u"before") {
            const auto start = date(value);
            const auto day = start ? imapDate(start->toMSecsSinceEpoch()) : std::nullopt;
            if (!day)
                return std::nullopt;
            return (key == u"after" ? QStringLiteral("SINCE ") : QStringLiteral("BEFORE ")) + *day;
        }
        return std::nullopt; // has: and in: have no IMAP criterion
    };

    QStringList criteria;
    for (const QList<Term> &group : groups) {
        QStringList parts;
        for (const Term &term : group) {
            auto one = criterion(term);
            if (!one)
                break;
            parts.append(term.negated ? QStringLiteral("NOT ") + *one : *one);
        }
        if (parts.size() != group.size())
            continue; // the local filter still applies this group to the hits
        // "OR a OR b c": written front to back, so a long chain costs its length once.
        QString nested;
        for (qsizetype i = 0; i + 1 < parts.size(); ++i)
            nested += QStringLiteral("OR ") + parts[i] + u' ';
        nested += parts.last();
        criteria.append(nested);
    }
    return criteria.isEmpty() ? QStringLiteral("ALL") : criteria.join(u' ');
}
