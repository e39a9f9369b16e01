// The worker that runs MIDI calls which may stall, and the hand-over of their results to a
// thread that waits only so long.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "MidiWorker.h"

namespace {

using std::chrono::milliseconds;

TEST(MidiWorkerTest, RunsJobsInOrderOnAThreadThatEndsWhenNoneIsLeft) {
    MidiWorker worker;
    std::vector<int> order;  // written by the worker only, read once it is idle
    std::thread::id ranOn;
    for (int i = 0; i < 5; ++i) {
        worker.Post([&order, &ranOn, i] {
            order.push_back(i);
            ranOn = std::this_thread::get_id();
        });
    }
    ASSERT_TRUE(worker.WaitIdle(milliseconds(10000)));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_NE(ranOn, std::this_thread::get_id());
    EXPECT_FALSE(worker.Running());

    // A job posted after the thread ended starts a new one.
    worker.Post([&order] { order.push_back(5); });
    ASSERT_TRUE(worker.WaitIdle(milliseconds(10000)));
    EXPECT_EQ(order.back(), 5);
}

TEST(MidiWorkerTest, WaitingForAStuckJobEndsAtTheLimit) {
    MidiWorker worker;
    std::atomic<bool> release{false};
    worker.Post([&release] {
        while (!release.load()) {
            std::this_thread::sleep_for(milliseconds(1));
        }
    });
    EXPECT_FALSE(worker.WaitIdle(milliseconds(20)));
    EXPECT_TRUE(worker.Running());
    release.store(true);
    EXPECT_TRUE(worker.WaitIdle(milliseconds(10000)));
}

TEST(HandoverTest, AResultIsTakenOnceOrGoesBackToTheWorker) {
    // Given before it is asked for: taken, once.
    Handover<std::unique_ptr<std::string>> early;
    auto result = std::make_unique<std::string>("port");
    EXPECT_TRUE(early.Give(result));
    EXPECT_EQ(result, nullptr);
    auto taken = early.Take(milliseconds(0));
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(**taken, "port");
    EXPECT_FALSE(early.Take(milliseconds(0)).has_value());

    // Given up on before it comes: the worker keeps it, to dispose of.
    Handover<std::unique_ptr<std::string>> late;
    EXPECT_FALSE(late.Take(milliseconds(1)).has_value());
    auto lateResult = std::make_unique<std::string>("stuck");
    EXPECT_FALSE(late.Give(lateResult));
    ASSERT_NE(lateResult, nullptr);
    EXPECT_EQ(*lateResult, "stuck");
    EXPECT_FALSE(late.Take(milliseconds(0)).has_value());

    // Given on the worker while the other thread waits.
    MidiWorker worker;
    auto handover = std::make_shared<Handover<int>>();
    worker.Post([handover] {
        int value = 42;
        handover->Give(value);
    });
    EXPECT_EQ(handover->Take(milliseconds(10000)), 42);
    EXPECT_TRUE(worker.WaitIdle(milliseconds(10000)));
}

}  // namespace
