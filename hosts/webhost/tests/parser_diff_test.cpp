// The request parser beside two well-kept ones: h11 (Python) and llhttp (Node's, strict mode).
// Generated requests (well-formed ones, the framing tricks request smuggling lives on, and random
// damage to both) go to all three; each verdict (complete with its body and length, "need more",
// refused) must agree with both references, except for the few kinds of request where we decide
// otherwise on purpose, each named below (and in the README) with the reason.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "HttpParser.h"

namespace {

using namespace webhost;

// Two digits per byte, high half first: "GET" becomes "474554". The loop variable is unsigned,
// since a byte such as 0x80 in a signed char would shift to a negative index into digits.
std::string Hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

// For the failure message: control bytes and bytes from 0x7f up become escapes, so a bare LF can
// be told from CR LF and a NUL does not vanish.
std::string Printable(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\t')
      out += "\\t";
    else if (c < 0x20 || c >= 0x7f) {
      char t[8];
      std::snprintf(t, sizeof t, "\\x%02x", c);
      out += t;
    } else
      out.push_back(static_cast<char>(c));
  }
  return out;
}

// Requests made of pieces chosen at random, some then damaged by one byte.
class RequestGenerator {
 public:
  // The seed fixes the whole run. All choices draw on random_, so a draw added or removed anywhere
  // changes the requests after it. Another standard library may turn the same seed into other
  // requests.
  explicit RequestGenerator(unsigned seed) : random_(seed) {}

  std::string Next() {
    // An option listed more than once in a Pick is a weight: CR LF is the line end in four of five
    // requests.
    std::string eol = Pick({"\r\n", "\r\n", "\r\n", "\r\n", "\n"});
    std::string request =
        Pick({"GET", "POST", "POST", "OPTIONS", "PUT"}) + " " +
        Pick({"/", "/a/b?x=1", "/a%20b", "http://h:8/x", "*", "/a%zz"}) + " " +
        Pick({"HTTP/1.1", "HTTP/1.1", "HTTP/1.1", "HTTP/1.1", "HTTP/1.1", "HTTP/1.0", "HTTP/1.0", "HTTP/2.0"}) + eol;
    std::vector<std::string> fields;
    fields.push_back(Pick({"Host: a", "Host: a", "Host: a", "Host: a:80", "Host:", "Host: a b"}));
    if (Chance(10)) fields.push_back("Host: b");
    int framing = Below(3);  // none, Content-Length, chunked
    std::string body = std::string(Below(6), 'x');
    if (framing == 1) {
      // Leading zeros leave the value alone: a body of three bytes is announced as 3, 03 or 003.
      fields.push_back("Content-Length: " + Pick({"", "0", "00"}) + std::to_string(body.size()));
      if (Chance(8)) fields.push_back("Content-Length: " + std::to_string(body.size()));
    } else if (framing == 2) {
      fields.push_back("Transfer-Encoding: " + Pick({"chunked", "chunked", "chunked", "Chunked", "gzip, chunked"}));
      // The departure for Content-Length beside Transfer-Encoding searches for this exact text, so
      // the two must change together.
      if (Chance(10)) fields.push_back("Content-Length: 3");
    }
    if (Chance(4))
      fields.push_back(Pick({"Connection: close", "Connection: keep-alive", "X-A: b", "X-A:b", "X-A: b\tc"}));
    if (Chance(20)) fields.push_back(Pick({"X-A : b", " X-A: b", "X-A", "X-A: b\rc"}));
    // Host stays first, so the picked line with a leading blank follows another header line and
    // reads as a fold, not as something right after the request line.
    std::shuffle(fields.begin() + 1, fields.end(), random_);
    for (const std::string& f : fields) request += f + eol;
    request += eol;
    if (framing == 1) request += body;
    if (framing == 2) request += Chunked(body);
    // Damage comes last, so it can hit any byte, the framing and the body included.
    if (Chance(3)) Damage(request);
    return request;
  }

 private:
  // Cuts the body into chunks of one to three bytes, each with its own size prefix, extension and
  // line ends; five bytes may go out as 3 and 2. An empty body gives just the last chunk.
  std::string Chunked(const std::string& body) {
    std::string out;
    std::size_t at = 0;
    while (at < body.size()) {
      std::size_t n = std::min<std::size_t>(body.size() - at, 1 + Below(3));
      char size[8];
      std::snprintf(size, sizeof size, Chance(2) ? "%zx" : "%zX", n);
      // The long run of zeros gives the size more digits than the 16 a 64-bit number needs in hex,
      // while its value stays at most 3. A parser that took many digits for an overflow would part
      // from the references here.
      out += Pick({"", "", "", "0", "000000000000000000"}) + size +
             Pick({"", "", "", "", ";a=b", ";a", " ;a", " 2", " "}) + Pick({"\r\n", "\r\n", "\r\n", "\n"});
      out += body.substr(at, n) + Pick({"\r\n", "\r\n", "\r\n", "\n", ""});
      at += n;
    }
    out += Pick({"0", "0", "00", "0;x"}) + Pick({"\r\n", "\r\n", "\r\n", "\n"});
    out += Pick({"", "", "", "T: 1\r\n", "T\r\n", "T: a\rb\r\n", "\r\r\n", "GET / HTTP/1.1\r\nHost: a\r\n"});
    // The empty choice leaves out the closing empty line, one way for an undamaged request to end
    // in the verdict "more".
    out += Pick({"\r\n", "\r\n", "\r\n", "\n", ""});
    return out;
  }

  // Needs a non-empty string, as Below cannot take 0. An insertion goes before an existing byte,
  // and a replacement may happen to write the byte that was there already.
  void Damage(std::string& s) {
    static const char kBytes[] = {'\r', '\n', ' ', '\t', ':', '0', '\0', 'a', ';', '\x80'};
    std::size_t at = Below(static_cast<unsigned>(s.size()));
    char b = kBytes[Below(sizeof kBytes)];
    switch (Below(3)) {
      case 0:
        s[at] = b;
        break;
      case 1:
        s.insert(s.begin() + static_cast<std::ptrdiff_t>(at), b);
        break;
      default:
        s.erase(at, 1);
        break;
    }
  }

  // Both ends of the distribution are included, hence n - 1. For n = 0 that would wrap to the
  // largest unsigned value.
  unsigned Below(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(random_); }
  bool Chance(unsigned oneIn) { return Below(oneIn) == 0; }
  std::string Pick(std::initializer_list<const char*> options) {
    return *(options.begin() + Below(static_cast<unsigned>(options.size())));
  }

  std::mt19937 random_;
};

// The text must match the references' lines: "complete", the bytes consumed, the body in hex. An
// empty body leaves a blank at the end. The status is dropped, so a 400 and a 501 both read
// "error".
std::string OurVerdict(std::string_view bytes) {
  HttpLimits limits;
  limits.MaxHeaderBytes = 16 * 1024;
  limits.MaxBodyBytes = 1024 * 1024;
  WholeRequest w = ParseWholeRequest(bytes, limits);
  switch (w.Result.State) {
    case ParseState::Complete:
      return "complete " + std::to_string(w.Length) + " " + Hex(w.Body);
    case ParseState::NeedMore:
      return "more";
    case ParseState::Error:
      break;
  }
  return "error";
}

// Runs a reference over the cases file; its verdicts, one per case.
std::vector<std::string> RunReference(const std::string& command) {
  std::vector<std::string> verdicts;
  FILE* p = popen(command.c_str(), "r");
  // The empty list is caught by the test's count check. A command the shell cannot run shows up at
  // pclose instead.
  if (!p) return verdicts;
  // fgets would return a longer line in pieces, each counted as a verdict, and shift all the later
  // ones.
  char line[1 << 16];
  while (std::fgets(line, sizeof line, p)) {
    std::string v = line;
    if (!v.empty() && v.back() == '\n') v.pop_back();
    verdicts.push_back(v);
  }
  // EXPECT, because ASSERT returns no value and this function must. pclose also waits for the
  // command to end, which the test relies on before it deletes the cases file.
  EXPECT_EQ(pclose(p), 0) << command;
  return verdicts;
}

// The kinds of request on which we part from a reference on purpose. Each names a feature of
// the request and a way to take that feature out; a disagreement is of that kind when, with the
// feature taken out, our verdict becomes the reference's (bodies compared, lengths not, since
// the change may alter them).
struct Departure {
  const char* Reference;  // "h11", "llhttp" or "both"
  const char* Reason;
  // Returns the request unchanged when it lacks the feature; the test then passes over the step. A
  // plain function pointer, so the lambdas below can capture nothing.
  std::string (*TakeOut)(std::string bytes);  // the same request without the feature
};

// The position just past the first empty line, or the whole length if there is none: 18 for "GET /
// HTTP/1.0\r\n\r\nxx". Edits of the head stop there and leave the body alone.
std::size_t HeadEnd(const std::string& b) {
  std::size_t crlf = b.find("\r\n\r\n"), lf = b.find("\n\n");
  return std::min(crlf == std::string::npos ? b.size() : crlf + 4, lf == std::string::npos ? b.size() : lf + 2);
}

// The request line's parts, by position: 0 method, 1 target, 2 version.
std::string ReplaceLinePart(std::string b, int part, const std::string& with) {
  std::size_t lineEnd = b.find_first_of("\r\n");
  std::size_t from = 0;
  for (int i = 0; i < part; ++i) {
    from = b.find(' ', from);
    if (from == std::string::npos || from > lineEnd) return b;
    ++from;
  }
  // After the version the next blank usually lies in a header line, so the line end has to cap the
  // part.
  std::size_t to = std::min(b.find(' ', from), lineEnd);
  return b.replace(from, to - from, with);
}

std::string WithoutHostTrouble(std::string b) {
  std::size_t end = HeadEnd(b);
  std::string head = b.substr(0, end), out;
  bool seen = false;
  std::size_t at = 0;
  while (at < head.size()) {
    std::size_t lf = head.find('\n', at);
    std::string line = head.substr(at, lf == std::string::npos ? std::string::npos : lf - at + 1);
    at = lf == std::string::npos ? head.size() : lf + 1;
    if (line.rfind("Host:", 0) == 0) {
      if (seen) continue;
      seen = true;
      // The line keeps its own kind of end, so this step does not also change a bare LF, which is
      // another departure's feature.
      line = "Host: a" + std::string(line.size() >= 2 && line[line.size() - 2] == '\r' ? "\r\n" : "\n");
    }
    out += line;
  }
  if (!seen) out.insert(out.find('\n') + 1, "Host: a\r\n");
  return out + b.substr(end);
}

// The order counts: each TakeOut works on the result of those before it. The blank put before
// HTTP/, for one, must be there before the version can be replaced as part 2. The test also finds
// the reason by position in this table.
const Departure kDepartures[] = {
    {"h11",
     "a folded header line (obsolete line folding) is refused (400), as HTTP allows and llhttp "
     "does; h11 joins it to the line before",
     [](std::string b) {
       std::size_t end = HeadEnd(b);
       std::string head = b.substr(0, end);
       // "\r\n " goes before "\n ", which would leave the CR behind as a bare one. "Host: a\r\n
       // X-A: b" becomes "Host: a X-A: b".
       for (const char* fold : {"\r\n ", "\r\n\t", "\n ", "\n\t"})
         for (std::size_t at; (at = head.find(fold)) != std::string::npos;) head.replace(at, std::strlen(fold), " ");
       return head + b.substr(end);
     }},
    {"llhttp",
     "a request line without its version (or with no blank before it) is refused (400); llhttp "
     "reads \"POST *HTTP/1.0\" as a request",
     [](std::string b) {
       std::size_t at = b.find("HTTP/");
       std::size_t lineEnd = b.find_first_of("\r\n");
       if (at == std::string::npos || at > lineEnd || at == 0 || b[at - 1] == ' ') return b;
       return b.insert(at, " ");
     }},
    {"llhttp",
     "a head whose lines end in a bare LF is read: HTTP lets a server take LF alone as a line "
     "end, h11 does, and a bare CR is refused at once, so no one reads those lines otherwise",
     [](std::string b) {
       std::size_t end = HeadEnd(b);
       std::string head;
       for (std::size_t i = 0; i < end; ++i) {
         if (b[i] == '\n' && (i == 0 || b[i - 1] != '\r')) head += '\r';
         head += b[i];
       }
       return head + b.substr(end);
     }},
    {"both",
     "an HTTP/1.1 request without Host, with Host twice or with a Host that is no host[:port] is "
     "refused (400), as HTTP asks of a server; the references leave that to the application",
     WithoutHostTrouble},
    {"both",
     "a target that is no origin-form, absolute-form or OPTIONS * (a bad percent escape, a "
     "relative path, \"*\" with another method) is refused (400); the references pass any target on",
     [](std::string b) { return ReplaceLinePart(b, 1, "/"); }},
    {"both",
     "any version but HTTP/1.0 and HTTP/1.1 is refused (505 for HTTP/x.y); the references read "
     "other 1.x versions or refuse later",
     [](std::string b) { return ReplaceLinePart(b, 2, "HTTP/1.1"); }},
    {"llhttp",
     "any token is a method (an extension may serve methods of its own); llhttp knows only the "
     "registered ones",
     [](std::string b) { return ReplaceLinePart(b, 0, "POST"); }},
    {"h11", "empty lines before the request line are skipped, as HTTP asks of a robust server",
     [](std::string b) { return b.substr(SkipEmptyLines(b)); }},
    {"both",
     "a Transfer-Encoding other than chunked alone (\"gzip, chunked\") is refused (501): the "
     "server cannot undo other codings, the references hand the coded body on",
     [](std::string b) {
       std::size_t at = b.find("gzip, chunked");
       // Cuts the six characters "gzip, " and leaves "chunked", so the body's framing still fits
       // the header.
       return at == std::string::npos || at > HeadEnd(b) ? b : b.replace(at, 6, "");
     }},
    {"h11",
     "Content-Length together with Transfer-Encoding is refused (400), so that no proxy in front "
     "can frame the body by the other one; h11 goes by Transfer-Encoding",
     [](std::string b) {
       std::size_t at = b.find("Content-Length: 3");
       if (at == std::string::npos || at > HeadEnd(b)) return b;
       // Removes the line with its LF. If no LF follows, npos + 1 wraps to 0, the count becomes
       // huge and erase takes the rest of the string.
       return b.erase(at, b.find('\n', at) + 1 - at);
     }},
    {"h11", "a repeated Content-Length is refused (400) even with equal values; h11 takes equal values",
     [](std::string b) {
       std::size_t first = b.find("Content-Length:");
       std::size_t second = first == std::string::npos ? first : b.find("Content-Length:", first + 1);
       if (second == std::string::npos || second > HeadEnd(b)) return b;
       return b.erase(second, b.find('\n', second) + 1 - second);
     }},
    {"llhttp",
     "a tab after a header value is the whitespace HTTP allows around values; llhttp refuses it "
     "after a Content-Length",
     [](std::string b) {
       std::size_t end = HeadEnd(b);
       std::string head;
       for (std::size_t i = 0; i < end; ++i)
         if (!(b[i] == '\t' && i + 1 < end && (b[i + 1] == '\r' || b[i + 1] == '\n'))) head += b[i];
       return head + b.substr(end);
     }},
    {"h11", "every line of a chunked body ends in CR LF; h11 takes a bare LF as the end of the trailer",
     [](std::string b) {
       std::size_t end = HeadEnd(b);
       std::string out = b.substr(0, end);
       for (std::size_t i = end; i < b.size(); ++i) {
         // b[i - 1] exists: end is above 0 whenever there is a byte left to visit.
         if (b[i] == '\n' && b[i - 1] != '\r') out += '\r';
         out += b[i];
       }
       return out;
     }},
    {"h11", "blanks after a chunk size are refused, as llhttp does (\"3 \\r\\n\"); h11 takes them",
     [](std::string b) {
       std::string out = b.substr(0, HeadEnd(b));
       // Drops a blank between a hex digit and a CR or ';': "3 \r\n" becomes "3\r\n" and "3 ;a"
       // becomes "3;a". In "3 2" the blank stays.
       for (std::size_t i = out.size(); i < b.size(); ++i)
         if (!(b[i] == ' ' && i > 0 && std::isxdigit(static_cast<unsigned char>(b[i - 1])) && i + 1 < b.size() &&
               (b[i + 1] == '\r' || b[i + 1] == ';')))
           out += b[i];
       return out;
     }},
};

// "complete N BODY" without its length.
std::string WithoutLength(const std::string& verdict) {
  if (verdict.rfind("complete ", 0) != 0) return verdict;
  std::size_t blank = verdict.find(' ', 9);
  return "complete" + (blank == std::string::npos ? std::string() : verdict.substr(blank));
}

// Builds every request and variant first, has each reference judge them in one run, and then
// compares. A new variant must therefore be in a chain before the cases file is written.
TEST(RequestParserDifferential, AgreesWithH11AndLlhttp) {
  constexpr unsigned kCases = 4000;
  RequestGenerator generator(20261221);
  // Each case and the chain of its variants, one departure's feature taken out after another;
  // the references judge all of them.
  std::vector<std::vector<std::string>> chains;
  std::map<std::string, std::size_t> index;  // request -> line of the cases file
  std::vector<std::string> lines;
  auto line = [&](const std::string& request) {
    auto [it, added] = index.emplace(request, lines.size());
    if (added) lines.push_back(request);
    return it->second;
  };
  // Chains are stored in this order, h11 then llhttp for each request, and the comparison gets the
  // name back from c % 2.
  const char* kReferences[] = {"h11", "llhttp"};
  for (unsigned i = 0; i < kCases; ++i) {
    std::string request = generator.Next();
    for (const char* name : kReferences) {
      std::vector<std::string> chain{request};
      // A departure that is not for this reference still adds a copy, so that chain[k] belongs to
      // kDepartures[k - 1].
      for (const Departure& d : kDepartures)
        if (d.Reference == std::string(name) || d.Reference == std::string("both"))
          chain.push_back(d.TakeOut(chain.back()));
        else
          chain.push_back(chain.back());
      for (const std::string& v : chain) line(v);
      chains.push_back(std::move(chain));
    }
  }
  // A writable array, because mkdtemp puts the real name in place of the X's.
  char folder[] = "/tmp/kw-parser-diff-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  std::string file = std::string(folder) + "/cases.hex";
  {
    std::ofstream out(file);
    // In hex a request's own line ends cannot break the rule of one request per line. The stream
    // closes with this block, so the file is complete before the references read it.
    for (const std::string& c : lines) out << Hex(c) << "\n";
  }
  const std::string here = std::string(KW_SOURCE_DIR) + "/hosts/webhost/tests/reference/";
  std::map<std::string, std::vector<std::string>> references{
      {"h11", RunReference("/usr/bin/python3 " + here + "h11_verdicts.py " + file)},
      {"llhttp", RunReference("node " + here + "llhttp_verdicts.js " + file)},
  };
  std::remove(file.c_str());
  rmdir(folder);
  for (auto& [name, verdicts] : references)
    ASSERT_EQ(verdicts.size(), lines.size()) << name << " did not answer every case";

  std::map<std::string, unsigned> departures;
  unsigned agreed = 0;
  for (std::size_t c = 0; c < chains.size(); ++c) {
    const std::vector<std::string>& chain = chains[c];
    const std::string name = kReferences[c % 2];
    const std::vector<std::string>& verdicts = references[name];
    {
      // r must come from a chain: for an unknown request index[r] would add an entry with 0 and
      // return the first case's verdict.
      auto theirs = [&, &verdicts = verdicts](const std::string& r) { return verdicts[index[r]]; };
      if (OurVerdict(chain[0]) == theirs(chain[0])) {
        ++agreed;
        continue;
      }
      // The disagreement is a departure of ours when taking out departures' features, each one
      // for this reference, brings agreement.
      std::vector<std::string> reasons;
      bool explained = false;
      for (std::size_t k = 1; k < chain.size() && !explained; ++k) {
        // An unchanged request means the feature was not there, so it gives no reason.
        if (chain[k] == chain[k - 1]) continue;
        reasons.push_back(name + ": " + kDepartures[k - 1].Reason);
        // Both sides judge the changed request here. The changes add up, and the loop stops at the
        // first variant on which they agree.
        explained = WithoutLength(OurVerdict(chain[k])) == WithoutLength(theirs(chain[k]));
      }
      // Refused at the first bad byte where this reference still waits for the rest of the
      // line, and the other reference refuses it too.
      const std::string other = references[name == "h11" ? "llhttp" : "h11"][index[chain[0]]];
      if (!explained && OurVerdict(chain[0]) == "error" && theirs(chain[0]) == "more" && other == "error") {
        reasons = {name + ": refused at the first bad byte, where the reference waits for more"};
        explained = true;
      }
      // Still waiting for the end of a head whose lines the reference refuses as they come; the
      // head is refused once it is complete (and the head deadline bounds the wait).
      if (!explained && OurVerdict(chain[0]) == "more" && theirs(chain[0]) == "error" &&
          OurVerdict(chain[0] + "\r\n\r\n") == "error") {
        reasons = {name + ": a head is judged when it is complete, the reference judges each line as it ends"};
        explained = true;
      }
      if (explained) {
        // One disagreement may count under several reasons, so these counts can add up to more
        // than the disagreements.
        for (const std::string& r : reasons) ++departures[r];
        continue;
      }
      ADD_FAILURE() << name << " says " << theirs(chain[0]) << ", we say " << OurVerdict(chain[0]) << " for\n  "
                    << Printable(chain[0]);
    }
  }
  // A report for the reader; no count is checked.
  for (const auto& [reason, count] : departures) std::printf("%5u %s\n", count, reason.c_str());
  std::printf("%5u verdicts agree\n", agreed);
}

}  // namespace
