// Mask: TMaskEdit, an edit field whose text follows an edit mask. EditMask is the mask, then
// ";1" or ";0" (whether Text keeps the literal characters) and ";" with the character shown
// in empty places ("!99/99/0000;1;_"). In the mask, 0 is a digit, 9 an optional digit, # a
// digit or sign, L a letter, l an optional letter, A a letter or digit, a an optional one, C
// any character, c an optional one; > and < turn what follows to upper or lower case (<>
// back to as typed), \ makes the next character a literal, : and / are the time and date
// separators, _ a space, and any other character is a literal that typing steps over. A
// character the mask does not take at its place is refused.
#pragma once

#include <vector>

#include "vcl/StdCtrls.h"

namespace vcl {

KW_DECLARE_EXCEPTION(EDBEditError, rtl::Exception);

class TMaskEdit : public TEdit {
  KW_CLASS(TMaskEdit, TEdit)
  explicit TMaskEdit(classes::TComponent* owner);

  const AnsiString& EditMask() const { return editMask_; }
  void SetEditMask(const AnsiString& mask);
  bool IsMasked() const { return !places_.empty(); }
  // The text as shown: literals in place, the blank character where nothing was typed.
  AnsiString EditText() const;
  void SetEditText(const AnsiString& text) { SetText(text); }
  // Text: with literals or without, as the mask's second field says; empty places are spaces.
  AnsiString GetText() const override;
  // Raises EDBEditError "Invalid input value.  Use escape key to abandon changes" when a place
  // that must be filled is empty.
  void ValidateEdit() const;

  void Dispatch(TMessage& message) override;
  static void Publish(classes::Published<TMaskEdit>& p);

 private:
  struct Place {
    char kind = 0;     // the mask character, 0 for a literal
    char literal = 0;  // what a literal shows
    int caseMode = 0;  // 1 upper, -1 lower
  };
  bool Accepts(const Place& p, char& c) const;
  // The shown text for `text`: kept as it is when it is already laid out as the mask is,
  // otherwise its characters fill the editable places in order.
  AnsiString Format(const AnsiString& text) const;
  int NextEditable(int from) const;
  int PreviousEditable(int from) const;
  void Selection(int& start, int& end);
  void Show(const AnsiString& text, int caret);
  bool Typed(char c);
  void Erase(bool backwards);
  AnsiString editMask_;
  std::vector<Place> places_;
  bool saveLiterals_ = true, formatting_ = false;
  char blank_ = '_';
};

// The unit's design-time registration: TMaskEdit on the palette page "Additional".
void RegisterMask();

}  // namespace vcl
