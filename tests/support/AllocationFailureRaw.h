// The allocator behind the replaced operator new and delete of AllocationFailure.cpp: one
// function for each form, given whether it is the array form. Each platform has its own.
#pragma once

#include <cstddef>
#include <new>

namespace AllocationRaw {

// New and NewAligned raise std::bad_alloc when there is no memory; the Nothrow forms return none.
void* New(size_t size, bool array);
void* NewNothrow(size_t size, bool array) noexcept;
void* NewAligned(size_t size, std::align_val_t align, bool array);
void* NewAlignedNothrow(size_t size, std::align_val_t align, bool array) noexcept;
void Delete(void* block, bool array) noexcept;
void DeleteSized(void* block, size_t size, bool array) noexcept;
void DeleteAligned(void* block, std::align_val_t align, bool array) noexcept;
void DeleteSizedAligned(void* block, size_t size, std::align_val_t align, bool array) noexcept;

}  // namespace AllocationRaw
