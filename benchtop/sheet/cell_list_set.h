// Placeholder of the document's sheet definition (the column, summary-row
// and summary-cell lists).  The document-file issue gives it its three lists
// and their storage here.
#pragma once

namespace ov::benchtop {

class CCellListSet {};

}  // namespace ov::benchtop
