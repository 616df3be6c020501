#include "computer/ComputerAttacker.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/GameState.h"
#include "core/ShipType.h"

namespace {
// How each strength plans. The lead tunes these against the computer
// defender; nothing else in this file depends on their values.
struct StrengthRow {
  // Share of the EP per class id 1..4 (Aufklärer, Asteroid, Jäger,
  // Kreuzer), relative to the other offered classes. Each share varies by up
  // to shareJitter percent of itself from one planning to the next.
  std::int32_t shares[4];
  std::int32_t shareJitter;
  // How often each formation is chosen, in the order of
  // ComputerAttacker::Formation (WALL, COLUMNS, CHECKER, WEDGE, FLANKS,
  // WAVES, BLOCK). The previous planning's formation is not repeated.
  std::int32_t formations[ComputerAttacker::FORMATION_COUNT];
  bool toughInFront;             // the ships with most hits lead; else shuffled
  std::int32_t rankGap;          // empty rows between two ranks (time to shoot)
  std::int32_t keepBackPercent;  // up to this much EP left unspent (< 10)
  std::int32_t maxShips;         // a larger fleet turns to the dearer classes
  std::int32_t paceMin, paceMax;  // frames the whole planning should take
};

// clang-format off
constexpr StrengthRow STRENGTHS[3] = {
    //  shares A  As  J   K  jitter  WALL COL CHK WDG FLK WAV BLK  tough  gap keep ships pace
    // leicht: many Asteroids (they never fire), a block or an arrow with
    // its ranks strung out, the cheap ships anywhere, a little EP kept.
    {{35, 40, 20,  5}, 10, {1,   1,  0,  2,  0,  0,  4}, false, 1,  6,  120, 110, 180},
    // mittel: every formation now and then, the toughest in front.
    {{35, 15, 30, 20}, 30, {3,   2,  2,  2,  1,  1,  1}, true,  0,  0,  130,  90, 160},
    // schwer: the most hits per EP (Aufklärer) in a compact block or a
    // wide wall that all arrive together, the toughest in front.
    {{75,  5, 10, 10}, 20, {3,   1,  2,  0,  1,  1,  6}, true,  0,  0,  180,  75, 150},
};
// clang-format on

constexpr std::int32_t CELL = 32;
constexpr std::int32_t CLASS_COUNT = 4;
constexpr std::int32_t FINISH_BUTTON_X = 496;
// About ten seconds of 16-ms frames: then the fleet is sent as it is.
constexpr std::int32_t GIVE_UP_FRAMES = 625;
// Presses on one cell that did not paint it before it is left out.
constexpr std::int32_t MAX_ATTEMPTS = 3;
constexpr std::int32_t MAX_CLASS_FAILURES = 3;

using Placement = ComputerAttacker::Placement;
static_assert(GRID_COLUMNS == 16 && GRID_ROWS == 24,
              "the header sizes its skipped cells by the grid");

std::int32_t classButtonX(std::int32_t id) { return 112 + CELL * (id - 1); }
std::int32_t barY() { return screenHeight - 16; }
std::int32_t cellCentre(std::int32_t index) { return index * CELL + CELL / 2; }

const ShipType* typeOf(std::int32_t id) {
  if (id < 1 || id > CLASS_COUNT) return nullptr;
  return catalogue[id - 1].get();
}
std::int32_t costOf(std::int32_t id) { return typeOf(id)->cost; }
std::int32_t hitsOf(std::int32_t id) {
  return typeOf(id)->hullPoints + typeOf(id)->shieldPoints;
}
bool inGrid(std::int32_t column, std::int32_t row) {
  return column >= 0 && column < GRID_COLUMNS && row >= 0 && row < GRID_ROWS;
}

// A cell of a shape: its column and its rank, 0 the front rank.
struct Slot {
  std::int32_t column, depth;
};
}  // namespace

ComputerAttacker::ComputerAttacker(std::int32_t strength, std::uint64_t seed)
    : strength_(std::clamp(strength, COMPUTER_LEICHT, COMPUTER_SCHWER)),
      random_(seed) {}

std::int32_t ComputerAttacker::pick(std::int32_t low, std::int32_t high) {
  if (high <= low) return low;
  auto span = static_cast<std::uint64_t>(high - low) + 1;
  return low + static_cast<std::int32_t>(random_() % span);
}

double ComputerAttacker::chance() {
  return static_cast<double>(random_() >> 11) * 0x1.0p-53;
}

void ComputerAttacker::begin() {
  begun_ = true;
  givenUp_ = false;
  handKnown_ = false;
  glideLeft_ = 0;
  glideX_ = glideY_ = -1;
  clickPressed_ = false;
  clickedClass_ = 0;
  std::fill(std::begin(classFailures_), std::end(classFailures_), 0);
  refusedClasses_ = 0;
  dwellLeft_ = 0;
  attempts_ = 0;
  attemptCell_ = -1;
  for (auto& column : skipped_)
    std::fill(std::begin(column), std::end(column), false);
  frame_ = 0;
  planFleet();
  choosePace();
}

namespace {
// Columns first..last in an order whose every beginning is spread out: each
// next column is the one farthest from those taken (ties drawn at random).
template <class Pick>
std::vector<std::int32_t> spreadOrder(std::int32_t first, std::int32_t last,
                                      Pick&& pick) {
  std::vector<std::int32_t> order;
  std::vector<std::int32_t> left;
  for (std::int32_t c = first; c <= last; ++c) left.push_back(c);
  if (left.empty()) return order;
  // The middle first (one of the two middles, drawn), then outwards.
  std::size_t start = (left.size() - 1) / 2;
  if (left.size() % 2 == 0 && pick(0, 1) == 1) ++start;
  order.push_back(left[start]);
  left.erase(left.begin() + static_cast<std::ptrdiff_t>(start));
  while (!left.empty()) {
    std::int32_t best = -1;
    std::vector<std::size_t> ties;
    for (std::size_t i = 0; i < left.size(); ++i) {
      std::int32_t nearest = GRID_COLUMNS;
      for (std::int32_t c : order)
        nearest = std::min(nearest, std::abs(c - left[i]));
      if (nearest > best) {
        best = nearest;
        ties.clear();
      }
      if (nearest == best) ties.push_back(i);
    }
    std::size_t chosen = ties[static_cast<std::size_t>(
        pick(0, static_cast<std::int32_t>(ties.size()) - 1))];
    order.push_back(left[chosen]);
    left.erase(left.begin() + static_cast<std::ptrdiff_t>(chosen));
  }
  return order;
}

// The cells of a shape for `count` ships in ranks 0..maxDepth, in the order
// in which the ships are handed out: the front rank first.
template <class Pick>
std::vector<Slot> shapeSlots(ComputerAttacker::Formation shape,
                             std::int32_t count, std::int32_t maxDepth,
                             Pick&& pick) {
  using F = ComputerAttacker;
  std::vector<Slot> slots;
  auto full = [&] { return static_cast<std::int32_t>(slots.size()) >= count; };
  switch (shape) {
    case F::WALL:
    case F::WAVES: {
      std::int32_t width = count >= GRID_COLUMNS
                               ? GRID_COLUMNS
                               : pick(count, std::min(GRID_COLUMNS, 2 * count));
      std::int32_t left = pick(0, GRID_COLUMNS - width);
      std::vector<std::int32_t> order =
          spreadOrder(left, left + width - 1, pick);
      for (std::int32_t d = 0; d <= maxDepth && !full(); ++d)
        for (std::int32_t c : order) slots.push_back({c, d});
      break;
    }
    case F::CHECKER: {
      std::int32_t parity = pick(0, 1);
      std::vector<std::int32_t> order = spreadOrder(0, GRID_COLUMNS - 1, pick);
      for (std::int32_t d = 0; d <= maxDepth && !full(); ++d)
        for (std::int32_t c : order)
          if ((c + d + parity) % 2 == 0) slots.push_back({c, d});
      break;
    }
    case F::COLUMNS: {
      // Each column a few ships deep; a large fleet makes them two wide.
      std::int32_t depth = std::min(pick(3, 6), maxDepth + 1);
      std::int32_t width = count > 8 * depth ? 2 : 1;
      std::int32_t columns = std::clamp(
          (count + depth * width - 1) / (depth * width), 2, width == 2 ? 5 : 8);
      std::vector<std::int32_t> lefts;
      for (std::int32_t i = 0; i < columns; ++i) {
        std::int32_t x = (2 * i + 1) * GRID_COLUMNS / (2 * columns) -
                         width / 2 + (columns <= 5 ? pick(-1, 1) : 0);
        x = std::clamp(x, 0, GRID_COLUMNS - width);
        if (lefts.empty() || x >= lefts.back() + width) lefts.push_back(x);
      }
      for (std::int32_t d = 0; d <= maxDepth && !full(); ++d)
        for (std::int32_t x : lefts)
          for (std::int32_t w = 0; w < width; ++w) slots.push_back({x + w, d});
      break;
    }
    case F::WEDGE: {
      std::int32_t tip = pick(3, GRID_COLUMNS - 4);
      for (std::int32_t d = 0; d <= maxDepth && !full(); ++d)
        for (std::int32_t off = d; off >= 0; --off) {
          if (tip - off >= 0) slots.push_back({tip - off, d});
          if (off > 0 && tip + off < GRID_COLUMNS)
            slots.push_back({tip + off, d});
        }
      break;
    }
    case F::FLANKS: {
      std::int32_t depth = std::min(pick(3, 6), maxDepth + 1);
      std::int32_t width =
          std::clamp((count + 2 * depth - 1) / (2 * depth), 1, 6);
      for (std::int32_t d = 0; d <= maxDepth && !full(); ++d)
        for (std::int32_t i = 0; i < width; ++i) {
          slots.push_back({i, d});
          slots.push_back({GRID_COLUMNS - 1 - i, d});
        }
      break;
    }
    case F::BLOCK:
    default: {
      auto width = static_cast<std::int32_t>(
          std::lround(std::sqrt(static_cast<double>(count) * 1.5)));
      width = std::clamp(width, 1, GRID_COLUMNS);
      std::int32_t left = std::clamp((GRID_COLUMNS - width) / 2 + pick(-2, 2),
                                     0, GRID_COLUMNS - width);
      for (std::int32_t d = 0; d <= maxDepth && !full(); ++d)
        for (std::int32_t c = left; c < left + width; ++c)
          slots.push_back({c, d});
      break;
    }
  }
  if (static_cast<std::int32_t>(slots.size()) > count)
    slots.resize(static_cast<std::size_t>(count));
  return slots;
}
}  // namespace

void ComputerAttacker::planFleet() {
  const StrengthRow& row = STRENGTHS[strength_ - 1];
  fleet_.clear();
  plan_.clear();
  if (!typeOf(1)) return;  // no catalogue: nothing to see

  const std::int32_t budget = match.epBudget;
  std::vector<std::int32_t> offered;
  for (std::int32_t id = 1; id <= CLASS_COUNT; ++id)
    if (match.level >= typeOf(id)->minLevel) offered.push_back(id);
  std::int32_t freeCells = 0;
  for (auto& column : planGrid)
    for (std::int32_t cell : column) freeCells += cell == 0 ? 1 : 0;
  if (offered.empty() || freeCells == 0) return;

  // Kept back: below a tenth of the budget, so at least 90 % is spent even
  // when one EP is left over that no class can use.
  keepBack_ = 0;
  if (row.keepBackPercent > 0) {
    std::int32_t most = std::min(budget * row.keepBackPercent / 100,
                                 std::max(0, budget / 10 - 1));
    keepBack_ = pick(0, most);
  }
  const std::int32_t spend = std::max(0, budget - keepBack_);

  // The mix: a share of the EP per class, turned towards the dearer classes
  // while it would make more ships than can be painted in a few seconds.
  double weight[CLASS_COUNT + 1] = {};
  for (std::int32_t id : offered) {
    double jitter = row.shareJitter / 100.0 * (2.0 * chance() - 1.0);
    weight[id] = std::max(0.01, row.shares[id - 1] * (1.0 + jitter));
  }
  std::int32_t counts[CLASS_COUNT + 1] = {};
  for (double power = 0.0; power <= 4.0; power += 0.5) {
    double total = 0.0;
    double turned[CLASS_COUNT + 1] = {};
    for (std::int32_t id : offered) {
      turned[id] = weight[id] * std::pow(costOf(id), power);
      total += turned[id];
    }
    std::int32_t ships = 0;
    for (std::int32_t id : offered) {
      counts[id] =
          static_cast<std::int32_t>(spend * turned[id] / total) / costOf(id);
      ships += counts[id];
    }
    if (ships <= row.maxShips) break;
  }
  std::int32_t ships = 0, spent = 0;
  for (std::int32_t id : offered) {
    ships += counts[id];
    spent += counts[id] * costOf(id);
  }
  while (ships > freeCells) {  // a mix the grid cannot hold: fewer cheap ships
    for (std::int32_t id : offered)
      if (counts[id] > 0) {
        --counts[id];
        --ships;
        spent -= costOf(id);
        break;
      }
  }
  // What the shares leave over buys the dearest ships it can, then the
  // cheaper ones, as long as there are cells.
  for (auto it = offered.rbegin(); it != offered.rend(); ++it)
    while (ships < freeCells && spend - spent >= costOf(*it)) {
      ++counts[*it];
      ++ships;
      spent += costOf(*it);
    }
  if (ships == 0) return;

  // The order in which the ships take the slots: the ones with most hits
  // first (they lead the ranks and columns), or any order.
  std::vector<std::int32_t> ids;
  for (std::int32_t id : offered)
    for (std::int32_t i = 0; i < counts[id]; ++i) ids.push_back(id);
  if (row.toughInFront) {
    std::stable_sort(
        ids.begin(), ids.end(),
        [](std::int32_t a, std::int32_t b) { return hitsOf(a) > hitsOf(b); });
  } else {
    for (std::size_t i = ids.size(); i > 1; --i)
      std::swap(ids[i - 1], ids[static_cast<std::size_t>(
                                pick(0, static_cast<std::int32_t>(i) - 1))]);
  }

  // The formation: by the strength's weights, never the previous one again,
  // and only shapes that make sense for the number of ships.
  std::int32_t weights[FORMATION_COUNT];
  std::int32_t total = 0;
  for (std::int32_t f = 0; f < FORMATION_COUNT; ++f) {
    weights[f] = row.formations[f];
    if ((f == COLUMNS || f == FLANKS) && ships < 4) weights[f] = 0;
    if (f == WAVES && ships < 6) weights[f] = 0;
    total += weights[f];
  }
  if (previousFormation_ < FORMATION_COUNT &&
      total > weights[previousFormation_]) {
    total -= weights[previousFormation_];
    weights[previousFormation_] = 0;
  }
  formation_ = BLOCK;
  if (total > 0) {
    std::int32_t roll = pick(0, total - 1);
    for (std::int32_t f = 0; f < FORMATION_COUNT; ++f) {
      if (roll < weights[f]) {
        formation_ = static_cast<Formation>(f);
        break;
      }
      roll -= weights[f];
    }
  }
  previousFormation_ = formation_;

  const std::int32_t step = 1 + row.rankGap;
  const std::int32_t maxDepth = (GRID_ROWS - 1) / step;
  auto draw = [this](std::int32_t a, std::int32_t b) { return pick(a, b); };
  std::vector<Slot> slots;
  std::vector<std::int32_t> slotIds;   // the class for each slot
  std::vector<std::int32_t> unplaced;  // ships the shape had no cell for
  auto handOut = [&](const std::vector<Slot>& shape,
                     const std::vector<std::int32_t>& group,
                     std::int32_t depthOffset) {
    for (std::size_t i = 0; i < group.size(); ++i) {
      if (i < shape.size()) {
        slots.push_back({shape[i].column, shape[i].depth + depthOffset});
        slotIds.push_back(group[i]);
      } else {
        unplaced.push_back(group[i]);
      }
    }
  };
  if (formation_ == WAVES) {
    // The late wave: the fighters, whose first volley comes soonest after
    // they enter, or else the last third of the ships. All ships sink at
    // one speed, so a wave is late by the rows it lies behind the body.
    std::vector<std::int32_t> body, wave;
    for (std::int32_t id : ids) (id == 3 ? wave : body).push_back(id);
    if (wave.size() < 2 || body.empty()) {
      body = ids;
      wave.assign(body.end() - static_cast<std::ptrdiff_t>(body.size() / 3),
                  body.end());
      body.resize(body.size() - wave.size());
    }
    Formation bodyShape = chance() < 0.5 ? WALL : CHECKER;
    std::vector<Slot> bodySlots = shapeSlots(
        bodyShape, static_cast<std::int32_t>(body.size()), maxDepth, draw);
    std::int32_t bodyDepth = 0;
    for (const Slot& s : bodySlots) bodyDepth = std::max(bodyDepth, s.depth);
    std::int32_t waveStart = std::min(bodyDepth + 1 + pick(2, 4), maxDepth);
    handOut(bodySlots, body, 0);
    handOut(shapeSlots(CHECKER, static_cast<std::int32_t>(wave.size()),
                       maxDepth - waveStart, draw),
            wave, waveStart);
  } else {
    handOut(shapeSlots(formation_, ships, maxDepth, draw), ids, 0);
  }

  // Into the grid: the front rank somewhere in the lower part, maybe
  // mirrored; a cell already taken is skipped.
  std::int32_t deepest = 0;
  for (const Slot& s : slots) deepest = std::max(deepest, s.depth);
  const std::int32_t span = deepest * step;
  const std::int32_t front =
      pick(std::max(span, GRID_ROWS / 2 + 3), GRID_ROWS - 1);
  const bool mirror = chance() < 0.5;
  bool used[GRID_COLUMNS][GRID_ROWS] = {};
  for (std::size_t i = 0; i < slots.size(); ++i) {
    std::int32_t column =
        mirror ? GRID_COLUMNS - 1 - slots[i].column : slots[i].column;
    std::int32_t r = front - slots[i].depth * step;
    if (!inGrid(column, r) || used[column][r] || planGrid[column][r] != 0) {
      unplaced.push_back(slotIds[i]);
      continue;
    }
    used[column][r] = true;
    fleet_.push_back({column, r, slotIds[i]});
  }
  // Ships the shape had no cell for go to the free cells nearest the front
  // and the fleet's middle.
  if (!unplaced.empty()) {
    double middle = 0.0;
    for (const Placement& p : fleet_) middle += p.column;
    middle = fleet_.empty() ? GRID_COLUMNS / 2.0 : middle / fleet_.size();
    std::vector<Slot> spare;
    for (std::int32_t c = 0; c < GRID_COLUMNS; ++c)
      for (std::int32_t r = 0; r < GRID_ROWS; ++r)
        if (!used[c][r] && planGrid[c][r] == 0) spare.push_back({c, r});
    std::stable_sort(spare.begin(), spare.end(), [&](Slot a, Slot b) {
      double da = std::abs(a.column - middle) + 2.0 * (GRID_ROWS - a.depth);
      double db = std::abs(b.column - middle) + 2.0 * (GRID_ROWS - b.depth);
      return da < db;
    });
    for (std::size_t i = 0; i < unplaced.size() && i < spare.size(); ++i)
      fleet_.push_back({spare[i].column, spare[i].depth, unplaced[i]});
  }

  // The painting order: the class already selected first, then the
  // toughest; each class front row first, to and fro along the rows.
  std::int32_t classOrder[CLASS_COUNT + 1] = {};
  for (std::int32_t id = 1; id <= CLASS_COUNT; ++id)
    classOrder[id] = (id == selectedClass ? 0 : 100) - hitsOf(id);
  std::stable_sort(fleet_.begin(), fleet_.end(),
                   [&](const Placement& a, const Placement& b) {
                     if (a.classId != b.classId)
                       return classOrder[a.classId] < classOrder[b.classId];
                     if (a.row != b.row) return a.row > b.row;
                     return (a.row % 2 == 0) ? a.column < b.column
                                             : a.column > b.column;
                   });
  for (Placement& p : fleet_) {
    p.offsetX = pick(-7, 7);
    p.offsetY = pick(-7, 7);
  }
  plan_ = fleet_;
}

void ComputerAttacker::choosePace() {
  const StrengthRow& row = STRENGTHS[strength_ - 1];
  const auto ships = static_cast<std::int32_t>(plan_.size());
  std::int32_t switches = 0;
  std::int32_t selected = selectedClass;
  for (const Placement& p : plan_) {
    if (p.classId != selected) ++switches;
    selected = p.classId;
  }
  const std::int32_t target = pick(row.paceMin, row.paceMax);
  thinkLeft_ = pick(6, 16);
  barGlide_ = 5;
  // Left for the ships once the look, the class buttons and the finish
  // button have had their frames.
  std::int32_t forShips =
      target - thinkLeft_ - switches * (barGlide_ + 2) - (barGlide_ + 1);
  std::int32_t perShip = ships > 0 ? forShips / ships : 0;
  if (perShip >= 5) {
    // Few ships: one click each, the hand gliding from cell to cell.
    dragMode_ = false;
    cellGlide_ = std::min(perShip - 2, 12);
    cellHold_ = std::clamp(perShip - 1 - cellGlide_, 1, 6);
    return;
  }
  // Many: dragged with the button held, a cell per frame or slower.
  dragMode_ = true;
  cellGlide_ = 3;
  forShips -= switches * cellGlide_;
  dragDwell_ = ships > 0 ? std::clamp(forShips / ships - 1, 0, 3) : 0;
  if (forShips < ships) {  // a large fleet: a quicker hand everywhere
    thinkLeft_ = 3;
    barGlide_ = 3;
    cellGlide_ = 2;
  }
}

bool ComputerAttacker::topUp(std::int32_t surplus) {
  // The dearest class the surplus buys that the bar gives.
  std::int32_t id = 0;
  for (std::int32_t c = CLASS_COUNT; c >= 1; --c) {
    if (match.level < typeOf(c)->minLevel) continue;
    if ((refusedClasses_ >> c & 1) != 0) continue;
    if (costOf(c) <= surplus) {
      id = c;
      break;
    }
  }
  if (id == 0) return false;
  // The free cell nearest to the fleet, the front preferred (the slots
  // here hold a column and a row).
  bool taken[GRID_COLUMNS][GRID_ROWS] = {};
  std::vector<Slot> fleet;
  for (std::int32_t c = 0; c < GRID_COLUMNS; ++c)
    for (std::int32_t r = 0; r < GRID_ROWS; ++r)
      if (planGrid[c][r] != 0) {
        taken[c][r] = true;
        fleet.push_back({c, r});
      }
  for (const Placement& p : plan_) {
    taken[p.column][p.row] = true;
    fleet.push_back({p.column, p.row});
  }
  std::int32_t bestScore = -1;
  Slot best{0, 0};
  for (std::int32_t c = 0; c < GRID_COLUMNS; ++c)
    for (std::int32_t r = 0; r < GRID_ROWS; ++r) {
      if (taken[c][r] || skipped_[c][r]) continue;
      std::int32_t near = GRID_COLUMNS + GRID_ROWS;
      for (Slot s : fleet)
        near = std::min(
            near, std::max(std::abs(s.column - c), std::abs(s.depth - r)));
      std::int32_t score = (GRID_COLUMNS + GRID_ROWS - near) * 100 + r;
      if (score > bestScore) {
        bestScore = score;
        best = {c, r};
      }
    }
  if (bestScore < 0) return false;
  plan_.push_back({best.column, best.depth, id, pick(-7, 7), pick(-7, 7)});
  return true;
}

void ComputerAttacker::reconcile() {
  // Cells that now hold a ship are done, whoever painted them.
  std::erase_if(
      plan_, [](const Placement& p) { return planGrid[p.column][p.row] != 0; });
  if (givenUp_) {
    plan_.clear();
    return;
  }
  // Keep what the budget pays for; a ship it no longer pays for becomes
  // the dearest class that still fits, or is left out.
  std::int32_t left = match.epBudget;
  for (auto it = plan_.begin(); it != plan_.end();) {
    std::int32_t id = it->classId;
    bool refused = (refusedClasses_ >> id & 1) != 0;
    if (refused || costOf(id) > left) {
      id = 0;
      for (std::int32_t c = it->classId - 1; c >= 1; --c)
        if (match.level >= typeOf(c)->minLevel &&
            (refusedClasses_ >> c & 1) == 0 && costOf(c) <= left) {
          id = c;
          break;
        }
      if (id == 0) {
        it = plan_.erase(it);
        continue;
      }
      it->classId = id;
    }
    left -= costOf(id);
    ++it;
  }
  // More EP than planned (or a ship that went elsewhere): buy more, near
  // the fleet. With nothing placed and nothing planned, nothing is kept.
  std::int32_t keep = plan_.empty() && placedCount == 0 ? 0 : keepBack_;
  while (left - keep > 0 && topUp(left - keep))
    left -= costOf(plan_.back().classId);
}

void ComputerAttacker::glideTo(Controls& controls, std::int32_t x,
                               std::int32_t y, std::int32_t frames) {
  if (x != glideX_ || y != glideY_) {
    glideX_ = x;
    glideY_ = y;
    glideLeft_ = std::max(1, frames);
  }
  std::int32_t steps = std::max(1, glideLeft_);
  handX_ += (x - handX_) / steps;
  handY_ += (y - handY_) / steps;
  if (steps == 1) {
    handX_ = x;
    handY_ = y;
  }
  --glideLeft_;
  controls.moveMouse(handX_, handY_);
}

void ComputerAttacker::clickBarButton(Controls& controls, std::int32_t x,
                                      std::int32_t classId) {
  if (controls.buttonHeld()) {  // still painting: let go first
    controls.releaseButton();
    return;
  }
  if (handX_ != x || handY_ != barY()) {
    glideTo(controls, x, barY(), barGlide_);
    return;
  }
  controls.pressButton();
  clickPressed_ = true;
  clickedClass_ = classId;
}

void ComputerAttacker::paintStep(Controls& controls, const Placement& next) {
  const std::int32_t x = cellCentre(next.column) + next.offsetX;
  const std::int32_t y = cellCentre(next.row) + next.offsetY;
  const std::int32_t cell = next.column * GRID_ROWS + next.row;
  if (cell != attemptCell_) {
    attemptCell_ = cell;
    attempts_ = 0;
  }
  if (controls.buttonHeld()) {
    if (dragMode_) {
      // The hand moves on with the button held: the cell under it is
      // painted in this frame.
      handX_ = x;
      handY_ = y;
      glideX_ = x;
      glideY_ = y;
      glideLeft_ = 0;
      controls.moveMouse(x, y);
      dwellLeft_ = dragDwell_;
      ++attempts_;
      return;
    }
    controls.releaseButton();  // and the hand sets off in the same frame
  }
  if (handX_ != x || handY_ != y) {
    glideTo(controls, x, y, cellGlide_);
    return;
  }
  controls.pressButton();
  dwellLeft_ = dragMode_ ? dragDwell_ : cellHold_;
  ++attempts_;
}

void ComputerAttacker::play(Controls& controls) {
  if (!begun_) begin();
  ++frame_;
  if (match.screenState != PLANNING) return;
  if (!handKnown_) {  // the pointer where the screen shows it
    handKnown_ = true;
    handX_ = frameInput.mouseX;
    handY_ = frameInput.mouseY;
  }
  // A bar button pressed last frame is let go now, over the button.
  if (clickPressed_) {
    controls.releaseButton();
    clickPressed_ = false;
    return;
  }
  // Did the last click on a class button select it?
  if (clickedClass_ != 0) {
    if (selectedClass != clickedClass_ &&
        ++classFailures_[clickedClass_] >= MAX_CLASS_FAILURES)
      refusedClasses_ |= 1 << clickedClass_;
    clickedClass_ = 0;
  }
  if (thinkLeft_ > 0) {
    --thinkLeft_;
    return;
  }
  if (frame_ > GIVE_UP_FRAMES && placedCount > 0) givenUp_ = true;
  reconcile();
  if (dwellLeft_ > 0 && controls.buttonHeld()) {
    --dwellLeft_;
    return;
  }
  dwellLeft_ = 0;
  if (!plan_.empty() && attempts_ >= MAX_ATTEMPTS &&
      plan_.front().column * GRID_ROWS + plan_.front().row == attemptCell_) {
    // The cell would not take the ship: leave it out (the budget check
    // buys something else for the EP, elsewhere).
    skipped_[plan_.front().column][plan_.front().row] = true;
    plan_.erase(plan_.begin());
    attempts_ = 0;
    reconcile();
  }
  if (plan_.empty()) {
    if (placedCount > 0)
      clickBarButton(controls, FINISH_BUTTON_X, 0);
    else if (controls.buttonHeld())
      controls.releaseButton();
    return;
  }
  const Placement next = plan_.front();
  if (selectedClass != next.classId) {
    attempts_ = 0;
    clickBarButton(controls, classButtonX(next.classId), next.classId);
    return;
  }
  paintStep(controls, next);
}
