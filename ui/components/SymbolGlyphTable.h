#pragma once

#include <QAnyStringView>
#include <QLatin1StringView>
#include <optional>
#include <span>

namespace mk {

// One system symbol name and the Material Icons code point drawn for it,
// side by side `repeat` times where the symbol is a row of marks the font
// has only singly (two and three exclamation marks).
struct SymbolGlyph {
    QLatin1StringView symbol;
    char16_t glyph;
    int repeat = 1;
};

std::span<const SymbolGlyph> symbolGlyphs();
// The table's entry for a symbol name (exact match), if it has one.
const SymbolGlyph* findSymbolGlyph(QAnyStringView symbolName);
// The glyph for a symbol name (exact match), if the table has one.
std::optional<char16_t> glyphForSymbol(QAnyStringView symbolName);
// How many times the symbol's glyph is drawn; 1 for a name the table lacks.
int glyphRepeat(QAnyStringView symbolName);

} // namespace mk
