#include "support/printable.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/errors.h"
#include "support/redact.h"

namespace quorl {
namespace {

TEST(PrintableTest, EscapesWhatWouldBreakTheLineAndKeepsTheRest) {
    const struct {
        std::string in;
        std::string shown;
    } cases[] = {
        {"plain text, caf\xC3\xA9 \xE2\x94\x9C \xF0\x9F\x90\x8D",
         "plain text, caf\xC3\xA9 \xE2\x94\x9C \xF0\x9F\x90\x8D"},
        {"a\nb\r\nc\td", "a\\nb\\r\\nc\\td"},
        {std::string("nul\0esc\x1b[31m del\x7f", 17), "nul\\x00esc\\x1b[31m del\\x7f"},
        {"latin-1 caf\xE9 \xFF\xC3", "latin-1 caf\\xe9 \\xff\\xc3"},
        {"surrogate \xED\xA0\x80 overlong \xC0\xAF", "surrogate \\xed\\xa0\\x80 overlong \\xc0\\xaf"},
        {"next line \xC2\x85 separator \xE2\x80\xA8", "next line \\u0085 separator \\u2028"},
        {"C:\\path \\n stays", "C:\\path \\n stays"},
        {"https://bob:s3cr3t@host/simple", "https://bob:****@host/simple"},
        // Escapes at either end of the plain runs that are copied whole.
        {"\x1f \x7f~\x01", "\\x1f \\x7f~\\x01"},
        {"\xC3\xA9\n\x80x\xE2\x80\xA9", "\xC3\xA9\\n\\x80x\\u2029"},
    };
    for (const auto& c : cases) EXPECT_EQ(printable_line(c.in), c.shown) << c.in;
}

TEST(PrintableTest, StandardOutputEscapesControlsOnlyAndNeitherHidesNorCuts) {
    const std::string long_name(3 * PRINTABLE_LIMIT, 'a');
    const struct {
        std::string in;
        std::string shown;
    } cases[] = {
        {"requests[socks] \xE2\x94\x9C\xE2\x94\x80 donn\xC3\xA9"
         "es",
         "requests[socks] \xE2\x94\x9C\xE2\x94\x80 donn\xC3\xA9"
         "es"},
        {"x\x1b"
         "cy \xC2\x9B"
         "2J \x9B",
         "x\\x1bcy \\u009b2J \\x9b"},
        {"https://bob:s3cr3t@host/simple", "https://bob:s3cr3t@host/simple"},
        {long_name, long_name},
    };
    for (const auto& c : cases) {
        std::string out = "kept ";
        append_escaped_controls(out, c.in);
        EXPECT_EQ(out, "kept " + c.shown);
    }
}

// The check that lets well-formed text through unchanged agrees with the
// escaping itself, on bytes around every boundary of UTF-8.
TEST(PrintableTest, StandardOutputKeepsExactlyWhatNeedsNoEscape) {
    const unsigned char bytes[] = {0x00, 0x1b, 'a',  0x7f, 0x80, 0x8f, 0x90, 0x9b, 0x9f, 0xa0, 0xa8, 0xa9,
                                   0xbf, 0xc1, 0xc2, 0xc3, 0xe0, 0xe2, 0xed, 0xef, 0xf0, 0xf4, 0xf5};
    std::mt19937 random(7);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (int n = random() % 6; n > 0; --n) text += static_cast<char>(bytes[random() % sizeof bytes]);
        std::string out;
        append_escaped_controls(out, text);
        ASSERT_EQ(out, printable_line(text)) << testing::PrintToString(text);
    }
}

TEST(PrintableTest, CutsTheMiddleOfLongTextAtCharacterBoundaries) {
    const std::size_t head = PRINTABLE_LIMIT * 3 / 4, tail = PRINTABLE_LIMIT / 4;
    EXPECT_EQ(printable_line(std::string(PRINTABLE_LIMIT, 'a')), std::string(PRINTABLE_LIMIT, 'a'));
    const std::string message = "pins.txt, line 2: '" + std::string(100000, 'x') + "': expected a name";
    const std::string shown = printable_line(message);
    EXPECT_EQ(shown.substr(0, 20), "pins.txt, line 2: 'x");
    EXPECT_EQ(shown.substr(shown.size() - 19), "x': expected a name");
    EXPECT_NE(shown.find(" ... (" + std::to_string(message.size() - head - tail) + " bytes left out) ... "),
              std::string::npos);
    // A two-byte character across the cut is left out whole.
    const std::string accented = std::string(head - 1, 'a') + "\xC3\xA9" + std::string(2 * PRINTABLE_LIMIT, 'b');
    EXPECT_EQ(printable_line(accented).substr(0, head + 5), std::string(head - 1, 'a') + " ... (");
    // Stray continuation bytes cost at most three bytes of the kept text.
    const std::string stray(2 * PRINTABLE_LIMIT, '\x80');
    EXPECT_EQ(printable_line(stray).find(" ... ("), 4 * (head - 3));
}

// Plain printable ASCII is its own printable form, and is told apart from
// every other byte wherever that byte sits in the text.
TEST(PrintableTest, AnyOtherByteAnywhereIsEscaped) {
    for (unsigned byte = 0; byte < 256; ++byte) {
        for (std::size_t at = 0; at < 17; ++at) {
            std::string text(17, 'a');
            text[at] = static_cast<char>(byte);
            const bool plain = byte >= 0x20 && byte < 0x7F;
            EXPECT_EQ(printable_line(text) == text, plain) << byte << " at " << at;
        }
    }
}

// Plain text takes a shorter way: a secret in it is still hidden.
TEST(PrintableTest, HidesRememberedSecretsInPlainText) {
    remember_secret("plain-s3cret");
    EXPECT_EQ(printable_line("token plain-s3cret refused"), "token **** refused");
    EXPECT_EQ(printable_line("token plain-s3cret refused", "pip's output"), "token **** refused");
}

// what() ends at the first NUL: a message quoting a binary file must not
// lose its cause there.
TEST(PrintableTest, ErrorMessagesKeepTheTextAfterANulByte) {
    const ValueError error(std::string("line 2: '\xff\0\xff': expected a name", 30));
    EXPECT_EQ(printable_line(error.what()), "line 2: '\\xff\\x00\\xff': expected a name");
}

}  // namespace
}  // namespace quorl

namespace quorl {
namespace {

// Escaping can join a URL's parts that a control character kept apart; the
// shown line hides what is then a password, and showing it again changes
// nothing.
TEST(PrintableTest, ShowingALineTwiceChangesNothing) {
    const std::string line = printable_line("https://bob:p/a\x18?s#s\xff\n@");
    EXPECT_EQ(line, "https://bob:****@");
    EXPECT_EQ(printable_line(line), line);
}

}  // namespace
}  // namespace quorl
