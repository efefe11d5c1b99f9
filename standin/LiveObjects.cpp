// The live-object table: a row per kind and class (LiveCounter), tallied by every thread on its
// own (LiveTallies), added up when the host reads it (LiveObjects).
//
// Rules:
// * Counting never allocates from the standard library and never fails. A class's row is made
//   with its metaclass (ZEBRuntimeAccess::MakeCounter, from the metaclass's constructor, which
//   fails without it), the client core's rows on their first use; a row that memory cannot be
//   had for is the kind's row of classes without one of their own, which the table is made with.
//   A thread's tallies and their chunks come from the heap on its first count in them; without
//   memory the thread counts in the table, under its lock.
// * A thread writes only its own tallies, with a load and a store; the table reads them under its
//   lock. Counting in a row whose chunk the thread has takes no lock (LiveCounter::Add, inline in
//   RuntimeInternal.h); the thread's first count in a chunk, and a count without tallies, take the
//   table's lock.
// * The table's lock is taken under the runtime lock or alone, and nothing is locked under it.
// * Rows and counters live to the end of the process; a thread's tallies go to the table's rows
//   when the thread ends.
// * A Snapshot first joins the counts that other threads handed to the calling thread
//   (ReferenceCounts.cpp), so that what they released is gone from it.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <new>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "standin/RuntimeAccess.h"

namespace zeb::standin {
namespace {

constexpr LiveKind kKinds[] = {LiveKind::Component, LiveKind::Extension, LiveKind::Adapter,
                               LiveKind::ClientCoreObject, LiveKind::AllocatorBlock};
constexpr std::uint32_t kKindCount = std::size(kKinds);
constexpr std::uint32_t kRows = LiveTallies::kChunk * LiveTallies::kChunks;
// The name of the row that counts a kind's classes for which memory could not be had.
constexpr const char* kWithoutRow = "(classes counted without a row of their own)";

struct LiveTable {
  std::mutex lock;
  // Per kind, then per class; the counters live to the end of the process.
  std::map<LiveKind, std::map<std::string, LiveCounter, std::less<>>> rows;
  // The kinds' rows of classes without a row of their own: the first rows.
  const LiveCounter withoutRow[kKindCount] = {LiveCounter(kKinds[0], 0), LiveCounter(kKinds[1], 1),
                                              LiveCounter(kKinds[2], 2), LiveCounter(kKinds[3], 3),
                                              LiveCounter(kKinds[4], 4)};
  std::uint32_t rowCount = kKindCount;
  LiveTallies* threads = nullptr;  // of the threads that have counted and not ended
  // By row: what the threads that ended had counted, and what was counted without tallies.
  std::int64_t ended[kRows] = {};

  std::int64_t Live(std::uint32_t row) const noexcept {
    std::int64_t live = ended[row];
    for (const LiveTallies* tallies = threads; tallies; tallies = tallies->next) {
      live += tallies->Of(row);
    }
    return live;
  }
};

LiveTable& TheLiveTable() noexcept {
  return Immortal<LiveTable>();
}

ZEB_FAST_THREAD_LOCAL bool tTalliesEnded = false;

// Hands the thread's tallies over to the table when the thread ends.
void RetireTallies() noexcept {
  LiveTallies* tallies = std::exchange(tLiveTallies, nullptr);
  tTalliesEnded = true;
  if (!tallies) return;
  LiveTable& table = TheLiveTable();
  {
    std::lock_guard guard(table.lock);
    for (std::uint32_t row = 0; row < table.rowCount; ++row) table.ended[row] += tallies->Of(row);
    for (LiveTallies** link = &table.threads; *link; link = &(*link)->next) {
      if (*link == tallies) {
        *link = tallies->next;
        break;
      }
    }
  }
  tallies->~LiveTallies();
  std::free(tallies);
}
thread_local AtThreadEnd<&RetireTallies> tRetirement;

// The calling thread's tallies, made on its first count; null once the thread is ending or when
// memory cannot be had for them.
LiveTallies* ThisThreadTallies() noexcept {
  if (LiveTallies* tallies = tLiveTallies) return tallies;
  if (tTalliesEnded) return nullptr;
  void* block = std::malloc(sizeof(LiveTallies));
  if (!block) return nullptr;
  auto* tallies = ::new (block) LiveTallies;
  LiveTable& table = TheLiveTable();
  {
    std::lock_guard guard(table.lock);
    tallies->next = table.threads;
    table.threads = tallies;
  }
  tLiveTallies = tallies;
  tRetirement.Arm();  // its end comes with the thread's
  return tallies;
}

const char* KindName(LiveKind kind) {
  switch (kind) {
    case LiveKind::Component:
      return "component";
    case LiveKind::Extension:
      return "extension";
    case LiveKind::Adapter:
      return "adapter";
    case LiveKind::ClientCoreObject:
      return "client-core object";
    case LiveKind::AllocatorBlock:
      return "allocator block";
  }
  return "?";
}

// An adapter's row: its interface, and the class it forwards to.
std::string AdapterName(const ZEBMetaClass* adapterMeta) {
  std::string name = adapterMeta->GetClassName();
  if (const ZEBMetaClass* implementation = adapterMeta->GetImplementationMetaClass()) {
    name += " on ";
    name += implementation->GetClassName();
  }
  return name;
}

}  // namespace

const LiveCounter* MakeLiveCounter(LiveKind kind, const char* className) noexcept {
  LiveTable& table = TheLiveTable();
  std::lock_guard guard(table.lock);
  try {
    auto& classes = table.rows[kind];
    const std::string_view name = className ? className : "";
    auto found = classes.find(name);
    if (found == classes.end()) {
      if (table.rowCount == kRows) return nullptr;  // counted as for want of memory
      found = classes
                  .emplace(std::piecewise_construct, std::forward_as_tuple(name),
                           std::forward_as_tuple(kind, table.rowCount))
                  .first;
      ++table.rowCount;
    }
    return &found->second;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

const LiveCounter& WithoutRow(LiveKind kind) noexcept {
  return TheLiveTable().withoutRow[static_cast<std::size_t>(kind)];
}

const LiveCounter& LiveCounterOf(LiveKind kind, const char* className) noexcept {
  const LiveCounter* counter = MakeLiveCounter(kind, className);
  return counter ? *counter : WithoutRow(kind);
}

constinit ZEB_FAST_THREAD_LOCAL LiveTallies* tLiveTallies = nullptr;

LiveTallies::~LiveTallies() {
  for (auto& chunk : chunks) std::free(chunk.load(std::memory_order_relaxed));
}

void LiveCounter::AddFirst(int delta) const noexcept {
  LiveTallies* tallies = ThisThreadTallies();
  std::atomic<std::atomic<std::int64_t>*>* slot =
      tallies ? &tallies->chunks[row_ / LiveTallies::kChunk] : nullptr;
  if (slot && !slot->load(std::memory_order_relaxed)) {
    // Zeroed bytes are zero counts: the atomics need no construction of their own.
    void* chunk = std::calloc(LiveTallies::kChunk, sizeof(std::atomic<std::int64_t>));
    if (chunk)
      slot->store(static_cast<std::atomic<std::int64_t>*>(chunk), std::memory_order_release);
  }
  if (!slot || !slot->load(std::memory_order_relaxed)) {
    LiveTable& table = TheLiveTable();
    std::lock_guard guard(table.lock);
    table.ended[row_] += delta;
    return;
  }
  Add(delta);
}

void LiveObjects::Count(LiveKind kind, const char* className, int delta) noexcept {
  LiveCounterOf(kind, className).Add(delta);
}

std::vector<LiveRow> LiveObjects::Snapshot() {
  ZEBRuntimeAccess::TakeOverHere();  // what other threads released goes first
  LiveTable& table = TheLiveTable();
  std::lock_guard guard(table.lock);
  std::vector<LiveRow> rows;
  for (const LiveKind kind : kKinds) {
    if (auto classes = table.rows.find(kind); classes != table.rows.end()) {
      for (const auto& [name, counter] : classes->second) {
        if (const std::int64_t live = table.Live(counter.Row())) rows.push_back({kind, name, live});
      }
    }
    const LiveCounter& withoutRow = table.withoutRow[static_cast<std::size_t>(kind)];
    if (const std::int64_t live = table.Live(withoutRow.Row())) {
      rows.push_back({kind, kWithoutRow, live});
    }
  }
  return rows;
}

std::string LiveObjects::Growth(const std::vector<LiveRow>& before,
                                const std::vector<LiveRow>& after) {
  std::map<std::pair<LiveKind, std::string>, std::int64_t> delta;
  for (const LiveRow& row : after) delta[{row.kind, row.className}] += row.live;
  for (const LiveRow& row : before) delta[{row.kind, row.className}] -= row.live;
  std::ostringstream out;
  for (const auto& [key, grown] : delta) {
    if (grown > 0) out << KindName(key.first) << ' ' << key.second << " +" << grown << '\n';
  }
  return out.str();
}

std::string LiveObjects::Table(const std::vector<LiveRow>& rows) {
  std::ostringstream out;
  out << "live  kind                class\n";
  for (const LiveRow& row : rows) {
    char count[24];
    std::snprintf(count, sizeof count, "%5lld", static_cast<long long>(row.live));
    std::string kind = KindName(row.kind);
    kind.resize(20, ' ');
    out << count << ' ' << kind << row.className << '\n';
  }
  return out.str();
}

}  // namespace zeb::standin

namespace {

// The row of the objects a metaclass is the class of, by the metaclass's kind; none for the
// metaclass of an interface.
bool NaturalKind(ENUMTypeOfClass type, zeb::standin::LiveKind& kind) noexcept {
  using zeb::standin::LiveKind;
  switch (type) {
    case TypeOfClass_Implementation:
      kind = LiveKind::Component;
      return true;
    case TypeOfClass_DataExtension:
    case TypeOfClass_CodeExtension:
      kind = LiveKind::Extension;
      return true;
    case TypeOfClass_TIE:
      kind = LiveKind::Adapter;
      return true;
    default:
      return false;
  }
}

// The name of a metaclass's row: for an adapter, its interface and the class it forwards to.
std::string RowName(const ZEBMetaClass& meta, zeb::standin::LiveKind kind) {
  return kind == zeb::standin::LiveKind::Adapter ? zeb::standin::AdapterName(&meta)
                                                 : meta.GetClassName();
}

}  // namespace

bool ZEBRuntimeAccess::MakeCounter(const ZEBMetaClass& meta) noexcept {
  zeb::standin::LiveKind kind{};
  if (!NaturalKind(meta.GetTypeOfClass(), kind)) return true;
  const zeb::standin::LiveCounter* counter = nullptr;
  try {
    counter = zeb::standin::MakeLiveCounter(kind, RowName(meta, kind).c_str());
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!counter) return false;
  meta.runtime_[kCounterSlot].store(counter, std::memory_order_release);
  return true;
}

// A count of a metaclass's class under another kind than its own; the row is found by name, and
// made when memory can be had for it.
const zeb::standin::LiveCounter& ZEBRuntimeAccess::FindCounter(
    const ZEBMetaClass& meta, zeb::standin::LiveKind kind) noexcept {
  const zeb::standin::LiveCounter* counter = nullptr;
  try {
    counter = &zeb::standin::LiveCounterOf(kind, RowName(meta, kind).c_str());
  } catch (const std::bad_alloc&) {
    counter = &zeb::standin::WithoutRow(kind);
  }
  const void* none = nullptr;
  meta.runtime_[kCounterSlot].compare_exchange_strong(none, counter, std::memory_order_acq_rel);
  return *counter;
}
