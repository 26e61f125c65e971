// Port 3DAh and the interrupt flag of the emulated PC.
#include <gtest/gtest.h>

#include "pc/machine.h"
#include "support/test_machine.h"

namespace {

// Checks the emulated ports through their reads and counters. Bit 0 of port 3DAh has to flip on
// every read, so that a loop waiting for either value ends, and each status read is counted by
// whether interrupts are enabled at that moment. reset_counts comes first so that the counts start
// from zero.
TEST(Ports, TheRetraceBitAlternatesSoThatBothWaitsEnd) {
    boot_headless();
    pc::Ports& ports = pc::machine().ports;
    ports.reset_counts();
    uint8_t first = ports.in(0x3DA) & 1;
    for (int i = 1; i < 10; ++i) EXPECT_EQ(ports.in(0x3DA) & 1, (i % 2) ? (first ^ 1) : first);
    EXPECT_EQ(ports.status_reads, 10u);

    // Wait while a retrace is in progress, then until the next one begins: each ends.
    int reads = 0;
    while (ports.in(0x3DA) & 1) ASSERT_LT(++reads, 3);
    while (!(ports.in(0x3DA) & 1)) ASSERT_LT(++reads, 3);
}

TEST(Ports, CountsTheInterruptFlagAndStatusReadsMadeWithInterruptsOff) {
    boot_headless();
    pc::Ports& ports = pc::machine().ports;
    ports.reset_counts();
    EXPECT_TRUE(ports.interrupts_enabled);
    ports.in(0x3DA);
    ports.disable_interrupts();
    EXPECT_FALSE(ports.interrupts_enabled);
    ports.in(0x3DA);
    ports.in(0x3DA);
    ports.enable_interrupts();
    EXPECT_TRUE(ports.interrupts_enabled);
    EXPECT_EQ(ports.cli_count, 1u);
    EXPECT_EQ(ports.sti_count, 1u);
    EXPECT_EQ(ports.status_reads, 3u);
    // The first of the three reads came before disable_interrupts, so two are counted.
    EXPECT_EQ(ports.status_reads_with_interrupts_off, 2u);
    EXPECT_EQ(ports.in(0x60), 0xFF) << "no other port is wired";
    EXPECT_EQ(ports.other_reads, 1u);
    ports.reset_counts();
    EXPECT_EQ(ports.status_reads + ports.cli_count + ports.sti_count + ports.other_reads, 0u);
}

} // namespace
