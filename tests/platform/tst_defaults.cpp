/*
 * Exercises the settings store, which keeps each domain as a JSON file in the configuration
 * directory. Values are written through one Defaults object and often read through another, so
 * that they pass through the file. Other cases write the file by hand, or look at its inode, to
 * see what a read or write does to it. Domain names differ from test to test, which keeps the
 * cases apart within the one directory.
 */
#include "platform/Defaults.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <limits>
#include <sys/stat.h>

class TestDefaults : public QObject {
    Q_OBJECT

private slots:
    void valuesKeepTheirType_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("bool") << QVariant(true);
        QTest::newRow("int") << QVariant(qint64(22));
        // This is 2^53 + 1, which a double cannot hold. It survives only if the integer is never
        // turned into a double on the way.
        QTest::newRow("big int") << QVariant(qint64(9007199254740993LL));
        // Must come back as a double although its value is whole; JSON by itself has one number
        // type for both.
        QTest::newRow("whole double") << QVariant(22.0);
        QTest::newRow("double") << QVariant(0.45);
        QTest::newRow("numeric text") << QVariant(QStringLiteral("22"));
        // The length is given because the data contains a zero byte, where a plain C string would
        // end. The last byte is not valid UTF-8, so the data cannot be stored as ordinary text.
        QTest::newRow("data") << QVariant(QByteArray("[1]\0\xff", 5));
        QTest::newRow("date") << QVariant(QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC));
        QTest::newRow("array") << QVariant(QVariantList{QStringLiteral("a"), qint64(1), false});
        // The date inside the dictionary has to keep its type too, not just the outermost value.
        QTest::newRow("dictionary") << QVariant(QVariantMap{{QStringLiteral("k"), QDateTime::fromSecsSinceEpoch(5, Qt::UTC)},
                                                             {QStringLiteral("b"), true}});
    }
    void valuesKeepTheirType()
    {
        QFETCH(QVariant, value);
        Defaults("typed").set(QStringLiteral("key"), value);
        const QVariant read = Defaults("typed").object(QStringLiteral("key"));
        // QVariant compares numbers across types, so 22 equals 22.0. The type therefore needs a
        // check of its own.
        QCOMPARE(read.typeId(), value.typeId());
        QCOMPARE(read, value);
    }

    void readings()
    {
        Defaults d("readings");
        d.set(QVariantMap{{"t", QStringLiteral("YES")}, {"n", qint64(2)}, {"f", false}, {"s", QStringLiteral("0.5")}});
        // The boolean reading is lenient: the text "YES" and the number 2 both count as true, and
        // a missing key as false.
        QVERIFY(d.boolean("t"));
        QVERIFY(d.boolean("n"));
        QVERIFY(!d.boolean("f"));
        QVERIFY(!d.boolean("missing"));
        QCOMPARE(d.number("s"), 0.5);
        QCOMPARE(d.number("missing"), 0.0);
        QCOMPARE(d.string("t"), std::optional<QString>(QStringLiteral("YES")));
        // The string and data readings do not convert: a number is no string and text is no data,
        // so both come back empty.
        QVERIFY(!d.string("n"));
        QVERIFY(!d.data("t"));
        d.remove("t");
        QVERIFY(!d.contains("t"));
        QCOMPARE(Defaults::persistentDomain("readings").keys(), (QStringList{"f", "n", "s"}));
        Defaults::removePersistentDomain("readings");
        QVERIFY(Defaults::persistentDomain("readings").isEmpty());
        // The domain was removed through a static call, yet this older object must notice and not
        // answer from what it had read.
        QVERIFY(!d.contains("n"));
    }

    // Stored numbers out of a 64-bit integer's range read as nothing (or clamped dates),
    // never as a conversion past the range; text spelling no finite number reads as 0.
    void outOfRangeNumbers_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("int 1e300") << QByteArray(R"({"int":1e300})") << QVariant();
        QTest::newRow("int -1e300") << QByteArray(R"({"int":-1e300})") << QVariant();
        // One above the largest 64-bit integer, so it reads as nothing. The row after it is
        // exactly the smallest one and still fits.
        QTest::newRow("int 2^63") << QByteArray(R"({"int":9223372036854775808})") << QVariant();
        QTest::newRow("int -2^63") << QByteArray(R"({"int":-9223372036854775808})")
                                   << QVariant(std::numeric_limits<qint64>::min());
        // A date out of range is not dropped like an integer but held at 8.64e15 milliseconds.
        QTest::newRow("date 1e300") << QByteArray(R"({"date":1e300})")
                                    << QVariant(QDateTime::fromMSecsSinceEpoch(qint64(8.64e15), Qt::UTC));
    }
    void outOfRangeNumbers()
    {
        QFETCH(QByteArray, json);
        QFETCH(QVariant, value);
        // The entry is put in an array just to get it back as a single JSON value, which is what
        // decode takes.
        QCOMPARE(Defaults::decode(QJsonDocument::fromJson("[" + json + "]").array().at(0)), value);
        Defaults d("numbers");
        // Qt parses "nan" as a number without an error, so number() has to turn it away itself.
        d.set(QStringLiteral("s"), QStringLiteral("nan"));
        QCOMPARE(d.number(QStringLiteral("s")), 0.0);
    }

    // Two writers of one domain (the window and the MCP process) each keep their own
    // copy; a write re-reads the file, so neither loses the other's keys.
    void writersKeepEachOthersKeys()
    {
        Defaults first("shared");
        Defaults second("shared");
        // This makes the first object read the domain before the second writes "b". Its own write
        // of "a" would lose "b" if it saved that old copy.
        QVERIFY(!first.contains("a"));
        second.set("b", qint64(2));
        first.set("a", qint64(1));
        QCOMPARE(second.object("a"), QVariant(qint64(1)));
        QCOMPARE(first.object("b"), QVariant(qint64(2)));
        // The function gets the stored value and returns the new one, here 1 + 1. Returning
        // nullopt, as the next update does, leaves the value alone.
        second.update("a", [](const QVariant &stored) { return QVariant(stored.toLongLong() + 1); });
        QCOMPARE(first.object("a"), QVariant(qint64(2)));
        first.update("a", [](const QVariant &) { return std::nullopt; });
        QCOMPARE(first.object("a"), QVariant(qint64(2)));
    }

    // Every start stores each setting it read back: values the file holds already leave
    // the file as it is (a write replaces it, so its inode tells).
    void unchangedValuesAreNotWrittenAgain()
    {
        Defaults d("again");
        d.set(QVariantMap{{"a", qint64(1)}, {"b", QStringLiteral("x")}});
        const auto inode = [&] {
            struct stat info {};
            return ::stat(QFile::encodeName(d.path()).constData(), &info) == 0 ? info.st_ino : 0;
        };
        const auto first = inode();
        QVERIFY(first != 0);
        struct Step {
            QVariantMap values;
            bool writes;
        };
        // The steps build on each other. An invalid QVariant removes its key, so removing "gone",
        // which was never there, writes nothing, while removing "b" does.
        const Step steps[] = {
            {{{"a", qint64(1)}, {"b", QStringLiteral("x")}}, false},
            {{{"a", qint64(1)}}, false},
            {{{"gone", QVariant()}}, false},
            {{{"a", qint64(1)}, {"b", QStringLiteral("y")}}, true},
            {{{"a", true}}, true}, // same number, another type
            {{{"b", QVariant()}}, true},
        };
        auto before = first;
        for (const Step &step : steps) {
            d.set(step.values);
            const auto after = inode();
            // Compared with the step before, not with the first: a replaced file's inode is free
            // again and may turn up in a later step.
            QCOMPARE(after != before, step.writes);
            before = after;
        }
        QCOMPARE(Defaults("again").all(), (QVariantMap{{"a", true}}));
    }

    void unreadableEntriesSurviveWrites()
    {
        Defaults d("hand");
        QDir().mkpath(Paths::configDir());
        QFile file(d.path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // "odd" has text where an integer belongs and "two" names two types at once; "ok" alone
        // can be read.
        file.write(R"({"odd": {"int": "x"}, "two": {"bool": true, "int": 1}, "ok": {"string": "y"}})");
        file.close();
        QVERIFY(!d.object("odd").isValid());
        QCOMPARE(d.all().keys(), QStringList{"ok"});
        // This write saves the whole domain again, and must carry along the two entries that reads
        // leave out.
        d.set("new", true);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(text.contains("\"odd\""));
        QVERIFY(text.contains("\"two\""));
    }

    void aCorruptFileIsKeptAside()
    {
        Defaults d("corrupt");
        QDir().mkpath(Paths::configDir());
        QFile file(d.path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not json");
        file.close();
        QVERIFY(d.all().isEmpty());
        // The write succeeds in a new file, and the text that could not be parsed stays beside it
        // under another name, exactly once.
        d.set("k", true);
        QVERIFY(d.boolean("k"));
        const QStringList aside = QDir(Paths::configDir()).entryList({"corrupt.json.unreadable-*"});
        QCOMPARE(aside.size(), 1);
    }

    void namesThatAreNoFileNamesWriteNowhere_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << "";
        QTest::newRow("slash") << "../escape";
        QTest::newRow("dot") << ".hidden";
    }
    void namesThatAreNoFileNamesWriteNowhere()
    {
        QFETCH(QString, name);
        Defaults d(name);
        // The name becomes part of a path, so "../escape" would leave the configuration directory.
        // Such an object stays usable, but its writes do nothing.
        QVERIFY(!d.isValid());
        d.set("k", true);
        QVERIFY(!d.contains("k"));
        QVERIFY(!QFile::exists(QDir(Paths::configDir()).filePath("../escape.json")));
    }

    void followsTheSandbox()
    {
        const QString sandbox = QDir::temp().filePath(QStringLiteral("tst-defaults-sandbox"));
        Defaults::standard().set("where", QStringLiteral("home"));
        Paths::redirect(sandbox);
        // standard() is asked for anew after each redirect and must follow the current directory,
        // so the value set at home is not seen here.
        QVERIFY(!Defaults::standard().contains("where"));
        Defaults::standard().set("where", QStringLiteral("sandbox"));
        Paths::redirect({});
        QCOMPARE(Defaults::standard().string("where"), std::optional<QString>(QStringLiteral("home")));
        QDir(sandbox).removeRecursively();
    }
};

QTEST_GUILESS_MAIN(TestDefaults)
#include "tst_defaults.moc"
