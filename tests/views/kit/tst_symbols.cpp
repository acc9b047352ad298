/*
 * Checks the chain from a symbol name to a drawn icon in two halves. One half scans the QML
 * sources and the themes for names and asks the symbol table for a glyph; the other shapes the
 * table's glyphs with the installed icon font. A name is only covered when both halves pass. The
 * scan needs TIDEWICK_SOURCE_DIR to point at the source tree, and the shaping needs the font on
 * the machine.
 */
#include "model/Theme.h"
#include "views/kit/Symbol.h"

#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTest>
#include <QTextLayout>

namespace {

// Every symbol name written in a QML file of the program: the string literals on lines
// that set a symbol, or ask the table for a glyph.
QMap<QString, QString> symbolsInQml()
{
    // A name used in several files keeps just the last one read, which is enough to find it from a
    // failure message.
    QMap<QString, QString> found; // name, then the file that uses it
    const QString root = qEnvironmentVariable("TIDEWICK_SOURCE_DIR") + QStringLiteral("/src");
    // Captures the rest of the line after the match, so a name written on a following line is not
    // seen.
    static const QRegularExpression line(QStringLiteral("(?:\\bsymbol\\s*:|Symbol\\.glyph\\(|\"symbol\"\\s*:)(.*)"));
    // In `kind === "draft" ? "pencil" : "tray"` this takes out `=== "draft"`, leaving only the two
    // results to be collected.
    static const QRegularExpression comparison(QStringLiteral("[=!]==?\\s*\"[^\"]*\""));
    // Lower-case letters and digits in parts joined by single dots; empty strings and texts with
    // spaces or capitals don't match.
    static const QRegularExpression literal(QStringLiteral("\"([a-z0-9]+(?:\\.[a-z0-9]+)*)\""));
    QDirIterator files(root, {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QString &text : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch match = line.match(text);
            if (!match.hasMatch())
                continue;
            // Comparisons name kinds and states, not symbols.
            QString values = match.captured(1);
            values.remove(comparison);
            auto literals = literal.globalMatch(values);
            while (literals.hasNext())
                found.insert(literals.next().captured(1), path.mid(root.size() + 1));
        }
    }
    return found;
}

// Whether the installed font shapes `glyph` (a ligature name) into one glyph of its own.
bool fontHas(const QString &glyph)
{
    // The font draws an icon when the letters of its name are shaped together as a ligature, so
    // the name must go through text layout; looking up single characters would prove nothing.
    QFont font(Symbols::family);
    font.setPixelSize(24);
    QTextLayout layout(glyph, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    // Characters the font lacks are drawn from a fallback font, which shows as a second run or
    // another family name.
    if (runs.size() != 1 || runs.first().rawFont().familyName() != Symbols::family)
        return false;
    int drawn = 0;
    // Index 0 is the font's missing glyph and isn't counted. An unknown name drawn letter by
    // letter gives several glyphs, or none, but not exactly one.
    for (quint32 index : runs.first().glyphIndexes())
        drawn += index != 0 ? 1 : 0;
    return drawn == 1;
}

} // namespace

class TestSymbols : public QObject {
    Q_OBJECT

private slots:
    void theFontIsInstalled()
    {
        QVERIFY2(QFontDatabase::families().contains(Symbols::family),
                 "the Material Icons font is missing (Debian package fonts-material-design-icons-iconfont)");
    }

    void everyGlyphOfTheTableIsInTheFont()
    {
        // Gathered first and checked once, so a single run reports all the missing names.
        QStringList missing;
        for (const QString &name : Symbols::names()) {
            if (!fontHas(Symbols::glyph(name)))
                missing.append(name + QStringLiteral(" → ") + Symbols::glyph(name));
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));
        QVERIFY(fontHas(Symbols::unknownGlyph));
    }

    void theShapingCheckSeesAMissingGlyph()
    {
        // Shows that fontHas can say no; a check that accepted everything would let the table test
        // pass unnoticed.
        QVERIFY(!fontHas(QStringLiteral("no_such_glyph_here")));
    }

    // The keys of another desktop's keyboard are never drawn: here they are written out
    // ("Ctrl+") or shown as a plain keyboard.
    void noSymbolDrawsAKeyThisDesktopLacks()
    {
        const QStringList foreign{QStringLiteral("keyboard_command_key"), QStringLiteral("keyboard_option_key")};
        QStringList drawn;
        // Compares glyphs and not symbol names, since any name may be mapped to one of these keys.
        for (const QString &name : Symbols::names())
            if (foreign.contains(Symbols::glyph(name)))
                drawn.append(name + QStringLiteral(" → ") + Symbols::glyph(name));
        QVERIFY2(drawn.isEmpty(), qPrintable(drawn.join(QStringLiteral(", "))));
    }

    void everySymbolTheViewsUseHasAGlyph()
    {
        const QMap<QString, QString> used = symbolsInQml();
        // Guards against an empty scan: with a wrong source folder or a pattern that matches
        // nothing, the loop below would have nothing to fail on.
        QVERIFY2(used.contains(QStringLiteral("chevron.up.chevron.down")), "the scan found the kit's own symbols");
        QStringList missing;
        for (auto it = used.begin(); it != used.end(); ++it) {
            if (Symbols::glyph(it.key()).isEmpty())
                missing.append(it.key() + QStringLiteral(" (") + it.value() + QLatin1Char(')'));
        }
        // Theme symbols come from C++, where the QML scan can't see them.
        for (Theme theme : Themes::all) {
            if (Symbols::glyph(Themes::symbol(theme)).isEmpty())
                missing.append(Themes::symbol(theme));
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));
    }
};

QTEST_MAIN(TestSymbols)
#include "tst_symbols.moc"
