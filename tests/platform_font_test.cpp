/*
 * Exercises turning UTF-8 bytes into characters, the drawn glyphs and widths of a built-in and a
 * TrueType face, and the search that decides which of the two a game gets. Tests that need a real
 * font ask systemFontFile() for one and skip when it finds none, so the suite also runs on a
 * machine without such a font. The search tests steer the lookup through the environment: windir
 * names a Windows folder to try, and FONTCONFIG_FILE replaces fontconfig's own configuration.
 * Those variables are shared by the whole process, so changes are either undone by a scope object
 * or made in a child process that exits afterwards.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/text/FontFace.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

const std::string kSample = "Kämpfe um den Mars";

// Every character the game's German text may use.
std::u32string gameCharacters() {
  // Code points 32 to 126 give 95 characters and the German letters add 7, so loops over the
  // result visit 102.
  std::u32string chars;
  for (char32_t c = 32; c <= 126; ++c) chars.push_back(c);
  chars += U"ÄÖÜäöüß";
  return chars;
}

class TempFolder {
 public:
  TempFolder() {
    std::string pattern =
        (fs::temp_directory_path() / "vortanox_font_XXXXXX").string();
    // mkdtemp replaces the X's inside the string itself, so the name is only known after the call.
    // On failure path_ stays empty, which the destructor and WindowsFolderTest check for.
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempFolder() {
    // The overload taking an error code is used because an exception leaving a destructor would
    // end the test process.
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  // A copy would own the same folder, and whichever object died first would delete it under the
  // other.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Sets (or with nullopt unsets) a variable and restores it afterwards.
class ScopedEnv {
 public:
  // Only the pointer to the name is kept, so the name must outlive the object; a string literal
  // does.
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // The old value is copied into a string at once, because the pointer from getenv may not
    // survive the setenv that follows. If the variable was not set, old_ stays empty and the
    // destructor unsets it again.
    if (const char* old = std::getenv(name)) old_ = old;
    set(value);
  }
  ~ScopedEnv() { set(old_); }

 private:
  void set(const std::optional<std::string>& value) {
    if (value) {
      setenv(name_, value->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  const char* name_;
  std::optional<std::string> old_;
};

// The system's match, with the Windows folder out of the way. Remembered in
// the environment so a re-run test process (death tests) need not start
// fontconfig before it has pointed it at a test configuration.
std::string systemFontFile() {
  constexpr const char* kRemembered = "VORTANOX_TEST_SYSTEM_FONT";
  // An empty remembered value is returned too: it records that an earlier search found no font, so
  // the search is not repeated.
  if (const char* known = std::getenv(kRemembered)) return known;
  // Without windir the search cannot pick a Windows font. The scope object puts the variable back
  // when the function returns.
  ScopedEnv noWindows("windir", std::nullopt);
  const std::string path = FontFace::findFontFile();
  setenv(kRemembered, path.c_str(), 1);
  return path;
}

// Copies `font` to <windir>/fonts/Arial.ttf.
fs::path installArial(const fs::path& windir, const std::string& font) {
  fs::create_directories(windir / "fonts");
  const fs::path arial = windir / "fonts" / "Arial.ttf";
  fs::copy_file(font, arial);
  return arial;
}

std::string toBackslashes(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// ---------------------------------------------------------------- UTF-8

struct Utf8Case {
  const char* name;
  std::string bytes;
  std::u32string expected;
};

// GoogleTest finds this by its name and argument type and uses it to print a parameter, so
// messages show the case's name instead of raw, possibly invalid bytes.
void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }

class DecodeUtf8Test : public testing::TestWithParam<Utf8Case> {};

TEST_P(DecodeUtf8Test, DecodesOrReplaces) {
  EXPECT_EQ(decodeUtf8(GetParam().bytes), GetParam().expected);
}

// The expected count of U+FFFD follows one rule: a valid beginning that is cut short becomes a
// single mark, while bytes that can never belong to a valid sequence get one each. So E2 82 at the
// end gives one mark, but E0 80 AF gives three, since 80 may not follow E0. When adding cases,
// remember that a \x escape swallows every hex digit after it, so a following letter from a to f
// needs a split literal.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeUtf8Test,
    testing::Values(
        Utf8Case{"empty", "", U""}, Utf8Case{"ascii", "EP: 15", U"EP: 15"},
        Utf8Case{"umlaut", "K\xC3\xA4mpfe", U"K\u00E4mpfe"},
        Utf8Case{"sharpS", "\xC3\x9F", U"\u00DF"},
        Utf8Case{"threeBytes", "\xE2\x82\xAC", U"\u20AC"},
        Utf8Case{"fourBytes", "\xF0\x9F\x9A\x80", U"\U0001F680"},
        Utf8Case{"largest", "\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
        Utf8Case{"truncatedAtEnd", "a\xE2\x82", U"a\uFFFD"},
        Utf8Case{"truncatedLead", "\xC3", U"\uFFFD"},
        Utf8Case{"truncatedBeforeAscii", "\xC3x", U"\uFFFDx"},
        Utf8Case{"truncatedBeforeLead", "\xE2\x82\xC3\xA4", U"\uFFFD\u00E4"},
        Utf8Case{"strayContinuation", "\x80z", U"\uFFFDz"},
        Utf8Case{"overlongSlash", "\xC0\xAF", U"\uFFFD\uFFFD"},
        Utf8Case{"overlongThreeBytes", "\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD"},
        Utf8Case{"surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
        Utf8Case{"aboveUnicode", "\xF4\x90\x80\x80",
                 U"\uFFFD\uFFFD\uFFFD\uFFFD"},
        Utf8Case{"invalidByte", "\xFF\xFE", U"\uFFFD\uFFFD"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------- built-in face

TEST(BuiltinFontTest, LineHeightIsThePixelSize) {
  for (int size : {24, 30, 36, 48}) {
    auto face = FontFace::builtin(size);
    EXPECT_EQ(face->lineHeight(), size) << size;
    EXPECT_TRUE(face->isBuiltin());
    EXPECT_EQ(face->description(), "built-in");
    // Umlaut dots and descenders stay inside the line.
    for (char32_t c : gameCharacters()) {
      const Glyph& g = face->glyph(c);
      EXPECT_GE(g.top, 0) << size << " U+" << std::hex << int(c);
      EXPECT_LE(g.top + g.height, size) << size << " U+" << std::hex << int(c);
    }
  }
}

TEST(BuiltinFontTest, EveryGameCharacterIsDrawnCrisply) {
  auto face = FontFace::builtin(24);
  for (char32_t c : gameCharacters()) {
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << int(c));
    const Glyph& g = face->glyph(c);
    EXPECT_GT(g.advance, 0);
    // Coverage holds one byte per pixel, row after row without padding; other tests here index and
    // slice it on that basis.
    ASSERT_EQ(g.coverage.size(), size_t(g.width) * g.height);
    EXPECT_TRUE(std::all_of(g.coverage.begin(), g.coverage.end(),
                            [](int v) { return v == 0 || v == 255; }));
    const bool inked =
        std::count(g.coverage.begin(), g.coverage.end(), 255) > 0;
    EXPECT_EQ(inked, c != U' ');
  }
}

TEST(BuiltinFontTest, NoTwoCharactersLookAlike) {
  auto face = FontFace::builtin(24);
  // The top offset is part of the key, so the same picture at two heights in the line counts as
  // two different characters.
  std::map<std::pair<int, std::vector<std::uint8_t>>, char32_t> seen;
  for (char32_t c : gameCharacters()) {
    const Glyph& g = face->glyph(c);
    // When the key is already there, emplace leaves the map alone and returns the earlier entry,
    // which lets the message name both characters.
    auto [at, added] = seen.emplace(std::pair(g.top, g.coverage), c);
    EXPECT_TRUE(added) << "U+" << std::hex << int(c) << " looks like U+"
                       << int(at->second);
  }
}

TEST(BuiltinFontTest, UmlautIsItsLetterWithDotsAbove) {
  auto face = FontFace::builtin(24);
  const std::pair<char32_t, char32_t> pairs[] = {{U'Ä', U'A'}, {U'Ö', U'O'},
                                                 {U'Ü', U'U'}, {U'ä', U'a'},
                                                 {U'ö', U'o'}, {U'ü', U'u'}};
  for (auto [umlaut, letter] : pairs) {
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << int(umlaut));
    const Glyph& u = face->glyph(umlaut);
    const Glyph& l = face->glyph(letter);
    // These three checks must hold before the slicing below. Equal widths and equal bottom edges,
    // with the umlaut starting higher, mean that it has more rows and that its last rows line up
    // with the letter's.
    ASSERT_EQ(u.width, l.width);
    ASSERT_LT(u.top, l.top);
    ASSERT_EQ(u.top + u.height, l.top + l.height);
    // Rows are stored top to bottom, so the letter is the tail of the umlaut's pixels. With a
    // width of 10 and heights of 18 and 14, the last 140 of 180 bytes are the letter and the first
    // 40 hold the dots.
    const std::vector<std::uint8_t> lowerPart(
        u.coverage.end() - l.coverage.size(), u.coverage.end());
    EXPECT_EQ(lowerPart, l.coverage);
    const std::vector<std::uint8_t> dots(u.coverage.begin(),
                                         u.coverage.end() - l.coverage.size());
    EXPECT_NE(std::count(dots.begin(), dots.end(), 255), 0);
  }
}

TEST(BuiltinFontTest, DoubleSizeDoublesEveryPixel) {
  auto small = FontFace::builtin(24);
  auto large = FontFace::builtin(48);
  for (char32_t c : gameCharacters()) {
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << int(c));
    const Glyph& s = small->glyph(c);
    const Glyph& l = large->glyph(c);
    ASSERT_EQ(l.width, 2 * s.width);
    ASSERT_EQ(l.height, 2 * s.height);
    EXPECT_EQ(l.top, 2 * s.top);
    EXPECT_EQ(l.left, 2 * s.left);
    EXPECT_EQ(l.advance, 2 * s.advance);
    for (int y = 0; y < l.height; ++y) {
      for (int x = 0; x < l.width; ++x) {
        // Integer division maps each 2 by 2 block of the large glyph to one small pixel: large (5,
        // 3) reads small (2, 1), as do (4, 2), (4, 3) and (5, 2).
        ASSERT_EQ(l.coverage[y * l.width + x],
                  s.coverage[(y / 2) * s.width + x / 2])
            << x << "," << y;
      }
    }
  }
}

TEST(BuiltinFontTest, UnknownCharactersShowOneVisibleBox) {
  auto face = FontFace::builtin(24);
  // Taken as a copy, so the comparisons below do not depend on a reference surviving the many
  // later glyph() calls.
  const Glyph han = face->glyph(U'\u4E2D');
  const Glyph& rocket = face->glyph(U'\U0001F680');
  EXPECT_GT(han.advance, 0);
  EXPECT_NE(std::count(han.coverage.begin(), han.coverage.end(), 255), 0);
  EXPECT_EQ(rocket.coverage, han.coverage);
  for (char32_t c : gameCharacters()) {
    EXPECT_NE(face->glyph(c).coverage, han.coverage)
        << "U+" << std::hex << int(c);
  }
}

TEST(BuiltinFontTest, TextWidthCountsCharactersNotBytes) {
  auto face = FontFace::builtin(24);
  const float advance = face->glyph(U'K').advance;
  // The sample has 18 characters but 19 bytes, as the ä takes two, so counting bytes would come
  // out one advance too wide. Multiplying the advance of K also requires the built-in face to be
  // equally wide for each character in the sample.
  EXPECT_EQ(face->textWidth(kSample), 18 * advance);
  EXPECT_EQ(face->textWidth("\xC3\x9F\xC3\x9F"), 2 * advance);
  EXPECT_EQ(face->textWidth(""), 0);
}

// ---------------------------------------------------------- TrueType face

class RealFontTest : public testing::Test {
 protected:
  void SetUp() override {
    path_ = systemFontFile();
    // Skipping in SetUp keeps the test body from running, so tests may use face_ without checking
    // it for null.
    if (path_.empty()) GTEST_SKIP() << "no Arial-compatible font installed";
    std::string error;
    face_ = FontFace::openFile(path_, 24, error);
    ASSERT_NE(face_, nullptr) << error;
  }
  std::string path_;
  std::unique_ptr<FontFace> face_;
};

TEST_F(RealFontTest, DescribesItsFile) {
  EXPECT_FALSE(face_->isBuiltin());
  EXPECT_EQ(face_->description(), path_);
}

TEST_F(RealFontTest, LineHeightIsPlausibleForTwentyFourPixels) {
  EXPECT_GE(face_->lineHeight(), 24);
  EXPECT_LE(face_->lineHeight(), 30);
}

TEST_F(RealFontTest, TextWidthIsTheSumOfWholePixelAdvances) {
  float sum = 0;
  for (char32_t c : decodeUtf8(kSample)) {
    const float advance = face_->glyph(c).advance;
    // Whole-number advances also keep the float sum exact, which is why the total can be compared
    // with EXPECT_EQ below.
    EXPECT_EQ(advance, float(int(advance))) << "U+" << std::hex << int(c);
    sum += advance;
  }
  EXPECT_GT(sum, 0);
  EXPECT_EQ(face_->textWidth(kSample), sum);
}

TEST_F(RealFontTest, GlyphsSitOnOneBaselineMeasuredFromTheLineTop) {
  const Glyph& H = face_->glyph(U'H');
  const Glyph& E = face_->glyph(U'E');
  const Glyph& x = face_->glyph(U'x');
  const Glyph& g = face_->glyph(U'g');
  const Glyph& A = face_->glyph(U'Ä');
  // Offsets grow downwards from the top of the line, so top plus height is a glyph's lower edge. H
  // has no descender, which makes its lower edge the baseline for the other letters.
  const int baseline = H.top + H.height;
  EXPECT_GE(H.top, 0);
  EXPECT_LE(H.top, face_->lineHeight() / 3);
  EXPECT_EQ(E.top + E.height, baseline);
  EXPECT_EQ(x.top + x.height, baseline);
  EXPECT_GT(x.top, H.top);  // x-height lies below cap height
  EXPECT_GT(g.top + g.height, baseline);
  EXPECT_LE(g.top + g.height, face_->lineHeight());
  EXPECT_GE(A.top, 0);  // umlaut dots stay inside the line
  EXPECT_LT(A.top, H.top);
}

TEST_F(RealFontTest, GlyphsAreAntiAliased) {
  const Glyph& o = face_->glyph(U'O');
  ASSERT_EQ(o.coverage.size(), size_t(o.width) * o.height);
  EXPECT_TRUE(std::any_of(o.coverage.begin(), o.coverage.end(),
                          [](int v) { return v > 0 && v < 255; }));
  EXPECT_NE(std::count(o.coverage.begin(), o.coverage.end(), 255), 0);
}

TEST_F(RealFontTest, MissingCharactersBecomeQuestionMarks) {
  const Glyph& question = face_->glyph(U'?');
  const Glyph& han = face_->glyph(U'\u4E2D');
  EXPECT_GT(han.advance, 0);
  EXPECT_EQ(han.advance, question.advance);
  EXPECT_EQ(han.coverage, question.coverage);
  // Umlauts exist in the font and must not be replaced.
  EXPECT_NE(face_->glyph(U'ä').coverage, question.coverage);
}

TEST_F(RealFontTest, CachedGlyphsStayPut) {
  const Glyph* first = &face_->glyph(U'A');
  // The pixels are copied because an unchanged address alone would not show that the glyph behind
  // it had been overwritten.
  const std::vector<std::uint8_t> pixels = first->coverage;
  // Requests 736 different characters, enough to make a cache grow; callers hold references from
  // glyph(), so growth must not move earlier entries.
  for (char32_t c = 0x20; c < 0x300; ++c) face_->glyph(c);
  EXPECT_EQ(&face_->glyph(U'A'), first);
  EXPECT_EQ(first->coverage, pixels);
}

TEST(OpenFontFileTest, RejectsWhatIsNoFont) {
  TempFolder folder;
  const fs::path text = folder.path() / "readme.ttf";
  std::ofstream(text) << "Dies ist keine Schrift.\n";
  const fs::path empty = folder.path() / "empty.ttf";
  // The braces matter: with parentheses this would declare a second variable called empty instead
  // of creating the file.
  std::ofstream{empty};
  const fs::path paths[] = {folder.path() / "missing.ttf", text, empty,
                            folder.path()};
  for (const fs::path& path : paths) {
    std::string error;
    EXPECT_EQ(FontFace::openFile(path.string(), 24, error), nullptr) << path;
    EXPECT_NE(error.find(path.string()), std::string::npos) << error;
  }
}

// ---------------------------------------------------------- font search

class WindowsFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    font_ = systemFontFile();
    if (font_.empty()) GTEST_SKIP() << "no font to copy";
    ASSERT_FALSE(folder_.path().empty());
  }
  std::string font_;
  TempFolder folder_;
};

TEST_F(WindowsFolderTest, FindsArialInTheFontsFolder) {
  const fs::path windir = folder_.path() / "Windows";
  const fs::path arial = installArial(windir, font_);
  // Backslashes are ordinary file name characters outside Windows, so the last two spellings only
  // lead to the font if the search converts them. The final one also ends in a separator.
  const std::string spellings[] = {windir.string(),
                                   toBackslashes(windir.string()),
                                   toBackslashes(windir.string()) + "\\"};
  for (const std::string& spelling : spellings) {
    ScopedEnv env("windir", spelling);
    const std::string found = FontFace::findFontFile();
    EXPECT_EQ(found.find('\\'), std::string::npos) << found;
    std::error_code ec;
    // Compares the files themselves, since a trailing separator in windir may leave a doubled
    // slash in the path. With the error code, a missing file gives false instead of an exception.
    EXPECT_TRUE(fs::equivalent(found, arial, ec))
        << spelling << " -> " << found;
    EXPECT_EQ(FontFace::loadGameFont(24)->description(), found);
  }
}

TEST_F(WindowsFolderTest, FallsBackToFontconfigWithoutArialThere) {
  const fs::path noFile = folder_.path() / "NoFile";
  // Something called Arial.ttf exists here but is no regular file, so a search that only tests for
  // existence would wrongly accept it.
  fs::create_directories(noFile / "fonts" / "Arial.ttf");  // a folder
  const std::string spellings[] = {(folder_.path() / "Nowhere").string(),
                                   noFile.string(),
                                   toBackslashes(noFile.string()), ""};
  for (const std::string& spelling : spellings) {
    ScopedEnv env("windir", spelling);
    EXPECT_EQ(FontFace::findFontFile(), font_) << spelling;
  }
}

// Runs in a fresh process so fontconfig reads only a configuration listing
// the fonts of `copied` (none when empty). Returns the exit code.
int searchWithOnlyFont(const std::string& copied, bool expectFound) {
  TempFolder folder;
  const fs::path fonts = folder.path() / "fonts";
  fs::create_directories(fonts);
  fs::path copy;
  if (!copied.empty()) {
    copy = fonts / fs::path(copied).filename();
    fs::copy_file(copied, copy);
  }
  const fs::path config = folder.path() / "fonts.conf";
  // The unnamed stream closes at the end of the statement, so the configuration is fully written
  // before fontconfig reads it. The cache goes into the temporary folder too, and is removed with
  // it.
  std::ofstream(config) << "<?xml version=\"1.0\"?>\n"
                        << "<fontconfig><dir>" << fonts.string()
                        << "</dir><cachedir>"
                        << (folder.path() / "cache").string()
                        << "</cachedir></fontconfig>\n";
  // Must come before the first search in this process, because fontconfig loads its configuration
  // once and keeps it. Nothing restores the two variables, as the process exits after this
  // function.
  setenv("FONTCONFIG_FILE", config.string().c_str(), 1);
  setenv("windir", (folder.path() / "Nowhere").string().c_str(), 1);

  const std::string found = FontFace::findFontFile();
  const std::string expected = expectFound ? copy.string() : "";
  auto face = FontFace::loadGameFont(24);
  // The search result and the loaded face are checked together: a found font must be the one
  // actually loaded, and without one the loader must still return a face, the built-in one.
  const bool ok = found == expected && face->isBuiltin() == !expectFound &&
                  (!expectFound || face->description() == expected);
  if (!ok) {
    std::cerr << "found \"" << found << "\", expected \"" << expected
              << "\", loaded " << face->description() << "\n";
  }
  return ok ? 0 : 1;
}

class IsolatedFontconfigTest : public testing::Test {
 protected:
  void SetUp() override {
    // In this style the death test starts the test program again instead of just forking, so the
    // child has a fontconfig that has not been initialised yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Runs in the parent before EXPECT_EXIT, which leaves the path in the environment the child
    // inherits. The child repeats SetUp and takes the path from there without touching fontconfig.
    sans_ = systemFontFile();
    if (sans_.empty()) GTEST_SKIP() << "no Arial-compatible font installed";
  }
  std::string sans_;
};

TEST_F(IsolatedFontconfigTest, AcceptsMetricCompatibleFont) {
  // The statement runs only in the child; std::exit turns the function's result into the exit code
  // that the parent compares with 0.
  EXPECT_EXIT(std::exit(searchWithOnlyFont(sans_, true)),
              testing::ExitedWithCode(0), "");
}

TEST_F(IsolatedFontconfigTest, RejectsAnyOtherFamily) {
  // Looks for the serif font beside the sans one; where the system keeps it elsewhere, the test is
  // skipped.
  const fs::path serif =
      fs::path(sans_).parent_path() / "LiberationSerif-Regular.ttf";
  if (!fs::is_regular_file(serif)) GTEST_SKIP() << "no " << serif;
  EXPECT_EXIT(std::exit(searchWithOnlyFont(serif.string(), false)),
              testing::ExitedWithCode(0), "");
}

TEST_F(IsolatedFontconfigTest, NoFontAtAllGivesTheBuiltinFace) {
  EXPECT_EXIT(std::exit(searchWithOnlyFont("", false)),
              testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace platform
