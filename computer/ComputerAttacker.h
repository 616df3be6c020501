#pragma once
// The computer in the attacker's seat: in the planning screen it looks at
// what the screen shows (the level, the EP left, the classes in the bar,
// the grid) and paints a fleet with the mouse, then clicks the finish
// button.
#include <cstdint>
#include <random>
#include <vector>

#include "computer/Controls.h"

class ComputerAttacker {
 public:
  // The shapes a fleet can take.
  enum Formation {
    WALL,     // ranks across the whole width, the toughest ships in front
    COLUMNS,  // a few columns, each led by its toughest ship
    CHECKER,  // staggered ranks with holes: the gun must keep moving
    WEDGE,    // an arrow, its tip in front
    FLANKS,   // two groups at the edges: the gun crosses the screen
    WAVES,    // a main body and, a few rows behind, the quick-firing fighters
    BLOCK,    // one compact block: little to move for
    FORMATION_COUNT
  };

  // One ship to paint: the grid cell and the class id.
  struct Placement {
    std::int32_t column = 0, row = 0, classId = 0;
    std::int32_t offsetX = 0, offsetY = 0;  // where in the cell the hand goes
  };

  ComputerAttacker(std::int32_t strength, std::uint64_t seed);

  // A planning has just opened: called before the first play() of it.
  void begin();
  // One frame of the planning screen, before the screen runs.
  void play(Controls& controls);

  // What is still to be painted, in painting order.
  const std::vector<Placement>& plan() const { return plan_; }
  // The whole fleet as planned in begin(), in painting order.
  const std::vector<Placement>& fleet() const { return fleet_; }
  Formation formation() const { return formation_; }

 private:
  std::int32_t strength_;
  std::mt19937_64 random_;

  std::vector<Placement> fleet_;
  std::vector<Placement> plan_;
  Formation formation_ = WALL;
  Formation previousFormation_ = FORMATION_COUNT;
  bool begun_ = false;
  std::int32_t keepBack_ = 0;  // EP deliberately left unspent
  bool givenUp_ = false;       // too long: the finish button, whatever is left

  // The hand: where the pointer is and where it glides to.
  bool handKnown_ = false;
  std::int32_t handX_ = 0, handY_ = 0;
  std::int32_t glideX_ = -1, glideY_ = -1, glideLeft_ = 0;
  bool clickPressed_ = false;      // a bar button pressed last frame
  std::int32_t clickedClass_ = 0;  // the class its button stood for
  std::int32_t classFailures_[5] = {};
  std::int32_t refusedClasses_ = 0;  // bit per class id the bar would not give
  std::int32_t dwellLeft_ = 0;
  std::int32_t attempts_ = 0;      // presses on the cell attemptCell_
  std::int32_t attemptCell_ = -1;  // column * rows + row
  bool skipped_[16][24] = {};      // cells that would not take a ship
  std::int32_t frame_ = 0;
  std::int32_t thinkLeft_ = 0;

  // The pace, fixed in begin() from the size of the fleet.
  bool dragMode_ = true;        // one cell per frame with the button held
  std::int32_t dragDwell_ = 0;  // frames held on a cell after painting it
  std::int32_t cellGlide_ = 1;  // frames to reach a cell with the button up
  std::int32_t cellHold_ = 0;   // frames held after a single placement
  std::int32_t barGlide_ = 4;   // frames to reach a bar button

  std::int32_t pick(std::int32_t low, std::int32_t high);  // both included
  double chance();                                         // [0, 1)

  void planFleet();
  void choosePace();
  void reconcile();
  bool topUp(std::int32_t surplus);
  void glideTo(Controls& controls, std::int32_t x, std::int32_t y,
               std::int32_t frames);
  void clickBarButton(Controls& controls, std::int32_t x, std::int32_t classId);
  void paintStep(Controls& controls, const Placement& next);
};
