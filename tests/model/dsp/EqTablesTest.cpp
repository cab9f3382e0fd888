/*
 * Pins the equaliser's two lookup tables, index to frequency and index to Q, at chosen rows and
 * then as whole sequences. The row tests include indexes past the end, while the last test checks
 * the order inside the counted range.
 */
#include "model/dsp/EqTables.h"

#include <gtest/gtest.h>

namespace {

struct Entry {
    unsigned index;
    float value;
};

TEST(EqTables, FrequencyRowsRoundToWholeHertzThenThreeDigits)
{
    // Indexes 128 and 255 expect the same 20000 as 127, so an index past the end yields the last
    // row.
    const Entry rows[] = {{0, 20},      {1, 21},      {8, 31},      {30, 102},    {51, 320},
                          {57, 444},    {71, 951},    {72, 1000},   {73, 1060},   {93, 3150},
                          {115, 10400}, {126, 18900}, {127, 20000}, {128, 20000}, {255, 20000}};
    for (const Entry& r : rows)
        EXPECT_EQ(eqtables::FrequencyHz(r.index), r.value) << "index " << r.index;
}

TEST(EqTables, QRowsAtEveryStepChange)
{
    const Entry rows[] = {{0, 20.0f}, {10, 10.0f}, {11, 9.5f}, {20, 5.0f}, {21, 4.8f},
                          {25, 4.0f}, {35, 2.0f},  {36, 1.9f}, {45, 1.0f}, {46, 0.95f},
                          {55, 0.5f}, {56, 0.48f}, {60, 0.4f}, {61, 0.4f}, {255, 0.4f}};
    for (const Entry& r : rows)
        EXPECT_EQ(eqtables::Q(r.index), r.value) << "index " << r.index;
}

TEST(EqTables, FrequenciesRiseAndQsFall)
{
    // The comparison is strict, so two equal neighbours inside the counted range fail.
    for (unsigned i = 1; i < eqtables::kFrequencyCount; ++i)
        EXPECT_GT(eqtables::FrequencyHz(i), eqtables::FrequencyHz(i - 1)) << i;
    for (unsigned i = 1; i < eqtables::kQCount; ++i)
        EXPECT_LT(eqtables::Q(i), eqtables::Q(i - 1)) << i;
}

} // namespace
