#include "core/CollationGroups.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "core/TextInterner.h"
#include "platform/collation.h"

namespace zd {

namespace {

using Kind = platform::TCollationShortcut::Kind;

// Fewer texts than this per thread are not worth a thread of their own.
constexpr std::size_t kTextsPerThread = 20000;
constexpr std::size_t kPrefetchDistance = 16;

// Sort keys made for some of the texts of a slice, in text order.
struct TKeyList {
  std::string keys;                  // back to back
  std::vector<std::uint32_t> texts;  // the text of each key
  std::vector<std::size_t> ends;     // the end of each key in `keys`

  void Add(platform::TCollationKeys& collator, std::uint32_t text, std::u16string_view value) {
    collator.AppendSortKey(value, keys);
    texts.push_back(text);
    ends.push_back(keys.size());
  }
  std::string_view Key(std::size_t k) const {
    const std::size_t begin = k == 0 ? 0 : ends[k - 1];
    return std::string_view(keys).substr(begin, ends[k] - begin);
  }
};

// The collation work of a run of texts, done by one thread with its own collator and
// kept apart from every other slice's until the threads are joined.
struct TSlice {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::unique_ptr<platform::TCollationKeys> collator;
  std::vector<bool> plain;                   // per text of the slice
  TKeyList other;                            // keys of the texts that are not plain
  std::vector<std::uint64_t> primaryHashes;  // of the texts that may equal a plain one
  bool hashUnknown = false;                  // the collator could not give one of them
  TKeyList plainKeyed;                       // keys of the plain texts that need one
  std::exception_ptr failure;

  // Classifies the texts; sort keys for those that are not plain.
  void KeyOthers(const std::vector<std::u16string_view>& texts,
                 const platform::TCollationShortcut* shortcut) {
    try {
      plain.reserve(end - begin);
      for (std::size_t t = begin; t < end; ++t) {
        const std::u16string_view text = texts[t];
        const Kind kind = shortcut != nullptr ? shortcut->Classify(text) : Kind::Distinct;
        plain.push_back(kind == Kind::Plain);
        if (kind == Kind::Plain) continue;
        other.Add(*collator, static_cast<std::uint32_t>(t), text);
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

  // Sort keys for the plain texts whose primary hash is among `hashes` (all of them
  // when `all`): only the collator can tell whether they equal a text of another kind.
  void KeyPlainMeetingOthers(const std::vector<std::u16string_view>& texts,
                             const platform::TCollationShortcut& shortcut,
                             const std::vector<std::uint64_t>& hashes, bool all) {
    try {
      for (std::size_t t = begin; t < end; ++t) {
        if (!plain[t - begin]) continue;
        if (!all &&
            !std::binary_search(hashes.begin(), hashes.end(), shortcut.PrimaryHash(texts[t]))) {
          continue;
        }
        plainKeyed.Add(*collator, static_cast<std::uint32_t>(t), texts[t]);
      }
    } catch (...) {
      failure = std::current_exception();
    }
  }
};

// Runs work(slice) for every slice, the first on this thread, the others on threads of
// their own, and rethrows the first failure.
void RunSlices(std::vector<TSlice>& slices, const std::function<void(TSlice&)>& work) {
  std::vector<std::thread> workers;
  workers.reserve(slices.size() - 1);
  std::vector<TSlice*> here;  // reserved first: nothing may throw while threads run
  here.reserve(slices.size());
  here.push_back(&slices[0]);
  for (std::size_t s = 1; s < slices.size(); ++s) {
    try {
      workers.emplace_back([&work, slice = &slices[s]] { work(*slice); });
    } catch (const std::system_error&) {
      here.push_back(&slices[s]);  // no thread to be had: the work is done here
    }
  }
  for (TSlice* slice : here) work(*slice);
  for (std::thread& worker : workers) worker.join();
  for (const TSlice& slice : slices) {
    if (slice.failure) std::rethrow_exception(slice.failure);
  }
}

}  // namespace

std::vector<std::uint32_t> GroupByCollation(const std::vector<std::u16string_view>& texts,
                                            const TCollationGroupsOptions& options) {
  const std::size_t count = texts.size();
  const std::shared_ptr<const platform::TCollationShortcut> shortcut =
      options.shortcut ? platform::TCollationShortcut::ForCurrentCollation() : nullptr;

  const std::size_t threads = std::clamp<std::size_t>(count / kTextsPerThread, 1,
                                                      std::max<std::size_t>(1, options.threads));
  std::vector<TSlice> slices(threads);
  for (std::size_t s = 0; s < threads; ++s) {
    slices[s].begin = count * s / threads;
    slices[s].end = count * (s + 1) / threads;
    // Made here: the collator in force belongs to this thread.
    slices[s].collator = std::make_unique<platform::TCollationKeys>();
  }
  RunSlices(slices, [&](TSlice& slice) { slice.KeyOthers(texts, shortcut.get()); });

  std::vector<std::uint64_t> primaryHashes;
  bool hashUnknown = false;
  for (const TSlice& slice : slices) {
    primaryHashes.insert(primaryHashes.end(), slice.primaryHashes.begin(),
                         slice.primaryHashes.end());
    hashUnknown = hashUnknown || slice.hashUnknown;
  }
  // Texts of another kind exist only with a shortcut.
  if (shortcut && (!primaryHashes.empty() || hashUnknown)) {
    std::sort(primaryHashes.begin(), primaryHashes.end());
    primaryHashes.erase(std::unique(primaryHashes.begin(), primaryHashes.end()),
                        primaryHashes.end());
    RunSlices(slices, [&](TSlice& slice) {
      slice.KeyPlainMeetingOthers(texts, *shortcut, primaryHashes, hashUnknown);
    });
  }

  // The texts with sort keys, in text order: each slice's two lists merged, the slices in
  // turn.
  std::vector<std::pair<std::uint32_t, std::string_view>> keyed;
  {
    std::size_t keyedCount = 0;
    for (const TSlice& slice : slices) {
      keyedCount += slice.other.texts.size() + slice.plainKeyed.texts.size();
    }
    keyed.reserve(keyedCount);
    for (const TSlice& slice : slices) {
      const TKeyList& a = slice.other;
      const TKeyList& b = slice.plainKeyed;
      std::size_t i = 0, j = 0;
      while (i < a.texts.size() || j < b.texts.size()) {
        if (j == b.texts.size() || (i < a.texts.size() && a.texts[i] < b.texts[j])) {
          keyed.emplace_back(a.texts[i], a.Key(i));
          ++i;
        } else {
          keyed.emplace_back(b.texts[j], b.Key(j));
          ++j;
        }
      }
    }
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
