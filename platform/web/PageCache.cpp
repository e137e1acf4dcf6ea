// The cache of finished pages in unnamed files.
#include "web/PageCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace web {

namespace {
constexpr std::size_t kPiece = 64 * 1024;  // what is read or written at a time

// A write may take only part of the bytes, so the loop goes on from where it stopped. An
// interrupted call is tried again, and a result of 0 counts as failure, since the loop would
// otherwise never end.
bool WriteAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}
}  // namespace

// ---- a kept page -----------------------------------------------------------------------

TCachedPage::~TCachedPage() {
  ::close(fd_);
}

void TCachedPage::WriteTo(TWebResponse* response) const {
  // The buffer is never larger than the page itself. A page of 100000 bytes goes out as 65536 and
  // then 34464; an empty page writes nothing.
  std::string piece(static_cast<std::size_t>(std::min<uint64_t>(size_, kPiece)), '\0');
  uint64_t at = 0;
  while (at < size_) {
    std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(size_ - at, kPiece));
    // The offset is passed with each read and the descriptor's own position is not used, so
    // several threads can send the same page at once.
    ssize_t n = ::pread(fd_, piece.data(), want, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    // 0 means that the file ends before size_ bytes. Pieces read before the failure have already
    // been given to the response.
    if (n <= 0) throw EWebBrokerException("A kept page cannot be read back");
    response->WriteContent(std::string_view(piece.data(), static_cast<std::size_t>(n)));
    at += static_cast<uint64_t>(n);
  }
}

// ---- the cache -------------------------------------------------------------------------

TPageCache& TPageCache::Instance() {
  // Built once even when several threads come first together, so later changes to the environment
  // have no effect. The object can be neither copied nor moved; it is constructed in place from
  // the returned value.
  static TPageCache cache = [] {
    const char* dir = std::getenv("KW_PAGE_CACHE_DIR");
    std::string directory = dir && *dir ? dir : "";
    if (directory.empty()) {
      const char* tmp = std::getenv("TMPDIR");
      directory = tmp && *tmp ? tmp : "/tmp";
    }
    uint64_t mib = 128;
    if (const char* v = std::getenv("KW_PAGE_CACHE_LIMIT"); v && *v) {
      char* end = nullptr;
      unsigned long long n = std::strtoull(v, &end, 10);
      // Only a text that is a number to its end counts: "64" gives 64 MiB, while "64x" leaves the
      // 128.
      if (end && *end == '\0') mib = n;
    }
    return TPageCache(directory, mib * 1024 * 1024);
  }();
  return cache;
}

TPageCache::TPageCache(std::string directory, uint64_t limitBytes)
    : directory_(std::move(directory)), limit_(limitBytes) {}

TPageCache::~TPageCache() = default;

int TPageCache::MakeFile() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    // The lock covers only the making of the directory; files are opened outside it. After a
    // failure the flag stays false, so the next page tries again.
    if (!directoryReady_) {
      // A folder of the cache's own is made private; one that is there is used as it is.
      if (::mkdir(directory_.c_str(), 0700) != 0 && errno != EEXIST) return -1;
      directoryReady_ = true;
    }
  }
  // O_EXCL: the file can never be given a name afterwards.
  int fd = ::open(directory_.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string name = directory_ + "/.kw-page-XXXXXX";
  // The X's are replaced inside name itself, so the unlink below removes the file that was really
  // made.
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  ::unlink(name.c_str());
  return fd;
}

std::shared_ptr<const TCachedPage> TPageCache::Find(const std::string& slot, const std::string& version) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = pages_.find(slot);
  if (it == pages_.end()) return nullptr;
  if (it->second.Version != version) {
    // The size is taken off before the entry goes, as erasing it may destroy the page. Whoever
    // still holds the page can go on reading it.
    bytes_ -= it->second.Page->Size();
    pages_.erase(it);
    return nullptr;
  }
  it->second.LastUse = ++uses_;
  return it->second.Page;
}

std::unique_ptr<TPageCache::TBuilder> TPageCache::Build(const std::string& slot, const std::string& version) {
  if (limit_ == 0) return nullptr;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Claims the slot, so that only one builder at a time works on it. The claim lasts until Done,
    // which the builder's destructor calls.
    if (!building_.insert(slot).second) return nullptr;
  }
  int fd = MakeFile();
  if (fd < 0) {
    // No builder exists yet to give the slot back, so it is done here; otherwise the slot could
    // never be built again.
    Done(slot);
    return nullptr;
  }
  return std::unique_ptr<TBuilder>(new TBuilder(*this, slot, version, fd));
}

void TPageCache::Keep(const std::string& slot, const std::string& version, std::shared_ptr<const TCachedPage> page) {
  std::lock_guard<std::mutex> guard(lock_);
  TEntry& entry = pages_[slot];
  // A new slot has an empty entry with no page to take off. With a limit of 100, 90 bytes held and
  // a page of 30 replaced by one of 50, the sum is 110 and older pages must go.
  if (entry.Page) bytes_ -= entry.Page->Size();
  bytes_ += page->Size();
  entry = TEntry{version, std::move(page), ++uses_};
  // The least recently used pages go until the rest fit; the new one fits by itself.
  while (bytes_ > limit_) {
    auto oldest = pages_.end();
    for (auto it = pages_.begin(); it != pages_.end(); ++it)
      if (it->first != slot && (oldest == pages_.end() || it->second.LastUse < oldest->second.LastUse)) oldest = it;
    if (oldest == pages_.end()) break;
    bytes_ -= oldest->second.Page->Size();
    pages_.erase(oldest);
  }
}

void TPageCache::Done(const std::string& slot) {
  std::lock_guard<std::mutex> guard(lock_);
  building_.erase(slot);
}

std::size_t TPageCache::PageCount() const {
  std::lock_guard<std::mutex> guard(lock_);
  return pages_.size();
}

uint64_t TPageCache::Bytes() const {
  std::lock_guard<std::mutex> guard(lock_);
  return bytes_;
}

// ---- building a page -------------------------------------------------------------------

TPageCache::TBuilder::TBuilder(TPageCache& cache, std::string slot, std::string version, int fd)
    : cache_(cache), slot_(std::move(slot)), version_(std::move(version)), fd_(fd) {
  buffer_.reserve(kPiece);
}

TPageCache::TBuilder::~TBuilder() {
  // The file is still the builder's only when the page was not published. The slot is released
  // either way, and after Keep, so a published page is in place before another builder can start.
  if (fd_ >= 0) ::close(fd_);
  cache_.Done(slot_);
}

void TPageCache::TBuilder::Write(std::string_view piece) {
  if (failed_) return;
  size_ += piece.size();
  // Checked before the piece is stored: a page of exactly the limit is kept, one byte more gives
  // it up. This is what lets Keep rely on the newest page fitting alone.
  if (size_ > cache_.LimitBytes()) {
    failed_ = true;
    return;
  }
  buffer_.append(piece);
  if (buffer_.size() >= kPiece && !Flush()) failed_ = true;
}

bool TPageCache::TBuilder::Flush() {
  bool ok = WriteAll(fd_, buffer_.data(), buffer_.size());
  buffer_.clear();
  return ok;
}

bool TPageCache::TBuilder::Publish() {
  // Writes out the rest of the buffer, so that the file holds the size_ bytes the page promises. A
  // second call finds fd_ at -1 and returns false.
  if (failed_ || fd_ < 0 || !Flush()) return false;
  auto page = std::make_shared<const TCachedPage>(fd_, size_);
  fd_ = -1;  // the page owns the file now
  cache_.Keep(slot_, version_, std::move(page));
  return true;
}

}  // namespace web
