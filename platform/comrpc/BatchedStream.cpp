// See BatchedStream.h.
#include "comrpc/BatchedStream.h"

#include <kj/debug.h>

#include <algorithm>
#include <cstring>

namespace comrpc {

namespace {
// Past this much waiting to go out, writers wait for it to leave.
constexpr size_t kHoldLimit = size_t{1} << 20;
constexpr size_t kReadAhead = 64 * 1024;
// This much waiting goes out without waiting for the end of the turn.
constexpr size_t kWriteAtOnce = 32 * 1024;
}  // namespace

BatchedStream::BatchedStream(kj::Own<kj::AsyncIoStream> inner)
    : inner_(kj::mv(inner)), readAhead_(kj::heapArray<kj::byte>(kReadAhead)) {}

BatchedStream::~BatchedStream() noexcept(false) {}

kj::Promise<size_t> BatchedStream::tryRead(void* buffer, size_t minBytes, size_t maxBytes) {
  auto* out = static_cast<kj::byte*>(buffer);
  const size_t n = std::min(maxBytes, readEnd_ - readStart_);
  if (n > 0) std::memcpy(out, readAhead_.begin() + readStart_, n);
  readStart_ += n;
  if (n >= minBytes) return n;
  // A large read goes straight into the caller's buffer.
  if (maxBytes - n >= kReadAhead)
    return inner_->tryRead(out + n, minBytes - n, maxBytes - n).then([n](size_t got) { return n + got; });
  return inner_->tryRead(readAhead_.begin(), 1, readAhead_.size())
      .then([this, out, n, minBytes, maxBytes](size_t got) -> kj::Promise<size_t> {
        readStart_ = 0;
        readEnd_ = got;
        if (got == 0) return n;  // the end of the stream
        return tryRead(out + n, minBytes - n, maxBytes - n).then([n](size_t more) { return n + more; });
      });
}

kj::Promise<void> BatchedStream::write(const void* buffer, size_t size) {
  kj::ArrayPtr<const kj::byte> piece(static_cast<const kj::byte*>(buffer), size);
  return Append(kj::arrayPtr(&piece, 1));
}

kj::Promise<void> BatchedStream::write(kj::ArrayPtr<const kj::ArrayPtr<const kj::byte>> pieces) {
  return Append(pieces);
}

kj::Promise<void> BatchedStream::Append(kj::ArrayPtr<const kj::ArrayPtr<const kj::byte>> pieces) {
  KJ_IF_MAYBE (e, failed_) {
    return kj::cp(*e);
  }
  if (shutdownWanted_) return KJ_EXCEPTION(DISCONNECTED, "the stream was shut for writing");
  for (auto piece : pieces) pending_.insert(pending_.end(), piece.begin(), piece.end());
  if (!flushing_) {
    if (pending_.size() >= kWriteAtOnce) {
      StartFlush();  // a long turn (a stream of calls read) does not hold its answers back
    } else if (!turnEndScheduled_) {
      // What else this turn writes goes with it.
      turnEndScheduled_ = true;
      turnEnd_ = kj::evalLast([this] {
                   turnEndScheduled_ = false;
                   if (!flushing_) StartFlush();
                 }).eagerlyEvaluate(nullptr);
    }
  }
  if (pending_.size() < kHoldLimit) return kj::READY_NOW;
  auto paf = kj::newPromiseAndFulfiller<void>();
  waiting_.add(kj::mv(paf.fulfiller));
  return kj::mv(paf.promise);
}

void BatchedStream::StartFlush() {
  flushing_ = true;
  flush_ = Flush().eagerlyEvaluate([this](kj::Exception&& e) { Fail(e); });
}

kj::Promise<void> BatchedStream::Flush() {
  if (pending_.empty()) {
    flushing_ = false;
    if (shutdownWanted_) inner_->shutdownWrite();
    return kj::READY_NOW;
  }
  writing_.swap(pending_);
  return inner_->write(writing_.data(), writing_.size()).then([this] {
    writing_.clear();
    if (pending_.size() < kHoldLimit) {
      for (auto& w : waiting_) w->fulfill();
      waiting_.clear();
    }
    return Flush();
  });
}

void BatchedStream::Fail(const kj::Exception& e) {
  failed_ = kj::cp(e);
  pending_.clear();
  for (auto& w : waiting_) w->reject(kj::cp(e));
  waiting_.clear();
}

void BatchedStream::shutdownWrite() {
  shutdownWanted_ = true;
  if (flushing_) return;  // done once that is out
  if (pending_.empty())
    inner_->shutdownWrite();
  else
    StartFlush();
}

}  // namespace comrpc
