#include "assist/Assist.h"

#include <QRegularExpression>
#include <QSet>

Assist &Assist::shared()
{
    static Assist *instance = new Assist; // kept for the life of the process
    return *instance;
}

void Assist::setShowBriefing(bool shown)
{
    if (m_showBriefing == shown)
        return;
    m_showBriefing = shown;
    emit showBriefingChanged();
}

QList<int> Assist::citations(const QString &text, int count)
{
    static const QRegularExpression cited(QStringLiteral("\\[\\d+(?:\\s*,\\s*\\d+)*\\]"));
    QList<int> numbers;
    for (auto match = cited.globalMatch(text); match.hasNext();) {
        const QString inside = match.next().captured().mid(1).chopped(1);
        for (const QString &piece : inside.split(QLatin1Char(','))) {
            bool ok = false;
            const int n = piece.trimmed().toInt(&ok); // a number too long for int is no source
            if (ok && n >= 1 && n <= count && !numbers.contains(n))
                numbers.append(n);
        }
    }
    return numbers;
}

QString Assist::day(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QStringList Assist::keywords(const QString &question)
{
    static const QSet<QString> stop = [] {
        const char *const words[] = {"the", "and", "for", "are", "was", "were", "did", "does", "what", "when", "where",
                                     "who", "whom", "why", "how", "which", "that", "this", "these", "those", "have", "has",
                                     "had", "any", "can", "could", "would", "should", "will", "your", "you", "our", "their",
                                     "there", "they", "from", "with", "about", "into", "than", "then", "tell", "show",
                                     "find", "get", "got", "email", "emails", "mail", "message", "messages", "inbox",
                                     "said", "say", "says", "much", "many", "last", "next", "ever", "all"};
        QSet<QString> set;
        for (const char *word : words)
            set.insert(QLatin1String(word));
        return set;
    }();
    QStringList kept;
    QString word;
    const auto end = [&] {
        if (word.size() > 2 && !stop.contains(word) && !kept.contains(word))
            kept.append(word);
        word.clear();
    };
    for (const QChar c : question.toLower()) {
        if (c.isLetterOrNumber())
            word += c;
        else
            end();
    }
    end();
    return kept.mid(0, 8);
}

QString Assist::match(const QStringList &words)
{
    QStringList pieces;
    for (QString word : words)
        pieces.append(u'"' + word.remove(u'"') + QStringLiteral("\"*"));
    return pieces.join(QStringLiteral(" OR "));
}
