#pragma once

#include <QAnyStringView>
#include <QLatin1StringView>
#include <optional>
#include <span>

namespace mk {

// One system symbol name and the Material Icons code point drawn for it.
struct SymbolGlyph {
    QLatin1StringView symbol;
    char16_t glyph;
};

std::span<const SymbolGlyph> symbolGlyphs();
// The glyph for a symbol name (exact match), if the table has one.
std::optional<char16_t> glyphForSymbol(QAnyStringView symbolName);

} // namespace mk
