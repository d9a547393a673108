// A GoogleTest fixture with a fresh Window on its headless backend for each test, its event queue
// emptied of what SDL announces at start-up, so that a test's queue holds only the events it pushes.
#pragma once

#include "window.h"

#include <gtest/gtest.h>

#include <memory>

class HeadlessWindowTest : public ::testing::Test {
  protected:
    void SetUp() override;
    std::unique_ptr<Window> window;
};
