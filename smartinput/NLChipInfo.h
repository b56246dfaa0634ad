#pragma once

#include "platform/Uuid.h"
#include "smartinput/NLChipCategory.h"

#include <QString>

namespace mk {

// One phrase the parser recognised, as the input bar shows it.
struct NLChipInfo {
    // Every chip of every parse gets its own id, so views can tell the chips
    // of two runs apart.
    Uuid id = Uuid::random();
    QString emoji;
    QString label;
    NLChipCategory category = NLChipCategory::date;
    // The phrase as the stage consumed it (usually lower case); putting it
    // into the parser's skip set keeps the phrase literal on the next parse.
    QString matchedText;
};

} // namespace mk
