// Running out of memory in the middle of a deletion, its undo or its redo: every
// allocation of the operation is made to fail in turn, and no row may be lost.

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <ostream>

#include "FakeHost.h"
#include "platform/settings.h"

namespace {

// How many allocations of this thread still succeed; below zero, all do. Only the test's
// own thread counts: a worker thread must not see a failure it cannot report.
thread_local long allocationsLeft = -1;
thread_local bool allocationFailed = false;
// Only the one allocation fails, the next ones succeed again: memory that was short for a
// moment, so that what the program then says about it can be seen.
thread_local bool failOnlyOne = false;

void* Allocate(std::size_t size) {
  if (allocationsLeft == 0) {
    allocationFailed = true;
    if (failOnlyOne) allocationsLeft = -1;
    throw std::bad_alloc();
  }
  if (allocationsLeft > 0) --allocationsLeft;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

void* AllocateNoThrow(std::size_t size) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return AllocateNoThrow(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return AllocateNoThrow(size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace zd {
namespace {

using test::Flags;
using Rows = std::vector<std::vector<std::u16string>>;

const Rows& kSample = test::kTwoGroupsSample;

struct TState {
  Rows table;
  std::string flags;
  std::u16string undoText, redoText;
  std::size_t removedHeld;

  static TState Of(const TDupDocument& d) {
    return {d.Table().ToVectors(), Flags(d), d.UndoText(), d.RedoText(), d.Removed().Count()};
  }
  bool operator==(const TState&) const = default;
  friend void PrintTo(const TState& s, std::ostream* out) {
    *out << s.table.size() << " rows, flags " << s.flags << ", " << platform::ToUtf8(s.undoText)
         << ", " << platform::ToUtf8(s.redoText) << ", " << s.removedHeld << " held as removed";
  }
};

// Runs the operation with its allocation `n` (from 0) failing; false when it made fewer.
// The document may report the failure or, where it decided so, carry on without.
template <class Operation>
bool FailsAtAllocation(long n, const Operation& operation) {
  allocationsLeft = n;
  allocationFailed = false;
  try {
    operation();
  } catch (const std::bad_alloc&) {
  }
  allocationsLeft = -1;
  return allocationFailed;
}

// The same with only allocation `n` failing.
template <class Operation>
bool FailsOnlyAtAllocation(long n, const Operation& operation) {
  failOnlyOne = true;
  const bool failed = FailsAtAllocation(n, operation);
  failOnlyOne = false;
  return failed;
}

class AllocationFailureTest : public ::testing::Test {
 protected:
  // A fresh document for each failure, with the detection run on the first column.
  std::unique_ptr<TDupDocument> Open() {
    auto document = std::make_unique<TDupDocument>(host_);
    host_.document = document.get();
    document->OpenFile(path_);
    document->AddKeyColumns({1});
    EXPECT_EQ(Flags(*document), "oox.xxx");
    return document;
  }

  platform::ScopedSettings settings_{"cs_CZ.UTF-8"};
  test::TempDir dir_;
  std::u16string path_ = test::WriteCsv(dir_, "a.csv", kSample);
  test::FakeHost host_;
};

TEST_F(AllocationFailureTest, DeletionEitherLeavesTheDocumentAsItWasOrCanBeUndone) {
  const Rows original = Open()->Table().ToVectors();
  // Memory that stays short from allocation n on, and memory short for that one
  // allocation only (after which the deletion could go on as if nothing had happened).
  for (const bool onlyOne : {false, true}) {
    for (long n = 0;; ++n) {
      SCOPED_TRACE(testing::Message() << "allocation " << n << (onlyOne ? " only" : " on"));
      const auto document = Open();
      const TState before = TState::Of(*document);
      const auto deletion = [&] { document->DeleteCheckedRecords(); };
      if (!(onlyOne ? FailsOnlyAtAllocation(n, deletion) : FailsAtAllocation(n, deletion))) break;
      const TState after = TState::Of(*document);
      ASSERT_EQ(document->Records().size() + 1, after.table.size());
      if (after.table == before.table) {
        // Nothing went: nothing is in the history or held as removed either.
        EXPECT_EQ(after, before);
      } else {
        // What went is all held for saving the removed records.
        EXPECT_EQ(after.removedHeld, before.table.size() - after.table.size());
        document->Undo();
        EXPECT_EQ(document->Table().ToVectors(), original);
        EXPECT_EQ(document->Removed().Count(), 0u);
      }
    }
  }
}

TEST_F(AllocationFailureTest, RedoThatFailsStaysToBeTriedAgain) {
  Rows deleted;
  for (long n = 0;; ++n) {
    SCOPED_TRACE(n);
    const auto document = Open();
    document->DeleteCheckedRecords();
    deleted = document->Table().ToVectors();
    document->Undo();
    const TState before = TState::Of(*document);
    if (!FailsAtAllocation(n, [&] { document->Redo(); })) break;
    const TState after = TState::Of(*document);
    if (after.table == before.table) {
      EXPECT_EQ(after, before);
      document->Redo();
    }
    EXPECT_EQ(document->Table().ToVectors(), deleted);
    document->Undo();
    EXPECT_EQ(TState::Of(*document).table, before.table);
  }
}

// Memory running out while a file is read: the open either succeeds with the whole table
// or fails with the one wording of it and a detail below; never a partial table taken for
// the file. Outside the import the failure reaches the window's handler.
TEST_F(AllocationFailureTest, OpeningThatRunsOutOfMemorySaysSo) {
  const std::u16string head =
      u"Soubor se nepodařilo načíst!\r\n\r\n" + path_ + u"\r\n\r\nNedostatek paměti.\r\n";
  int reported = 0;
  for (long n = 0;; ++n) {
    SCOPED_TRACE(n);
    TDupDocument document(host_);
    host_.document = &document;
    host_.messages.clear();
    bool opened = false;
    if (!FailsOnlyAtAllocation(n, [&] { opened = document.OpenFile(path_); })) break;
    if (opened) {
      EXPECT_EQ(document.Table().ToVectors(), kSample);
      EXPECT_TRUE(host_.messages.empty());
    } else if (!host_.messages.empty()) {
      ASSERT_EQ(host_.messages.size(), 1u);
      const std::u16string& message = host_.messages[0];
      EXPECT_EQ(message.substr(0, head.size()), head);
      EXPECT_GT(message.size(), head.size()) << "a detail below the sentence";
      ++reported;
    }
  }
  EXPECT_GT(reported, 0) << "the import's own failures were reached";
}

}  // namespace
}  // namespace zd
