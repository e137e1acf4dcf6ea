// Page producer: template tags and their replacement.
#include "web/HTTPProd.h"

#include <fstream>
#include <sstream>

#include "rtl/Files.h"

namespace web {

// Turns an HTML template into page text in one left-to-right pass. Content picks the source, a
// named file or else the stored lines, and hands it to ContentFromString, which copies the text
// between tags and asks HandleTag for each replacement. HandleTag passes the tag's kind, name and
// parameters to the event handler and returns what the handler left in the replacement text.
// Replacements go straight to the output, so a tag inside one is not expanded.
KW_IMPLEMENT_CLASS(TPageProducer)

void TPageProducer::Publish(classes::Published<TPageProducer>& p) {
  p.Property("HTMLDoc", &TPageProducer::HTMLDoc, &TPageProducer::SetHTMLDoc);
  p.Property("HTMLFile", &TPageProducer::HTMLFile, &TPageProducer::SetHTMLFile);
  p.Property("OnHTMLTag", &TPageProducer::OnHTMLTag, &TPageProducer::SetOnHTMLTag);
}

TPageProducer::TPageProducer(TComponent* owner) : TCustomContentProducer(owner) {}
TPageProducer::~TPageProducer() = default;

AnsiString TPageProducer::Content() {
  if (htmlFile_.empty()) return ContentFromString(htmlDoc_.Text());
  std::ifstream in(rtl::SystemFileName(htmlFile_), std::ios::binary);
  if (!in) throw rtl::EInOutError(rtl::Format("Cannot open file %s", htmlFile_), rtl::ioFileNotFound);
  std::ostringstream s;
  s << in.rdbuf();
  return ContentFromString(s.str());
}

namespace {
TTag TagKind(const AnsiString& name) {
  static const struct {
    const char* name;
    TTag tag;
  } kinds[] = {{"LINK", tgLink},         {"IMAGE", tgImage},   {"TABLE", tgTable},
               {"IMAGEMAP", tgImageMap}, {"OBJECT", tgObject}, {"EMBED", tgEmbed}};
  for (const auto& k : kinds)
    if (rtl::SameText(name, k.name)) return k.tag;
  return tgCustom;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The parameters of a tag, "name=value" each, quotes around a value removed.
void SplitParams(std::string_view text, classes::TStrings& params) {
  // Quotes are dropped wherever they stand and only switch blank-splitting off and on: src="a
  // b.png" alt=x gives the two entries src=a b.png and alt=x.
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i >= text.size()) break;
    AnsiString param;
    bool quoted = false;
    while (i < text.size() && (quoted || !IsBlank(text[i]))) {
      if (text[i] == '"')
        quoted = !quoted;
      else
        param += text[i];
      ++i;
    }
    params.Add(param);
  }
}
}  // namespace

AnsiString TPageProducer::ContentFromString(const AnsiString& text) {
  AnsiString out;
  out.reserve(text.size() + 64);
  std::size_t pos = 0;
  for (;;) {
    std::size_t start = text.find("<#", pos);
    if (start == AnsiString::npos) break;
    // The tag ends at the first '>' outside double quotes.
    std::size_t end = start + 2;
    bool quoted = false;
    while (end < text.size() && (quoted || text[end] != '>')) {
      if (text[end] == '"') quoted = !quoted;
      ++end;
    }
    // Leaving pos untouched lets the final append copy the unclosed tag and all that follows it.
    if (end >= text.size()) break;
    out.append(text, pos, start - pos);
    // For A<#X a="1>2">B, start is 1 and end is 12, so inner is the 9 characters X a="1>2" and
    // scanning resumes at B.
    std::string_view inner(text.data() + start + 2, end - start - 2);
    std::size_t nameEnd = 0;
    while (nameEnd < inner.size() && !IsBlank(inner[nameEnd])) ++nameEnd;
    // The list lives for this one tag, so a handler must not keep the pointer it receives.
    classes::TStringList params;
    SplitParams(inner.substr(nameEnd), params);
    out += HandleTag(AnsiString(inner.substr(0, nameEnd)), &params);
    pos = end + 1;
  }
  out.append(text, pos, AnsiString::npos);
  return out;
}

AnsiString TPageProducer::HandleTag(const AnsiString& tagString, classes::TStrings* tagParams) {
  AnsiString replacement;
  if (onHTMLTag_) onHTMLTag_(this, TagKind(tagString), tagString, tagParams, replacement);
  return replacement;
}

}  // namespace web
