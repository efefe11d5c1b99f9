// The live-object table: a row per kind and class (LiveCounter), tallied by every thread on its
// own (LiveTallies), added up when the host reads it (LiveObjects).
//
// Rules:
// * A thread writes only its own tallies, with a load and a store; the table reads them under its
//   lock. Counting in a row whose chunk the thread has takes no lock (LiveCounter::Add, inline in
//   RuntimeInternal.h); the thread's first count in a chunk, and a count after its end, take the
//   table's lock.
// * The table's lock is taken under the runtime lock or alone, and nothing is locked under it.
// * Rows and counters live to the end of the process; a thread's tallies go to the table's rows
//   when the thread ends.
// * A Snapshot first joins the counts that other threads handed to the calling thread
//   (ReferenceCounts.cpp), so that what they released is gone from it.
#include <cstdio>
#include <map>
#include <mutex>
#include <new>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "standin/RuntimeAccess.h"

namespace zeb::standin {
namespace {

struct LiveTable {
  std::mutex lock;
  // Per kind, then per class; the counters live to the end of the process.
  std::map<LiveKind, std::map<std::string, const LiveCounter*, std::less<>>> rows;
  std::uint32_t rowCount = 0;
  std::vector<LiveTallies*> threads;  // of the threads that have counted and not ended
  // By row: what the threads that ended had counted, and what was counted after a thread's end.
  std::vector<std::int64_t> ended;

  std::int64_t Live(std::uint32_t row) const noexcept {
    std::int64_t live = row < ended.size() ? ended[row] : 0;
    for (const LiveTallies* tallies : threads) live += tallies->Of(row);
    return live;
  }
  // Under the lock.
  std::int64_t& Ended(std::uint32_t row) noexcept {
    try {
      if (ended.size() <= row) ended.resize(rowCount);
    } catch (const std::bad_alloc&) {
      RuntimeFatal("no memory for the live-object table");
    }
    return ended[row];
  }
};

LiveTable& TheLiveTable() {
  static LiveTable* table = new LiveTable;
  return *table;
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
    for (std::uint32_t row = 0; row < table.rowCount; ++row) {
      if (const std::int64_t live = tallies->Of(row)) table.Ended(row) += live;
    }
    std::erase(table.threads, tallies);
  }
  delete tallies;
}
thread_local AtThreadEnd<&RetireTallies> tRetirement;

// The calling thread's tallies, made on its first count; null once the thread is ending.
LiveTallies* ThisThreadTallies() noexcept {
  if (LiveTallies* tallies = tLiveTallies) return tallies;
  if (tTalliesEnded) return nullptr;
  auto* tallies = new (std::nothrow) LiveTallies;
  if (!tallies) RuntimeFatal("no memory for the live-object table");
  LiveTable& table = TheLiveTable();
  {
    std::lock_guard guard(table.lock);
    try {
      table.threads.push_back(tallies);
    } catch (const std::bad_alloc&) {
      RuntimeFatal("no memory for the live-object table");
    }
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

const LiveCounter& LiveCounterOf(LiveKind kind, const char* className) noexcept {
  LiveTable& table = TheLiveTable();
  std::lock_guard guard(table.lock);
  try {
    auto& classes = table.rows[kind];
    const std::string_view name = className ? className : "";
    auto found = classes.find(name);
    if (found == classes.end()) {
      if (table.rowCount == LiveTallies::kChunk * LiveTallies::kChunks) {
        RuntimeFatal("too many classes to count");
      }
      auto* counter = new LiveCounter(kind, table.rowCount);
      found = classes.emplace(std::string(name), counter).first;
      ++table.rowCount;
    }
    return *found->second;
  } catch (const std::bad_alloc&) {
    RuntimeFatal("no memory for the live-object table");
  }
}

constinit ZEB_FAST_THREAD_LOCAL LiveTallies* tLiveTallies = nullptr;

LiveTallies::~LiveTallies() {
  for (auto& chunk : chunks) delete[] chunk.load(std::memory_order_relaxed);
}

void LiveCounter::AddFirst(int delta) const noexcept {
  LiveTallies* tallies = ThisThreadTallies();
  if (!tallies) {
    LiveTable& table = TheLiveTable();
    std::lock_guard guard(table.lock);
    table.Ended(row_) += delta;
    return;
  }
  std::atomic<std::atomic<std::int64_t>*>& slot = tallies->chunks[row_ / LiveTallies::kChunk];
  if (!slot.load(std::memory_order_relaxed)) {
    auto* chunk = new (std::nothrow) std::atomic<std::int64_t>[LiveTallies::kChunk]();
    if (!chunk) RuntimeFatal("no memory for the live-object table");
    slot.store(chunk, std::memory_order_release);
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
  for (const auto& [kind, classes] : table.rows) {
    for (const auto& [name, counter] : classes) {
      if (const std::int64_t live = table.Live(counter->Row())) rows.push_back({kind, name, live});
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

const zeb::standin::LiveCounter& ZEBRuntimeAccess::FindCounter(
    const ZEBMetaClass& meta, zeb::standin::LiveKind kind) noexcept {
  using zeb::standin::LiveKind;
  const zeb::standin::LiveCounter* counter = nullptr;
  if (kind == LiveKind::Adapter) {
    try {
      counter = &zeb::standin::LiveCounterOf(kind, zeb::standin::AdapterName(&meta).c_str());
    } catch (const std::bad_alloc&) {
      zeb::standin::RuntimeFatal("no memory for the live-object table");
    }
  } else {
    counter = &zeb::standin::LiveCounterOf(kind, meta.GetClassName());
  }
  const void* none = nullptr;
  meta.runtime_[kCounterSlot].compare_exchange_strong(none, counter, std::memory_order_acq_rel);
  return *counter;
}
