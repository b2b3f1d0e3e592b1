#include "textio/console_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/fake/fake_system.h"

namespace tidewell::textio {
namespace {

using platform::FakeSystem;

// A fake console of the given width, to the screen or to the output stream.
struct FakeConsole : FakeSystem {
  FakeConsole(int width, bool screen) {
    columns = width;
    console = screen;
  }
};

std::string Blanks(int count) { return std::string(static_cast<std::size_t>(count), ' '); }

TEST(ConsoleWriterTest, NumberItemsHaveSignPositionDigitsAndOneBlank) {
  struct Case {
    std::int32_t value;
    bool wide;
    std::string text;
  };
  const Case cases[] = {
      {0, false, " 0 "},
      {-5, false, "-5 "},
      {32767, false, " 32767 "},
      {-32768, false, "-32768 "},
      {1090, true, " 1090 "},
      {2147483647, true, " 2147483647 "},
      {-2147483647 - 1, true, "-2147483648 "},
  };
  for (const Case& c : cases) {
    FakeConsole system(80, false);
    ConsoleWriter writer(system);
    if (c.wide) {
      ASSERT_TRUE(writer.WriteInt32(c.value, ItemEnding::StayOnLine).ok());
    } else {
      ASSERT_TRUE(
          writer.WriteInt16(static_cast<std::int16_t>(c.value), ItemEnding::StayOnLine).ok());
    }
    EXPECT_EQ(system.output, c.text) << c.value;
    EXPECT_EQ(writer.column(), static_cast<int>(c.text.size()));
  }
}

TEST(ConsoleWriterTest, EmptyTextWithLineEndEndsTheOpenLineOnly) {
  FakeConsole system(80, false);
  ConsoleWriter writer(system);
  ASSERT_TRUE(writer.WriteText("", ItemEnding::LineEnd).ok());  // at column 0: an empty line
  ASSERT_TRUE(writer.WriteText("abc", ItemEnding::StayOnLine).ok());
  ASSERT_TRUE(writer.WriteText("", ItemEnding::LineEnd).ok());  // ends the open line, no empty line
  EXPECT_EQ(system.output, "\r\nabc\r\n");
  EXPECT_EQ(writer.column(), 0);
}

TEST(ConsoleWriterTest, ZoneAdvanceFromEveryColumnAtWidths80And40) {
  for (const int width : {80, 40}) {
    for (int col = 0; col < width; ++col) {
      FakeConsole system(width, false);
      ConsoleWriter writer(system);
      ASSERT_TRUE(writer.WriteText(Blanks(col), ItemEnding::ZoneAdvance).ok());
      const int zone = (col / 14 + 1) * 14;
      std::string expected = Blanks(col);
      int expectedCol = 0;
      if (zone + 14 <= width) {
        expected += Blanks(zone - col);
        expectedCol = zone;
      } else if (col > 0) {
        expected += "\r\n";
      }
      EXPECT_EQ(system.output, expected) << "width " << width << " col " << col;
      EXPECT_EQ(writer.column(), expectedCol) << "width " << width << " col " << col;
    }
  }
}

TEST(ConsoleWriterTest, LastZoneAt80ColumnsStartsAt56) {
  FakeConsole system(80, false);
  ConsoleWriter writer(system);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(writer.WriteText("", ItemEnding::ZoneAdvance).ok());
  EXPECT_EQ(writer.column(), 56);
  ASSERT_TRUE(writer.WriteText("", ItemEnding::ZoneAdvance).ok());
  EXPECT_EQ(system.output, Blanks(56) + "\r\n");
}

TEST(ConsoleWriterTest, FitRuleStartsAnItemThatWouldPassTheWidthOnANewLine) {
  struct Case {
    int startCol;
    int length;
    bool breaksFirst;
  };
  // W = 40: an item fits while startCol + length <= 40; at column 0 it is never broken.
  const Case cases[] = {{0, 40, false}, {0, 55, false}, {34, 6, false},
                        {35, 6, true},  {39, 1, false}, {39, 2, true}};
  for (const Case& c : cases) {
    FakeConsole system(40, false);
    ConsoleWriter writer(system);
    ASSERT_TRUE(writer.WriteText(Blanks(c.startCol), ItemEnding::StayOnLine).ok());
    ASSERT_TRUE(
        writer
            .WriteText(std::string(static_cast<std::size_t>(c.length), 'x'), ItemEnding::StayOnLine)
            .ok());
    const std::string expected = Blanks(c.startCol) + (c.breaksFirst ? "\r\n" : "") +
                                 std::string(static_cast<std::size_t>(c.length), 'x');
    EXPECT_EQ(system.output, expected) << c.startCol << "+" << c.length;
  }
}

TEST(ConsoleWriterTest, StreamColumnPassesWidthSoEvenEmptyItemsBreakTheLine) {
  FakeConsole system(40, false);
  ConsoleWriter writer(system);
  ASSERT_TRUE(writer.WriteText(std::string(45, 'x'), ItemEnding::StayOnLine).ok());
  EXPECT_EQ(writer.column(), 45);
  ASSERT_TRUE(writer.WriteText("", ItemEnding::StayOnLine).ok());
  EXPECT_EQ(system.output, std::string(45, 'x') + "\r\n");
}

// On the screen the writer carries a character that would fall beyond the last column to
// the next row itself, and only when that character comes: a line of exactly the width
// and its line end take one row.
TEST(ConsoleWriterTest, ScreenWrapsOnlyWhenAFurtherCharacterComes) {
  FakeConsole system(40, true);
  ConsoleWriter writer(system);
  ASSERT_TRUE(writer.WriteText(std::string(40, 'x'), ItemEnding::StayOnLine).ok());
  EXPECT_EQ(writer.column(), 40);
  EXPECT_EQ(system.output, std::string(40, 'x'));  // nothing carried yet
  ASSERT_TRUE(writer.WriteText(std::string(45, 'y'), ItemEnding::StayOnLine)
                  .ok());         // fit rule breaks first
  EXPECT_EQ(writer.column(), 5);  // 45 characters on the screen take a row and 5 columns
  ASSERT_TRUE(writer.WriteText(std::string(35, 'z'), ItemEnding::LineEnd).ok());
  EXPECT_EQ(system.output, std::string(40, 'x') + "\r\n" + std::string(40, 'y') + "\r\n" +
                               std::string(5, 'y') + std::string(35, 'z') + "\r\n");

  // On the stream nothing is carried: the line goes out whole.
  FakeConsole stream(40, false);
  ConsoleWriter streamWriter(stream);
  ASSERT_TRUE(streamWriter.WriteText(std::string(45, 'y'), ItemEnding::LineEnd).ok());
  EXPECT_EQ(stream.output, std::string(45, 'y') + "\r\n");
}

// A two-byte character of the names' code page takes two columns of the screen and is
// never split between rows; in a single-byte code page the same bytes are characters each.
TEST(ConsoleWriterTest, ScreenKeepsATwoByteCharacterOnOneRow) {
  // "A", two katakana GO (83h 53h in code page 932), ".001".
  const std::string name = "A\x83\x53\x83\x53.001";
  const std::string go = "\x83\x53";
  const platform::LeadBytes cp932 =
      platform::LeadBytes::FromTable({0x81, 0x9F, 0xE0, 0xFC, 0, 0, 0, 0, 0, 0, 0, 0});
  struct Case {
    int width;
    bool doubleByte;
    std::string rows;
  };
  const Case cases[] = {
      {4, true, "A" + go + "\r\n" + go + ".0\r\n01\r\n"},
      {3, true, "A" + go + "\r\n" + go + ".\r\n001\r\n"},
      {2, true, "A\r\n" + go + "\r\n" + go + "\r\n.0\r\n01\r\n"},
      // A console of one column cannot hold the character: it takes a row of its own.
      {1, true, "A\r\n" + go + "\r\n" + go + "\r\n.\r\n0\r\n0\r\n1\r\n"},
      {80, true, name + "\r\n"},
      {4, false, "A\x83\x53\x83\r\n\x53.00\r\n1\r\n"},
  };
  for (const Case& c : cases) {
    FakeConsole system(c.width, true);
    if (c.doubleByte) system.leadBytes = cp932;
    ConsoleWriter writer(system);
    ASSERT_TRUE(writer.WriteText(name, ItemEnding::LineEnd).ok());
    EXPECT_EQ(system.output, c.rows) << c.width << (c.doubleByte ? " columns, 932" : " columns");
  }
  // A lead byte that ends the text has no second half: it is one column of its own.
  FakeConsole system(2, true);
  system.leadBytes = cp932;
  ConsoleWriter writer(system);
  ASSERT_TRUE(writer.WriteText("A\x83", ItemEnding::StayOnLine).ok());
  EXPECT_EQ(writer.column(), 2);
  EXPECT_EQ(system.output, "A\x83");
}

// The failure report's middle line, as the trap writes it.
void WriteReportLine(ConsoleWriter& writer, std::int16_t code, std::int32_t mark) {
  ASSERT_TRUE(writer.WriteText("", ItemEnding::ZoneAdvance).ok());
  ASSERT_TRUE(writer.WriteText(" Unexpected Error ", ItemEnding::StayOnLine).ok());
  ASSERT_TRUE(writer.WriteInt16(code, ItemEnding::StayOnLine).ok());
  ASSERT_TRUE(writer.WriteText(" at ", ItemEnding::StayOnLine).ok());
  ASSERT_TRUE(writer.WriteInt32(mark, ItemEnding::LineEnd).ok());
}

TEST(ConsoleWriterTest, FailureReportLineIs46CharactersAt80Columns) {
  FakeConsole system(80, false);
  ConsoleWriter writer(system);
  WriteReportLine(writer, 53, 1090);
  const std::string line = Blanks(15) + "Unexpected Error  53  at  1090 ";
  ASSERT_EQ(line.size(), 46u);
  EXPECT_EQ(system.output, line + "\r\n");
}

TEST(ConsoleWriterTest, FailureReportLineBreaksBeforeTheMarkAt40Columns) {
  for (const bool screen : {false, true}) {
    FakeConsole system(40, screen);
    ConsoleWriter writer(system);
    WriteReportLine(writer, 53, 1090);
    EXPECT_EQ(system.output, Blanks(15) + "Unexpected Error  53  at \r\n 1090 \r\n") << screen;
  }
}

TEST(ConsoleWriterTest, DestinationAndWidthAreAskedOnceAtStart) {
  FakeConsole system(40, true);
  ConsoleWriter writer(system);
  system.columns = 80;
  system.console = false;
  // Still the 40-column screen: 45 characters wrap to column 5, where 10 more fit; on the
  // stream, or at 80 columns, the output would differ.
  ASSERT_TRUE(writer.WriteText(std::string(45, 'x'), ItemEnding::StayOnLine).ok());
  ASSERT_TRUE(writer.WriteText(std::string(10, 'y'), ItemEnding::StayOnLine).ok());
  ASSERT_TRUE(writer.WriteText(std::string(30, 'z'), ItemEnding::StayOnLine).ok());
  EXPECT_EQ(system.output, std::string(40, 'x') + "\r\n" + std::string(5, 'x') +
                               std::string(10, 'y') + "\r\n" + std::string(30, 'z'));
}

}  // namespace
}  // namespace tidewell::textio
