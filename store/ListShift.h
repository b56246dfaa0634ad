#pragma once

#include <QList>
#include <cstring>
#include <utility>

namespace mk {

// Inserting into or removing from the middle of a QList moves every element
// after the place. For a hundred thousand tasks of half a kilobyte each that
// is tens of megabytes per edit, far outside the caches. These move the
// shorter side instead: QList keeps free room at its front for prepends and
// drops its first element without moving the rest, and a relocatable element
// may be moved as plain bytes, as QList itself does.
struct ListShift {
    template <typename T>
    static void insert(QList<T>& list, qsizetype at, T value)
    {
        static_assert(QTypeInfo<T>::isRelocatable);
        if (at > list.size() / 2) {
            list.insert(at, std::move(value));
            return;
        }
        list.prepend(std::move(value));
        rotateFirstTo(list.data(), at);
    }

    template <typename T>
    static void remove(QList<T>& list, qsizetype at)
    {
        static_assert(QTypeInfo<T>::isRelocatable);
        if (at >= list.size() / 2) {
            list.removeAt(at);
            return;
        }
        rotateToFirst(list.data(), at);
        list.removeFirst();
    }

private:
    // Element 0 goes to `at`, the ones between move down one place.
    template <typename T>
    static void rotateFirstTo(T* data, qsizetype at)
    {
        alignas(T) unsigned char held[sizeof(T)];
        std::memcpy(static_cast<void*>(held), static_cast<const void*>(data), sizeof(T));
        std::memmove(static_cast<void*>(data), static_cast<const void*>(data + 1), size_t(at) * sizeof(T));
        std::memcpy(static_cast<void*>(data + at), static_cast<const void*>(held), sizeof(T));
    }

    // Element `at` goes to 0, the ones before it move up one place.
    template <typename T>
    static void rotateToFirst(T* data, qsizetype at)
    {
        alignas(T) unsigned char held[sizeof(T)];
        std::memcpy(static_cast<void*>(held), static_cast<const void*>(data + at), sizeof(T));
        std::memmove(static_cast<void*>(data + 1), static_cast<const void*>(data), size_t(at) * sizeof(T));
        std::memcpy(static_cast<void*>(data), static_cast<const void*>(held), sizeof(T));
    }
};

} // namespace mk
