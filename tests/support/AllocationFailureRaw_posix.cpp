// Linux: each form goes on to the definition the replacement hides, found with dlsym(RTLD_NEXT):
// the C++ runtime's, or AddressSanitizer's, which then still sees every allocation with its
// form. Where none is found (a runtime linked in statically) malloc serves them.
#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <type_traits>

#include "support/AllocationFailureRaw.h"

namespace AllocationRaw {

namespace {

// Serves each allocation form either through the next definition in the dynamic linker's search
// order or through malloc. The sixteen functions are looked up together on first use and kept in
// one table, and each public function tests Found before it indexes that table. The choice holds
// for the whole process, so a block is released by the same family that made it. The lookup goes
// by mangled name, in which the size type is spelled out, so another size_t has to stop the build
// here.
static_assert(std::is_same_v<size_t, unsigned long>, "the mangled names below take size_t as 'm'");

// In each pair index 0 is the single form and 1 the array form, so the bool parameter array serves
// directly as the index.
struct TNext {
  void* (*New[2])(size_t);
  void* (*NewNothrow[2])(size_t, const std::nothrow_t&) noexcept;
  void* (*NewAligned[2])(size_t, std::align_val_t);
  void* (*NewAlignedNothrow[2])(size_t, std::align_val_t, const std::nothrow_t&) noexcept;
  void (*Delete[2])(void*) noexcept;
  void (*DeleteSized[2])(void*, size_t) noexcept;
  void (*DeleteAligned[2])(void*, std::align_val_t) noexcept;
  void (*DeleteSizedAligned[2])(void*, size_t, std::align_val_t) noexcept;
  bool Found;
};

template <class F>
bool Find(F& f, const char* name) {
  // dlsym gives an untyped address, so the type of f must agree with the mangled name passed
  // beside it; the compiler cannot check that.
  f = reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
  return f != nullptr;
}

TNext FindNext() {
  TNext n{};
  // The chain stops at the first missing name and leaves the later entries null. That is why the
  // table is used as a whole or not at all: mixing it with malloc could free a block with the
  // wrong allocator.
  n.Found = Find(n.New[0], "_Znwm") && Find(n.New[1], "_Znam") &&
            Find(n.NewNothrow[0], "_ZnwmRKSt9nothrow_t") && Find(n.NewNothrow[1], "_ZnamRKSt9nothrow_t") &&
            Find(n.NewAligned[0], "_ZnwmSt11align_val_t") && Find(n.NewAligned[1], "_ZnamSt11align_val_t") &&
            Find(n.NewAlignedNothrow[0], "_ZnwmSt11align_val_tRKSt9nothrow_t") &&
            Find(n.NewAlignedNothrow[1], "_ZnamSt11align_val_tRKSt9nothrow_t") &&
            Find(n.Delete[0], "_ZdlPv") && Find(n.Delete[1], "_ZdaPv") && Find(n.DeleteSized[0], "_ZdlPvm") &&
            Find(n.DeleteSized[1], "_ZdaPvm") && Find(n.DeleteAligned[0], "_ZdlPvSt11align_val_t") &&
            Find(n.DeleteAligned[1], "_ZdaPvSt11align_val_t") &&
            Find(n.DeleteSizedAligned[0], "_ZdlPvmSt11align_val_t") &&
            Find(n.DeleteSizedAligned[1], "_ZdaPvmSt11align_val_t");
  return n;
}

const TNext& Next() {
  // A local static is built at the first call, so allocations made while other static objects are
  // still being constructed find the table ready.
  static const TNext next = FindNext();
  return next;
}

// malloc(0) may return null, which New would take for exhaustion; one byte gives a distinct block
// instead.
void* Malloc(size_t size) noexcept { return std::malloc(size == 0 ? 1 : size); }

void* MallocAligned(size_t size, std::align_val_t align) noexcept {
  const auto a = static_cast<size_t>(align);
  // The size is rounded up to a multiple of the alignment, as aligned_alloc has traditionally
  // required: 20 bytes at 16 become (20 + 15) / 16 * 16 = 32. A size of zero takes one full unit.
  return std::aligned_alloc(a, size == 0 ? a : (size + a - 1) / a * a);
}

}  // namespace

void* New(size_t size, bool array) {
  if (Next().Found) return Next().New[array](size);
  if (void* p = Malloc(size)) return p;
  throw std::bad_alloc();
}

void* NewNothrow(size_t size, bool array) noexcept {
  if (Next().Found) return Next().NewNothrow[array](size, std::nothrow);
  return Malloc(size);
}

void* NewAligned(size_t size, std::align_val_t align, bool array) {
  if (Next().Found) return Next().NewAligned[array](size, align);
  if (void* p = MallocAligned(size, align)) return p;
  throw std::bad_alloc();
}

void* NewAlignedNothrow(size_t size, std::align_val_t align, bool array) noexcept {
  if (Next().Found) return Next().NewAlignedNothrow[array](size, align, std::nothrow);
  return MallocAligned(size, align);
}

void Delete(void* block, bool array) noexcept {
  if (Next().Found) return Next().Delete[array](block);
  std::free(block);
}

void DeleteSized(void* block, size_t size, bool array) noexcept {
  if (Next().Found) return Next().DeleteSized[array](block, size);
  std::free(block);
}

void DeleteAligned(void* block, std::align_val_t align, bool array) noexcept {
  if (Next().Found) return Next().DeleteAligned[array](block, align);
  // free also takes blocks from aligned_alloc, so the aligned forms need no release function of
  // their own here.
  std::free(block);
}

void DeleteSizedAligned(void* block, size_t size, std::align_val_t align, bool array) noexcept {
  if (Next().Found) return Next().DeleteSizedAligned[array](block, size, align);
  std::free(block);
}

}  // namespace AllocationRaw
