/*
 * Checks a bounded blocking queue with real threads. The first test sends numbered values through
 * several capacities and thread counts and compares what arrived with what was sent; the second
 * closes a queue that still holds values; the third blocks one thread on each side and frees both
 * through stop tokens. Where threads share a queue that gets closed, the order is fixed: join the
 * producers, close, then join the consumers, because a consumer leaves its loop when pop yields an
 * empty optional.
 */
#include "BoundedQueue.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace vlt::engine {
namespace {

// Producers far faster than consumers and the reverse, with small and tiny capacities: every value
// arrives exactly once, each producer's values in the order pushed, and nobody is left waiting
// (a lost wake-up would hang the test).
TEST(BoundedQueue, EveryValueArrivesOnceInOrderWhateverTheSpeeds)
{
    struct Case
    {
        std::size_t capacity;
        int producers;
        int consumers;
        bool slowConsumers;
    };

    for (const Case c : {Case{1, 1, 2, false},
                         Case{2, 1, 2, true},
                         Case{3, 2, 1, true},
                         Case{8, 1, 3, false},
                         Case{256, 1, 2, true},
                         Case{4, 3, 3, false}}) {
        SCOPED_TRACE(testing::Message() << "capacity " << c.capacity << ", producers " << c.producers);
        constexpr int kEach = 3000;
        BoundedQueue<int> queue(c.capacity);
        // Each consumer appends to its own vector, so these need no lock; the test thread reads
        // them after the joins.
        std::vector<std::vector<int>> received(static_cast<size_t>(c.consumers));
        // Why plain threads: a jthread asks its own stop token to stop when it is joined.
        std::vector<std::thread> consumers;
        consumers.reserve(static_cast<size_t>(c.consumers));
        for (int i = 0; i < c.consumers; ++i) {
            // The index is captured by value because the loop variable changes while the thread
            // runs.
            consumers.emplace_back([&, i] {
                // A default stop token can never be stopped, so closing the queue is what ends
                // this loop. The condition tests the optional and not the number, so the value 0
                // does not end it.
                while (const std::optional<int> value = queue.pop({})) {
                    received[static_cast<size_t>(i)].push_back(*value);
                    if (c.slowConsumers && *value % 64 == 0) {
                        std::this_thread::yield();
                    }
                }
            });
        }
        std::vector<std::thread> producers;
        producers.reserve(static_cast<size_t>(c.producers));
        for (int p = 0; p < c.producers; ++p) {
            producers.emplace_back([&, p] {
                for (int k = 0; k < kEach; ++k) {
                    // Producer p sends p * 3000 up to p * 3000 + 2999, so producer 2 starts at
                    // 6000. The ranges do not overlap, which lets value / kEach recover the
                    // producer below.
                    ASSERT_TRUE(queue.push(p * kEach + k, {}));
                }
            });
        }
        for (std::thread& producer : producers) {
            producer.join();
        }
        // Closing before the producers are done would make their remaining pushes return false.
        queue.close();
        for (std::thread& consumer : consumers) {
            consumer.join();
        }

        std::vector<int> all;
        for (const std::vector<int>& values : received) {
            // Starting at -1 lets the smallest value, 0, pass the strict comparison.
            std::vector<int> last(static_cast<size_t>(c.producers), -1);
            for (const int value : values) {
                const auto producer = static_cast<size_t>(value / kEach);
                EXPECT_LT(last[producer], value) << "out of order within one producer";
                last[producer] = value;
            }
            all.insert(all.end(), values.begin(), values.end());
        }
        // Once sorted, value and index must agree: three producers give 0 to 8999, and a lost or
        // doubled value breaks the match.
        std::sort(all.begin(), all.end());
        ASSERT_EQ(all.size(), static_cast<size_t>(c.producers * kEach));
        for (size_t i = 0; i < all.size(); ++i) {
            ASSERT_EQ(all[i], static_cast<int>(i));
        }
    }
}

TEST(BoundedQueue, ClosingDrainsWhatIsLeftAndRefusesMore)
{
    BoundedQueue<int> queue(4);
    const std::stop_source source;
    ASSERT_TRUE(queue.push(1, source.get_token()));
    ASSERT_TRUE(queue.push(2, source.get_token()));
    queue.close();
    EXPECT_FALSE(queue.push(3, source.get_token()));
    EXPECT_EQ(queue.pop(source.get_token()), 1);
    EXPECT_EQ(queue.pop(source.get_token()), 2);
    EXPECT_EQ(queue.pop(source.get_token()), std::nullopt);
}

// A producer waiting on a full list and a consumer waiting on an empty one both give up when asked
// to stop.
TEST(BoundedQueue, StopReleasesWaitersOnBothSides)
{
    BoundedQueue<int> full(1);
    std::stop_source producerStop;
    ASSERT_TRUE(full.push(0, producerStop.get_token()));
    // -1 means the call has not returned, 0 that it gave up and 1 that it succeeded.
    std::atomic<int> pushed{-1};
    std::jthread producer([&] { pushed = full.push(1, producerStop.get_token()) ? 1 : 0; });

    BoundedQueue<int> empty(1);
    std::stop_source consumerStop;
    std::atomic<int> popped{-1};
    std::jthread consumer([&] { popped = empty.pop(consumerStop.get_token()).has_value() ? 1 : 0; });

    // Gives both threads time to block. A thread that starts late also leaves -1, so a slow
    // machine does not fail the checks.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(pushed, -1);
    EXPECT_EQ(popped, -1);
    producerStop.request_stop();
    consumerStop.request_stop();
    producer.join();
    consumer.join();
    EXPECT_EQ(pushed, 0);
    EXPECT_EQ(popped, 0);
}

}  // namespace
}  // namespace vlt::engine
