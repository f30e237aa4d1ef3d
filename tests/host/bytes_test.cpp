/*
 * Stores numbers in one byte order and reads them back as single bytes, as signed values or in the
 * other order.
 */
#include "host/bytes.h"

#include <gtest/gtest.h>

TEST(HostBytes, FourCharCodeOnDiskIsLittleEndian) {
    uint8_t buf[5] = {0xEE, 0, 0, 0, 0};
    // The first letter lands in the highest byte, so "BOOT" is 0x424F4F54 and its T, 0x54, comes
    // first in memory. Offset 1 makes the address odd against the buffer's start.
    le_store_u32(buf + 1, fourcc("BOOT"));
    EXPECT_EQ(buf[0], 0xEE);  // unaligned store leaves its neighbour alone
    EXPECT_EQ(buf[1], 0x54);
    EXPECT_EQ(buf[2], 0x4F);
    EXPECT_EQ(buf[3], 0x4F);
    EXPECT_EQ(buf[4], 0x42);
    EXPECT_EQ(le_load_u32(buf + 1), 0x424F4F54u);
    char text[5];
    fourcc_to_text(le_load_u32(buf + 1), text);
    EXPECT_STREQ(text, "BOOT");
}

TEST(HostBytes, SignedLoadsAndBigEndian) {
    uint8_t buf[4];
    le_store_i16(buf, -2);
    EXPECT_EQ(le_load_i16(buf), -2);
    le_store_i32(buf, INT32_MIN);
    EXPECT_EQ(le_load_i32(buf), INT32_MIN);
    be_store_u32(buf, 0x01020304);
    EXPECT_EQ(buf[0], 1);
    EXPECT_EQ(buf[3], 4);
    EXPECT_EQ(be_load_u32(buf), 0x01020304u);
    EXPECT_EQ(le_load_u32(buf), 0x04030201u);
    be_store_u16(buf, 0xABCD);
    EXPECT_EQ(be_load_u16(buf), 0xABCD);
}
