#include "computer/ComputerDefender.h"

#include <algorithm>
#include <cmath>

#include "battle/BattleScreen.h"
#include "battle/Ship.h"
#include "battle/Shot.h"
#include "core/GameState.h"
#include "core/Seats.h"
#include "platform/input/InputState.h"

namespace {

// How each strength plays. The lead tunes these against the computer
// attacker.
struct Strength {
  int reactionMs;       // a new thing on the screen is noticed this late
  int thinkMs;          // the plan is made again about this often
  float aimErrorPx;     // spread of the hand's aim, drawn for every shot
  float overlook;       // chance that a ship shot goes unnoticed
  float dodgeMarginPx;  // room kept beyond the reach of a ship shot
  float columnCaution;  // dislike of standing right under an armed ship
};

constexpr Strength STRENGTHS[] = {
    // reaction think  aim    overlook margin caution
    {400, 260, 10.0f, 0.25f, 0.0f, 0.0f},  // leicht
    {300, 200, 7.0f, 0.10f, 4.0f, 10.0f},  // mittel
    {200, 130, 3.5f, 0.00f, 8.0f, 20.0f},  // schwer
};

const Strength& strengthOf(std::int32_t strength) {
  std::int32_t index = std::clamp(strength, COMPUTER_LEICHT, COMPUTER_SCHWER);
  return STRENGTHS[index - COMPUTER_LEICHT];
}

namespace vk = platform::vk;

// The rules of the battle, as a player learns them by watching.
constexpr double GUN_SHOT_STEP = shotStep(GUN_SHOT);
constexpr double SHIP_SHOT_STEP = shotStep(SHIP_SHOT);
constexpr double SINK = SINK_SPEED;
constexpr std::int64_t RELOAD_MS = GUN_RELOAD_MS;
constexpr int FRAME_MS = 16;
constexpr float VISIBLE_Y = -16.0f;  // a ship's picture shows below this
constexpr float CLOSE_Y = 500.0f;    // below this a ship is near the line
constexpr double DEGREES = 3.14159265358979323846 / 180.0;

// Close enough to stop: one more step would overshoot by as much.
constexpr float STAND_TOLERANCE = GUN_SPEED / 2;
// Ships worth a shot in a plan, the most threatening first, and those of
// them the gun may be steered to.
constexpr std::size_t TARGETS_CONSIDERED = 16;
constexpr std::size_t TARGETS_ROUTED = 8;
// A shot is fired when the gun seems this near to where it would hit.
constexpr float FIRE_WINDOW = 10.0f;
// The hand fires with each fire group's first key.

using Places = std::array<std::uint64_t, 4>;

bool has(const Places& p, int i) { return (p[i >> 6] >> (i & 63)) & 1u; }
void put(Places& p, int i) { p[i >> 6] |= std::uint64_t{1} << (i & 63); }
void putRange(Places& p, int low, int high) {
  for (int word = low >> 6; word <= (high >> 6) && low <= high; ++word) {
    int from = std::max(low, word * 64) - word * 64;
    int to = std::min(high, word * 64 + 63) - word * 64;
    std::uint64_t bits = to - from == 63
                             ? ~std::uint64_t{0}
                             : (std::uint64_t{1} << (to - from + 1)) - 1;
    p[static_cast<std::size_t>(word)] |= bits << from;
  }
}
// The places one gun step or none away from any of `p`.
Places widen(const Places& p) {
  Places out;
  for (int i = 0; i < 4; ++i) {
    out[i] = p[i] | (p[i] << 1) | (p[i] >> 1);
    if (i > 0) out[i] |= p[i - 1] >> 63;
    if (i < 3) out[i] |= p[i + 1] << 63;
  }
  return out;
}

double stepX(int angle, double step) {
  return std::cos(angle * DEGREES) * step;
}
double stepUp(int angle, double step) {
  return std::sin(angle * DEGREES) * step;
}

// The frame (1 = the next one) in which a gun shot now at (x, y), flying
// at `angle`, first comes within reach of a ship now at (sx, sy); 0 when it
// never does. Ships move before shots in a frame, and a shot that has left
// the top edge still hits in the frame it left.
int contactFrame(double x, double y, int angle, double sx, double sy) {
  // The gun's three angles are all it ever fires.
  static const double GUN_DX[3] = {stepX(85, GUN_SHOT_STEP), 0.0,
                                   stepX(95, GUN_SHOT_STEP)};
  static const double GUN_UP[3] = {stepUp(85, GUN_SHOT_STEP), GUN_SHOT_STEP,
                                   stepUp(95, GUN_SHOT_STEP)};
  double dx, up;
  if (angle == 85 || angle == 90 || angle == 95) {
    dx = GUN_DX[(angle - 85) / 5];
    up = GUN_UP[(angle - 85) / 5];
  } else {
    dx = stepX(angle, GUN_SHOT_STEP);
    up = stepUp(angle, GUN_SHOT_STEP);
  }
  double closest = (y - sy) / (up + SINK);
  if (closest < -5.0) return 0;
  // Passes too far to the side.
  if (std::fabs(x + closest * dx - sx) > SHIP_HIT_RADIUS + 5.0 * std::fabs(dx))
    return 0;
  int first = std::max(1, static_cast<int>(std::floor(closest - 5.0)));
  int last = static_cast<int>(std::ceil(closest + 5.0));
  for (int j = first; j <= last; ++j) {
    if (y - (j - 1) * up < 0.0) return 0;  // gone through the top edge
    double ex = x + j * dx - sx;
    double ey = y - j * up - (sy + j * SINK);
    if (ex * ex + ey * ey < SHIP_HIT_RADIUS * SHIP_HIT_RADIUS) return j;
  }
  return 0;
}

// What getting to a place costs, in pixels of a ship's height: the frames
// beyond the reload are frames the gun could have fired.
float worth(float frames, int reload) {
  return 0.3f * frames +
         2.0f * std::max(0.0f, frames - static_cast<float>(reload));
}

int armedBonus(std::int32_t id) {
  switch (id) {
    case 1:
      return 30;  // Aufklärer
    case 3:
      return 60;  // Jäger: fires most often
    case 4:
      return 80;  // Kreuzer: three shots a volley
    default:
      return 0;  // the Asteroid never fires
  }
}

}  // namespace

ComputerDefender::ComputerDefender(std::int32_t strength, std::uint64_t seed)
    : strength_(strength), random_(seed) {}

double ComputerDefender::uniform() {
  return static_cast<double>(random_() >> 11) * 0x1.0p-53;
}

double ComputerDefender::normal() {
  // Box-Muller, so every standard library draws the same numbers.
  double u = 1.0 - uniform();
  double v = uniform();
  return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * 3.14159265358979 * v);
}

void ComputerDefender::begin() {
  const Strength& s = strengthOf(strength_);
  frame_ = 0;
  plans_ = 0;
  // The first look at the new battle takes a reaction time.
  nextPlanMs_ = frameInput.frameMillis + s.reactionMs;
  lastShotsFired_ = shotsFired;
  seen_.clear();
  planFrame_ = 0;
  path_.clear();
  pathStart_ = 0;
  planX_ = match.gunX;
  idealX_ = match.gunX;
  aimOffset_ = 0;
  windows_.clear();
  needs_.clear();
  planTarget_ = -1;
  firingAt_ = -1;
  targetX_ = targetY_ = -1000.0f;
}

void ComputerDefender::play(Controls& controls) {
  const Strength& s = strengthOf(strength_);
  bool replan = false;
  if (shotsFired != lastShotsFired_) {
    if (shotsFired > lastShotsFired_ && firingAt_ >= 0) {
      // A shot has left the gun: the hand aims the next one afresh.
      needs_[static_cast<std::size_t>(firingAt_)] -=
          shotsFired - lastShotsFired_;
      aimOffset_ = static_cast<float>(normal() * s.aimErrorPx);
      if (planTarget_ >= 0 &&
          needs_[static_cast<std::size_t>(planTarget_)] <= 0) {
        // Enough is on its way to the target: on to the next one.
        planTarget_ = -1;
        replan = true;
      } else if (planTarget_ >= 0) {
        planX_ = std::clamp(idealX_ + aimOffset_, 0.0f,
                            static_cast<float>(screenWidth));
        route(planX_);
      }
    }
    lastShotsFired_ = shotsFired;
  }
  if (replan || frameInput.frameMillis >= nextPlanMs_) {
    plan();
    nextPlanMs_ =
        frameInput.frameMillis +
        static_cast<std::int64_t>(s.thinkMs * (0.8 + 0.4 * uniform()));
  }
  steer(controls);
  ++frame_;
}

void ComputerDefender::steer(Controls& controls) {
  float gunX = match.gunX;
  int step = 0;
  std::int64_t index = frame_ - pathStart_;
  if (index >= 0 && index < static_cast<std::int64_t>(path_.size())) {
    step = path_[static_cast<std::size_t>(index)];
  } else {
    float away = planX_ - gunX;
    step = away < -STAND_TOLERANCE ? -1 : away > STAND_TOLERANCE ? 1 : 0;
  }
  if (step < 0) {
    controls.releaseKey(vk::RIGHT);
    controls.pressKey(vk::LEFT);
  } else if (step > 0) {
    controls.releaseKey(vk::LEFT);
    controls.pressKey(vk::RIGHT);
  } else {
    controls.releaseKey(vk::LEFT);
    controls.releaseKey(vk::RIGHT);
  }
  // The shot leaves from where the gun is after this frame's step.
  float next = std::clamp(gunX + GUN_SPEED * static_cast<float>(step), 0.0f,
                          static_cast<float>(screenWidth));
  // A fire key is held when the reload is (about) over and the gun, as
  // the hand believes it stands, points at a ship that still needs hits;
  // the plan's own target first.
  int key = 0;
  firingAt_ = -1;
  bool reloaded = frameInput.frameMillis + FRAME_MS >
                  match.gunReloadTimer.startTime + RELOAD_MS;
  if (reloaded) {
    float believed = next - aimOffset_;
    for (const Window& w : windows_) {
      if (needs_[static_cast<std::size_t>(w.target)] <= 0 ||
          std::fabs(believed - w.x) > FIRE_WINDOW)
        continue;
      if (key == 0 || w.target == planTarget_) {
        key = w.key;
        firingAt_ = w.target;
        if (w.target == planTarget_) break;
      }
    }
  }
  for (const FireGroup& k : FIRE_GROUPS) {
    if (k.keys[0] == key) {
      controls.pressKey(k.keys[0]);
    } else {
      controls.releaseKey(k.keys[0]);
    }
  }
}

void ComputerDefender::lookAtShots(std::vector<Danger>& dangers,
                                   std::vector<const Shot*>& gunShots) {
  const Strength& s = strengthOf(strength_);
  std::int64_t now = frameInput.frameMillis;
  std::int64_t elapsed = frame_ - planFrame_;
  // A shot first seen at a plan had been there for half a plan's time.
  std::int64_t noticeMs = s.reactionMs - s.thinkMs / 2;
  double gunY = screenHeight - 64;
  double reach = GUN_HIT_RADIUS + s.dodgeMarginPx;
  double watchFrom = gunY - reach - SHIP_SHOT_STEP * HORIZON;

  std::unordered_map<const Shot*, SeenShot> seen;
  seen.reserve(seen_.size() + 16);
  for (const Shot* shot : match.shots.snapshot()) {
    if (shot->kind == GUN_SHOT) {
      gunShots.push_back(shot);
      continue;
    }
    double dx = stepX(shot->angle, SHIP_SHOT_STEP);
    double down = -stepUp(shot->angle, SHIP_SHOT_STEP);
    SeenShot record;
    auto before = seen_.find(shot);
    // The same shot only if it went on where it was flying.
    if (before != seen_.end() && before->second.angle == shot->angle &&
        std::fabs(before->second.y + elapsed * down - shot->y) < 1.5 &&
        std::fabs(before->second.x + elapsed * dx - shot->x) < 1.5) {
      record = before->second;
    } else {
      record = {shot->x, shot->y, shot->angle, now, uniform() < s.overlook};
    }
    record.x = shot->x;
    record.y = shot->y;
    seen.emplace(shot, record);
    if (now - record.firstSeen >= noticeMs && !record.overlooked &&
        shot->y > watchFrom && shot->y < gunY + reach) {
      dangers.push_back(
          {shot->x, shot->y, static_cast<float>(dx), static_cast<float>(down)});
    }
  }
  seen_.swap(seen);
}

int ComputerDefender::placeOf(float x) const {
  int place = static_cast<int>(std::lround((x - originX_) / GUN_SPEED));
  return std::clamp(place, 0, placeCount_ - 1);
}

void ComputerDefender::markHits(const std::vector<Danger>& dangers,
                                float margin, Frames& hit) const {
  const double gunY = screenHeight - 64;
  const double reach = GUN_HIT_RADIUS + margin;
  hit = Frames{};
  for (const Danger& d : dangers) {
    int from =
        std::max(1, static_cast<int>(std::ceil((gunY - reach - d.y) / d.dy)));
    int to = std::min(
        HORIZON, static_cast<int>(std::floor((gunY + reach - d.y) / d.dy)));
    for (int j = from; j <= to; ++j) {
      double ey = gunY - (d.y + j * d.dy);
      double half = reach * reach - ey * ey;
      if (half <= 0.0) continue;
      half = std::sqrt(half);
      double x = d.x + j * d.dx;
      // The places strictly within reach.
      int low = std::max(
          0,
          static_cast<int>(std::floor((x - half - originX_) / GUN_SPEED)) + 1);
      int high = std::min(
          placeCount_ - 1,
          static_cast<int>(std::ceil((x + half - originX_) / GUN_SPEED)) - 1);
      putRange(hit[j], low, high);
    }
  }
}

bool ComputerDefender::findSafePlaces(const Frames& hit, int until) {
  Places all{};
  putRange(all, 0, placeCount_ - 1);
  // Backwards: a place is safe if it is not hit and a safe place is one
  // step away in the next frame. Hits after `until` are not counted.
  safe_[HORIZON] = all;
  if (HORIZON <= until)
    for (int i = 0; i < 4; ++i) safe_[HORIZON][i] &= ~hit[HORIZON][i];
  for (int j = HORIZON - 1; j >= 1; --j) {
    Places next = widen(safe_[j + 1]);
    for (int i = 0; i < 4; ++i) {
      safe_[j][i] = next[i] & all[i];
      if (j <= until) safe_[j][i] &= ~hit[j][i];
    }
  }
  return has(safe_[1], placeOf(match.gunX));
}

int ComputerDefender::route(float goalX) {
  path_.clear();
  pathStart_ = frame_;
  int first = static_cast<int>(frame_ - planFrame_) + 1;
  if (first > HORIZON) return HORIZON;
  int start = placeOf(match.gunX);
  if (!has(safe_[first], start)) return HORIZON;
  int goal = placeOf(goalX);

  // Where the gun can be in each frame, by safe places only.
  std::array<Places, HORIZON + 1> reach{};
  put(reach[first], start);
  int arrival = has(reach[first], goal) ? first : 0;
  for (int j = first + 1; j <= HORIZON; ++j) {
    Places wider = widen(reach[j - 1]);
    for (int i = 0; i < 4; ++i) reach[j][i] = wider[i] & safe_[j][i];
    if (arrival == 0 && has(reach[j], goal)) arrival = j;
  }
  int end = arrival;
  int endPlace = goal;
  if (arrival == 0) {
    // Out of reach in the time looked ahead: as near as it gets.
    end = HORIZON;
    int best = placeCount_ * 2;
    for (int i = 0; i < placeCount_; ++i) {
      if (has(reach[HORIZON], i) && std::abs(i - goal) < best) {
        best = std::abs(i - goal);
        endPlace = i;
      }
    }
  }

  // Back from the arrival to now, stepping towards the goal early.
  std::vector<int> places(static_cast<std::size_t>(HORIZON + 1), start);
  places[static_cast<std::size_t>(end)] = endPlace;
  int toward = goal > start ? 1 : goal < start ? -1 : 0;
  for (int j = end - 1; j >= first; --j) {
    int after = places[static_cast<std::size_t>(j + 1)];
    for (int candidate : {after - toward, after, after + toward}) {
      if (candidate >= 0 && candidate < placeCount_ &&
          has(reach[j], candidate)) {
        places[static_cast<std::size_t>(j)] = candidate;
        break;
      }
    }
  }
  // Then hold the goal, stepping aside when a shot comes.
  for (int j = end; j < HORIZON; ++j) {
    int at = places[static_cast<std::size_t>(j)];
    int back = goal > at ? 1 : goal < at ? -1 : 1;
    int chosen = at;
    for (int candidate : {at, at + back, at - back}) {
      if (candidate >= 0 && candidate < placeCount_ &&
          has(safe_[j + 1], candidate)) {
        chosen = candidate;
        break;
      }
    }
    places[static_cast<std::size_t>(j + 1)] = chosen;
  }
  for (int j = first; j < HORIZON; ++j) {
    path_.push_back(
        static_cast<std::int8_t>(places[static_cast<std::size_t>(j + 1)] -
                                 places[static_cast<std::size_t>(j)]));
  }
  return arrival == 0 ? HORIZON + std::abs(endPlace - goal) : arrival - first;
}

void ComputerDefender::plan() {
  const Strength& s = strengthOf(strength_);
  ++plans_;
  std::vector<Danger> dangers;
  std::vector<const Shot*> gunShots;
  lookAtShots(dangers, gunShots);

  const float gunX = match.gunX;
  const float width = static_cast<float>(screenWidth);
  const double gunY = screenHeight - 64;
  planFrame_ = frame_;
  originX_ = gunX - GUN_SPEED * std::floor(gunX / GUN_SPEED);
  placeCount_ =
      static_cast<int>(std::floor((width - originX_) / GUN_SPEED)) + 1;
  Frames hit;
  markHits(dangers, s.dodgeMarginPx, hit);
  if (!findSafePlaces(hit, HORIZON)) {
    markHits(dangers, 0.0f, hit);
    if (!findSafePlaces(hit, HORIZON)) {
      // A hit cannot be escaped any more: put it off as long as possible.
      int low = 0, high = HORIZON;  // safe until low, not until high
      while (high - low > 1) {
        int middle = (low + high) / 2;
        (findSafePlaces(hit, middle) ? low : high) = middle;
      }
      findSafePlaces(hit, low);
    }
  }

  std::vector<Ship*> ships = match.ships.snapshot();
  // The shots already on their way: which ship each of them will hit.
  std::vector<int> coming(ships.size(), 0);
  for (const Shot* shot : gunShots) {
    int best = 0;
    std::size_t victim = ships.size();
    for (std::size_t i = 0; i < ships.size(); ++i) {
      int j =
          contactFrame(shot->x, shot->y, shot->angle, ships[i]->x, ships[i]->y);
      if (j != 0 && (best == 0 || j < best)) {
        best = j;
        victim = i;
      }
    }
    if (victim < ships.size()) ++coming[victim];
  }

  // The ships worth a shot, the most threatening first: the lowest, and
  // those that fire.
  struct Target {
    const Ship* ship;
    int hits;
    float urgency;
  };
  const float reactionFrames = static_cast<float>(s.reactionMs) / FRAME_MS;
  const float noticedY = VISIBLE_Y + static_cast<float>(SINK) * reactionFrames;
  std::vector<Target> targets;
  for (std::size_t i = 0; i < ships.size(); ++i) {
    const Ship* ship = ships[i];
    if (ship->hullPoints <= 0 || ship->y <= noticedY) continue;
    int hits = ship->shieldPoints + ship->hullPoints - coming[i];
    if (hits <= 0) continue;
    // A ship close to the gun line is the first worry of all.
    float urgency = ship->y + 2.0f * std::max(0.0f, ship->y - CLOSE_Y) +
                    static_cast<float>(armedBonus(ship->id)) -
                    3.0f * static_cast<float>(hits);
    if (ship->x == targetX_ && std::fabs(ship->y - targetY_) < 40.0f)
      urgency += 24.0f;  // keep at the ship already under fire
    targets.push_back({ship, hits, urgency});
  }
  std::size_t considered = std::min(TARGETS_CONSIDERED, targets.size());
  std::partial_sort(
      targets.begin(),
      targets.begin() + static_cast<std::ptrdiff_t>(considered), targets.end(),
      [](const Target& a, const Target& b) { return a.urgency > b.urgency; });
  targets.resize(considered);

  // Where a shot fired now hits each of them, at each angle.
  windows_.clear();
  needs_.clear();
  firingAt_ = -1;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const Ship* ship = targets[i].ship;
    needs_.push_back(targets[i].hits);
    for (const FireGroup& k : FIRE_GROUPS) {
      double shipY = ship->y + SINK;
      double x = ship->x - (gunY - shipY) /
                               (stepUp(k.angle, GUN_SHOT_STEP) + SINK) *
                               stepX(k.angle, GUN_SHOT_STEP);
      if (x < 0.0 || x > width ||
          contactFrame(x, gunY, k.angle, ship->x, shipY) == 0)
        continue;
      windows_.push_back(
          {static_cast<float>(x), k.keys[0], static_cast<int>(i)});
    }
  }

  // Frames until a held fire key would fire (the coming frame is 0).
  std::int64_t due =
      match.gunReloadTimer.startTime + RELOAD_MS - frameInput.frameMillis;
  int reload = due >= 0 ? static_cast<int>(due / FRAME_MS) : 0;

  // Every way to shoot at the most threatening: the place to stand for
  // each angle, and how soon the gun gets there past the shots.
  bool found = false;
  float bestScore = 0, bestX = gunX;
  int best = -1;
  std::size_t routed = std::min(TARGETS_ROUTED, targets.size());
  for (std::size_t i = 0; i < routed; ++i) {
    const Target& t = targets[i];
    for (const FireGroup& k : FIRE_GROUPS) {
      double dx = stepX(k.angle, GUN_SHOT_STEP);
      double up = stepUp(k.angle, GUN_SHOT_STEP);
      double x = gunX;
      int fireFrame = reload;
      for (int pass = 0; pass < 2; ++pass) {
        double shipY = t.ship->y + SINK * (fireFrame + 1);
        x = t.ship->x - (gunY - shipY) / (up + SINK) * dx;
        int travel =
            static_cast<int>(std::ceil(std::fabs(x - gunX) / GUN_SPEED));
        fireFrame = std::max(travel, reload);
      }
      if (x < 0.0 || x > width) continue;
      double shipY = t.ship->y + SINK * (fireFrame + 1);
      if (contactFrame(x, gunY, k.angle, t.ship->x, shipY) == 0) continue;
      float caution =
          t.ship->id != 2 && std::fabs(static_cast<float>(x) - t.ship->x) <
                                 GUN_HIT_RADIUS + s.dodgeMarginPx
              ? s.columnCaution
              : 0.0f;
      // The best it could be, before the way there is looked at.
      float travel = std::fabs(static_cast<float>(x) - gunX) / GUN_SPEED;
      float score = t.urgency - caution - worth(travel, reload);
      if (found && score <= bestScore) continue;
      int frames = route(static_cast<float>(x));
      score = t.urgency - caution - worth(static_cast<float>(frames), reload);
      if (found && score <= bestScore) continue;
      found = true;
      bestScore = score;
      bestX = static_cast<float>(x);
      best = static_cast<int>(i);
    }
  }

  if (found) {
    const Ship* ship = targets[static_cast<std::size_t>(best)].ship;
    bool sameTarget =
        ship->x == targetX_ && std::fabs(ship->y - targetY_) < 40.0f;
    if (!sameTarget) aimOffset_ = static_cast<float>(normal() * s.aimErrorPx);
    targetX_ = ship->x;
    targetY_ = ship->y;
    idealX_ = bestX;
    planTarget_ = best;
    planX_ = std::clamp(idealX_ + aimOffset_, 0.0f, width);
  } else {
    // Nothing to shoot at: hold the place, stepping aside from shots.
    planTarget_ = -1;
    targetX_ = targetY_ = -1000.0f;
    idealX_ = planX_ = gunX;
  }
  route(planX_);
}
