#include "TextScanner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
class TextScannerTest : public ::testing::Test
{
protected:
    void SetUp() override { TextScannerInit(&scanner); }
    void TearDown() override { TextScannerFree(&scanner); }

    TextScanner scanner;
};

struct NumberCase
{
    const char* text;
    bool ok;
    const char* number;  // the buffer on success
    const char* rest;    // what is left of the text
};

class TextScannerNumberTest : public TextScannerTest, public ::testing::WithParamInterface<NumberCase>
{
};
}

TEST_P(TextScannerNumberTest, ReadsTheNumberShapeAndLeavesTheTextAfterIt)
{
    const NumberCase& c = GetParam();
    const char* text = c.text;
    const char* number = nullptr;
    EXPECT_EQ(TextScannerReadNumber(&scanner, &text, &number), c.ok);
    if (c.ok)
    {
        ASSERT_NE(number, nullptr);
        EXPECT_STREQ(number, c.number);
    }
    else
    {
        EXPECT_STREQ(scanner.buffer, "");
    }
    EXPECT_STREQ(text, c.rest);
}

INSTANTIATE_TEST_SUITE_P(Shapes, TextScannerNumberTest,
                         ::testing::Values(NumberCase { "  12.5 dB", true, "12.5", " dB" },
                                           NumberCase { ".5", true, ".5", "" },
                                           NumberCase { "5.", true, "5.", "" },
                                           NumberCase { "-3.5e2", true, "-3.5e2", "" },
                                           NumberCase { "--3", true, "--3", "" },
                                           NumberCase { "1..5", true, "1..5", "" },
                                           NumberCase { "2E-3x", true, "2E-3", "x" },
                                           NumberCase { "\r\n\t7,", true, "7", "," },
                                           NumberCase { "1e+5", true, "1e+5", "" },
                                           NumberCase { "-", false, "", "" },
                                           NumberCase { ".", false, "", "" },
                                           NumberCase { "1e", false, "", "" },
                                           NumberCase { "1e+", false, "", "" },
                                           NumberCase { "+4", false, "", "+4" },
                                           NumberCase { "", false, "", "" },
                                           NumberCase { "  abc", false, "", "abc" }));

TEST_F(TextScannerTest, ConversionIsThatOfAtofInTheCLocale)
{
    // The test process runs with a decimal-comma numeric locale when one exists.
    struct
    {
        const char* text;
        double value;
    } cases[] = { { "-3.5e2", -350.0 }, { "--3", 0.0 }, { "1..5", 1.0 }, { "12.5", 12.5 }, { ".25", 0.25 } };
    for (const auto& c : cases)
    {
        const char* text = c.text;
        double value = -1.0;
        ASSERT_TRUE(TextScannerReadDouble(&scanner, &text, &value)) << c.text;
        EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    }
    const char* text = "0.1";
    float f = 0.0f;
    ASSERT_TRUE(TextScannerReadFloat(&scanner, &text, &f));
    EXPECT_FLOAT_EQ(f, 0.1f);
}

TEST_F(TextScannerTest, StrictNumberNeedsABlankOrTheEndAfterIt)
{
    scanner.flags = kTextScannerStrict;
    double value = 0.0;
    const char* text = "12dB";
    EXPECT_FALSE(TextScannerReadDouble(&scanner, &text, &value));
    text = "12 dB";
    EXPECT_TRUE(TextScannerReadDouble(&scanner, &text, &value));
    EXPECT_DOUBLE_EQ(value, 12.0);
    text = "7";
    EXPECT_TRUE(TextScannerReadDouble(&scanner, &text, &value));

    scanner.flags = 0;
    text = "12dB";
    EXPECT_TRUE(TextScannerReadDouble(&scanner, &text, &value));
    EXPECT_STREQ(text, "dB");
}

TEST_F(TextScannerTest, LongNumberIsCutTo127CharactersButConsumedWhole)
{
    const std::string digits(200, '7');
    const std::string input = digits + " rest";
    const char* text = input.c_str();
    const char* number = nullptr;
    ASSERT_TRUE(TextScannerReadNumber(&scanner, &text, &number));
    EXPECT_EQ(std::string(number), digits.substr(0, 127));
    EXPECT_STREQ(text, " rest");
}

TEST_F(TextScannerTest, TokenStopsAtBlanksAndIsEmptyAtTheEnd)
{
    const char* text = "  preset name";
    EXPECT_STREQ(TextScannerReadToken(&scanner, &text), "preset");
    EXPECT_STREQ(text, " name");
    EXPECT_STREQ(TextScannerReadToken(&scanner, &text), "name");
    EXPECT_STREQ(TextScannerReadToken(&scanner, &text), "");
    EXPECT_STREQ(text, "");

    // Line ends end a token but are not skipped in front of one.
    text = "a\r\nb";
    EXPECT_STREQ(TextScannerReadToken(&scanner, &text), "a");
    EXPECT_STREQ(TextScannerReadToken(&scanner, &text), "");
    EXPECT_STREQ(text, "\r\nb");
}

TEST_F(TextScannerTest, SetReadersTakeWhatTheirSetAllows)
{
    const char* text = " \t\r\nx";
    EXPECT_STREQ(TextScannerReadBlanks(&scanner, &text), " \t");
    EXPECT_STREQ(TextScannerReadSpace(&scanner, &text), "\r\n");
    EXPECT_STREQ(text, "x");

    text = "name = value";
    EXPECT_STREQ(TextScannerReadUntil(&scanner, &text, "=,"), "name ");
    EXPECT_STREQ(TextScannerReadOneOf(&scanner, &text, "=,"), "=");
    EXPECT_STREQ(TextScannerReadOneOf(&scanner, &text, "=,"), "");
    EXPECT_STREQ(TextScannerReadSpan(&scanner, &text, " "), " ");
    EXPECT_STREQ(TextScannerReadUntil(&scanner, &text, ","), "value");
    EXPECT_STREQ(text, "");

    // The end of the text is never taken as a member of a set.
    EXPECT_STREQ(TextScannerReadOneOf(&scanner, &text, "abc"), "");
    EXPECT_STREQ(TextScannerReadSpan(&scanner, &text, "abc"), "");
    EXPECT_STREQ(text, "");
}

TEST_F(TextScannerTest, BuildingTheBufferStaysWithinItsRoom)
{
    const std::string many(300, 'a');
    TextScannerClear(&scanner);
    TextScannerAppend(&scanner, "xy", 2);
    TextScannerPutChar(&scanner, 'z');
    TextScannerTerminate(&scanner);
    EXPECT_STREQ(scanner.buffer, "xyz");

    TextScannerAppend(&scanner, many.c_str(), many.size());
    TextScannerPutChar(&scanner, 'b');
    TextScannerTerminate(&scanner);
    EXPECT_EQ(std::string(scanner.buffer), "xyz" + many.substr(0, 124));
}

TEST(TextClasses, ClassifyPlainAscii)
{
    EXPECT_TRUE(TextIsBlank(' ') && TextIsBlank('\t') && TextIsBlank('\r') && TextIsBlank('\n'));
    EXPECT_FALSE(TextIsBlank('x') || TextIsBlank('\0'));
    EXPECT_TRUE(TextIsDigit('0') && TextIsDigit('9'));
    EXPECT_FALSE(TextIsDigit('a'));
    EXPECT_TRUE(TextIsIdentStart('_') && TextIsIdentStart('Q'));
    EXPECT_FALSE(TextIsIdentStart('1'));
    EXPECT_TRUE(TextIsIdentChar('1') && TextIsIdentChar('_'));
    EXPECT_FALSE(TextIsIdentChar('-') || TextIsIdentChar(static_cast<char>(0xE9)));
    EXPECT_TRUE(TextIsLettersOnly("numparam"));
    EXPECT_TRUE(TextIsLettersOnly("a_b"));
    EXPECT_FALSE(TextIsLettersOnly(""));
    EXPECT_FALSE(TextIsLettersOnly("v2"));
}

namespace
{
struct Node
{
    Node* next;
    int id;
};
}

TEST(SList, AppendLinksInOrderAndReplaceKeepsTheOrder)
{
    Node a { nullptr, 1 }, b { nullptr, 2 }, c { nullptr, 3 }, fresh { &a, 4 };
    SList list;
    SListInit(&list);
    SListAppend(&list, &a);
    SListAppend(&list, &b);
    SListAppend(&list, &c);
    EXPECT_EQ(list.first, reinterpret_cast<SListNode*>(&a));
    EXPECT_EQ(list.last, reinterpret_cast<SListNode*>(&c));
    EXPECT_EQ(a.next, &b);
    EXPECT_EQ(b.next, &c);
    EXPECT_EQ(c.next, nullptr);

    EXPECT_TRUE(SListReplace(&list, &b, &fresh));
    EXPECT_EQ(a.next, &fresh);
    EXPECT_EQ(fresh.next, &c);
    EXPECT_EQ(b.next, nullptr);
    EXPECT_EQ(list.last, reinterpret_cast<SListNode*>(&c));
}

TEST(SList, ReplaceAtTheEndsMovesFirstAndLast)
{
    Node a { nullptr, 1 }, b { nullptr, 2 }, x { nullptr, 8 }, y { nullptr, 9 }, stranger { nullptr, 0 };
    SList list;
    SListInit(&list);
    SListAppend(&list, &a);
    SListAppend(&list, &b);
    EXPECT_TRUE(SListReplace(&list, &a, &x));
    EXPECT_TRUE(SListReplace(&list, &b, &y));
    EXPECT_EQ(list.first, reinterpret_cast<SListNode*>(&x));
    EXPECT_EQ(list.last, reinterpret_cast<SListNode*>(&y));
    EXPECT_EQ(x.next, &y);
    EXPECT_FALSE(SListReplace(&list, &stranger, &a));

    SList empty;
    SListInit(&empty);
    EXPECT_FALSE(SListReplace(&empty, &a, &b));
}
