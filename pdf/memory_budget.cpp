#include "pdf/memory_budget.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <limits>

#if defined(_WIN32)
#include <malloc.h>
#elif defined(__APPLE__)
#include <malloc/malloc.h>
#else
#include <malloc.h>
#endif

namespace carvelle::pdf {
namespace {

// The size the system gave a block: what it costs, with no header of our own
// in front of it (MuPDF makes millions of small allocations).
std::size_t block_size(void* block) {
#if defined(_WIN32)
    return _msize(block);
#elif defined(__APPLE__)
    return malloc_size(block);
#else
    return malloc_usable_size(block);
#endif
}

// What this thread has allocated through MuPDF minus what it has freed, and
// the budget of its outermost open scope.
struct ThreadMemory {
    long long held = 0;
    bool open = false;
    bool refused = false;
    long long start = 0;
    long long limit = 0;
};
thread_local ThreadMemory memory;

std::atomic<std::size_t> budget_bytes{kDefaultMemoryBudget};

// Whether `more` bytes more on this thread stay within its open scope.
bool fits(std::size_t more) {
    if (!memory.open) return true;
    const long long room = memory.limit - (memory.held - memory.start);
    if (more <= static_cast<std::size_t>(std::max(room, 0LL))) return true;
    memory.refused = true;
    return false;
}

void* budgeted_malloc(void*, std::size_t size) {
    if (!fits(size)) return nullptr;
    void* block = std::malloc(size);
    if (block != nullptr) memory.held += static_cast<long long>(block_size(block));
    return block;
}

void budgeted_free(void*, void* block) {
    if (block == nullptr) return;
    memory.held -= static_cast<long long>(block_size(block));
    std::free(block);
}

void* budgeted_realloc(void* user, void* block, std::size_t size) {
    if (block == nullptr) return budgeted_malloc(user, size);
    const std::size_t old_size = block_size(block);
    if (size > old_size && !fits(size - old_size)) return nullptr;
    void* moved = std::realloc(block, size);
    if (moved == nullptr) return nullptr;
    memory.held += static_cast<long long>(block_size(moved)) - static_cast<long long>(old_size);
    return moved;
}

const fz_alloc_context allocator{nullptr, budgeted_malloc, budgeted_realloc, budgeted_free};

}  // namespace

void set_memory_budget(std::size_t bytes) {
    budget_bytes.store(bytes, std::memory_order_relaxed);
}

std::size_t memory_budget() {
    return budget_bytes.load(std::memory_order_relaxed);
}

const fz_alloc_context* budgeted_allocator() {
    return &allocator;
}

MemoryBudget::MemoryBudget(std::size_t bytes) {
    if (memory.open) return;
    memory.open = true;
    memory.refused = false;
    memory.start = memory.held;
    memory.limit = static_cast<long long>(std::min<std::size_t>(
        bytes, static_cast<std::size_t>(std::numeric_limits<long long>::max())));
    active_ = true;
}

bool MemoryBudget::refused() const {
    return memory.refused;
}

void forget_memory_refusals() {
    memory.refused = false;
}

MemoryBudget::~MemoryBudget() {
    if (!active_) return;
    memory.open = false;
    memory.refused = false;
}

long long memory_held_by_this_thread() {
    return memory.held;
}

}  // namespace carvelle::pdf
