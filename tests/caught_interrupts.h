// A fixture for the tests that send the process its own signals: the program's handlers are in
// place for each case, and the test runner's come back after it, with no interrupt left noted
// and no wake-up left set.
#pragma once

#ifndef _WIN32 // signals are POSIX's

#include "platform/fault_seam.h"
#include "platform/interrupts.h"

#include <gtest/gtest.h>

#include <csignal>

class CaughtInterrupts : public ::testing::Test {
  protected:
    void SetUp() override {
        for (int i = 0; i < 3; i++) sigaction(kSignals[i], nullptr, &earlier_[i]);
        sigaction(SIGALRM, nullptr, &earlierAlarm_); // the interrupts' wake-up takes it
        CatchInterrupts();
    }
    void TearDown() override {
        dos::WatchFileOps(nullptr);
        for (int i = 0; i < 3; i++) sigaction(kSignals[i], &earlier_[i], nullptr);
        ForgetInterrupt();
        sigaction(SIGALRM, &earlierAlarm_, nullptr);
    }
    static constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};

  private:
    struct sigaction earlier_[3], earlierAlarm_;
};

#endif
