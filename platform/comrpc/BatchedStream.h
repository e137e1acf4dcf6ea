// A stream that gathers what the RPC system writes during one turn of the event loop into one
// write of the stream below (or in pieces of 32 KiB while the turn goes on), and reads ahead from
// it in large pieces.
//
// The RPC system writes each message on its own, in two pieces (its segment table and its
// segment); over TLS each piece becomes a record and each record a system call, and messages
// that are sent together (the calls of a pipeline, a return with the release that follows it)
// each cost their own. Here they are copied into one buffer that goes out when the loop has
// nothing else to do, or as soon as the previous write is done; the reads of one message's
// table and body come from one read of the stream below. Nothing waits longer than the current
// turn of the loop, so a lone call leaves as early as it did.
//
// Used on the loop thread of the stream only.
#pragma once

#include <kj/async-io.h>

#include <kj/vector.h>

#include <vector>

namespace comrpc {

class BatchedStream final : public kj::AsyncIoStream {
 public:
  explicit BatchedStream(kj::Own<kj::AsyncIoStream> inner);
  ~BatchedStream() noexcept(false);

  kj::Promise<size_t> tryRead(void* buffer, size_t minBytes, size_t maxBytes) override;
  // Copies the data; the promise is ready at once unless much is already waiting to go out, in
  // which case it waits for that to leave. A failed write fails every later one.
  kj::Promise<void> write(const void* buffer, size_t size) override;
  kj::Promise<void> write(kj::ArrayPtr<const kj::ArrayPtr<const kj::byte>> pieces) override;
  kj::Promise<void> whenWriteDisconnected() override { return inner_->whenWriteDisconnected(); }
  // Shuts the stream below once what was written has gone out.
  void shutdownWrite() override;
  void abortRead() override { inner_->abortRead(); }
  void getsockopt(int level, int option, void* value, kj::uint* length) override {
    inner_->getsockopt(level, option, value, length);
  }
  void setsockopt(int level, int option, const void* value, kj::uint length) override {
    inner_->setsockopt(level, option, value, length);
  }
  void getsockname(struct sockaddr* addr, kj::uint* length) override { inner_->getsockname(addr, length); }
  void getpeername(struct sockaddr* addr, kj::uint* length) override { inner_->getpeername(addr, length); }
  kj::Maybe<int> getFd() const override { return inner_->getFd(); }

 private:
  kj::Promise<void> Append(kj::ArrayPtr<const kj::ArrayPtr<const kj::byte>> pieces);
  // Writes what is waiting, then what came meanwhile, until nothing is left.
  kj::Promise<void> Flush();
  void StartFlush();
  void Fail(const kj::Exception& e);

  kj::Own<kj::AsyncIoStream> inner_;
  // Written and not yet handed to the stream below, and being written by it; the two trade
  // places, keeping their room.
  std::vector<kj::byte> pending_, writing_;
  bool flushing_ = false, turnEndScheduled_ = false, shutdownWanted_ = false;
  kj::Maybe<kj::Exception> failed_;
  kj::Vector<kj::Own<kj::PromiseFulfiller<void>>> waiting_;  // writers held back by a full buffer
  kj::Array<kj::byte> readAhead_;
  size_t readStart_ = 0, readEnd_ = 0;
  kj::Promise<void> turnEnd_ = nullptr, flush_ = nullptr;
};

}  // namespace comrpc
