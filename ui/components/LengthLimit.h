#pragma once

#include <QString>

class QLineEdit;

namespace mk {

// How long a one-line title may be, and the field that says so. A line
// field keeps at most a fixed number of characters; a paste or typing past
// it used to be cut without a word, and a pasted page stored as its first
// part. Invariant: a field with a limit never drops what the user typed or
// pasted without saying, by the field and at once, how long a title may be
// and that the rest was left out.
namespace lengthLimit {

// Characters a title keeps (the most a line field holds).
inline constexpr int kTitleCharacters = 32767;

// "A task title can be up to 32,767 characters; the rest of what you
// pasted or typed was left out."
QString sentence(const QString& what, int limit);

// Gives `field` the limit and has it say the sentence whenever input goes
// past it. `what` names the title ("A task title").
void sayWhenCut(QLineEdit* field, const QString& what, int limit = kTitleCharacters);

} // namespace lengthLimit

} // namespace mk
