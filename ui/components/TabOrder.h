#pragma once

#include <QList>

class QWidget;

namespace mk {

// Puts the controls Tab stops at inside each of `blocks` right behind
// `first` in the Tab order: block after block, and within a block in
// reading order (top down, then along the line). For a list whose rows are
// made and reused out of order, so the keyboard meets them as they read.
void chainTabOrder(QWidget* first, const QList<QWidget*>& blocks);

// Puts the controls Tab stops at inside each of `blocks` right behind
// `first`, block after block, each block keeping the order it already has.
// For cards made and moved as a list changes, whose insides are in order.
void chainBlocksInTabOrder(QWidget* first, const QList<QWidget*>& blocks);

} // namespace mk
