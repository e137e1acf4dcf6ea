// The page producer: an HTML template whose tags <#Name param=value …> are replaced by what
// the OnHTMLTag handler returns.
#pragma once

#include "web/HTTPApp.h"

namespace web {

// The kind of a tag, from its name (LINK, IMAGE, TABLE, IMAGEMAP, OBJECT, EMBED; any other
// name is a custom tag).
enum TTag { tgCustom, tgLink, tgImage, tgTable, tgImageMap, tgObject, tgEmbed };
KW_ENUM_TYPE(TTag, "tgCustom", "tgLink", "tgImage", "tgTable", "tgImageMap", "tgObject", "tgEmbed")

using THTMLTagEvent = classes::TEvent<void(TObject* Sender, TTag Tag, const AnsiString& TagString,
                                           classes::TStrings* TagParams, AnsiString& ReplaceText)>;

class TPageProducer : public TCustomContentProducer {
  KW_CLASS(TPageProducer, TCustomContentProducer)
  explicit TPageProducer(TComponent* owner);
  ~TPageProducer() override;

  // The template, used when HTMLFile is empty.
  classes::TStrings* HTMLDoc() const { return const_cast<classes::TStringList*>(&htmlDoc_); }
  void SetHTMLDoc(classes::TStrings* doc) { htmlDoc_.Assign(doc); }
  // A template file read on every request; raises EInOutError when it cannot be read.
  const AnsiString& HTMLFile() const { return htmlFile_; }
  void SetHTMLFile(const AnsiString& name) { htmlFile_ = name; }
  const THTMLTagEvent& OnHTMLTag() const { return onHTMLTag_; }
  void SetOnHTMLTag(THTMLTagEvent e) { onHTMLTag_ = std::move(e); }

  // The template (HTMLFile, else HTMLDoc's lines each ended by CR LF) with its tags replaced.
  AnsiString Content() override;
  // `text` with its tags replaced. A tag is "<#", the name, blank-separated parameters
  // (name=value, the value possibly in double quotes) and ">"; a "<#" without a closing ">" is
  // copied as it stands.
  AnsiString ContentFromString(const AnsiString& text);

  static void Publish(classes::Published<TPageProducer>& p);

 protected:
  // The replacement of one tag: OnHTMLTag's, starting from an empty text, so that a tag the
  // handler does not know vanishes.
  virtual AnsiString HandleTag(const AnsiString& tagString, classes::TStrings* tagParams);

 private:
  classes::TStringList htmlDoc_;
  AnsiString htmlFile_;
  THTMLTagEvent onHTMLTag_;
};

}  // namespace web
