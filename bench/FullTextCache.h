#pragma once

// A 100,000-message cache for the benchmarks that search bodies in full text: invented
// words whose frequency falls with their rank, rows written from them with a body on
// every third, and the percentile the benchmarks print.

#include "model/Mail.h"
#include "model/Store.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace FullTextCache {

constexpr int messageCount = 100000;
constexpr int inMemory = 5000; // the newest rows the window holds
constexpr int bodyEvery = 3;
inline const QString me = QStringLiteral("me@example.com");

// 12,000 words of two to four syllables, each at least `minLetters` long; a few common
// ones fill most text, as in real mail.
inline QStringList makeWords(int minLetters = 0)
{
    static const char *syllables[] = {"ba", "ce", "di", "fo", "gu", "ha", "ke", "li", "mo", "nu", "pa", "re",
                                      "si", "to", "vu", "wa", "xe", "yo", "za", "bre", "cla", "dro", "fri", "glo"};
    std::mt19937 random(5);
    std::uniform_int_distribution<int> pick(0, int(std::size(syllables)) - 1), length(2, 4);
    QStringList words;
    while (words.size() < 12000) {
        QString word;
        for (int n = length(random); n > 0; --n)
            word += QLatin1String(syllables[pick(random)]);
        if (word.size() >= minLetters)
            words.append(word);
    }
    return words;
}

inline QString sentence(const QStringList &words, std::mt19937 &random, int count)
{
    // Rank r is drawn with weight about 1/r.
    std::uniform_real_distribution<double> u(0.0, std::log(double(words.size())));
    QStringList out;
    for (int i = 0; i < count; ++i)
        out.append(words.at(std::min(qsizetype(std::exp(u(random))) - 1, words.size() - 1)));
    return out.join(u' ');
}

inline double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// Writes the rows, newest first five minutes apart, and a body of `fewestWords` to
// `mostWords` words on every third.
inline void fill(Store &store, const QStringList &words, int fewestWords, int mostWords)
{
    std::mt19937 random(9);
    QDateTime date = QDateTime::currentDateTimeUtc();
    QList<Mail> batch;
    for (int i = 0; i < messageCount; ++i) {
        Mail mail;
        mail.account = me;
        mail.gid = QString::number(i);
        mail.thread = QString::number(i - i % 3);
        mail.fromName = words.at(i % 700);
        mail.fromEmail = words.at(i % 700) + QStringLiteral("@example.org");
        mail.subject = sentence(words, random, 6);
        mail.snippet = sentence(words, random, 24);
        mail.date = date;
        date = date.addSecs(-300);
        mail.labels = {QStringLiteral("INBOX")};
        batch.append(mail);
        if (batch.size() == 500) {
            store.upsert(batch);
            batch.clear();
        }
    }
    std::uniform_int_distribution<int> bodyLength(fewestWords, mostWords);
    for (int i = 0; i < messageCount; i += bodyEvery) {
        const int length = fewestWords == mostWords ? fewestWords : bodyLength(random);
        store.saveBody({QStringLiteral("<p>") + sentence(words, random, length) + QStringLiteral("</p>"), {}, {}, {}, {}}, me,
                       QString::number(i));
    }
}

} // namespace FullTextCache
