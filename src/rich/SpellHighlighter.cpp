/*
 * Checks each text block against a Hunspell dictionary chosen once at construction. For every
 * block it first collects the stretches that look like addresses, then tests the words outside
 * them and underlines those the dictionary rejects.
 */
#include "rich/SpellHighlighter.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <hunspell.hxx>

namespace {

const char *const dictionaryFolder = "/usr/share/hunspell/";

// Tries the locale's name, then en_US. A dictionary counts only if both its .aff and .dic files
// exist; null means no checking, and isCorrect then accepts every word.
std::unique_ptr<Hunspell> speller()
{
    const QStringList names{QLocale().name(), QStringLiteral("en_US")};
    for (const QString &name : names) {
        const QString base = QLatin1String(dictionaryFolder) + name;
        if (QFile::exists(base + QLatin1String(".aff")) && QFile::exists(base + QLatin1String(".dic")))
            return std::make_unique<Hunspell>(QFile::encodeName(base + QLatin1String(".aff")).constData(),
                                              QFile::encodeName(base + QLatin1String(".dic")).constData());
    }
    return nullptr;
}

} // namespace

SpellHighlighter::SpellHighlighter(QTextDocument *document) : QSyntaxHighlighter(document), m_speller(speller())
{
    m_wrong.setUnderlineStyle(QTextCharFormat::WaveUnderline);
    m_wrong.setUnderlineColor(Qt::red);
}

// Defined here because destroying the unique_ptr needs the full Hunspell type, which the header
// only declares.
SpellHighlighter::~SpellHighlighter() = default;

bool SpellHighlighter::isCorrect(const QString &word) const
{
    if (!m_speller)
        return true;
    // The dictionaries here are UTF-8 (Debian's hunspell-en-us).
    return m_speller->spell(word.toStdString());
}

void SpellHighlighter::highlightBlock(const QString &text)
{
    if (!m_speller)
        return;
    // Words only: letters and apostrophes; addresses and links are not words.
    static const QRegularExpression word(QStringLiteral("[\\p{L}][\\p{L}']*"));
    static const QRegularExpression skip(QStringLiteral("\\S*(://|@|www\\.)\\S*"));
    QList<std::pair<qsizetype, qsizetype>> skipped;
    for (auto it = skip.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        skipped.append({m.capturedStart(), m.capturedEnd()});
    }
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const bool inSkipped = std::any_of(skipped.begin(), skipped.end(), [&](const auto &range) {
            return m.capturedStart() >= range.first && m.capturedEnd() <= range.second;
        });
        QString found = m.captured();
        // The pattern lets a word end in apostrophes, as in "dogs'" or a closing quote. They are
        // cut before the lookup, and the underline covers just the shortened word.
        while (found.endsWith(QLatin1Char('\'')))
            found.chop(1);
        if (inSkipped || found.size() < 2)
            continue;
        if (!isCorrect(found))
            setFormat(int(m.capturedStart()), int(found.size()), m_wrong);
    }
}
