// The document of the plot panels' tests: six molecules with the columns A,
// B and E (A and E the one-variable fit fixture of the formula engine, x =
// 1..6 and y; B = x^2), an XY plot with a curve on A, an XYZ plot, and the
// fit Fit1 of E on A.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "benchtop/document/arbor_doc.h"
#include "benchtop/sheet/formula/regression.h"
#include "benchtop/sheet/plots/curve.h"
#include "benchtop/sheet/plots/plot.h"

namespace benchtop_test {

struct PlotFixture {
  ov::benchtop::CPlot* plot = nullptr;   // Plot1, XY
  ov::benchtop::CPlot* plot3 = nullptr;  // Plot2, XYZ
  ov::benchtop::CCurve* curve1 = nullptr;
  ov::benchtop::CRegression* fit1 = nullptr;
};

// The y of the fixture (numpy: RMSD 0.1788854381999829, R2 0.9982106661074999).
inline constexpr double kFixtureY[6] = {2.1, 3.9, 6.2, 7.8, 10.1, 12.2};

// Fills `doc`, a document of six molecules.
inline PlotFixture MakePlotFixture(ov::benchtop::CArborDoc* doc) {
  namespace bt = ov::benchtop;
  doc->SetColumnDefinition(0, "A=");
  doc->SetColumnDefinition(1, "B=");
  doc->SetColumnDefinition(2, "E=");
  for (int i = 0; i < 6; ++i) {
    doc->SetCellEntry(i, 0, std::to_string(i + 1));
    doc->SetCellEntry(i, 1, std::to_string((i + 1) * (i + 1)));  // not collinear with A
    char y[16];
    std::snprintf(y, sizeof y, "%.1f", kFixtureY[i]);
    doc->SetCellEntry(i, 2, y);
  }
  PlotFixture f;
  auto xy = std::make_unique<bt::CPlot>("Plot1", bt::CPlot::kXY);
  auto curve = std::make_unique<bt::CCurve>("Curve1", xy.get(), "A");
  auto xyz = std::make_unique<bt::CPlot>("Plot2", bt::CPlot::kXYZ);
  xyz->dimension = bt::CPlot::kXYZ;
  auto fit = std::make_unique<bt::CRegression>("Fit1");
  fit->SetDependent("E");
  fit->AddVariable("A");
  f.plot = xy.get();
  f.plot3 = xyz.get();
  f.curve1 = curve.get();
  f.fit1 = fit.get();
  doc->m_plots.push_back(std::move(xy));
  doc->m_plots.push_back(std::move(xyz));
  doc->m_curves.push_back(std::move(curve));
  doc->m_regressions.push_back(std::move(fit));
  return f;
}

}  // namespace benchtop_test
