#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace vexo {

// An allocator whose vectors grow without writing the new elements of a trivial type: for blocks
// sized ahead and then written whole, where zeroing them first would cost a pass of its own.
template<typename T>
struct UnsetAllocator : std::allocator<T>
{
    template<typename U>
    struct rebind
    {
        using other = UnsetAllocator<U>;
    };
    using std::allocator<T>::allocator;
    template<typename U>
    void construct(U *at) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void *>(at)) U;
    }
    template<typename U, typename... Args>
    void construct(U *at, Args &&...args)
    {
        ::new (static_cast<void *>(at)) U(std::forward<Args>(args)...);
    }
};

} // namespace vexo
