/*
 * Evaluates a query over documents held in memory: which belong, in what order and how many.
 * Callers filter with matches() first, because arrange() sorts and cuts what it is given without
 * testing it.
 */
#include "cloud/docdb/QueryDefinition.h"

#include <algorithm>

namespace mk::docdb {

bool QueryDefinition::matches(const DocumentRecord& doc) const
{
    for (const Filter& f : filters) {
        const Value* v = valueAt(doc.data, f.field);
        if (!v)
            return false;
        if (f.op == Filter::Op::equal) {
            if (!queryEquals(*v, f.value))
                return false;
        } else {
            // A value that is not an array never matches; one equal element is enough.
            const Array* a = v->asArray();
            if (!a || std::none_of(a->begin(), a->end(), [&](const Value& e) { return queryEquals(e, f.value); }))
                return false;
        }
    }
    for (const OrderBy& o : orderBy)
        if (!valueAt(doc.data, o.field))
            return false;
    return true;
}

bool QueryDefinition::less(const DocumentRecord& a, const DocumentRecord& b) const
{
    for (const OrderBy& o : orderBy) {
        const Value* x = valueAt(a.data, o.field);
        const Value* y = valueAt(b.data, o.field);
        // A missing field compares as a default Value, so less() also copes with documents
        // matches() would reject.
        const int c = compareValues(x ? *x : Value(), y ? *y : Value());
        if (c != 0)
            return o.direction == Direction::ascending ? c < 0 : c > 0;
    }
    // With a last order descending, documents "a" and "b" that tie come out as "b", "a".
    const bool descending = !orderBy.empty() && orderBy.back().direction == Direction::descending;
    const QString& ia = a.path.segments().last();
    const QString& ib = b.path.segments().last();
    return descending ? ib < ia : ia < ib;
}

std::vector<DocumentSnapshot> QueryDefinition::arrange(std::vector<std::shared_ptr<const DocumentRecord>> docs) const
{
    const auto byOrder = [this](const auto& a, const auto& b) { return less(*a, *b); };
    // A negative limit becomes 0, since the cast to size_t would turn it into a huge count.
    const size_t n = limit ? std::min(docs.size(), size_t(std::max<qint64>(*limit, 0))) : docs.size();
    if (n < docs.size()) {
        // With 10 documents and a limit of 3, only the first 3 places are sorted before the rest
        // are cut.
        std::partial_sort(docs.begin(), docs.begin() + qsizetype(n), docs.end(), byOrder);
        docs.resize(n);
    } else {
        std::sort(docs.begin(), docs.end(), byOrder);
    }
    std::vector<DocumentSnapshot> out;
    out.reserve(docs.size());
    for (auto& d : docs)
        out.emplace_back(std::move(d));
    return out;
}

} // namespace mk::docdb
