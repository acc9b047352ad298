#pragma once

// Made-up cached rows for the benchmarks that need a large cache: a Zipf vocabulary of
// invented words, and rows of two accounts written from it.

#include "model/Mail.h"

#include <QDateTime>
#include <QString>

#include <random>
#include <set>
#include <vector>

// A made-up vocabulary whose word frequencies follow Zipf's law, as natural text does:
// the first words occur in most messages, the tail in a handful.
class Vocabulary {
public:
    explicit Vocabulary(int size)
    {
        static const char *syllables[] = {"ka", "lo", "mi", "ser", "tan", "ve", "dor", "qui", "bel", "ran", "sto", "fen",
                                          "gal", "hu", "jor", "pre", "nal", "cot", "wim", "zu", "ath", "ri", "mon", "pel"};
        std::mt19937 random(7);
        // Two to four syllables: like real words, few are the beginning of many others,
        // so a prefix query expands to a handful of terms.
        std::uniform_int_distribution<int> pick(0, int(std::size(syllables)) - 1), length(2, 4);
        std::set<QString> seen;
        while (int(m_words.size()) < size) {
            QString word;
            for (int n = length(random); n > 0; --n)
                word += QLatin1String(syllables[pick(random)]);
            if (seen.insert(word).second)
                m_words.push_back(word);
        }
        std::vector<double> weights;
        for (int rank = 0; rank < size; ++rank)
            weights.push_back(1.0 / (rank + 1));
        m_zipf = std::discrete_distribution<int>(weights.begin(), weights.end());
    }

    const QString &word(std::mt19937 &random) { return m_words[size_t(m_zipf(random))]; }
    const QString &at(int rank) const { return m_words[size_t(rank)]; }

    QString text(std::mt19937 &random, int words)
    {
        QString out;
        for (int i = 0; i < words; ++i) {
            if (i)
                out += QLatin1Char(' ');
            out += word(random);
        }
        return out;
    }

private:
    std::vector<QString> m_words;
    std::discrete_distribution<int> m_zipf;
};

inline Vocabulary &vocabulary()
{
    static Vocabulary words(20000);
    return words;
}

inline std::vector<Mail> makeRows(int count, const QDateTime &newest)
{
    std::mt19937 random(11);
    std::uniform_int_distribution<int> subjectLength(3, 9), snippetLength(18, 32), sender(0, 1999), minutes(1, 30);
    std::vector<Mail> rows;
    QDateTime date = newest;
    for (int i = 0; i < count; ++i) {
        Mail mail;
        mail.account = i % 4 ? QStringLiteral("me@example.com") : QStringLiteral("work@example.org");
        mail.gid = QString::number(0x18a0000000LL + i, 16);
        mail.thread = QString::number(0x18a0000000LL + i - i % 3, 16);
        const int who = sender(random);
        mail.fromName = vocabulary().at(who % 500).toUpper().left(1) + vocabulary().at(who % 500).mid(1);
        mail.fromEmail = QStringLiteral("%1@%2.com").arg(vocabulary().at(who % 500)).arg(vocabulary().at(3000 + who % 300));
        mail.subject = vocabulary().text(random, subjectLength(random));
        mail.snippet = vocabulary().text(random, snippetLength(random));
        // Real snippets are not all ASCII: one in three holds a typographic apostrophe and
        // dash, or accented letters (no random draws, so the rows stay as they were).
        if (i % 6 == 1)
            mail.snippet += QStringLiteral(" \u2014 it\u2019s");
        else if (i % 6 == 4)
            mail.snippet.replace(QLatin1Char('e'), QChar(0xE9));
        mail.date = date;
        date = date.addSecs(-60 * minutes(random));
        mail.labels = i % 5 ? QSet<QString>{"INBOX"} : QSet<QString>{"INBOX", "UNREAD"};
        if (i % 50 == 0)
            mail.labels = {"TRASH"};
        mail.to = QStringLiteral("Me <me@example.com>");
        rows.push_back(mail);
    }
    return rows;
}

