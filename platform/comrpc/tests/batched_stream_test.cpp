// The write-gathering stream under the RPC connections: what is written in one turn of the loop
// goes out as one write below, in order; what was written before shutdownWrite still arrives;
// small reads are served from what was read ahead, byte for byte.
#include <gtest/gtest.h>
#include <kj/async-io.h>

#include <string>

#include "comrpc/BatchedStream.h"

namespace {

// Counts the writes that reach the stream below.
class CountingStream final : public kj::AsyncIoStream {
 public:
  explicit CountingStream(kj::Own<kj::AsyncIoStream> inner) : inner_(kj::mv(inner)) {}
  int writes = 0;
  kj::Promise<size_t> tryRead(void* b, size_t min, size_t max) override { return inner_->tryRead(b, min, max); }
  kj::Promise<void> write(const void* b, size_t n) override {
    ++writes;
    return inner_->write(b, n);
  }
  kj::Promise<void> write(kj::ArrayPtr<const kj::ArrayPtr<const kj::byte>> pieces) override {
    ++writes;
    return inner_->write(pieces);
  }
  kj::Promise<void> whenWriteDisconnected() override { return inner_->whenWriteDisconnected(); }
  void shutdownWrite() override { inner_->shutdownWrite(); }

 private:
  kj::Own<kj::AsyncIoStream> inner_;
};

std::string ReadAll(kj::AsyncIoStream& in, kj::WaitScope& ws) {
  std::string got;
  char buf[7];  // small reads, as the RPC system reads a message's table and then its body
  for (;;) {
    size_t n = in.tryRead(buf, 1, sizeof buf).wait(ws);
    if (n == 0) return got;
    got.append(buf, n);
  }
}

// A batched stream writing into one end of a pipe (the writes counted below it), and one
// reading from the other.
struct Pipe {
  kj::AsyncIoContext io = kj::setupAsyncIo();
  kj::TwoWayPipe pipe = kj::newTwoWayPipe();
  CountingStream* below = nullptr;
  kj::Own<comrpc::BatchedStream> out = [this] {
    auto counting = kj::heap<CountingStream>(kj::mv(pipe.ends[0]));
    below = counting.get();
    return kj::heap<comrpc::BatchedStream>(kj::mv(counting));
  }();
  comrpc::BatchedStream in{kj::mv(pipe.ends[1])};
};

TEST(BatchedStream, WritesOfOneTurnLeaveTogetherInOrderAndBeforeTheShutdown) {
  Pipe p;
  auto& io = p.io;
  auto& out = *p.out;
  std::string expected;
  for (int i = 0; i < 100; ++i) {
    std::string piece = "message " + std::to_string(i) + ";";
    expected += piece + "|";
    kj::ArrayPtr<const kj::byte> pieces[2] = {
        kj::arrayPtr(reinterpret_cast<const kj::byte*>(piece.data()), piece.size()),
        kj::arrayPtr(reinterpret_cast<const kj::byte*>("|"), 1)};
    out.write(kj::arrayPtr(pieces, 2)).wait(io.waitScope);  // ready at once: nothing is waited for
  }
  out.shutdownWrite();
  EXPECT_EQ(ReadAll(p.in, io.waitScope), expected);
  EXPECT_EQ(p.below->writes, 1);
}

// A long turn does not hold everything back until its end: past 32 KiB what waits goes out.
TEST(BatchedStream, ALongTurnWritesAsItGoes) {
  Pipe p;
  auto& io = p.io;
  auto& out = *p.out;
  std::string expected;
  for (int i = 0; i < 40; ++i) {
    std::string piece(1024, static_cast<char>('a' + i % 26));
    expected += piece;
    out.write(piece.data(), piece.size()).wait(io.waitScope);
  }
  EXPECT_GE(p.below->writes, 1) << "written before the turn ended";
  out.shutdownWrite();
  EXPECT_EQ(ReadAll(p.in, io.waitScope), expected);
}

TEST(BatchedStream, AFailedWriteFailsTheLaterOnes) {
  auto io = kj::setupAsyncIo();
  auto pipe = kj::newTwoWayPipe();
  comrpc::BatchedStream out(kj::mv(pipe.ends[0]));
  pipe.ends[1] = nullptr;  // the peer is gone
  out.write("x", 1).wait(io.waitScope);
  io.provider->getTimer().afterDelay(10 * kj::MILLISECONDS).wait(io.waitScope);  // the write below fails
  EXPECT_ANY_THROW(out.write("y", 1).wait(io.waitScope));
}

}  // namespace
