/*
 * Keeps one extent per row and derives two prefix-sum trees from them, which position queries
 * read. Changes to the row list go through rebuild(), since tree nodes depend on row indices,
 * while a single measurement goes through add(). A fixed extent bypasses the trees without
 * clearing them, so earlier measurements count again once it is unset.
 */
#include "toolkit/rendering/item_extents.h"

#include <algorithm>

namespace ui {

void ItemExtents::reset(int count) {
  _extents.assign(std::max(0, count), -1);
  rebuild();
}

void ItemExtents::resize(int count) {
  _extents.resize(std::max(0, count), -1);
  rebuild();
}

void ItemExtents::shiftStart(int delta) {
  if (delta > 0) {
    _extents.insert(_extents.begin(), delta, -1);
  } else if (delta < 0) {
    _extents.erase(_extents.begin(), _extents.begin() + std::min<std::ptrdiff_t>(-delta, _extents.size()));
  }
  rebuild();
}

void ItemExtents::setFixed(std::optional<double> extent) { _fixed = extent; }

void ItemExtents::setSpacing(double spacing) { _spacing = spacing; }

void ItemExtents::rebuild() {
  std::size_t n = _extents.size();
  _sum.assign(n + 1, 0);
  _known.assign(n + 1, 0);
  _knownSum = 0, _knownCount = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (_extents[i] >= 0) add(int(i), _extents[i], 1);
}

void ItemExtents::add(int row, double extent, int known) {
  _knownSum += extent, _knownCount += known;
  // Tree indices start at 1, and each step adds the lowest set bit: with 8 rows, row 4 updates
  // nodes 5, 6 and 8.
  for (std::size_t i = std::size_t(row) + 1; i < _sum.size(); i += i & (~i + 1)) {
    _sum[i] += extent;
    _known[i] += known;
  }
}

bool ItemExtents::set(int row, double extent) {
  if (_fixed || row < 0 || row >= count()) return false;
  double old = _extents[std::size_t(row)];
  if (old == extent) return false;
  _extents[std::size_t(row)] = extent;
  // A repeated measurement adds only the difference, because the row is already counted as known.
  if (old >= 0) add(row, extent - old, 0);
  else add(row, extent, 1);
  return true;
}

std::optional<double> ItemExtents::measured(int row) const {
  if (_fixed) return _fixed;
  if (row < 0 || row >= count() || _extents[std::size_t(row)] < 0) return std::nullopt;
  return _extents[std::size_t(row)];
}

double ItemExtents::estimate() const {
  if (_fixed) return *_fixed;
  return _knownCount ? _knownSum / _knownCount : _defaultEstimate;
}

double ItemExtents::extentOf(int row) const { return measured(row).value_or(estimate()); }

double ItemExtents::offsetOf(int row) const {
  row = std::clamp(row, 0, count());
  if (_fixed) return row * (*_fixed + _spacing);
  double sum = 0;
  int known = 0;
  for (std::size_t i = std::size_t(row); i > 0; i -= i & (~i + 1)) {
    sum += _sum[i];
    known += _known[i];
  }
  return sum + (row - known) * estimate() + row * _spacing;
}

// offsetOf(count()) includes a spacing after the last row, which is taken off here.
double ItemExtents::total() const { return count() ? offsetOf(count()) - _spacing : 0; }

int ItemExtents::rowAt(double offset) const {
  int n = count();
  if (n == 0) return 0;
  if (_fixed) {
    double stride = *_fixed + _spacing;
    return stride > 0 ? int(std::clamp(offset / stride, 0.0, double(n - 1))) : 0;
  }
  // Descends the trees: the number of rows that end at or before `offset`.
  double est = estimate(), acc = 0;
  std::size_t pos = 0, step = 1;
  while (step * 2 <= std::size_t(n)) step *= 2;
  // With four measured rows of 10, no spacing and offset 25, the block of 4 (40) is refused, the
  // block of 2 (20) taken and the next row (30) refused, giving row 2.
  for (; step > 0; step /= 2) {
    std::size_t next = pos + step;
    if (next > std::size_t(n)) continue;
    double block = _sum[next] + double(step - std::size_t(_known[next])) * est + double(step) * _spacing;
    if (acc + block <= offset) {
      pos = next;
      acc += block;
    }
  }
  // An offset at or past the end leaves pos at n, one beyond the last row.
  return std::min(int(pos), n - 1);
}

}  // namespace ui
