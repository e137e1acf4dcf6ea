// Form files in the class library's text and binary form formats: the parser and printer of
// the syntax tree, and the reader and writer that stream a component tree's published
// properties.
//
//   object Form1: TForm1            header (also `inherited`, `inline`, `object TClass`, `[n]`)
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
// The binary format ("TPF0", optionally after a resource header) holds the same tree; the two
// convert into each other without loss.
//
// Strings keep every character: the tree holds a string's Windows-1252 image in Text and, when
// the string has characters the code page lacks, the whole text in Wide. A property set from
// such a string holds the image; the object remembers the wide text and the writer gives it
// back for as long as the property still holds that image.
//
// The printer writes one canonical form: two-space indentation, values equal to their
// default omitted, non-ASCII and control characters as #nnn escapes by code point (so form
// files are plain ASCII and '™' is #8482). The parser also accepts UTF-8 text in quoted
// strings. Malformed input raises EParserError, and values that do not fit their property
// raise EReadError, both naming line and column.
#pragma once

#include <functional>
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
  // "FILE:LINE:COLUMN: detail", the place as compilers and editors show it.
  AnsiString Where(const AnsiString& fileName) const;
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
  // A string from UTF-16 text: Text is its Windows-1252 image, Wide the text itself when the
  // code page cannot hold it.
  static TDfmValue WideString(std::u16string_view text);

  // The value of a 32-bit integer property; raises rtl::Exception for another kind of value or
  // one outside the 32-bit range.
  int32_t AsInt32() const;

  Kind kind = vaInteger;
  int64_t IntValue = 0;
  double FloatValue = 0;
  AnsiString Text;      // string (its Windows-1252 image) or identifier
                        // (floats: the file's spelling when not the shortest)
  std::u16string Wide;  // string with characters outside Windows-1252: all of it
  // Floats: the binary format's kind, shown in text as a suffix: 0 (extended), 's' (single),
  // 'c' (currency), 'd' (date), 'f' (double).
  char FloatType = 0;
  // Floats: the value in full when the file gave more precision than FloatValue holds (the
  // binary format's 80-bit floats); it counts only while it rounds to FloatValue.
  long double Extended = 0;
  long double PreciseFloat() const {
    return static_cast<double>(Extended) == FloatValue ? Extended : static_cast<long double>(FloatValue);
  }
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
  std::optional<int64_t> Index;  // the binary format's item order, when a writer gave one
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

// True when the bytes are a binary form file ("TPF0", or a resource header before it).
bool IsBinaryDfm(std::string_view bytes);
// Parses a whole form file (one root object), text or binary. Raises EParserError (for binary
// files, line 0 and the byte offset as the column).
TDfmObject ParseDfm(std::string_view text);
// Prints a syntax tree in the canonical form, ending with a line break.
AnsiString PrintDfm(const TDfmObject& root);
// The tree in the binary format, starting with "TPF0".
std::string PrintBinaryDfm(const TDfmObject& root);
// Parses a binary form file alone. Raises EParserError.
TDfmObject ParseBinaryDfm(std::string_view bytes);

// What a form file said of an object that its published properties do not hold, kept on the
// object so that writing it gives it back: how a component's header was written, the wide text
// of strings, and (when the reader keeps them) properties no class of ours reads.
struct TStreamedExtras {
  TDfmObject::Flavor Flavor = TDfmObject::Object;
  std::optional<int64_t> Index;
  // Values with characters outside Windows-1252, by property name (of this object).
  std::vector<TDfmProperty> WideValues;
  // Properties that nothing here reads, with their paths from this object, as written.
  std::vector<TDfmProperty> Unknown;
  // A stand-in for a class that is not registered: Unknown holds all its properties.
  bool StandIn = false;
  // Stand-ins of unknown non-visual classes that the file places inside this component.
  std::vector<TComponent*> StandInChildren;
  // Made by reading an ancestor's file and not named by the descendant's: not written.
  bool FromAncestor = false;
};

struct TReadOptions {
  // Sets csDesigning on everything read, as the designer does.
  bool Designing = false;
  // Where the root's own class is not registered, a designer builds it on this stand-in class
  // and keeps the declared name (null: an unknown root class is an error).
  const TClassInfo* DesignRootClass = nullptr;
  // Keeps what no class of ours reads instead of failing: a component of an unregistered
  // class becomes a stand-in (UnknownControlClass when the file gives it a size, else
  // UnknownComponentClass) holding its properties as written, and an unknown property of a
  // known class, or a reference to a component that is not there, is kept as written.
  const TClassInfo* UnknownComponentClass = nullptr;
  const TClassInfo* UnknownControlClass = nullptr;
  // An `inline` component of an unregistered class is a frame: built on this class (when
  // given), it reads the properties that class has and keeps the rest as written.
  const TClassInfo* UnknownFrameClass = nullptr;
  // Told once per unregistered class name met.
  std::function<void(const TDfmObject& node)> OnUnknownClass;
  bool KeepUnknown() const { return UnknownComponentClass != nullptr; }
  // The file is the ancestor of the one read into the same root next: the components it makes
  // are written only where the descendant's file names them.
  bool Ancestor = false;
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
