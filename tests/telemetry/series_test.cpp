/*
 * Tests MeasurementSeries as an indexed list of doubles that calls its listeners on each append
 * and clear. It also tests MeasurementSet as the nine series that clearAll empties together.
 */
#include "base/errors.h"
#include "telemetry/series.h"

#include <gtest/gtest.h>

using orv::MeasurementSeries;

TEST(MeasurementSeries, AppendsReadsAndRefusesAnIndexBeyondTheCount) {
    MeasurementSeries s;
    s.append(1.5);
    s.append(-2.0);
    EXPECT_EQ(s.count(), 2u);
    EXPECT_EQ(s.at(0), 1.5);
    EXPECT_EQ(s.at(1), -2.0);
    EXPECT_THROW((void)s.at(2), orv::RangeError);
}

TEST(MeasurementSeries, EveryAppendAndClearNotifiesAndClearStartsANewGeneration) {
    MeasurementSeries s;
    int calls = 0;
    const int id = s.addListener([&] { ++calls; });
    s.append(1.0);
    s.clear();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(s.count(), 0u);
    // After one clear the generation is 1.
    EXPECT_EQ(s.generation(), 1u);
    s.removeListener(id);
    s.append(2.0);
    // removeListener, given the id from addListener, stops the calls, so the later append leaves
    // the count at 2.
    EXPECT_EQ(calls, 2);
}

TEST(MeasurementSet, ClearAllEmptiesEveryOneOfTheNine) {
    orv::MeasurementSet set;
    for (auto* s :
         {&set.length, &set.currentWidth, &set.averageWidth, &set.minimumWidth, &set.maximumWidth,
          &set.minimumPercent, &set.maximumPercent, &set.extruderSpeed, &set.pullerSpeed}) {
        s->append(1.0);
    }
    set.clearAll();
    for (auto* s :
         {&set.length, &set.currentWidth, &set.averageWidth, &set.minimumWidth, &set.maximumWidth,
          &set.minimumPercent, &set.maximumPercent, &set.extruderSpeed, &set.pullerSpeed}) {
        EXPECT_EQ(s->count(), 0u);
    }
}
