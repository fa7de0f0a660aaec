/*
 * Overlaps property writes and graph state changes with streaming; past the setup, the only result
 * checked is that some frames were counted.
 */
#include <gtest/gtest.h>

#include <thread>

#include "frame/graph_fixture.h"

// Frames stream while one thread puts parameters and another changes the
// graph's state; run under ThreadSanitizer.
TEST(StreamingConcurrency, ParametersAndStateChangesWhileStreaming)
{
    GraphFixture f(300);
    ASSERT_EQ(f.ConnectAll(), S_OK);
    ASSERT_EQ(f.graph->Run(), S_OK);
    std::atomic<bool> done{false};
    std::thread params([&] {
        for (LONG i = 0; !done; ++i) {
            f.effect->PutEnabled(i % 3 ? VARIANT_TRUE : VARIANT_FALSE);
            f.effect->PutLeft(i % 4);
            f.effect->PutEffectAreaEnabled(i % 2 ? VARIANT_TRUE : VARIANT_FALSE);
        }
    });
    // Each round ends with a call to Run, also when i is 4, 9, 14 or 19 and Stop comes first, so
    // the wait below follows a Run.
    std::thread states([&] {
        for (int i = 0; i < 20; ++i) {
            f.graph->Pause();
            f.graph->Run();
            if (i % 5 == 4) {
                f.graph->Stop();
                f.graph->Run();
            }
        }
    });
    states.join();
    LONG code = 0;
    f.graph->WaitForCompletion(10000, &code);
    // Set after the wait so property writes go on during it; joining params before this would
    // hang.
    done = true;
    params.join();
    f.graph->Stop();
    EXPECT_GT(f.Count(), 0u);
}
