/*
 * Pairs an exception's dynamic type name with its message, falling back to the mangled name when
 * demangling fails.
 */
#include "diagnostics/LoggedError.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

namespace mk {

QString demangledTypeName(const char* mangled)
{
    int status = 0;
    char* name = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    const QString out = QString::fromUtf8(status == 0 && name ? name : mangled);
    // The demangler allocates with malloc, and freeing null is harmless.
    std::free(name);
    return out;
}

LoggedError LoggedError::of(const std::exception& error)
{
    return {demangledTypeName(typeid(error).name()), QString::fromUtf8(error.what())};
}

} // namespace mk
