// A scripted document of the window program: the words of a command line
// run one after another on the active document of an application whose
// windows stay hidden.  Each query prints one line, each message box prints
// "box: <text>" and is answered (OK, or the answer a `delete` word gives).
//
//   new                  a new document (File New)
//   add                  a new empty molecule, appended and made active
//   addfile FILE         the same, filled from a molecule file
//   rename I NAME        prints TRUE or FALSE
//   delete I [ok|cancel] deletes molecule I (-1: the active one), asking first
//   active I             makes molecule I active
//   step N               makes the molecule N places on active
//   animate N            N animation steps; prints each active index
//   unique NAME          prints the unique molecule name for NAME
//   names                prints the molecules' names
//   title                prints the document's title
//   caption              prints the main frame's caption
//   busy                 prints TRUE or FALSE
//   view                 view mode, which closes an untouched new document
//   save PATH            saves the document as the document file PATH
//   open PATH            opens the document file PATH, which becomes active
//   close                releases the active document's file (CloseStorage)
//   type FILE            prints the import type of FILE (GetImportFileType)
//   openfile FILE        opens any file as the program does (OpenFile)
//   append FILE          appends FILE's molecules (ImportFile); prints 1 or 0
//   reload               reloads after a job (ReloadFromStorage); prints the
//                        result code
//   oxf BASE             writes the exchange file BASE.oxf with the first
//                        molecule's view; prints the result code
//   modes                prints the active molecule's modes, one a line:
//                        "frequency" "label" count, then each vector
//   atoms                prints the active molecule's atoms: Z x y z
//   switch NAME 0|1      sets Coupled, GlobalModel, GlobalSurfaces or
//                        GlobalCalculations
//   switches             prints "Coupled=1 GlobalSurfaces=1
//                        GlobalCalculations=1 GlobalModel=1"
//   column J TEXT        enters TEXT in the header of column J (from 0)
//   summary I TEXT       enters TEXT in the header of summary row I
//   cell M J TEXT        enters TEXT in molecule M's cell of column J
//   scell I J TEXT       enters TEXT in the summary cell of row I, column J
//   sheet                prints the sheet definition, one line per entry:
//                        column J "name"=rule, summary I "name"=rule,
//                        scell "column" "row"=rule, then each molecule's own
//                        cells as cell M "molecule" "column"=rule
//
// A file that does not open prints "Cannot open the Document." with its
// path; a save that fails prints its path.  Both end the run with 1.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace ov::benchdoc {

// Runs the words; 0, 1 when a word failed (a file that cannot be read, no
// document to act on), 2 for a word or argument it does not know.
int run_benchdoc(const std::vector<std::string>& words, std::ostream& out, std::ostream& err);

}  // namespace ov::benchdoc
