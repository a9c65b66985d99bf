// Decoding the key feeder's screen record: the program's clock from the
// tick count and the PIT's count as the recorder read them, and whole
// screens from the rows that changed.
#include "tests/dos/screen_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velko::dosbox {
namespace {

constexpr uint8_t kMode2Status = 0xB4;  // output high, low and high byte, mode 2, binary
// Masked with 0x06 this leaves 0x06, where the decoder accepts only 0x04; 0xB4 leaves 0x04.
constexpr uint8_t kMode3Status = 0x36;

struct Row {
  int number;
  char fill;  // every cell this character, attribute 07h
};

// Builds one entry in the byte layout the decoder reads. Row numbers must be distinct and from 0
// to 24: a repeated number would set one mask bit but add two rows of bytes, and the entry's
// length would no longer match its mask.
std::string Entry(uint32_t ticks, uint16_t count, uint8_t requests, std::vector<Row> rows,
                  uint8_t status = kMode2Status) {
  std::string entry;
  // Writes the low byte first, the order in which the decoder puts values together.
  auto put = [&entry](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) entry.push_back(static_cast<char>(value >> (8 * i)));
  };
  uint32_t mask = 0;
  for (const Row& row : rows) mask |= 1u << row.number;
  put(ticks, 4);
  put(count, 2);
  put(requests, 1);
  put(status, 1);
  put(mask, 4);
  // The rows go in the order of their numbers, as the recorder finds them.
  for (int number = 0; number < 25; ++number) {
    for (const Row& row : rows) {
      if (row.number != number) continue;
      for (int cell = 0; cell < 80; ++cell) entry += std::string{row.fill, '\x07'};
    }
  }
  return entry;
}

// Looks at the row's first character only, which is enough because Entry fills a whole row with
// one character.
char RowFill(const Screen& screen, int row) { return static_cast<char>(screen[row * 160]); }

TEST(ScreenRecord, ClocksFromTheTickCountAndTheTimersCount) {
  constexpr uint32_t kOrigin = 1000;
  struct Case {
    const char* what;
    uint32_t ticks;
    uint16_t count;
    uint8_t requests;
    int64_t clocks;
  };
  // The two cases with only IRQ 0 pending lie on either side of the half-period limit: a count of
  // 65530 leaves 6 clocks gone, so a tick is added, while 100 leaves 65436 and adds none. 0xFE
  // sets every request bit but bit 0, so its tick count stays as it is.
  const Case cases[] = {
      {"the origin: the count just begun", kOrigin, 0, 0x00, 0},
      {"one clock gone", kOrigin, 65535, 0x00, 1},
      {"two ticks and half a period on", kOrigin + 2, 32768, 0x00, 2 * 65536 + 32768},
      {"a tick due while masked, the count begun anew", kOrigin, 65530, 0x01, 65536 + 6},
      {"IRQ 0 pending but the count not yet through", kOrigin, 100, 0x01, 65436},
      {"other interrupts pending count for nothing", kOrigin, 65530, 0xFE, 6},
      {"before the origin", kOrigin - 1, 65535, 0x00, -65535},
  };
  for (const Case& c : cases) {
    const ScreenRecord record =
        DecodeScreenRecord(Entry(c.ticks, c.count, c.requests, {{0, 'a'}}), kOrigin);
    ASSERT_EQ(record.failure, "") << c.what;
    // Stops the test here if the size is wrong, since the next line indexes the first screen.
    ASSERT_EQ(record.screens.size(), 1u) << c.what;
    EXPECT_EQ(record.screens[0].clocks, c.clocks) << c.what;
  }
  // One tick is 65536 clocks, and 65536 * 1e6 / 1193181 is about 54925.4 microseconds.
  const ScreenRecord tick = DecodeScreenRecord(Entry(kOrigin + 1, 0, 0, {{0, 'a'}}), kOrigin);
  EXPECT_NEAR(tick.screens.at(0).Microseconds(), 54925.4, 0.1) << "a tick in microseconds";
}

TEST(ScreenRecord, EachScreenWholeFromTheRowsThatChanged) {
  // The later entries leave out rows set earlier, so the expected screens hold only if the decoder
  // carries rows forward. The second entry has the first one's tick and differs by its count:
  // 65536 - 60000 = 5536 clocks.
  const std::string record = Entry(7, 0, 0, {{0, 'a'}, {22, 'b'}, {24, 'c'}}) +
                             Entry(7, 60000, 0, {{22, 'd'}}) + Entry(8, 0, 0, {{0, 'e'}, {1, 'f'}});
  const ScreenRecord decoded = DecodeScreenRecord(record, 7);
  ASSERT_EQ(decoded.failure, "");
  ASSERT_EQ(decoded.screens.size(), 3u);
  struct Expected {
    int64_t clocks;
    char rows[4];  // rows 0, 1, 22 and 24
  };
  // Row 1 is zero until the third entry writes it, and row 22 keeps the second entry's 'd' in the
  // third screen.
  const Expected expected[] = {
      {0, {'a', 0, 'b', 'c'}},
      {5536, {'a', 0, 'd', 'c'}},
      {65536, {'e', 'f', 'd', 'c'}},
  };
  for (size_t i = 0; i < 3; ++i) {
    const Screen& screen = decoded.screens[i].screen;
    EXPECT_EQ(decoded.screens[i].clocks, expected[i].clocks) << "screen " << i;
    const int rows[] = {0, 1, 22, 24};
    for (int r = 0; r < 4; ++r) {
      EXPECT_EQ(RowFill(screen, rows[r]), expected[i].rows[r])
          << "screen " << i << " row " << rows[r];
    }
    // Byte 3679, the attribute of row 22's last cell, shows that the row was copied to its very
    // end.
    EXPECT_EQ(screen[22 * 160 + 79 * 2 + 1], expected[i].rows[2] ? 0x07 : 0) << "attributes";
  }
}

TEST(ScreenRecord, SaysWhereARecordIsBroken) {
  const std::string good = Entry(7, 0, 0, {{3, 'x'}});
  struct Case {
    const char* what;
    std::string record;
    const char* failure;
  };
  // A good entry is 172 bytes, a 12-byte header and one row of 160. The cut records start with a
  // whole entry, so the break comes in the second one: 11 bytes fall one short of a header, and
  // 171 one short of the row's end. A null failure marks the record that must decode without
  // error.
  const Case cases[] = {
      {"an empty record is no screens", "", nullptr},
      {"cut inside the second header", good + good.substr(0, 11), "inside an entry's header"},
      {"cut inside the rows", good + good.substr(0, good.size() - 1), "inside an entry's rows"},
      {"a look with the timer in mode 3", Entry(7, 0, 0, {{3, 'x'}}, kMode3Status),
       "outside mode 2"},
      {"an entry of no rows", Entry(7, 0, 0, {}), "no rows"},
  };
  for (const Case& c : cases) {
    const ScreenRecord decoded = DecodeScreenRecord(c.record, 7);
    if (c.failure == nullptr) {
      EXPECT_EQ(decoded.failure, "") << c.what;
      EXPECT_TRUE(decoded.screens.empty()) << c.what;
    } else {
      // Matches part of the message, so the byte position at its end is not checked.
      EXPECT_NE(decoded.failure.find(c.failure), std::string::npos)
          << c.what << ": " << decoded.failure;
    }
  }
}

}  // namespace
}  // namespace velko::dosbox
