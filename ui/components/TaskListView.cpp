#include "ui/components/TaskListView.h"

#include "store/ListShift.h"
#include "ui/components/AccessibleRole.h"
#include "ui/components/PixelFont.h"
#include "ui/components/TabOrder.h"
#include "ui/components/TaskRow.h"
#include "ui/components/TaskRowPresenter.h"
#include "ui/theme/ColorAlpha.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QEvent>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>

namespace mk {

namespace {

const char* const kEntryKey = "taskListEntryKey";

} // namespace

TaskListView::TaskListView(const TaskRowServices& services, QWidget* parent)
    : QAbstractScrollArea(parent), m_services(services)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list is a Tab stop (the keys scroll it): a reader hears it as the
    // list of tasks it is, not as an unnamed pane.
    setAccessibleRole(this, QAccessible::List);
    setAccessibleName(tr("Tasks"));
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
    // Entries hang from the top and the list draws nothing of its own, so
    // when it grows or shrinks at the bottom (the input bar under it gaining
    // or losing a line) only the strip that newly shows needs painting, not
    // every row that stayed where it was.
    setAttribute(Qt::WA_StaticContents);
    viewport()->setAttribute(Qt::WA_StaticContents);
    m_offsets.assign(1, 0);
}

void TaskListView::setRowActions(TaskAction onToggle, TaskAction onTap)
{
    m_onToggle = std::move(onToggle);
    m_onTap = std::move(onTap);
    for (auto it = m_live.begin(); it != m_live.end(); ++it)
        if (it->row)
            applyToLive(indexOfKey(it.key()), *it, false);
}

void TaskListView::setPieceFactory(PieceFactory factory)
{
    m_pieceFactory = std::move(factory);
}

void TaskListView::setPieceRebinder(PieceRebinder rebinder)
{
    m_pieceRebinder = std::move(rebinder);
}

void TaskListView::setEntries(QList<TaskListEntry> entries)
{
    if (m_slots.empty()) {
        // Everything is new: nothing to compare, nothing to hash.
        m_lastDiff = {};
        m_lastDiffAllInserted = !entries.isEmpty();
        m_lastDiffKept.clear();
        if (m_lastDiffAllInserted) {
            holdEntries(std::move(entries));
            apply();
        }
        return;
    }
    m_lastDiffAllInserted = false;
    // One list shared by both sides: nothing changed.
    if (!m_fromSource && m_slotsAreBase && m_base.size() == entries.size() &&
        m_base.constData() == entries.constData()) {
        m_lastDiff = {};
        return;
    }
    m_lastDiff = TaskListDiff::byKey(
        qsizetype(m_slots.size()), entries.size(), [&](qsizetype i) -> const QString& { return keyAt(int(i)); },
        [&](qsizetype j) -> const QString& { return entries.at(j).key; },
        [&](qsizetype i, qsizetype j) {
            const TaskListEntry* held = heldAt(int(i));
            return held && *held == entries.at(j);
        });
    if (!m_lastDiff.isEmpty()) {
        holdEntries(std::move(entries));
        apply();
    }
}

void TaskListView::setEntries(QList<TaskListEntry> entries, const TaskListDiff& diff)
{
    m_lastDiffAllInserted = false;
    m_lastDiff = diff;
    if (!m_lastDiff.isEmpty() || entries.size() != qsizetype(m_slots.size())) {
        holdEntries(std::move(entries));
        apply();
    }
}

void TaskListView::setSource(TaskListSource source)
{
    // The others are made at once and held; the rest waits.
    std::vector<int> newSlots(size_t(source.keys.size()));
    QList<TaskListEntry> extra;
    extra.reserve(source.others.size());
    for (qsizetype i = 0; i < source.keys.size(); ++i)
        newSlots[size_t(i)] = int(i);
    for (const qsizetype at : std::as_const(source.others)) {
        if (at < 0 || at >= source.keys.size())
            continue;
        extra.append(source.entryAt(at, source.keys.at(at)));
        newSlots[size_t(at)] = ~int(extra.size() - 1);
    }
    const auto install = [&] {
        m_base.clear();
        m_source = std::move(source);
        m_fromSource = true;
        m_slots = std::move(newSlots);
        m_extra = std::move(extra);
        m_extraLimit = std::max<qsizetype>(64, 2 * m_extra.size());
        m_slotsAreBase = false;
    };
    if (m_slots.empty()) {
        m_lastDiff = {};
        m_lastDiffAllInserted = !source.keys.isEmpty();
        m_lastDiffKept.clear();
        if (m_lastDiffAllInserted) {
            install();
            apply();
        }
        return;
    }
    const bool sameContent = source.sameContent;
    const auto same = [&](qsizetype i, qsizetype j) {
        const int slot = newSlots[size_t(j)];
        if (slot >= 0) {
            // An unmade entry: its content is compared once it is live.
            return true;
        }
        const TaskListEntry* held = heldAt(int(i));
        return held && *held == extra.at(~slot);
    };
    if (m_slots.size() <= kFewHeld) {
        // A "loading" line or an empty state giving way to the whole list:
        // the few held keys are looked for from both ends, where lines
        // stand, and every other key is inserted.
        m_lastDiff = {};
        m_lastDiffKept.clear();
        const qsizetype count = source.keys.size();
        qsizetype last = -1;
        for (int i = 0; i < entryCount(); ++i) {
            const QString& key = keyAt(i);
            qsizetype found = -1;
            for (qsizetype d = 0; found < 0 && d < (count + 1) / 2; ++d)
                for (const qsizetype at : {d, count - 1 - d})
                    if (found < 0 && source.keys.at(at) == key)
                        found = at;
            if (found < 0 || m_lastDiffKept.contains(key)) {
                m_lastDiff.removed.insert(key);
                continue;
            }
            m_lastDiffKept.insert(key);
            if (!same(i, found))
                m_lastDiff.changed.insert(key);
            if (found < last)
                m_lastDiff.moved = true;
            last = found;
        }
        m_lastDiffAllInserted = m_lastDiffKept.size() < count;
        install();
        if (m_lastDiffAllInserted || !m_lastDiff.isEmpty() || !sameContent)
            apply(sameContent);
        return;
    }
    m_lastDiffAllInserted = false;
    m_keysDiffedByHash += quint64(m_slots.size()) + quint64(source.keys.size());
    m_lastDiff = TaskListDiff::byKey(
        qsizetype(m_slots.size()), source.keys.size(), [&](qsizetype i) -> const QString& { return keyAt(int(i)); },
        [&](qsizetype j) -> const QString& { return source.keys.at(j); }, same);
    install();
    if (!m_lastDiff.isEmpty() || !sameContent)
        apply(sameContent);
}

void TaskListView::holdEntries(QList<TaskListEntry> entries)
{
    m_base = std::move(entries);
    m_source = {};
    m_fromSource = false;
    m_extra.clear();
    m_extraLimit = 64;
    m_slots.resize(size_t(m_base.size()));
    for (size_t i = 0; i < m_slots.size(); ++i)
        m_slots[i] = int(i);
    m_slotsAreBase = true;
}

const QString& TaskListView::keyAt(int index) const
{
    const int slot = m_slots[size_t(index)];
    if (slot < 0)
        return m_extra.at(~slot).key;
    return m_fromSource ? m_source.keys.at(slot) : m_base.at(slot).key;
}

const TaskListEntry* TaskListView::heldAt(int index) const
{
    const int slot = m_slots[size_t(index)];
    if (slot < 0)
        return &m_extra.at(~slot);
    return m_fromSource ? nullptr : &m_base.at(slot);
}

TaskListEntry TaskListView::entryAt(int index) const
{
    if (const TaskListEntry* held = heldAt(index))
        return *held;
    const int slot = m_slots[size_t(index)];
    return m_source.entryAt(slot, m_source.keys.at(slot));
}

TaskListEntry::Kind TaskListView::kindAt(int index) const
{
    if (const TaskListEntry* held = heldAt(index))
        return held->kind;
    return m_source.kind;
}

QList<TaskListEntry> TaskListView::entries() const
{
    if (m_slotsAreBase)
        return m_base;
    QList<TaskListEntry> all;
    all.reserve(qsizetype(m_slots.size()));
    for (int i = 0; i < entryCount(); ++i)
        all.append(entryAt(i));
    return all;
}

int TaskListView::holdExtra(TaskListEntry entry)
{
    m_slotsAreBase = false;
    m_extra.append(std::move(entry));
    return ~int(m_extra.size() - 1);
}

void TaskListView::compactExtras()
{
    if (m_extra.size() < m_extraLimit)
        return;
    QList<TaskListEntry> kept;
    for (int& slot : m_slots) {
        if (slot >= 0)
            continue;
        kept.append(std::move(m_extra[~slot]));
        slot = ~int(kept.size() - 1);
    }
    m_extra = std::move(kept);
    m_extraLimit = std::max<qsizetype>(64, 2 * m_extra.size());
}

const TaskListDiff& TaskListView::lastDiff() const
{
    if (m_lastDiffAllInserted) {
        m_lastDiffAllInserted = false;
        m_lastDiff.inserted.reserve(qsizetype(m_slots.size()));
        for (int i = 0; i < entryCount(); ++i)
            if (m_lastDiffKept.isEmpty() || !m_lastDiffKept.contains(keyAt(i)))
                m_lastDiff.inserted.insert(keyAt(i));
    }
    return m_lastDiff;
}

void TaskListView::buildKeyIndex() const
{
    if (m_indexBuilt)
        return;
    m_indexBuilt = true;
    ++m_keyIndexBuilds;
    m_indexEdits.clear();
    m_indexByKey.clear();
    m_indexByKey.reserve(qsizetype(m_slots.size()));
    for (int i = 0; i < entryCount(); ++i)
        m_indexByKey.insert(keyAt(i), KeyHint{i, 0});
}

int TaskListView::indexOfKey(const QString& key) const
{
    // A list just filled is mostly asked about the rows in sight at its top
    // and the space at its end: those are found without hashing every key.
    if (!m_indexBuilt) {
        const int size = entryCount();
        for (int d = 0; d < std::min(kUnindexedReach, size); ++d)
            for (const int at : {d, size - 1 - d})
                if (keyAt(at) == key)
                    return at;
    }
    buildKeyIndex();
    const auto hint = m_indexByKey.find(key);
    if (hint == m_indexByKey.end())
        return -1;
    // Each removal before the entry moved it down one place, each insertion
    // at or before it up one.
    int at = hint->index;
    for (size_t e = size_t(hint->edits); e < m_indexEdits.size(); ++e) {
        const int edit = m_indexEdits[e];
        if (edit >= 0 && at >= edit)
            ++at;
        else if (edit < 0 && at > ~edit)
            --at;
    }
    if (at >= 0 && at < entryCount() && keyAt(at) == key) {
        *hint = KeyHint{at, int(m_indexEdits.size())};
        return at;
    }
    // Only a list replaced behind the index's back gets here.
    m_indexBuilt = false;
    buildKeyIndex();
    return m_indexByKey.value(key, KeyHint{-1, 0}).index;
}

int TaskListView::liveIndex(const QString& key, const Live& live) const
{
    if (!m_indexBuilt && live.index < entryCount() && keyAt(live.index) == key)
        return live.index;
    return indexOfKey(key);
}

void TaskListView::replaceEntries(const QList<TaskListEntry>& changed)
{
    TaskListDiff diff;
    int first = -1;
    for (const TaskListEntry& entry : changed) {
        const int at = indexOfKey(entry.key);
        if (at < 0)
            continue;
        if (const TaskListEntry* held = heldAt(at); held && *held == entry)
            continue;
        m_slots[size_t(at)] = holdExtra(entry);
        diff.changed.insert(entry.key);
        int& h = m_entryHeights[size_t(at)];
        h = heightAfterChange(h, entry);
        m_heights.remove(entry.key);
        first = first < 0 ? at : std::min(first, at);
        if (auto live = m_live.find(entry.key); live != m_live.end()) {
            if (live->row && entry.kind == TaskListEntry::Kind::row)
                applyToLive(at, *live);
            else
                release(entry.key);
        }
    }
    compactExtras();
    m_lastDiffAllInserted = false;
    m_lastDiff = diff;
    if (first < 0)
        return;
    rebuildOffsets(first);
    updateScrollRange();
    placeVisible();
}

void TaskListView::patchEntries(const QStringList& removed, const QList<std::pair<int, TaskListEntry>>& placed,
                                bool moved)
{
    TaskListDiff diff;
    diff.moved = moved;
    if (m_entryHeights.size() != m_slots.size())
        resetHeights();
    // Where the entries that leave or move stood, highest first.
    std::vector<int> taken;
    for (const QString& key : removed) {
        const int at = indexOfKey(key);
        if (at < 0)
            continue;
        taken.push_back(at);
        diff.removed.insert(key);
    }
    for (const auto& [index, entry] : placed) {
        const int at = indexOfKey(entry.key);
        if (at < 0) {
            diff.inserted.insert(entry.key);
        } else {
            taken.push_back(at);
            diff.changed.insert(entry.key);
        }
    }
    std::sort(taken.begin(), taken.end(), std::greater<>());
    int first = entryCount();
    if (!taken.empty() || !placed.isEmpty())
        m_slotsAreBase = false;
    for (const int at : taken) {
        m_slots.erase(m_slots.begin() + at);
        m_entryHeights.erase(m_entryHeights.begin() + at);
        m_indexEdits.push_back(~at);
        first = std::min(first, at);
    }
    for (const auto& [index, entry] : placed) {
        // A changed entry keeps its old height until measured again.
        const auto known = m_heights.constFind(entry.key);
        int height = known != m_heights.cend() ? *known : unmeasuredHeight(entry);
        if (diff.changed.contains(entry.key)) {
            height = known != m_heights.cend() ? heightAfterChange(*known, entry) : unmeasuredHeight(entry);
            m_heights.remove(entry.key);
        }
        m_slots.insert(m_slots.begin() + index, holdExtra(entry));
        m_entryHeights.insert(m_entryHeights.begin() + index, height);
        m_indexEdits.push_back(index);
        first = std::min(first, index);
    }
    compactExtras();
    // The entries named here are placed exactly; every other one is where
    // the logged edits move it.
    for (const QString& key : diff.removed)
        m_indexByKey.remove(key);
    for (const auto& [index, entry] : placed)
        m_indexByKey.insert(entry.key, KeyHint{index, int(m_indexEdits.size())});
    if (m_indexEdits.size() > kMaxLoggedEdits)
        m_indexBuilt = false;
    m_lastDiffAllInserted = false;
    m_lastDiff = diff;

    for (const QString& key : diff.removed) {
        m_heights.remove(key);
        release(key);
    }
    for (const QString& key : diff.changed) {
        auto it = m_live.find(key);
        if (it == m_live.end())
            continue;
        const int index = indexOfKey(key);
        if (!it->row || kindAt(index) != TaskListEntry::Kind::row) {
            release(key);
            continue;
        }
        applyToLive(index, *it);
    }
    if (diff.isEmpty())
        return;
    rebuildOffsets(first);
    updateScrollRange();
    placeVisible();
}

void TaskListView::apply(bool contentKnown)
{
    const bool sameShape = !m_lastDiffAllInserted && m_lastDiff.inserted.isEmpty() && m_lastDiff.removed.isEmpty() &&
                           !m_lastDiff.moved;
    if (!sameShape) {
        m_indexByKey.clear();
        m_indexBuilt = false;
    }

    for (const QString& key : m_lastDiff.removed) {
        m_heights.remove(key);
        release(key);
    }
    for (const QString& key : m_lastDiff.changed)
        m_heights.remove(key);
    if (sameShape && m_entryHeights.size() == m_slots.size()) {
        // A changed entry keeps its old height until measured again.
        for (const QString& key : m_lastDiff.changed) {
            const int index = indexOfKey(key);
            int& h = m_entryHeights[size_t(index)];
            if (const TaskListEntry* held = heldAt(index))
                h = heightAfterChange(h, *held);
            else if (h >= 0)
                h = -(h + 2);
        }
    } else {
        resetHeights();
        // Walk whichever is shorter: a long list has measured only the
        // entries the user has scrolled past.
        if (m_heights.isEmpty()) {
            // A list filled for the first time knows no heights yet.
        } else if (m_heights.size() < qsizetype(m_slots.size())) {
            for (auto it = m_heights.cbegin(); it != m_heights.cend(); ++it)
                if (const int at = indexOfKey(it.key()); at >= 0)
                    m_entryHeights[size_t(at)] = *it;
        } else {
            for (int i = 0; i < entryCount(); ++i)
                if (const auto it = m_heights.constFind(keyAt(i)); it != m_heights.cend())
                    m_entryHeights[size_t(i)] = *it;
        }
    }
    if (!contentKnown)
        forgetMeasuredContent();
    for (const QString& key : m_lastDiff.changed) {
        auto it = m_live.find(key);
        if (it == m_live.end())
            continue;
        const int index = indexOfKey(key);
        // A piece that changed kind is built anew.
        const bool wasRow = it->row != nullptr;
        if (wasRow != (kindAt(index) == TaskListEntry::Kind::row) || !wasRow) {
            release(key);
            continue;
        }
        applyToLive(index, *it);
    }
    rebuildOffsets(0);
    updateScrollRange();
    placeVisible();
}

void TaskListView::forgetMeasuredContent()
{
    // The live entries are made again and compared with what they show:
    // those unchanged keep their measured heights, so a change elsewhere
    // does not measure every row in sight again.
    std::vector<int> kept;
    QStringList remade;
    for (auto it = m_live.begin(); it != m_live.end(); ++it) {
        const int at = indexOfKey(it.key());
        if (at < 0)
            continue;
        if (heldAt(at)) {
            // Compared whole when the entries were handed over.
            kept.push_back(at);
            continue;
        }
        TaskListEntry now = entryAt(at);
        if (now == it->entry) {
            kept.push_back(at);
            continue;
        }
        m_lastDiff.changed.insert(it.key());
        remade.append(it.key());
    }
    std::sort(kept.begin(), kept.end());
    auto next = kept.cbegin();
    for (size_t i = 0; i < m_entryHeights.size(); ++i) {
        if (next != kept.cend() && *next == int(i)) {
            ++next;
            continue;
        }
        if (int& h = m_entryHeights[i]; h >= 0 && !heldAt(int(i)))
            h = -(h + 2);
    }
    for (auto it = m_heights.begin(); it != m_heights.end(); ++it)
        if (*it >= 0)
            *it = -(*it + 2);
    // Live entries that did not change keep theirs in the cache too.
    for (const int at : kept)
        if (m_entryHeights[size_t(at)] >= 0)
            m_heights.insert(keyAt(at), m_entryHeights[size_t(at)]);
    for (const QString& key : remade)
        m_heights.remove(key);
}

TaskRow* TaskListView::rowFor(const QString& taskId) const
{
    const auto it = m_live.constFind(taskId);
    return it == m_live.cend() ? nullptr : it->row;
}

QWidget* TaskListView::widgetFor(const QString& key) const
{
    const auto it = m_live.constFind(key);
    return it == m_live.cend() ? nullptr : it->widget;
}

int TaskListView::liveRowCount() const
{
    int n = 0;
    for (const Live& live : m_live)
        if (live.row)
            ++n;
    return n;
}

int TaskListView::liveWidgetCount() const
{
    return int(m_live.size());
}

QRect TaskListView::entryRect(const QString& key) const
{
    const int at = indexOfKey(key);
    if (at < 0)
        return {};
    const size_t i = size_t(at);
    return QRect(0, m_offsets[i], viewport()->width(), m_offsets[i + 1] - m_offsets[i]);
}

int TaskListView::contentHeight() const
{
    return m_offsets.back();
}

void TaskListView::scrollToEntry(const QString& key)
{
    const QRect r = entryRect(key);
    if (r.isNull())
        return;
    QScrollBar* bar = verticalScrollBar();
    if (r.top() < bar->value())
        bar->setValue(r.top());
    else if (r.bottom() > bar->value() + viewport()->height())
        bar->setValue(r.bottom() - viewport()->height() + 1);
}

bool TaskListView::focusNextPrevChild(bool next)
{
    if (!QAbstractScrollArea::focusNextPrevChild(next))
        return false;
    // The keyboard went to a control in an entry: the list brings that
    // entry into view, as it would be out of sight otherwise.
    const QWidget* focused = window()->focusWidget();
    for (auto it = m_live.cbegin(); focused && it != m_live.cend(); ++it) {
        if (it->widget->isAncestorOf(focused)) {
            scrollToEntry(it.key());
            break;
        }
    }
    return true;
}

int TaskListView::contentWidth() const
{
    return viewport()->width();
}

void TaskListView::rebuildOffsets(int fromIndex)
{
    const size_t n = m_slots.size();
    if (m_entryHeights.size() != n)
        resetHeights();
    m_offsets.resize(n + 1);
    if (fromIndex <= 0) {
        m_offsets[0] = 0;
        fromIndex = 0;
    }
    // One tight pass over two arrays: a hundred thousand entries cost well
    // under a millisecond, each time measuring moves the entries below.
    const int* heights = m_entryHeights.data();
    int* offsets = m_offsets.data();
    int top = offsets[fromIndex];
    for (size_t i = size_t(fromIndex); i < n; ++i) {
        const int h = heights[i];
        top += h >= 0 ? h : -h - 2;
        offsets[i + 1] = top;
    }
}

int TaskListView::heightAt(size_t index) const
{
    // Read from the heights alone: summing a long list's offsets must not
    // walk its entries, half a kilobyte apart.
    const int h = index < m_entryHeights.size() ? m_entryHeights[index] : unmeasuredHeightAt(int(index));
    return h >= 0 ? h : -h - 2;
}

int TaskListView::unmeasuredHeight(const TaskListEntry& entry)
{
    if (entry.kind == TaskListEntry::Kind::spacer)
        return entry.height;
    return unmeasuredHeight(entry.kind);
}

int TaskListView::unmeasuredHeight(TaskListEntry::Kind kind)
{
    return -((kind == TaskListEntry::Kind::row ? kEstimatedRowHeight : 32) + 2);
}

int TaskListView::unmeasuredHeightAt(int index) const
{
    if (const TaskListEntry* held = heldAt(index))
        return unmeasuredHeight(*held);
    return unmeasuredHeight(m_source.kind);
}

int TaskListView::heightAfterChange(int before, const TaskListEntry& now)
{
    if (now.kind == TaskListEntry::Kind::spacer)
        return now.height;
    return before >= 0 ? -(before + 2) : before;
}

void TaskListView::resetHeights()
{
    m_entryHeights.resize(m_slots.size());
    // Read from the slots alone where the entries are made on demand: the
    // estimate of a whole source is one number.
    const int sourced = unmeasuredHeight(m_source.kind);
    for (size_t i = 0; i < m_slots.size(); ++i) {
        const int slot = m_slots[i];
        m_entryHeights[i] = m_fromSource && slot >= 0 ? sourced : unmeasuredHeightAt(int(i));
    }
}

void TaskListView::updateScrollRange()
{
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setRange(0, std::max(0, contentHeight() - viewport()->height()));
}

int TaskListView::indexAt(int contentY) const
{
    // The last entry whose top lies at or above contentY.
    const auto it = std::upper_bound(m_offsets.begin(), m_offsets.end() - 1, contentY);
    return std::max(0, int(it - m_offsets.begin()) - 1);
}

QWidget* TaskListView::makeHeader(const TaskListEntry& entry)
{
    auto* label = new QLabel(viewport());
    label->setTextFormat(Qt::PlainText);
    styleHeader(label, entry);
    return label;
}

void TaskListView::styleHeader(QLabel* label, const TaskListEntry& entry)
{
    label->setFont(pixelFont(label->font(), 13, QFont::DemiBold));
    const bool inbox = entry.headerStyle == TaskListEntry::HeaderStyle::inbox;
    label->setText(inbox ? entry.text.toUpper() : entry.text);
    label->setAccessibleName(entry.text);
    if (inbox)
        label->setContentsMargins(16, 12, 16, 4);
    else
        label->setContentsMargins(20, 8, 20, 2);
    const TaskRowColors colors = TaskRowColors::of(environmentTheme(this), environmentAppearanceMode(this));
    QColor ink;
    if (inbox) {
        // The dimmed colour of the lists.
        switch (environmentAppearanceMode(this)) {
        case AppearanceMode::dark: ink = scaledAlpha(Qt::white, 0.7); break;
        case AppearanceMode::medium: ink = scaledAlpha(Qt::white, 0.8); break;
        case AppearanceMode::light: ink = scaledAlpha(QColor(0x11, 0x18, 0x27), 0.72); break;
        }
    } else {
        ink = scaledAlpha(colors.highlight, 0.8);
    }
    label->setStyleSheet(QStringLiteral("color: %1;").arg(ink.name(QColor::HexArgb)));
}

QWidget* TaskListView::takePooledPiece(const TaskListEntry& entry)
{
    const auto it = m_piecePool.find(int(entry.kind));
    if (it == m_piecePool.end())
        return nullptr;
    // A host may build several sorts of piece under one kind; the newest
    // pooled piece that can show the entry is taken.
    for (qsizetype i = it->size() - 1; i >= 0; --i) {
        QWidget* piece = it->at(i);
        if (rebindPiece(piece, entry)) {
            it->removeAt(i);
            return piece;
        }
    }
    return nullptr;
}

bool TaskListView::rebindPiece(QWidget* piece, const TaskListEntry& entry)
{
    switch (entry.kind) {
    case TaskListEntry::Kind::header:
        if (auto* label = qobject_cast<QLabel*>(piece)) {
            styleHeader(label, entry);
            return true;
        }
        return false;
    case TaskListEntry::Kind::spacer: return true;
    case TaskListEntry::Kind::row: return false;
    default: return m_pieceRebinder && m_pieceRebinder(piece, entry);
    }
}

TaskListView::Live& TaskListView::bind(int index)
{
    Live live;
    live.entry = entryAt(index);
    const TaskListEntry& entry = live.entry;
    switch (entry.kind) {
    case TaskListEntry::Kind::row: {
        TaskRow* row;
        if (!m_rowPool.isEmpty()) {
            row = m_rowPool.takeLast();
        } else {
            row = new TaskRow(m_services, viewport());
            connect(row, &TaskRow::preferredHeightChanged, this, [this, row] {
                if (m_placing)
                    return;
                const QString key = row->property(kEntryKey).toString();
                const auto held = m_live.constFind(key);
                if (held == m_live.cend())
                    return;
                const int at = liveIndex(key, *held);
                if (at >= 0 && contentWidth() == m_cacheWidth) {
                    // Rows tell when they are first shown and styled, most
                    // often at the height they were measured at: then
                    // nothing below them moves.
                    const int h = measure(held->entry, row);
                    if (m_entryHeights[size_t(at)] == h)
                        return;
                    m_entryHeights[size_t(at)] = h;
                    m_heights.insert(key, h);
                    rebuildOffsets(at);
                    updateScrollRange();
                } else if (at >= 0) {
                    m_heights.remove(key);
                    m_entryHeights[size_t(at)] = unmeasuredHeight(held->entry);
                    rebuildOffsets(at);
                    updateScrollRange();
                }
                placeVisible();
            });
        }
        live.widget = row;
        live.row = row;
        break;
    }
    case TaskListEntry::Kind::header:
        live.widget = takePooledPiece(entry);
        if (!live.widget)
            live.widget = makeHeader(entry);
        break;
    case TaskListEntry::Kind::spacer: {
        live.widget = takePooledPiece(entry);
        if (!live.widget)
            live.widget = new QWidget(viewport());
        break;
    }
    default:
        live.widget = takePooledPiece(entry);
        if (live.widget)
            break;
        live.widget = m_pieceFactory ? m_pieceFactory(entry, viewport()) : nullptr;
        if (!live.widget)
            live.widget = new QWidget(viewport());
        live.widget->setParent(viewport());
        break;
    }
    live.kind = entry.kind;
    live.index = index;
    live.widget->setProperty(kEntryKey, entry.key);
    applyToLive(index, live, false);
    // Sized before it shows: a widget shown unsized lays itself out at its
    // size hint's width first, for nothing.
    if (!live.widget->testAttribute(Qt::WA_Resized))
        live.widget->resize(std::max(1, live.row ? contentWidth() - 2 * kRowInsetH : contentWidth()),
                            live.widget->height());
    live.widget->show();
    const auto held = m_live.insert(entry.key, live);
    if (live.row)
        emit rowBound(live.row);
    return *held;
}

void TaskListView::applyToLive(int index, Live& live, bool remake)
{
    if (remake)
        live.entry = entryAt(index);
    const TaskListEntry& entry = live.entry;
    m_chainStale = true;
    if (!live.row)
        return;
    const MKTask task = entry.task;
    const TaskAction onToggle = m_onToggle;
    const TaskAction onTap = m_onTap;
    live.row->setProperty(kEntryKey, entry.key);
    live.row->setTask(
        task,
        [onToggle, task] {
            if (onToggle)
                onToggle(task);
        },
        [onTap, task] {
            if (onTap)
                onTap(task);
        },
        entry.showProjectIndicator);
}

void TaskListView::release(const QString& key)
{
    const auto it = m_live.find(key);
    if (it == m_live.end())
        return;
    const Live live = *it;
    m_live.erase(it);
    if (live.row) {
        // Hidden, not just moved away: a screen reader must not find rows
        // that show nothing.
        live.row->hide();
        m_rowPool.append(live.row);
        return;
    }
    live.widget->hide();
    const bool reusable = live.kind == TaskListEntry::Kind::header || live.kind == TaskListEntry::Kind::spacer ||
                          m_pieceRebinder;
    if (!reusable) {
        live.widget->deleteLater();
        return;
    }
    QList<QWidget*>& pool = m_piecePool[int(live.kind)];
    if (pool.size() >= kPiecePoolLimit)
        pool.takeFirst()->deleteLater();
    pool.append(live.widget);
}

int TaskListView::measure(const TaskListEntry& entry, QWidget* widget) const
{
    const int width = contentWidth();
    switch (entry.kind) {
    case TaskListEntry::Kind::spacer: return entry.height;
    case TaskListEntry::Kind::row: return widget->heightForWidth(std::max(1, width - 2 * kRowInsetH)) + 2 * kRowInsetV;
    default:
        if (widget->hasHeightForWidth())
            return widget->heightForWidth(width);
        return widget->sizeHint().height();
    }
}

void TaskListView::placeVisible()
{
    if (m_placing)
        return;
    // A list not shown in a window on screen (a page behind another, a
    // screen still being built) would measure and bind rows at a size it
    // does not have yet, and do it all again once laid out: it waits until
    // it is shown. A window not shown at all places as asked, for whoever
    // reads the rows before showing it.
    if (!isVisible() && window()->isVisible()) {
        m_placeOnShow = true;
        updateScrollRange();
        return;
    }
    m_placeOnShow = false;
    m_placing = true;
    const int width = contentWidth();
    if (width != m_cacheWidth) {
        m_cacheWidth = width;
        m_heights.clear();
        resetHeights();
        rebuildOffsets(0);
    }
    // Measuring may shrink or grow entries and so bring others into range:
    // measure, re-sum the offsets once, and look again until nothing new.
    QSet<QString> keep;
    for (int pass = 0; pass < 4; ++pass) {
        const int scroll = verticalScrollBar()->value();
        if (!measureRange(scroll - kOverscan, scroll + viewport()->height() + kOverscan, keep))
            break;
        updateScrollRange();
    }
    const int scroll = verticalScrollBar()->value();
    // Everything that scrolled out of range goes back.
    QStringList gone;
    for (auto it = m_live.cbegin(); it != m_live.cend(); ++it)
        if (!keep.contains(it.key()))
            gone.append(it.key());
    for (const QString& key : gone)
        release(key);

    for (auto it = m_live.begin(); it != m_live.end(); ++it) {
        const int i = it->index;
        const int y = m_offsets[size_t(i)] - scroll;
        const int h = m_offsets[size_t(i) + 1] - m_offsets[size_t(i)];
        if (it->row)
            it->widget->setGeometry(kRowInsetH, y + kRowInsetV, std::max(1, width - 2 * kRowInsetH),
                                    std::max(0, h - 2 * kRowInsetV));
        else
            it->widget->setGeometry(0, y, width, h);
    }
    // Rows are made and reused as they scroll in, in no order; the
    // keyboard meets them from the top down, right after the list.
    QList<std::pair<int, QWidget*>> placed;
    for (auto it = m_live.cbegin(); it != m_live.cend(); ++it)
        placed.append({it->index, it->widget});
    std::sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<QWidget*> blocks;
    for (const auto& [index, widget] : placed)
        blocks.append(widget);
    if (m_chainStale || blocks != m_chained) {
        chainTabOrder(this, blocks);
        m_chained = std::move(blocks);
        m_chainStale = false;
    }
    updateScrollRange();
    m_placing = false;
}

bool TaskListView::measureRange(int top, int bottom, QSet<QString>& keep)
{
    if (m_slots.empty())
        return false;
    int firstChanged = -1;
    const int first = indexAt(std::max(0, top));
    // Where the entry stands once those above it in range are measured: an
    // estimate far from the measured height would otherwise bind entries
    // that turn out to lie well past the bottom.
    int y = m_offsets[size_t(first)];
    for (int i = first; i < entryCount() && y < bottom; ++i) {
        const QString key = keyAt(i);
        keep.insert(key);
        const auto it = m_live.find(key);
        if (it != m_live.end())
            it->index = i;
        // Looked up again after binding: whoever hears of the new row may
        // have made the list hold more live entries meanwhile.
        if (it == m_live.end())
            bind(i);
        const Live& live = *m_live.constFind(key);
        if (m_entryHeights[size_t(i)] >= 0) {
            y += heightAt(size_t(i));
            continue;
        }
        const int h = measure(live.entry, live.widget);
        m_entryHeights[size_t(i)] = h;
        m_heights.insert(key, h);
        if (h != m_offsets[size_t(i) + 1] - m_offsets[size_t(i)] && firstChanged < 0)
            firstChanged = i;
        y += h;
    }
    if (firstChanged < 0)
        return false;
    rebuildOffsets(firstChanged);
    return true;
}

void TaskListView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
    placeVisible();
}

void TaskListView::scrollContentsBy(int, int)
{
    placeVisible();
}

bool TaskListView::event(QEvent* event)
{
    if (event->type() == QEvent::Show && m_placeOnShow)
        placeVisible();
    if (event->type() == environmentChangeEventType()) {
        // Headers take their colours when built; rebuild the live ones.
        QStringList headers;
        for (auto it = m_live.cbegin(); it != m_live.cend(); ++it)
            if (!it->row && it->kind == TaskListEntry::Kind::header)
                headers.append(it.key());
        for (const QString& key : headers)
            release(key);
        placeVisible();
    }
    return QAbstractScrollArea::event(event);
}

} // namespace mk
