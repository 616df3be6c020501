// The computer against itself at every pairing of strengths: seeded
// matches, headless and without drawing, each from the menu through two
// games (the first player attacks, the seats swap on the result screen,
// the other attacks) and back to the menu, as the computer plays them in
// both seats. Prints the level each defence reached, the game's own score,
// which strength won the matches, and how fast and how cheaply it ran.
//
// Usage: strength_table --data <data folder> [--matches N] [--seed S]
//                       [--jobs J] [--max-frames F] [--list]
// Match i of every pairing plays seed S + i, so a seed replays a match.
// The exit status is 1 when a match did not finish within F frames. --list
// prints every match on stderr: first and second strength, match, the
// levels where the second's and the first's defence fell, the scores,
// frames, the computer's thinking frames and nanoseconds, its worst frame,
// finished.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "computer/ComputerSeats.h"
#include "core/GameState.h"
#include "tools/headless/HeadlessGame.h"

namespace {

struct Options {
  std::string data = "D";
  int matches = 100;
  std::uint64_t seed = 1;
  int jobs = 2;
  std::int64_t maxFrames = 400000;
  bool list = false;  // every match's line on stderr
};

// One match: the first player (strength `first`) attacks the second.
struct MatchResult {
  int first = 0, second = 0;
  int index = 0;
  int levelSecondDefends = 0;  // where the second player's defence fell
  int levelFirstDefends = 0;
  int scoreFirst = 0, scoreSecond = 0;
  long long frames = 0;
  long long thinkingFrames = 0, thinkingNanos = 0, worstNanos = 0;
  bool finished = false;
};

const char* const FIRST = "Erster";
const char* const SECOND = "Zweiter";

MatchResult playMatch(const Options& o, int first, int second, int index) {
  MatchResult r;
  r.first = first;
  r.second = second;
  r.index = index;
  std::string error;
  auto game = headless::HeadlessGame::start(
      o.data, o.seed + static_cast<std::uint64_t>(index), error);
  if (!game) {
    std::fprintf(stderr, "strength_table: %s\n", error.c_str());
    std::exit(2);
  }
  game->graphics().setDrawingEnabled(false);
  match.attackerName = FIRST;
  match.defenderName = SECOND;
  match.attackerComputer = first;
  match.defenderComputer = second;

  ScreenState last = match.screenState;
  int results = 0;
  bool started = false;
  for (; r.frames < o.maxFrames; ++r.frames) {
    game->frame();
    const ScreenState now = match.screenState;
    if (now != last && now == RESULT) {
      ++results;
      const int level = match.level;
      if (match.defenderName == SECOND) {
        r.levelSecondDefends = level;
      } else {
        r.levelFirstDefends = level;
      }
    }
    if (now != MENU) started = true;
    last = now;
    if (started && now == MENU && results >= 2) {
      r.finished = true;
      break;
    }
  }
  const bool firstAttacks = match.attackerName == FIRST;
  r.scoreFirst = firstAttacks ? match.attackerScore : match.defenderScore;
  r.scoreSecond = firstAttacks ? match.defenderScore : match.attackerScore;
  const ComputerThinking& t = computerThinking();
  r.thinkingFrames = t.frames;
  r.thinkingNanos = t.totalNanos;
  r.worstNanos = t.worstNanos;
  return r;
}

std::string line(const MatchResult& r) {
  char text[256];
  std::snprintf(text, sizeof text,
                "%d %d %d %d %d %d %d %lld %lld %lld %lld %d\n", r.first,
                r.second, r.index, r.levelSecondDefends, r.levelFirstDefends,
                r.scoreFirst, r.scoreSecond, r.frames, r.thinkingFrames,
                r.thinkingNanos, r.worstNanos, r.finished ? 1 : 0);
  return text;
}

bool parseLine(const char* text, MatchResult& r) {
  int finished = 0;
  if (std::sscanf(text, "%d %d %d %d %d %d %d %lld %lld %lld %lld %d", &r.first,
                  &r.second, &r.index, &r.levelSecondDefends,
                  &r.levelFirstDefends, &r.scoreFirst, &r.scoreSecond,
                  &r.frames, &r.thinkingFrames, &r.thinkingNanos, &r.worstNanos,
                  &finished) != 12) {
    return false;
  }
  r.finished = finished != 0;
  return true;
}

const char* word(int strength) {
  static const char* const WORDS[] = {"Mensch", "leicht", "mittel", "schwer"};
  return WORDS[strength];
}

double median(std::vector<int> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

int usage() {
  std::fprintf(stderr,
               "usage: strength_table --data <data folder> [--matches N] "
               "[--seed S] [--jobs J] [--max-frames F] [--list]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--list") {
      o.list = true;
      continue;
    }
    if (i + 1 >= argc) return usage();
    const char* value = argv[++i];
    if (arg == "--data") {
      o.data = value;
    } else if (arg == "--matches") {
      o.matches = std::atoi(value);
    } else if (arg == "--seed") {
      o.seed = std::strtoull(value, nullptr, 10);
    } else if (arg == "--jobs") {
      o.jobs = std::max(1, std::atoi(value));
    } else if (arg == "--max-frames") {
      o.maxFrames = std::atoll(value);
    } else {
      return usage();
    }
  }
  if (o.matches < 1) return usage();

  // Every (pairing, match) is one job; the children take every J-th.
  struct Job {
    int first, second, index;
  };
  std::vector<Job> jobs;
  for (int first = COMPUTER_LEICHT; first <= COMPUTER_SCHWER; ++first)
    for (int second = COMPUTER_LEICHT; second <= COMPUTER_SCHWER; ++second)
      for (int index = 0; index < o.matches; ++index)
        jobs.push_back({first, second, index});

  const auto begun = std::chrono::steady_clock::now();
  std::vector<FILE*> pipes;
  std::vector<pid_t> children;
  for (int k = 0; k < o.jobs; ++k) {
    int fds[2];
    if (pipe(fds) != 0) return 2;
    const pid_t pid = fork();
    if (pid < 0) return 2;
    if (pid == 0) {
      close(fds[0]);
      FILE* out = fdopen(fds[1], "w");
      for (std::size_t j = static_cast<std::size_t>(k); j < jobs.size();
           j += static_cast<std::size_t>(o.jobs)) {
        const Job& job = jobs[j];
        std::fputs(line(playMatch(o, job.first, job.second, job.index)).c_str(),
                   out);
        std::fflush(out);
      }
      std::fclose(out);
      _exit(0);
    }
    close(fds[1]);
    pipes.push_back(fdopen(fds[0], "r"));
    children.push_back(pid);
  }
  std::vector<MatchResult> results;
  for (FILE* in : pipes) {
    char text[256];
    while (std::fgets(text, sizeof text, in)) {
      MatchResult r;
      if (parseLine(text, r)) results.push_back(r);
      if (o.list) std::fputs(text, stderr);
    }
    std::fclose(in);
  }
  for (pid_t pid : children) waitpid(pid, nullptr, 0);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begun)
          .count();
  if (results.size() != jobs.size()) {
    std::fprintf(stderr, "strength_table: %zu of %zu matches came back\n",
                 results.size(), jobs.size());
    return 2;
  }

  // Levels by (attacker, defender); matches won by (first, second).
  std::map<std::pair<int, int>, std::vector<int>> levels;
  std::map<std::pair<int, int>, std::array<int, 3>> outcome;  // won drawn lost
  std::map<std::pair<int, int>, std::pair<long, long>> score;
  long long frames = 0, thinkingFrames = 0, thinkingNanos = 0, worst = 0;
  int unfinished = 0;
  for (const MatchResult& r : results) {
    levels[{r.first, r.second}].push_back(r.levelSecondDefends);
    levels[{r.second, r.first}].push_back(r.levelFirstDefends);
    // The longer defence wins the match.
    const int i = r.levelFirstDefends > r.levelSecondDefends    ? 0
                  : r.levelFirstDefends == r.levelSecondDefends ? 1
                                                                : 2;
    ++outcome[{r.first, r.second}][i];
    score[{r.first, r.second}].first += r.scoreFirst;
    score[{r.first, r.second}].second += r.scoreSecond;
    frames += r.frames;
    thinkingFrames += r.thinkingFrames;
    thinkingNanos += r.thinkingNanos;
    worst = std::max(worst, r.worstNanos);
    if (!r.finished) ++unfinished;
  }

  std::printf(
      "The computer against itself: %d matches per pairing, seeds %llu to "
      "%llu.\nA match: the first player attacks, the seats swap, the "
      "second attacks.\n\n",
      o.matches, static_cast<unsigned long long>(o.seed),
      static_cast<unsigned long long>(o.seed + o.matches - 1));
  std::printf(
      "Level in which the defence fell, mean (median), %d games each\n"
      "%-20s %-14s %-14s %-14s\n",
      2 * o.matches, "attacker \\ defender", word(1), word(2), word(3));
  for (int a = COMPUTER_LEICHT; a <= COMPUTER_SCHWER; ++a) {
    std::printf("%-20s", word(a));
    for (int d = COMPUTER_LEICHT; d <= COMPUTER_SCHWER; ++d) {
      const std::vector<int>& v = levels[{a, d}];
      double sum = 0;
      for (int level : v) sum += level;
      char cell[32];
      std::snprintf(cell, sizeof cell, "%.2f (%.1f)",
                    v.empty() ? 0.0 : sum / static_cast<double>(v.size()),
                    median(v));
      std::printf(" %-14s", cell);
    }
    std::printf("\n");
  }
  std::printf(
      "\nMatches won / drawn / lost by the first player (its defence "
      "lasted longer / as long / shorter),\nand the game's own score "
      "summed over the matches (first : second)\n%-20s %-22s %-22s "
      "%-22s\n",
      "first \\ second", word(1), word(2), word(3));
  for (int f = COMPUTER_LEICHT; f <= COMPUTER_SCHWER; ++f) {
    std::printf("%-20s", word(f));
    for (int s = COMPUTER_LEICHT; s <= COMPUTER_SCHWER; ++s) {
      const auto& w = outcome[{f, s}];
      const auto& sc = score[{f, s}];
      char cell[48];
      std::snprintf(cell, sizeof cell, "%d/%d/%d  %ld:%ld", w[0], w[1], w[2],
                    sc.first, sc.second);
      std::printf(" %-22s", cell);
    }
    std::printf("\n");
  }
  std::printf(
      "\n%lld frames (%.0f minutes of play) in %.1f s on %d processes: "
      "%.0f times real time\n",
      frames, static_cast<double>(frames) * 0.016 / 60.0, seconds, o.jobs,
      static_cast<double>(frames) * 0.016 / seconds);
  std::printf(
      "The computer's thinking: %.4f ms per frame it played a seat on "
      "average, %.3f ms at worst\n",
      thinkingFrames ? thinkingNanos / 1e6 / static_cast<double>(thinkingFrames)
                     : 0.0,
      worst / 1e6);
  if (unfinished > 0) {
    std::printf("%d matches did not finish within %lld frames\n", unfinished,
                static_cast<long long>(o.maxFrames));
    return 1;
  }
  return 0;
}
