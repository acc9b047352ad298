// The scripted preview's rules: the script from the arguments and the variable, the row
// number rule, and the sweep file's text.
#include "views/main/Preview.h"

#include <QTest>

using OptionalText = std::optional<QString>;
// QTest keeps table cells as meta-type values, so the optional has to be declared before addColumn
// and QFETCH can carry it. The optional keeps an unset variable apart from one set to an empty
// string, which give different scripts.
Q_DECLARE_METATYPE(OptionalText)

class PreviewTest : public QObject {
    Q_OBJECT

private slots:
    // Every argument list starts with the program name, as in a real start, so the flags begin at
    // index 1.
    void script_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<OptionalText>("variable");
        QTest::addColumn<QStringList>("steps");
        const QString app = QStringLiteral("tidewick");
        QTest::newRow("nothing asked") << QStringList{app, "--demo"} << OptionalText() << QStringList{};
        QTest::newRow("the variable split at |")
            << QStringList{app} << OptionalText("dark|inbox|open:0") << QStringList{"dark", "inbox", "open:0"};
        QTest::newRow("arguments first, then the variable")
            << QStringList{app, "--preview", "compose", "--demo"} << OptionalText("dark|inbox")
            << QStringList{"compose", "dark", "inbox"};
        // This row and the next use the same text: as an argument it is one step, from the
        // variable it is two.
        QTest::newRow("an argument is taken whole")
            << QStringList{app, "--preview", "search:a|b"} << OptionalText() << QStringList{"search:a|b"};
        QTest::newRow("the variable cuts the same step")
            << QStringList{app} << OptionalText("search:a|b") << QStringList{"search:a", "b"};
        QTest::newRow("repeated flags keep their order")
            << QStringList{app, "--preview", "light", "--preview", "dark"} << OptionalText() << QStringList{"light", "dark"};
        QTest::newRow("a last --preview adds nothing") << QStringList{app, "--preview"} << OptionalText() << QStringList{};
        // The value of a flag is itself read as a flag: the first --preview adds the second, and
        // the second then adds "x".
        QTest::newRow("--preview takes a following --preview as its step")
            << QStringList{app, "--preview", "--preview", "x"} << OptionalText() << QStringList{"--preview", "x"};
        // Two bars cut the text into three pieces, the last two of them empty.
        QTest::newRow("pieces are not trimmed, empty ones stay")
            << QStringList{app} << OptionalText(" dark||") << QStringList{" dark", "", ""};
        QTest::newRow("an empty variable is one empty step") << QStringList{app} << OptionalText("") << QStringList{""};
    }
    void script()
    {
        QFETCH(QStringList, arguments);
        QFETCH(OptionalText, variable);
        QFETCH(QStringList, steps);
        QCOMPARE(Preview::script(arguments, variable), steps);
    }

    void number_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<qint64>("number");
        QTest::newRow("plain") << "3" << qint64(3);
        QTest::newRow("leading plus") << "+2" << qint64(2);
        QTest::newRow("negative") << "-1" << qint64(-1);
        QTest::newRow("leading zeros") << "007" << qint64(7);
        QTest::newRow("empty counts as 0") << "" << qint64(0);
        QTest::newRow("words count as 0") << "first" << qint64(0);
        QTest::newRow("spaces make it unreadable") << " 2" << qint64(0);
        QTest::newRow("a fraction is unreadable") << "1.5" << qint64(0);
        QTest::newRow("a sign alone") << "-" << qint64(0);
        // Twenty digits exceed the largest qint64, about 9.2e18, and the result is 0 like other
        // unreadable text, not a clamped value.
        QTest::newRow("too large to read") << "99999999999999999999" << qint64(0);
    }
    void number()
    {
        QFETCH(QString, argument);
        QFETCH(qint64, number);
        QCOMPARE(Preview::number(argument), number);
    }

    void sweepText()
    {
        QCOMPARE(Preview::sweepText({}), QString());
        // 412.9 becomes 412, cut and not rounded, and a missing number is written as -1. A tab
        // parts the columns, and no line break follows the last line.
        QCOMPARE(Preview::sweepText({{412.9, QStringLiteral("Wenna Hale")}, {std::nullopt, QStringLiteral("x@y.org")}}),
                 QStringLiteral("412\tWenna Hale\n-1\tx@y.org"));
    }
};

QTEST_GUILESS_MAIN(PreviewTest)
#include "tst_preview.moc"
