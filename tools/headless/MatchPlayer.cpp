#include "tools/headless/MatchPlayer.h"

#include <algorithm>
#include <cmath>

#include "battle/BattleScreen.h"
#include "battle/Ship.h"
#include "battle/Shot.h"
#include "core/GameState.h"
#include "core/ShipType.h"
#include "planning/PlanningScreen.h"
#include "platform/input/InputState.h"

namespace headless {

namespace {
namespace vk = platform::vk;

// Where the screens put their buttons on the 512 x 800 window.
constexpr int CENTRE_X = 256;
constexpr int MENU_START_Y = 240;
constexpr int MENU_ATTACKER_Y = 359;
constexpr int MENU_SWAP_Y = 400;
constexpr int MENU_DEFENDER_Y = 440;
constexpr int MENU_SOUND_Y = 520;
constexpr int MENU_END_Y = 600;
constexpr int RESULT_SWAP_Y = 480;
constexpr int RESULT_MENU_Y = 640;
constexpr int BAR_Y = 784;
constexpr int DELETE_X = 48;
constexpr int FINISH_X = 496;
constexpr int CELL = 32;
constexpr float GUN_Y = 736;

constexpr int FRAME_MS = 16;
// A game that reaches this level in a marathon takes its hits in it.
constexpr int FARM_LEVEL = 18;
// Hits plus the next level, times 10, times the miss ratio 3: 780 EP buys
// a full grid of the cheapest class.
constexpr int FULL_GRID_UNITS = 26;
// A screen that does not change for this long means the player is stuck.
constexpr int STUCK_FRAMES = 30000;

constexpr int FIRE_KEYS[] = {vk::UP,    vk::UP,    vk::UP,      vk::LCONTROL,
                             vk::RMENU, vk::LMENU, vk::RCONTROL};

// Name characters: letters, Latin-1 letters, a blank, digits, and a few
// units the name entry must refuse (a tab, a euro sign, a kana).
constexpr char16_t NAME_UNITS[] =
    u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
    u"0123456789  \u00e4\u00f6\u00fc\u00df\u00c4"
    u"\u00d6\u00dc\u00e9\t\u20ac\u3042";

int classButtonX(int id) { return 112 + CELL * (id - 1); }
int cellCentre(int index) { return index * CELL + CELL / 2; }
}  // namespace

MatchPlayer::MatchPlayer(HeadlessGame &game, std::uint64_t seed)
    : game_(game), rng_(seed ^ 0x9e3779b97f4a7c15ull) {
  clock_ = game.backend().clock;
}

void MatchPlayer::emit(InputEvent event) {
  if (event.kind == InputEvent::KEY_DOWN) held_[event.a & 0xFF] = true;
  if (event.kind == InputEvent::KEY_UP) held_[event.a & 0xFF] = false;
  if (event.kind == InputEvent::BUTTON_DOWN) buttonHeld_ = true;
  if (event.kind == InputEvent::BUTTON_UP) buttonHeld_ = false;
  applyEvent(game_.backend(), event);
  current_.events.push_back(event);
}

void MatchPlayer::setKey(int vkCode, bool down) {
  if (held_[vkCode] == down) return;
  emit({down ? InputEvent::KEY_DOWN : InputEvent::KEY_UP, vkCode});
}

void MatchPlayer::releaseAll() {
  for (int key = 0; key < 256; ++key) setKey(key, false);
  if (buttonHeld_) emit({InputEvent::BUTTON_UP, 0});
}

void MatchPlayer::queueWait(int frames) {
  for (int i = 0; i < frames; ++i) queue_.emplace_back();
}

void MatchPlayer::queueClick(int x, int y) {
  // The pointer arrives a few frames early, as a hand would move it.
  queue_.push_back({{InputEvent::MOVE, x + pick(-20, 20), y + pick(-6, 6)}});
  queueWait(pick(0, 3));
  queue_.push_back({{InputEvent::MOVE, x, y},
                    {InputEvent::BUTTON_DOWN, 0},
                    {InputEvent::BUTTON_UP, 0}});
}

void MatchPlayer::queueTap(int vkCode) {
  queue_.push_back(
      {{InputEvent::KEY_DOWN, vkCode}, {InputEvent::KEY_UP, vkCode}});
}

void MatchPlayer::step() {
  current_ = FrameScript{};
  platform::HeadlessBackend &backend = game_.backend();

  // Mostly the 16 ms of the frame timer; now and then a slow frame.
  clock_ += FRAME_MS;
  if (chance() < 0.02) clock_ += static_cast<std::uint32_t>(pick(1, 40));
  if (!backend.questions.empty() && chance() < 0.5)
    clock_ += static_cast<std::uint32_t>(pick(0, 3000));  // read the question
  backend.questions.clear();
  current_.clock = clock_;
  backend.clock = clock_;

  int screen = match.screenState;
  if (screen != screen_ || (screen == PLANNING && match.level != plannedLevel_))
    enterScreen(screen);
  else if (++screenFrames_ > STUCK_FRAMES && trouble_.empty())
    trouble_ = "the screen has not changed for " +
               std::to_string(STUCK_FRAMES) + " frames";

  if (!queue_.empty()) {
    for (const InputEvent &event : queue_.front()) emit(event);
    queue_.pop_front();
  } else {
    switch (screen) {
      case MENU:
        planMenu();
        break;
      case NAME_ENTRY:
        planNameEntry();
        break;
      case PLANNING:
        planFleet();
        break;
      case BATTLE:
        defend();
        break;
      case RESULT:
        planResult();
        break;
    }
  }

  // Now and then a player asks to quit and thinks better of it. Not in the
  // name entry's first frame, which discards the keys pressed before it.
  if (screenFrames_ > 2 && !game_.programEnded && chance() < quitChance_) {
    emit({InputEvent::ANSWER, 0});
    if (chance() < 0.7) {
      emit({InputEvent::KEY_DOWN, vk::ESCAPE});
      emit({InputEvent::KEY_UP, vk::ESCAPE});
    } else {
      emit({InputEvent::CLOSE});
    }
  }

  game_.frame();
  observer.afterFrame();
  if (recording) {
    recording->frames.push_back(current_);
    recording->checksums.push_back(stateChecksum());
  }
}

void MatchPlayer::enterScreen(int screen) {
  int from = screen_;
  screen_ = screen;
  screenFrames_ = 0;
  queue_.clear();
  // Keys and the button are let go between screens.
  releaseAll();
  switch (screen) {
    case MENU:
      if (from != NAME_ENTRY) menuActions_ = chance() < 0.3 ? 0 : pick(1, 4);
      break;
    case PLANNING:
      plannedLevel_ = match.level;
      if (match.level == 1) {
        // A new game: a new defender.
        skill_ = 0.25 + 0.7 * chance();
        giveUpLevel_ = pick(1, 7);
        marathon_ = chance() < marathonChance_;
        if (marathon_) {
          skill_ = 1.0;
          giveUpLevel_ = FARM_LEVEL + 2;
        }
      }
      break;
    case BATTLE:
      fireKey_ = FIRE_KEYS[pick(0, 6)];
      aimFrames_ = 0;
      dodgeFrames_ = 0;
      break;
    default:
      break;
  }
}

void MatchPlayer::planMenu() {
  queueWait(pick(2, 25));
  bool sessionOver = observer.frames >= sessionLength_;
  if (sessionOver) {
    if (chance() < 0.7) {
      queueClick(CENTRE_X, MENU_END_Y);
    } else {
      queue_.push_back({{InputEvent::ANSWER, 1},
                        {InputEvent::KEY_DOWN, vk::ESCAPE},
                        {InputEvent::KEY_UP, vk::ESCAPE}});
    }
    queueWait(5);
    return;
  }
  if (menuActions_ > 0) {
    --menuActions_;
    const int targets[] = {MENU_ATTACKER_Y, MENU_DEFENDER_Y, MENU_SWAP_Y,
                           MENU_SOUND_Y,    MENU_ATTACKER_Y, MENU_DEFENDER_Y};
    queueClick(CENTRE_X, targets[pick(0, 5)]);
    return;
  }
  gamesLeft_ = pick(1, 4);
  queueClick(CENTRE_X, MENU_START_Y);
}

void MatchPlayer::planNameEntry() {
  if (screenFrames_ > 1000) {
    queueTap(vk::RETURN);
    return;
  }
  // The first frame of the name entry discards earlier keys.
  queueWait(pick(1, 3));
  double how = chance();
  if (how < 0.5)
    queueTap(vk::BACK);  // the first Backspace clears the old name
  else if (how < 0.7)
    queueTap(vk::LEFT);  // so does the left arrow
  int length = chance() < 0.1 ? pick(11, 16) : pick(0, 10);
  constexpr int UNIT_COUNT = sizeof NAME_UNITS / sizeof NAME_UNITS[0] - 1;
  for (int i = 0; i < length; ++i) {
    char16_t unit = NAME_UNITS[pick(0, UNIT_COUNT - 1)];
    Frame frame{{InputEvent::TYPE, unit}};
    // A typed S is also an S key press, as on a real keyboard.
    if (unit == u's' || unit == u'S') {
      frame.push_back({InputEvent::KEY_DOWN, vk::KEY_S});
      frame.push_back({InputEvent::KEY_UP, vk::KEY_S});
    }
    queue_.push_back(frame);
    if (chance() < 0.3) queueWait(pick(1, 6));
    if (chance() < 0.05) queueTap(vk::BACK);
  }
  queueWait(pick(1, 10));
  queueTap(vk::RETURN);
  queueWait(2);
}

void MatchPlayer::planFleet() {
  if (screenFrames_ > 2000) {
    trouble_ = "the planning screen does not end (EP " +
               std::to_string(match.epBudget) + ", " +
               std::to_string(placedCount) + " ships placed)";
    return;
  }
  if (placedCount > 0) {
    // Hover on the finish button to read its tooltip, then click it.
    queue_.push_back({{InputEvent::MOVE, FINISH_X, BAR_Y}});
    queueWait(pick(0, 20));
    queueClick(FINISH_X, BAR_Y);
    queueWait(3);
    return;
  }

  const std::int32_t level = match.level;
  std::int32_t budget = match.epBudget;
  std::vector<int> offered;
  for (const auto &type : catalogue) {
    if (level >= type->minLevel) offered.push_back(type->id);
  }
  auto cost = [](int id) { return catalogue[id - 1]->cost; };
  if (budget < cost(1)) {
    trouble_ = "no ship affordable with " + std::to_string(budget) + " EP";
    return;
  }
  if (screenFrames_ < 2 && chance() < 0.1) {
    // The finish button refuses an empty plan.
    queueClick(FINISH_X, BAR_Y);
    queueWait(pick(1, 10));
  }

  // Cells in painting order and the class for each.
  std::vector<std::pair<int, int>> cells;
  std::vector<int> classes;
  // Random cells are drawn column first, in statements of their own, so
  // that every compiler plays the same game for a seed.
  auto randomCell = [&](int firstColumn, int lastColumn) {
    int column = pick(firstColumn, lastColumn);
    int row = pick(0, GRID_ROWS - 1);
    return std::make_pair(column, row);
  };
  auto add = [&](int column, int row, int id) {
    if (column < 0 || column >= GRID_COLUMNS || row < 0 || row >= GRID_ROWS)
      return;
    for (const auto &c : cells) {
      if (c == std::make_pair(column, row)) return;
    }
    cells.emplace_back(column, row);
    classes.push_back(id);
  };

  if (marathon_ && level < FARM_LEVEL) {
    auto [column, row] = randomCell(1, GRID_COLUMNS - 2);
    add(column, row, 1);
  } else if (marathon_ && level == FARM_LEVEL) {
    // Fighters in one column: their shots fall on a defender standing
    // below them.
    int column = pick(2, GRID_COLUMNS - 3);
    int count = std::min(2, budget / cost(3));
    for (int i = 0; i < count; ++i) add(column, GRID_ROWS - 1 - i, 3);
    if (cells.empty()) add(column, GRID_ROWS - 1, 1);
  } else {
    bool mixed = chance() < 0.4;
    int fixed = offered[pick(0, static_cast<int>(offered.size()) - 1)];
    auto classFor = [&]() {
      return mixed ? offered[pick(0, static_cast<int>(offered.size()) - 1)]
                   : fixed;
    };
    int shape = marathon_ ? 5 : pick(0, 5);
    switch (shape) {
      case 0: {  // one ship
        auto [column, row] = randomCell(0, GRID_COLUMNS - 1);
        add(column, row, classFor());
        break;
      }
      case 1: {  // a row
        int row = pick(0, GRID_ROWS - 1), start = pick(0, 8);
        for (int i = 0, n = pick(2, 16); i < n; ++i)
          add(start + i, row, classFor());
        break;
      }
      case 2: {  // a column
        int column = pick(0, GRID_COLUMNS - 1), start = pick(0, 12);
        for (int i = 0, n = pick(2, 12); i < n; ++i)
          add(column, start + i, classFor());
        break;
      }
      case 3: {  // a block
        int left = pick(0, 10), top = pick(0, 16);
        int width = pick(2, 6), height = pick(2, 6);
        for (int r = 0; r < height; ++r)
          for (int c = 0; c < width; ++c) add(left + c, top + r, classFor());
        break;
      }
      case 4:  // scattered
        for (int i = 0, n = pick(2, 30); i < n; ++i) {
          auto [column, row] = randomCell(0, GRID_COLUMNS - 1);
          add(column, row, classFor());
        }
        break;
      default:  // as much of the grid as the budget buys, row by row
        for (int r = 0; r < GRID_ROWS; ++r)
          for (int c = 0; c < GRID_COLUMNS; ++c)
            add(c, r, marathon_ ? 1 : classFor());
        break;
    }
  }

  // Keep what the budget pays for; now and then try a few ships more,
  // which the planning screen must refuse.
  std::int32_t left = budget;
  std::size_t keep = 0;
  while (keep < cells.size() && cost(classes[keep]) <= left) {
    left -= cost(classes[keep]);
    ++keep;
  }
  if (keep == 0) {  // the chosen class is too dear: one of the cheapest
    cells.resize(1);
    classes.assign(1, 1);
    keep = 1;
  }
  std::size_t extra =
      !marathon_ && chance() < 0.1 ? static_cast<std::size_t>(pick(1, 3)) : 0;
  cells.resize(std::min(cells.size(), keep + extra));
  classes.resize(cells.size());
  queuePaint(cells, classes);

  if (!marathon_ && cells.size() > 1 && chance() < 0.15) {
    // Erase one ship again with the delete tool.
    auto [column, row] = cells[pick(0, static_cast<int>(keep) - 1)];
    queueClick(DELETE_X, BAR_Y);
    queue_.push_back({{InputEvent::MOVE, cellCentre(column), cellCentre(row)},
                      {InputEvent::BUTTON_DOWN, 0}});
    queue_.push_back({{InputEvent::BUTTON_UP, 0}});
  }
}

void MatchPlayer::queuePaint(const std::vector<std::pair<int, int>> &cells,
                             const std::vector<int> &classes) {
  int selected = selectedClass;
  bool pressed = false;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (classes[i] != selected) {
      if (pressed) queue_.push_back({{InputEvent::BUTTON_UP, 0}});
      pressed = false;
      queueClick(classButtonX(classes[i]), BAR_Y);
      selected = classes[i];
    }
    Frame frame{{InputEvent::MOVE, cellCentre(cells[i].first),
                 cellCentre(cells[i].second)}};
    if (!pressed) frame.push_back({InputEvent::BUTTON_DOWN, 0});
    pressed = true;
    queue_.push_back(frame);
    // Now and then the button is let go between two ships.
    if (chance() < 0.05) {
      queue_.push_back({{InputEvent::BUTTON_UP, 0}});
      pressed = false;
    }
  }
  if (pressed) queue_.push_back({{InputEvent::BUTTON_UP, 0}});
}

void MatchPlayer::defend() {
  const float gunX = match.gunX;
  std::vector<Ship *> ships = match.ships.snapshot();
  bool givingUp = match.level >= giveUpLevel_;

  if (chance() < 0.0002) queueTap(vk::KEY_S);  // the sound, switched in battle

  if (givingUp || ships.empty()) {
    releaseAll();
    return;
  }

  // The lowest ship is the most dangerous one.
  Ship *target = ships.front();
  for (Ship *s : ships) {
    if (s->y > target->y) target = s;
  }
  if (--aimFrames_ <= 0) {
    aimFrames_ = pick(20, 60);
    std::normal_distribution<float> error(0.0f, (1.0f - skill_) * 40.0f);
    aimError_ = error(rng_);
  }
  float aimX = target->x + aimError_;

  // In the farming level the defender stands under the fleet, takes hits
  // down to two lives and misses three shots for every hit, for a large
  // budget in the next level.
  bool farming = marathon_ && match.level == FARM_LEVEL;
  bool takeHits = farming && match.defenderLives > 2 &&
                  match.hitsTaken < FULL_GRID_UNITS - (match.level + 1);
  bool missMore = farming && (takeHits || target->y < 450) &&
                  shotsFired < 3 * (match.shotsHit + 1) + 2;

  // Step aside from a ship's shot falling towards the gun.
  if (dodgeFrames_ > 0) {
    --dodgeFrames_;
    aimX = dodgeX_;
  } else if (!farming || match.defenderLives <= 2) {
    for (Shot *shot : match.shots.snapshot()) {
      if (shot->kind != SHIP_SHOT || shot->y > GUN_Y || shot->y < GUN_Y - 220 ||
          std::fabs(shot->x - gunX) > 40)
        continue;
      if (chance() < skill_) {
        dodgeX_ = shot->x < gunX ? shot->x + 72 : shot->x - 72;
        if (dodgeX_ < 16 || dodgeX_ > 496)
          dodgeX_ = shot->x < gunX ? shot->x - 72 : shot->x + 72;
        dodgeFrames_ = 40;
        aimX = dodgeX_;
      }
      break;
    }
  }

  setKey(vk::LEFT, aimX < gunX - 1.5f);
  setKey(vk::RIGHT, aimX > gunX + 1.5f);

  int key = fireKey_;
  bool fire;
  if (takeHits || missMore) {
    key = vk::LCONTROL;  // drifts off the column: a miss
    fire = true;
  } else {
    if (farming) key = vk::UP;
    bool onScreen = target->y > -10;
    bool aligned = std::fabs(gunX - target->x) < 10.0f;
    fire = onScreen && (aligned || chance() < (1.0 - skill_) * 0.3);
  }
  for (int k : {vk::UP, vk::LCONTROL, vk::RMENU, vk::LMENU, vk::RCONTROL}) {
    if (k != key) setKey(k, false);
  }
  setKey(key, fire);
}

void MatchPlayer::planResult() {
  queueWait(pick(10, 80));
  --gamesLeft_;
  bool sessionOver = observer.frames >= sessionLength_;
  if (gamesLeft_ > 0 && !sessionOver)
    queueClick(CENTRE_X, RESULT_SWAP_Y);
  else
    queueClick(CENTRE_X, RESULT_MENU_Y);
  queueWait(5);
}

}  // namespace headless
