#pragma once
// Scope guards for what the document asks of the window around a long operation, so that
// the cursor and repainting come back also when the operation is interrupted.

#include <utility>

#include "core/DupDocument.h"

namespace zd {

class TWaitCursor {
 public:
  explicit TWaitCursor(TDupDocumentHost& host) : host_(host) { host_.SetWaitCursor(true); }
  ~TWaitCursor() { Release(); }
  // Restores the normal cursor before the end of the scope.
  void Release() {
    if (on_) host_.SetWaitCursor(false);
    on_ = false;
  }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;

 private:
  TDupDocumentHost& host_;
  bool on_ = true;
};

class TUpdateLock {
 public:
  explicit TUpdateLock(TDupDocumentHost& host) : host_(host) { host_.BeginUpdate(); }
  ~TUpdateLock() {
    if (locked_) host_.EndUpdate();
  }
  // Resumes repainting before the end of the scope.
  void Release() {
    if (locked_) host_.EndUpdate();
    locked_ = false;
  }
  TUpdateLock(const TUpdateLock&) = delete;
  TUpdateLock& operator=(const TUpdateLock&) = delete;

 private:
  TDupDocumentHost& host_;
  bool locked_ = true;
};

// Runs a function at the end of the scope, also during unwinding.
template <class F>
class TFinally {
 public:
  explicit TFinally(F f) : f_(std::move(f)) {}
  ~TFinally() { f_(); }
  TFinally(const TFinally&) = delete;
  TFinally& operator=(const TFinally&) = delete;

 private:
  F f_;
};

}  // namespace zd
