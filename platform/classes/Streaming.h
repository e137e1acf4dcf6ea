// Form files in the class library's text form format: the parser and printer of the syntax
// tree, and the reader and writer that stream a component tree's published properties.
//
//   object Form1: TForm1            header (also `inherited`, `inline`, `object TClass`)
//     Caption = 'Acceso'             strings: 'quoted' pieces and #233 escapes, joined with +
//     Font.Name = 'Arial'            dotted paths reach sub-objects
//     Style = [osBorder, osZeroes]   sets
//     Lines.Strings = ( 'a' 'b' )    lists
//     Actions = < item Name = 'x' end >   collections
//     Picture.Data = { 0A1B }        binary data
//     OnClick = BValeClick           events name a published method of the root
//     object Child: TClass … end     owned components, nested
//   end
//
// The printer writes one canonical form: two-space indentation, values equal to their
// default omitted, non-ASCII and control characters as #nnn escapes (so form files are plain
// ASCII). The parser also accepts UTF-8 text in quoted strings. Malformed input raises
// EParserError, and values that do not fit their property raise EReadError, both naming line
// and column.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "classes/Classes.h"

namespace classes {

// A failure at a place in a form file. Message() ends with "(line L, column C)".
class EFormFileError : public EFilerError {
 public:
  EFormFileError(const AnsiString& message, int line, int column);
  int Line() const { return line_; }
  int Column() const { return column_; }
  const AnsiString& Detail() const { return detail_; }
  const char* ClassName() const override { return "EFormFileError"; }

 private:
  AnsiString detail_;
  int line_, column_;
};
// The text is not a form file.
class EParserError : public EFormFileError {
 public:
  using EFormFileError::EFormFileError;
  const char* ClassName() const override { return "EParserError"; }
};
// The text is a form file, but does not fit the classes it names.
class EReadError : public EFormFileError {
 public:
  using EFormFileError::EFormFileError;
  const char* ClassName() const override { return "EReadError"; }
};

struct TDfmProperty;
struct TDfmItem;

class TDfmValue {
 public:
  enum Kind { vaInteger, vaFloat, vaString, vaIdent, vaSet, vaList, vaCollection, vaBinary };

  static TDfmValue Integer(int64_t v);
  static TDfmValue Float(double v);
  static TDfmValue String(AnsiString s);
  static TDfmValue Ident(AnsiString s);
  static TDfmValue Set(std::vector<AnsiString> members);
  static TDfmValue List(std::vector<TDfmValue> items);
  static TDfmValue Collection(std::vector<TDfmItem> items);
  static TDfmValue Binary(std::string bytes);

  // The value of a 32-bit integer property; raises rtl::Exception for another kind of value or
  // one outside the 32-bit range.
  int32_t AsInt32() const;

  Kind kind = vaInteger;
  int64_t IntValue = 0;
  double FloatValue = 0;
  AnsiString Text;                  // string or identifier
  std::vector<AnsiString> Members;  // set
  std::vector<TDfmValue> Items;     // list
  std::vector<TDfmItem> CollectionItems;
  std::string Bytes;  // binary
  int Line = 0, Column = 0;
};

struct TDfmProperty {
  AnsiString Name;  // possibly dotted: Font.Name
  TDfmValue Value;
  int Line = 0, Column = 0;
};

struct TDfmItem {
  std::vector<TDfmProperty> Properties;
  int Line = 0, Column = 0;
};

struct TDfmObject {
  enum Flavor { Object, Inherited, Inline };
  Flavor flavor = Object;
  AnsiString Name, ClassName;
  std::optional<int64_t> Index;
  std::vector<TDfmProperty> Properties;
  std::vector<TDfmObject> Children;
  int Line = 0, Column = 0;
};

// Parses a whole form file (one root object). Raises EParserError.
TDfmObject ParseDfm(std::string_view text);
// Prints a syntax tree in the canonical form, ending with a line break.
AnsiString PrintDfm(const TDfmObject& root);

struct TReadOptions {
  // Sets csDesigning on everything read, as the designer does.
  bool Designing = false;
  // Where the root's own class is not registered, a designer builds it on this stand-in class
  // and keeps the declared name (null: an unknown root class is an error).
  const TClassInfo* DesignRootClass = nullptr;
};

// Reads the syntax tree's properties and children into an existing root (a form reading its
// stored form), creating the children by class name, fixing up component references and
// calling Loaded on everything read. Raises EReadError (or EClassNotFound as EReadError).
void ReadComponent(TComponent* root, const TDfmObject& tree, const TReadOptions& options = {});
// Creates the root by its class name and reads it; nothing is left behind on failure.
std::unique_ptr<TComponent> LoadComponent(const TDfmObject& tree, const TReadOptions& options = {});
std::unique_ptr<TComponent> LoadComponent(std::string_view text, const TReadOptions& options = {});

// The syntax tree of a component and the children it writes, with every stored published
// property that differs from its default.
TDfmObject WriteComponentTree(const TComponent* root);
// The same, printed.
AnsiString WriteComponent(const TComponent* root);

// Assigns one value to a property path of an instance, as the reader does (for tools and
// tests). Component references are looked up in `root`.
void SetPropertyValue(TObject* instance, TComponent* root, const AnsiString& path, const TDfmValue& value);

// The text of an ordinal value as form files and the property list show it: enumeration
// member, True/False, set "[a, b]", symbolic integer constant, or decimal.
AnsiString OrdinalToText(const TTypeInfo& type, int64_t value, bool compactSet = false);

}  // namespace classes
