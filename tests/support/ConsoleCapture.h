#pragma once

// Console redirection for tests of code that talks to std::cout and std::cin directly.

#include <iostream>
#include <sstream>
#include <string>

// Collects everything written to std::cout while it is alive, and puts the stream's own
// buffer back on destruction.
class CoutCapture {
public:
    CoutCapture() : saved_(std::cout.rdbuf(buffer_.rdbuf())) {}
    ~CoutCapture() { std::cout.rdbuf(saved_); }
    CoutCapture(const CoutCapture&) = delete;
    CoutCapture& operator=(const CoutCapture&) = delete;

    std::string Text() const { return buffer_.str(); }

private:
    std::ostringstream buffer_;
    std::streambuf* saved_;
};

// Makes std::cin read from the given text while it is alive. On destruction the stream gets
// its own buffer back and any failure state left by a bad extraction is cleared.
class CinFeed {
public:
    explicit CinFeed(const std::string& text)
        : input_(text), saved_(std::cin.rdbuf(input_.rdbuf())) {}
    ~CinFeed() {
        std::cin.rdbuf(saved_);
        std::cin.clear();
    }
    CinFeed(const CinFeed&) = delete;
    CinFeed& operator=(const CinFeed&) = delete;

private:
    std::istringstream input_;
    std::streambuf* saved_;
};

// For death tests: a death test only sees the dying process's standard error, so a message
// meant for standard output is sent there instead. Call it inside the death statement; the
// redirection then lives and dies with the child process.
inline void RouteCoutToCerr() {
    std::cout.rdbuf(std::cerr.rdbuf());
}
