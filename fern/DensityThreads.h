#pragma once

// Work shared among a few threads for the density pictures, the calling thread among them.

#include <exception>
#include <thread>
#include <vector>

// Calls work(0) .. work(count - 1), each on a thread of its own, work(0) on the calling thread,
// and returns when all have returned. A thread that cannot be started leaves its call to the
// calling thread.
template <typename Work>
void OnThreads(int count, const Work& work) {
    std::vector<std::thread> threads;
    std::vector<int> left;
    for (int t = 1; t < count; ++t) {
        try {
            threads.emplace_back(work, t);
        } catch (const std::exception&) {
            left.push_back(t);
        }
    }
    work(0);
    for (const int t : left) {
        work(t);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
}
