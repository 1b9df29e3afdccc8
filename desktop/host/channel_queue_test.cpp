/*
 * Checks the queue's flush signal, batching, closing and numbering. The first three tests follow
 * push() and take() step by step on one thread. In the last, four senders push while the main
 * thread drains, and the batch numbers must still run on without a gap.
 */
#include "channel_queue.hpp"
#include <gtest/gtest.h>
#include <thread>

using namespace orvane::desktop::host;

TEST(ChannelQueue, AsksForOneFlushPerIdlePeriod) {
    ChannelQueue queue;
    EXPECT_TRUE(queue.push("1").value());
    EXPECT_FALSE(queue.push("2").value());
    auto batch = queue.take(1024);
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->first_seq, 0u);
    EXPECT_EQ(batch->texts, (std::vector<std::string>{"1", "2"}));
    EXPECT_FALSE(queue.push("3").value());  // the flush that took the batch has not ended yet
    EXPECT_EQ(queue.take(1024)->first_seq, 2u);
    EXPECT_FALSE(queue.take(1024));  // idle again
    EXPECT_TRUE(queue.push("4").value());
}

// With a limit of 6, "aaaa" and "bb" fit exactly (4 + 2), the eight letters go alone although they
// exceed it, and "d" comes last. The batches therefore start at 0, 2 and 3.
TEST(ChannelQueue, SplitsBatchesByBytesButNeverStalls) {
    ChannelQueue queue;
    for (std::string text : {"aaaa", "bb", "cccccccc", "d"})
        ASSERT_TRUE(queue.push(text));
    std::vector<std::vector<std::string>> batches;
    std::vector<std::uint64_t> seqs;
    while (auto batch = queue.take(6)) {
        seqs.push_back(batch->first_seq);
        batches.push_back(batch->texts);
    }
    EXPECT_EQ(seqs, (std::vector<std::uint64_t>{0, 2, 3}));
    EXPECT_EQ(batches, (std::vector<std::vector<std::string>>{{"aaaa", "bb"}, {"cccccccc"}, {"d"}}));
}

TEST(ChannelQueue, ClosingIsFinalAndDropsWhatWaits) {
    ChannelQueue queue;
    ASSERT_TRUE(queue.push("1"));
    queue.close();
    EXPECT_TRUE(queue.closed());
    EXPECT_FALSE(queue.take(1024));
    auto refused = queue.push("2");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, "channel closed");
}

TEST(ChannelQueue, KeepsEachSendersOrderAcrossThreads) {
    ChannelQueue queue;
    constexpr int kPerThread = 5000;
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t)
        senders.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
                ASSERT_TRUE(queue.push(std::to_string(t) + ":" + std::to_string(i)));
        });
    std::vector<std::string> received;
    std::uint64_t expected_seq = 0;
    auto drain = [&] {
        while (auto batch = queue.take(4096)) {
            ASSERT_EQ(batch->first_seq, expected_seq);
            expected_seq += batch->texts.size();
            received.insert(received.end(), batch->texts.begin(), batch->texts.end());
        }
    };
    // Draining starts while the senders may still run, so an empty take() is no sign of the end;
    // the count of 20,000 texts is.
    while (received.size() < 4u * kPerThread)
        drain();
    for (auto& sender : senders)
        sender.join();
    // A text such as "2:17" is sender 2's message 17. Only the order within one sender is checked,
    // as the senders may interleave freely.
    int next[4] = {};
    for (const auto& text : received) {
        int t = text[0] - '0';
        EXPECT_EQ(text.substr(2), std::to_string(next[t]++));
    }
}
