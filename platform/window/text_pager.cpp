/*
 * Prints a text by laying out a private copy at printer resolution as one tall document, then
 * drawing one page-high slice of it per sheet. Lengths start in inches and are multiplied by the
 * printer's dpi. The offsets returned are block positions in the copy, which has the same text as
 * the original.
 */
#include "platform/window/text_pager.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QFontDatabase>
#include <QPainter>
#include <QPrinter>
#include <QTextBlock>
#include <QTextDocument>
#include <cmath>
#include <memory>

namespace ov::platform::window {

QFont text_pane_font() {
  QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  f.setPixelSize(18);
  f.setWeight(QFont::Medium);  // 500
  return f;
}

std::vector<int> print_text_pages(const QTextDocument& text, const QFont& font, QPrinter& printer,
                                  double margin_inches) {
  std::vector<int> starts;
  const double dpi = printer.resolution();
  const QRectF area = printer.pageLayout().paintRect(QPageLayout::Inch);
  // A printable area of 8.0 x 10.5 inches counts as 8 x 10; with margins of 1 inch the text gets 6
  // x 8.
  const double wholeW = std::floor(area.width()), wholeH = std::floor(area.height());
  const double inset = 2 * margin_inches;
  if (wholeW <= inset || wholeH <= inset) return starts;  // no room inside the margins
  const QSizeF size((wholeW - inset) * dpi, (wholeH - inset) * dpi);
  // Cloned so that the new font and page size leave the caller's document alone.
  std::unique_ptr<QTextDocument> doc(text.clone());
  QFont f = font;
  const int screenPixels = font.pixelSize() > 0 ? font.pixelSize() : 18;
  // At 1200 dpi, 18 pixels become 18 * 1200 / 96 = 225.
  f.setPixelSize(int(std::lround(screenPixels * dpi / 96.0)));  // the pane's size on the screen's scale
  doc->setDefaultFont(f);
  doc->setDocumentMargin(0);
  doc->setPageSize(size);
  QAbstractTextDocumentLayout* layout = doc->documentLayout();
  const int pages = std::max(1, doc->pageCount());
  QPainter painter(&printer);
  const double margin = margin_inches * dpi;
  for (int p = 0; p < pages; ++p) {
    const double top = p * size.height();
    int start = -1;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
      if (layout->blockBoundingRect(b).top() >= top - 0.5) {
        // The empty line after a text's last line end is no page of its own.
        if (p == 0 || b.next().isValid() || b.length() > 1) start = b.position();
        break;
      }
    // Tested before newPage(), so stopping here leaves no blank sheet.
    if (start < 0 || (!starts.empty() && start <= starts.back())) break;
    starts.push_back(start);
    if (p > 0) printer.newPage();
    painter.save();
    // Subtracting the area's corner measures the margin from the paper's edge.
    painter.translate(margin - area.left() * dpi, margin - area.top() * dpi - top);
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.clip = QRectF(0, top, size.width(), size.height());
    painter.setClipRect(ctx.clip);
    layout->draw(&painter, ctx);
    painter.restore();
  }
  return starts;
}

}  // namespace ov::platform::window
