// Finished pages kept outside the process's memory, to be sent again while what they were built
// from has not changed.
//
// A page is kept in a file of its own that has no name: it is made in the cache directory
// (KW_PAGE_CACHE_DIR, created 0700 when missing; else TMPDIR or /tmp) without ever being
// linked there, or unlinked at once where the file system cannot do that, so no other program
// can open, replace or read it, and nothing is left behind when the process ends, however it
// ends. The file's pages sit in the system's file cache, not in the process: a large page kept
// here adds nothing to the resident memory, and the system drops them under pressure and reads
// them back from the disk.
//
// Each page has a slot, which says what page it is, and a version, which says what it was
// built from; both are the caller's own text, never a file name. A page is found only under
// the version it was built under, and a page found under another version is dropped at once,
// so the caller's version decides alone whether a page may be sent again. The pages together
// hold KW_PAGE_CACHE_LIMIT MiB at most; the least recently sent go first (0 keeps none).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "web/HTTPApp.h"

namespace web {

// A kept page: it stays readable while someone holds it, even after the cache let it go.
class TCachedPage {
 public:
  TCachedPage(int fd, uint64_t size) : fd_(fd), size_(size) {}
  ~TCachedPage();
  TCachedPage(const TCachedPage&) = delete;
  TCachedPage& operator=(const TCachedPage&) = delete;

  uint64_t Size() const { return size_; }
  // Writes the page into the response's content in pieces, so that it never lies whole in
  // memory. Raises EWebBrokerException when the file cannot be read back, before anything is
  // written when possible, and what WriteContent raises.
  void WriteTo(TWebResponse* response) const;

 private:
  int fd_;
  uint64_t size_;
};

class TPageCache {
 public:
  // The process's cache, set up from the environment on first use.
  static TPageCache& Instance();
  // A cache in `directory` holding `limitBytes` at most.
  TPageCache(std::string directory, uint64_t limitBytes);
  ~TPageCache();
  TPageCache(const TPageCache&) = delete;
  TPageCache& operator=(const TPageCache&) = delete;

  // Collects one page on its way out; Publish keeps it.
  class TBuilder {
   public:
    ~TBuilder();
    TBuilder(const TBuilder&) = delete;
    TBuilder& operator=(const TBuilder&) = delete;
    // Adds a piece of the page. A page that outgrows the cache, or whose file cannot be
    // written, is silently given up: the response it accompanies goes on regardless.
    void Write(std::string_view piece);
    // Keeps the page, in place of any other page of its slot; false when it was given up.
    bool Publish();

   private:
    friend class TPageCache;
    TBuilder(TPageCache& cache, std::string slot, std::string version, int fd);
    bool Flush();
    TPageCache& cache_;
    std::string slot_, version_, buffer_;
    int fd_;
    uint64_t size_ = 0;
    bool failed_ = false;
  };

  // The page kept in `slot` for `version`; null when there is none. A page of the slot kept for
  // another version is dropped.
  std::shared_ptr<const TCachedPage> Find(const std::string& slot, const std::string& version);
  // A builder for the page of `slot` at `version`; null when the cache keeps nothing, the page
  // of that slot is being built by another request now (that request keeps it), or no file can
  // be made.
  std::unique_ptr<TBuilder> Build(const std::string& slot, const std::string& version);

  // What the cache holds: its pages and their bytes.
  std::size_t PageCount() const;
  uint64_t Bytes() const;
  uint64_t LimitBytes() const { return limit_; }

 private:
  struct TEntry {
    std::string Version;
    std::shared_ptr<const TCachedPage> Page;
    uint64_t LastUse = 0;
  };
  // An unnamed file in the directory, or -1.
  int MakeFile();
  void Keep(const std::string& slot, const std::string& version, std::shared_ptr<const TCachedPage> page);
  void Done(const std::string& slot);

  std::string directory_;
  uint64_t limit_;
  mutable std::mutex lock_;
  std::map<std::string, TEntry> pages_;
  std::set<std::string> building_;
  uint64_t bytes_ = 0, uses_ = 0;
  bool directoryReady_ = false;
};

}  // namespace web
