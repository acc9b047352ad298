#pragma once

#include <QSyntaxHighlighter>
#include <QTextCharFormat>

#include <memory>

class Hunspell;

// Continuous spell checking of an editor's document: misspelt words get a red wavy
// underline drawn over the text, never stored in it (the HTML does not see it). Uses the
// system's Hunspell dictionary for the locale, else American English; without one it
// marks nothing.
class SpellHighlighter : public QSyntaxHighlighter {
public:
    explicit SpellHighlighter(QTextDocument *document);
    ~SpellHighlighter() override;

    bool hasDictionary() const { return bool(m_speller); }
    bool isCorrect(const QString &word) const;

protected:
    void highlightBlock(const QString &text) override;

private:
    std::unique_ptr<Hunspell> m_speller;
    QTextCharFormat m_wrong;
};
