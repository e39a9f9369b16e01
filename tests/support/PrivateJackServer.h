#pragma once

// A JACK server of the running test's own, on the dummy driver, named in JACK_DEFAULT_SERVER
// while it lives, so that stopping, killing or ending it touches nothing else.

#include <gtest/gtest.h>
#include <signal.h>

#include <QProcess>
#include <QString>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

class PrivateJackServer {
public:
    // Named after the test: JACK keeps a server's slot in its registry when the server does
    // not end cleanly and hands it back only to a server of the same name, so a name that
    // changed with every run would use up the few slots there are.
    explicit PrivateJackServer(const std::string& prefix) : name_(prefix + TestName()) {
        if (const char* old = std::getenv("JACK_DEFAULT_SERVER")) {
            old_ = old;
        }
        setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
        Start();
    }
    ~PrivateJackServer() {
        Resume();
        Terminate();
        if (old_) {
            setenv("JACK_DEFAULT_SERVER", old_->c_str(), 1);
        } else {
            unsetenv("JACK_DEFAULT_SERVER");
        }
    }
    PrivateJackServer(const PrivateJackServer&) = delete;
    PrivateJackServer& operator=(const PrivateJackServer&) = delete;

    // Starts the server, again under the same name after it ended, and waits up to ten
    // seconds for it to answer.
    void Start() {
        running_ = false;
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(
            QStringLiteral("jackd"),
            {QStringLiteral("-n"), QString::fromStdString(name_), QStringLiteral("--no-realtime"),
             QStringLiteral("-d"), QStringLiteral("dummy"), QStringLiteral("--rate"),
             QStringLiteral("48000"), QStringLiteral("--period"), QStringLiteral("1024")});
        process_.waitForStarted();
        for (int i = 0; i < 100 && process_.state() == QProcess::Running; ++i) {
            QProcess probe;
            probe.setStandardOutputFile(QProcess::nullDevice());
            probe.setStandardErrorFile(QProcess::nullDevice());
            probe.start(QStringLiteral("jack_lsp"), {});
            if (probe.waitForFinished() && probe.exitCode() == 0) {
                running_ = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    // Ends the server as a system shutdown does (SIGTERM) and waits for it to be gone.
    void Terminate() {
        if (process_.state() == QProcess::NotRunning) {
            return;
        }
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished();
        }
        running_ = false;
    }

    bool Running() const { return running_; }
    void Stop() { Signal(SIGSTOP); }
    void Resume() { Signal(SIGCONT); }
    void Kill() {
        process_.kill();
        process_.waitForFinished();
        running_ = false;
    }

private:
    // Only to a server that runs: a process id of 0 would signal the whole process group.
    void Signal(int signal) {
        if (process_.state() != QProcess::NotRunning) {
            kill(static_cast<pid_t>(process_.processId()), signal);
        }
    }

    // The test's name as a server name takes it: a parameterised test's "/" would end up in
    // the server's socket path.
    static std::string TestName() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = info->name();
        for (char& c : name) {
            if (c == '/') {
                c = '-';
            }
        }
        return name;
    }

    std::string name_;
    std::optional<std::string> old_;
    QProcess process_;
    bool running_ = false;
};
