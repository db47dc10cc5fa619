// Where the rows of a lazy list lie along its axis: rows of one fixed extent, or rows of any
// extent that count as an estimate until they are measured. Offsets and look-ups by offset take
// logarithmic time, so lists of hundreds of thousands of rows stay cheap.
#pragma once

#include <optional>
#include <vector>

namespace ui {

class ItemExtents {
public:
  // Forgets every measurement.
  void reset(int count);
  // Keeps the measurements of the rows that stay.
  void resize(int count);
  // `delta` unmeasured rows come (or, negative, rows go) at the start; the others keep theirs.
  void shiftStart(int delta);
  void setFixed(std::optional<double> extent);
  void setSpacing(double spacing);
  // What an unmeasured row counts as while nothing is measured.
  void setDefaultEstimate(double extent) { _defaultEstimate = extent; }

  int count() const { return int(_extents.size()); }
  // Records a measurement; true when it changed anything.
  bool set(int row, double extent);
  std::optional<double> measured(int row) const;
  double extentOf(int row) const;
  // Unmeasured rows count as the mean of the measured ones.
  double estimate() const;
  // The leading edge of `row`; `count()` gives the total extent plus one spacing.
  double offsetOf(int row) const;
  double total() const;
  // The row whose span (with the spacing after it) holds `offset`, clamped to the rows.
  int rowAt(double offset) const;

private:
  void rebuild();
  void add(int row, double extent, int known);
  std::optional<double> _fixed;
  double _spacing = 0;
  double _defaultEstimate = 48;
  std::vector<double> _extents;  // negative: not measured
  // Fenwick trees over the measured extents and over how many rows are measured.
  std::vector<double> _sum;
  std::vector<int> _known;
  double _knownSum = 0;
  int _knownCount = 0;
};

}  // namespace ui
