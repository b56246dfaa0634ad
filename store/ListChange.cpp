/*
 * Composes two successive changes by folding both through a fresh combiner, the earlier one first.
 */
#include "store/ListChange.h"

#include "store/ListChangeCombiner.h"

namespace mk {

ListChange ListChange::then(const ListChange& later) const
{
    ListChangeCombiner combiner;
    combiner.add(*this);
    combiner.add(later);
    return combiner.combined();
}

} // namespace mk
