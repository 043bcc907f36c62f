#pragma once

// The test program's one Qt application object, for the Qt-based suites: widgets and images want
// theirs.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

namespace desktop {

// Qt keeps the argument count and vector given to it, so they live here beside the object.
template <class Application>
class ApplicationObject {
 public:
  explicit ApplicationObject(std::string program_name) : name_(std::move(program_name)) {
    argv_[0] = name_.data();
  }
  ApplicationObject(const ApplicationObject&) = delete;
  ApplicationObject& operator=(const ApplicationObject&) = delete;

  void make() { application_ = std::make_unique<Application>(argc_, argv_); }
  void destroy() { application_.reset(); }

 private:
  std::string name_;
  int argc_ = 1;
  char* argv_[2] = {nullptr, nullptr};
  std::unique_ptr<Application> application_;
};

// The application object for the whole test program. Register it with
// ::testing::AddGlobalTestEnvironment.
template <class Application>
class ApplicationEnvironment : public ::testing::Environment {
 public:
  explicit ApplicationEnvironment(std::string program_name)
      : application_(std::move(program_name)) {}
  void SetUp() override { application_.make(); }
  void TearDown() override { application_.destroy(); }

 private:
  ApplicationObject<Application> application_;
};

class CoreApplicationEnvironment : public ApplicationEnvironment<QCoreApplication> {
 public:
  using ApplicationEnvironment::ApplicationEnvironment;
};

// A GUI application on Qt's offscreen platform, unless the caller's environment names another.
template <class Application>
class OffscreenApplicationEnvironment : public ApplicationEnvironment<Application> {
 public:
  using ApplicationEnvironment<Application>::ApplicationEnvironment;
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ApplicationEnvironment<Application>::SetUp();
  }
};

}  // namespace desktop
