#include "core/CollationGroups.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <thread>

#include "core/TextInterner.h"
#include "platform/collation.h"

namespace zd {

namespace {

using Kind = platform::TCollationShortcut::Kind;

// Fewer texts than this per thread are not worth a thread of their own.
constexpr std::size_t kTextsPerThread = 20000;
constexpr std::size_t kPrefetchDistance = 16;

// The collation work of a run of texts, done by one thread with its own collator and
// kept apart from every other slice's until the threads are joined.
struct TSlice {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::unique_ptr<platform::TCollationKeys> collator;
  std::vector<bool> plain;           // per text of the slice
  std::string keys;                  // sort keys of the other texts, back to back
  std::vector<std::uint32_t> keyed;  // those texts
  std::vector<std::size_t> keyEnds;  // the end of each key in `keys`
  std::vector<std::uint64_t> primaryHashes;  // of the texts that may equal a plain one
  bool hashUnknown = false;          // the collator could not give one of them
  std::exception_ptr failure;

  void Run(const std::vector<std::u16string_view>& texts,
           const platform::TCollationShortcut* shortcut) {
    try {
      plain.reserve(end - begin);
      for (std::size_t t = begin; t < end; ++t) {
        const std::u16string_view text = texts[t];
        const Kind kind = shortcut != nullptr ? shortcut->Classify(text) : Kind::Distinct;
        plain.push_back(kind == Kind::Plain);
        if (kind == Kind::Plain) continue;
        collator->AppendSortKey(text, keys);
        keyed.push_back(static_cast<std::uint32_t>(t));
        keyEnds.push_back(keys.size());
        if (kind == Kind::Other) {
          std::uint64_t hash = 0;
          if (collator->PrimaryHash(text, hash)) {
            primaryHashes.push_back(hash);
          } else {
            hashUnknown = true;
          }
        }
      }
    } catch (...) {
      failure = std::current_exception();
    }
  }
};

}  // namespace

std::vector<std::uint32_t> GroupByCollation(const std::vector<std::u16string_view>& texts,
                                            const TCollationGroupsOptions& options) {
  const std::size_t count = texts.size();
  const std::shared_ptr<const platform::TCollationShortcut> shortcut =
      options.shortcut ? platform::TCollationShortcut::ForCurrentCollation() : nullptr;

  const std::size_t threads =
      std::clamp<std::size_t>(count / kTextsPerThread, 1, std::max<std::size_t>(1, options.threads));
  std::vector<TSlice> slices(threads);
  for (std::size_t s = 0; s < threads; ++s) {
    slices[s].begin = count * s / threads;
    slices[s].end = count * (s + 1) / threads;
    // Made here: the collator in force belongs to this thread.
    slices[s].collator = std::make_unique<platform::TCollationKeys>();
  }
  {
    std::vector<std::thread> workers;
    workers.reserve(threads - 1);
    for (std::size_t s = 1; s < threads; ++s) {
      workers.emplace_back([&texts, &shortcut, slice = &slices[s]] { slice->Run(texts, shortcut.get()); });
    }
    slices[0].Run(texts, shortcut.get());
    for (std::thread& worker : workers) worker.join();
  }
  for (const TSlice& slice : slices) {
    if (slice.failure) std::rethrow_exception(slice.failure);
  }

  // Plain texts whose primary weights a text of another kind has: only the collator can
  // tell whether they are equal, so they get sort keys too.
  std::vector<std::uint64_t> primaryHashes;
  bool hashUnknown = false;
  for (const TSlice& slice : slices) {
    primaryHashes.insert(primaryHashes.end(), slice.primaryHashes.begin(),
                         slice.primaryHashes.end());
    hashUnknown = hashUnknown || slice.hashUnknown;
  }
  std::sort(primaryHashes.begin(), primaryHashes.end());
  std::string extraKeys;
  std::vector<std::pair<std::uint32_t, std::size_t>> extraKeyed;  // text, end of its key
  if (!primaryHashes.empty() || hashUnknown) {
    platform::TCollationKeys& collator = *slices[0].collator;
    for (const TSlice& slice : slices) {
      for (std::size_t t = slice.begin; t < slice.end; ++t) {
        if (!slice.plain[t - slice.begin]) continue;
        if (!hashUnknown && !std::binary_search(primaryHashes.begin(), primaryHashes.end(),
                                                shortcut->PrimaryHash(texts[t]))) {
          continue;
        }
        collator.AppendSortKey(texts[t], extraKeys);
        extraKeyed.emplace_back(static_cast<std::uint32_t>(t), extraKeys.size());
      }
    }
  }

  // The texts with sort keys, in text order: the slices' in turn, merged with the plain
  // ones that got theirs afterwards.
  std::vector<std::pair<std::uint32_t, std::string_view>> keyed;
  {
    std::size_t keyedCount = extraKeyed.size();
    for (const TSlice& slice : slices) keyedCount += slice.keyed.size();
    keyed.reserve(keyedCount);
    std::size_t extra = 0, extraBegin = 0;
    const auto takeExtraBefore = [&](std::size_t t) {
      for (; extra < extraKeyed.size() && extraKeyed[extra].first < t; ++extra) {
        const std::size_t end = extraKeyed[extra].second;
        keyed.emplace_back(extraKeyed[extra].first,
                           std::string_view(extraKeys).substr(extraBegin, end - extraBegin));
        extraBegin = end;
      }
    };
    for (const TSlice& slice : slices) {
      std::size_t begin = 0;
      for (std::size_t k = 0; k < slice.keyed.size(); ++k) {
        takeExtraBefore(slice.keyed[k]);
        keyed.emplace_back(slice.keyed[k],
                           std::string_view(slice.keys).substr(begin, slice.keyEnds[k] - begin));
        begin = slice.keyEnds[k];
      }
    }
    takeExtraBefore(count);
  }

  // Numbers in the order of the texts: a text without a key opens a group of its own, a
  // text with one joins the group of the first text with an equal key.
  std::vector<std::uint32_t> groupOf(count);
  TInterner<std::string_view> keys(keyed.size());
  std::vector<std::size_t> hashes(keyed.size());
  for (std::size_t k = 0; k < keyed.size(); ++k) hashes[k] = keys.Hash(keyed[k].second);
  std::vector<std::uint32_t> groupOfKey;
  groupOfKey.reserve(keyed.size());
  std::uint32_t groups = 0;
  std::size_t next = 0;  // the next entry of `keyed`
  for (std::size_t t = 0; t < count; ++t) {
    if (next == keyed.size() || keyed[next].first != t) {
      groupOf[t] = groups++;
      continue;
    }
    if (next + kPrefetchDistance < keyed.size()) keys.Prefetch(hashes[next + kPrefetchDistance]);
    const std::uint32_t key = keys.Intern(keyed[next].second, hashes[next]);
    ++next;
    if (key == groupOfKey.size()) groupOfKey.push_back(groups++);
    groupOf[t] = groupOfKey[key];
  }
  return groupOf;
}

}  // namespace zd
