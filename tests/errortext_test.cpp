#include "debug/errortext.h"

#include "debug/errorscreen.h"
#include "debug/sourceannotation.h"
#include "support/testenvironment.h"

#include <gtest/gtest.h>

#include <SDL_ttf.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace {
std::filesystem::path fontFile()
{
    return ErrorScreen::fontPath();
}

struct Pixel
{
    std::uint8_t r, g, b, a;
};

// Rows counted from the bottom, as the bytes are stored.
Pixel at(const ErrorText::Image &image, int x, int row)
{
    const std::uint8_t *p = image.rgba.data() + (std::size_t(row) * std::size_t(image.width) + std::size_t(x)) * 4;
    return {p[0], p[1], p[2], p[3]};
}

bool isBackground(Pixel pixel)
{
    return pixel.g == 0;
}

// The right-most column holding some glyph pixel in rows [from, to), or -1.
int inkRight(const ErrorText::Image &image, int from, int to)
{
    int right = -1;
    for (int row = from; row < to; ++row)
        for (int x = 0; x < image.width; ++x)
            if (!isBackground(at(image, x, row)))
                right = std::max(right, x);
    return right;
}

class ErrorTextTest : public testing::Test
{
protected:
    ErrorText text{fontFile()};
};
}

TEST_F(ErrorTextTest, DrawsYellowOnRedWithTheFirstLineOnTop)
{
    const ErrorText::Image image = text.render("0:12(3): error: `colour' undeclared\nx");
    ASSERT_EQ(image.height, 2 * text.lineHeight());
    ASSERT_EQ(image.rgba.size(), std::size_t(image.width) * std::size_t(image.height) * 4);
    int yellow = 0;
    for (int row = 0; row < image.height; ++row)
        for (int x = 0; x < image.width; ++x) {
            // Anti-aliasing mixes the two colours: red stays full, blue stays off.
            const Pixel pixel = at(image, x, row);
            ASSERT_EQ(pixel.r, 255) << x << ", " << row;
            ASSERT_EQ(pixel.b, 0) << x << ", " << row;
            ASSERT_EQ(pixel.a, 255) << x << ", " << row;
            yellow += pixel.g == 255;
        }
    EXPECT_GT(yellow, 50);

    // Bottom row first: the long first line is in the upper half of the rows, "x" below it.
    const int half = image.height / 2;
    EXPECT_GT(inkRight(image, half, image.height), image.width * 3 / 4);
    EXPECT_GE(inkRight(image, 0, half), 0);
    EXPECT_LT(inkRight(image, 0, half), image.width / 8);
}

TEST_F(ErrorTextTest, TheWidestLineSetsTheWidth)
{
    const int wide = text.render("a much longer line").width;
    const int narrow = text.render("short").width;
    ASSERT_GT(wide, narrow);
    EXPECT_EQ(text.render("short\na much longer line\nshort").width, wide);
    EXPECT_EQ(text.render("a much longer line\nshort").width, wide);
}

TEST_F(ErrorTextTest, EveryLineKeepsItsHeight)
{
    const struct
    {
        const char *text;
        int lines;
    } cases[] = {
        {"", 1},
        {"one", 1},
        {"one\n", 2},
        {"one\n\nthree", 3},
        {"\n\n", 3},
        {"one\r\ntwo\r\n", 3},
    };
    for (const auto &c : cases)
        EXPECT_EQ(text.render(c.text).height, c.lines * text.lineHeight()) << '"' << c.text << '"';
}

TEST_F(ErrorTextTest, CrlfLinesDrawAsTheirText)
{
    const ErrorText::Image crlf = text.render("one\r\n\ttwo\r");
    const ErrorText::Image lf = text.render("one\n    two");
    EXPECT_EQ(crlf.width, lf.width);
    EXPECT_EQ(crlf.rgba, lf.rgba);
}

TEST_F(ErrorTextTest, TabsBecomeSpacesToTheNextStop)
{
    const ErrorText::Image tabbed = text.render("\tx\nab\tx");
    const ErrorText::Image spaced = text.render("    x\nab  x");
    EXPECT_EQ(tabbed.width, spaced.width);
    EXPECT_EQ(tabbed.rgba, spaced.rgba);
}

TEST_F(ErrorTextTest, UnicodeAndBrokenUtf8StillGiveAPicture)
{
    const ErrorText::Image image = text.render("λ → ∀x ≠ ✓ 日本語 \U0001F600\n\xff\xfe\xc3 broken\n\t\xe2\x82");
    EXPECT_EQ(image.height, 3 * text.lineHeight());
    EXPECT_GT(image.width, 0);
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        ASSERT_EQ(image.rgba[i], 255);
        ASSERT_EQ(image.rgba[i + 2], 0);
    }
}

TEST(ErrorTextFontTest, AMissingFontIsNamedInTheError)
{
    const std::filesystem::path missing = TestEnvironment::scratch() / "no-such-font.ttf";
    try {
        ErrorText text(missing);
        FAIL() << "no exception";
    } catch (const std::runtime_error &error) {
        EXPECT_NE(std::string(error.what()).find(missing.string()), std::string::npos) << error.what();
    }
}

TEST(ErrorTextFontTest, OwnersShareTheFontLibrary)
{
    static_assert(!std::is_copy_constructible_v<ErrorText> && !std::is_copy_assignable_v<ErrorText>);
    static_assert(std::is_nothrow_move_constructible_v<ErrorText>);
    const int before = TTF_WasInit();
    {
        ErrorText first(fontFile());
        {
            ErrorText second(fontFile());
            ErrorText moved(std::move(second));
            EXPECT_GT(moved.render("x").width, 0);
        }
        // The other owners are gone, and the library must still be up for this one.
        EXPECT_GT(first.render("x").width, 0);
        EXPECT_THROW(ErrorText(fontFile().string() + ".missing"), std::runtime_error);
        EXPECT_GT(first.render("x").width, 0);
    }
    EXPECT_EQ(TTF_WasInit(), before);
}

namespace {

// The error screen renders only what the window can show, whatever the log's size.
TEST(ErrorScreenText, KeepsWhatFitsOnTheScreen)
{
    struct Case {
        std::string text;
        int columns;
        int rows;
        std::string visible;
    };
    const std::vector<Case> cases{
        {"short\nlog", 10, 5, "short\nlog"},
        {"abcdef\nghijkl\nmnopqr", 3, 2, "abc\nghi"},
        {"one\ntwo\nthree\n", 10, 3, "one\ntwo\nthree"},
        {"\xc3\xa9t\xc3\xa9 long", 3, 1, "\xc3\xa9t\xc3\xa9"},   // characters, not bytes
        {"", 10, 10, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ErrorScreen::visiblePart(c.text, c.columns, c.rows), c.visible) << c.text;

    std::string huge;
    for (int line = 0; line < 100000; ++line)
        huge += std::string(500, 'x') + "\n";
    const std::string visible = ErrorScreen::visiblePart(huge, 80, 45);
    EXPECT_EQ(visible.size(), std::size_t(45 * 81 - 1));
}

} // namespace

namespace {
// The left-most column holding some glyph pixel in rows [from, to), or -1.
int inkLeft(const ErrorText::Image &image, int from, int to)
{
    int left = -1;
    for (int row = from; row < to; ++row)
        for (int x = 0; x < image.width; ++x)
            if (!isBackground(at(image, x, row)) && (left < 0 || x < left))
                left = x;
    return left;
}
}

// The error screen's picture of an annotated log: the log line, the source line it names
// under it, and the caret alone under the named character.
TEST_F(ErrorTextTest, AnnotatedLogShowsTheSourceLineAndTheCaretUnderTheColumn)
{
    const std::string log = "0:3(22): error: `notDeclared' undeclared";
    const std::string source = "#version 130\nvoid main() {\n    gl_FragColor = vec4(notDeclared);\n}\n";
    const ErrorText::Image image = text.render(SourceAnnotation::annotate(log, source));
    const int line = text.lineHeight();
    ASSERT_EQ(image.height, 3 * line);
    const int column = text.columnWidth();
    // Rows are stored bottom first: picture line k (from the top) is rows [(2 - k) * line, (3 - k) * line).
    const auto rowsOf = [&](int k) { return std::pair{(2 - k) * line, (3 - k) * line}; };

    const auto [sourceFrom, sourceTo] = rowsOf(1);
    // "    3 | " then the source: "3" is in the fifth column, "gl_FragColor" ends in the 24th.
    EXPECT_GE(inkLeft(image, sourceFrom, sourceTo), 4 * column);
    EXPECT_LT(inkLeft(image, sourceFrom, sourceTo), 5 * column);
    EXPECT_GT(inkRight(image, sourceFrom, sourceTo), 40 * column);

    // The caret's line: the bar in column 7, the caret under "n" of notDeclared, column 33.
    const auto [caretFrom, caretTo] = rowsOf(2);
    EXPECT_GE(inkRight(image, caretFrom, caretTo), 32 * column);
    EXPECT_LT(inkRight(image, caretFrom, caretTo), 33 * column);
    int inkBetween = -1;
    for (int row = caretFrom; row < caretTo; ++row)
        for (int x = 8 * column; x < 32 * column; ++x)
            if (!isBackground(at(image, x, row)))
                inkBetween = x;
    EXPECT_EQ(inkBetween, -1) << "only blanks between the bar and the caret";
}
