// What the text form of form files shares with the component writer inside this library: the
// pieces of the printer that WriteComponent uses to print one component at a time without
// building the whole tree. Not for use outside platform/classes; the public face is Streaming.h.
#pragma once

#include "classes/Streaming.h"

namespace classes {

// Appends an object's header line ("object Name: TClass", "inherited", "inline", an index
// in brackets) and its properties, indented by `indent`; its children and "end" follow.
void PrintObjectHead(const TDfmObject& o, int indent, AnsiString& out);
// Appends the "end" line that closes an object printed with PrintObjectHead.
void PrintObjectEnd(int indent, AnsiString& out);

}  // namespace classes
