// Every text the app shows draws with installed fonts: each quoted text of the screens and of the
// logic's messages, laid out in the app's fonts as a label lays it out, gets a real glyph for every
// character (the font's own or a fallback font's), never the missing-glyph box.
#include "Fonts.h"

#include <QDirIterator>
#include <QFile>
#include <QGlyphRun>
#include <QRawFont>
#include <QRegularExpression>
#include <QTextLayout>
#include <gtest/gtest.h>

#include <set>

namespace {

// The double-quoted texts of a C++ source, escapes read (a line break or tab as a blank).
QStringList quotedTexts(const QString& source)
{
    static const QRegularExpression literal(QStringLiteral(R"re((?<!')"((?:[^"\\\n]|\\.)*)")re"));
    QStringList texts;
    for (auto it = literal.globalMatch(source); it.hasNext();) {
        QString text = it.next().captured(1);
        text.replace(QLatin1String("\\n"), QLatin1String(" "))
            .replace(QLatin1String("\\t"), QLatin1String(" "))
            .replace(QLatin1String("\\\""), QLatin1String("\""))
            .replace(QLatin1String("\\\\"), QLatin1String("\\"));
        texts << text;
    }
    return texts;
}

// The texts quoted in the sources of the screens and the logic.
std::set<QString> appTexts()
{
    std::set<QString> texts;
    for (const char* folder : {"/../src/ui", "/../src/logic"}) {
        QDirIterator it(QStringLiteral(KAVOLI_TEST_SOURCE_DIR) + folder, {"*.cpp", "*.h"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
            for (const QString& text : quotedTexts(QString::fromUtf8(file.readAll())))
                if (!text.trimmed().isEmpty()) texts.insert(text);
        }
    }
    return texts;
}

// Whether a glyph of text laid out in font, fallback fonts included, is the missing glyph.
bool drawsAMissingGlyph(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    for (const QGlyphRun& run : layout.glyphRuns())
        for (const quint32 glyph : run.glyphIndexes())
            if (glyph == 0) return true;
    return false;
}

// The characters of text that come out as the missing glyph in font (the whole text when only the
// characters together do).
QString missingCharacters(const QString& text, const QFont& font)
{
    if (!drawsAMissingGlyph(text, font)) return QString();
    QString missing;
    for (const char32_t c : text.toUcs4()) {
        const QString one = QString::fromUcs4(&c, 1);
        if (drawsAMissingGlyph(one, font)) missing += one;
    }
    return missing.isEmpty() ? text : missing;
}

TEST(Glyphs, MissingCharactersAreFoundInATextOfUnknownSigns)
{
    // A private-use character no font has: the check must see its box.
    EXPECT_EQ(missingCharacters(QString("Nhà ") + QChar(0xE000), Fonts::system(15)), QString(QChar(0xE000)));
    EXPECT_EQ(missingCharacters("Nhà anh Tư", Fonts::system(15)), QString());
}

TEST(Glyphs, EveryQuotedTextOfTheAppDrawsWithInstalledFonts)
{
    const std::set<QString> texts = appTexts();
    ASSERT_GT(texts.size(), 1000u); // the sources were found
    ASSERT_TRUE(texts.count("＋ Thêm nhà mới"));
    for (const QFont& font : {Fonts::system(15), Fonts::bold(15)})
        for (const QString& text : texts) {
            const QString missing = missingCharacters(text, font);
            EXPECT_TRUE(missing.isEmpty())
                << "\"" << text.toStdString() << "\" has no glyph for \"" << missing.toStdString() << "\" (U+"
                << std::hex << (missing.isEmpty() ? 0u : missing.toUcs4().front()) << ")";
        }
}

} // namespace
