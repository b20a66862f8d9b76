#include "desktop/pagehost/pagehost_process.hpp"

#include <gtest/gtest.h>

namespace larkspire::testing {
namespace {

std::vector<std::string> command_line(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {LARKSPIRE_PAGEHOST_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

}  // namespace

PageHostProcess::PageHostProcess(const std::vector<std::string>& args)
    : child_(command_line(args), std::nullopt, {}) {}

PageHostProcess::~PageHostProcess() {
  close_input();
  wait_exit(10000);
}

std::optional<int> PageHostProcess::wait_exit(int timeout_ms) {
  auto status = child_.wait_exit(timeout_ms);
  if (!status) child_.kill_now();
  return status;
}

nlohmann::json PageHostProcess::request(const char* kind, const std::string& name,
                                        const nlohmann::json& args) {
  const int id = ++next_id_;
  send(nlohmann::json{{"id", id}, {kind, name}, {"args", args}}.dump());
  auto line = read_line();
  if (!line) {
    ADD_FAILURE() << name << ": no answer";
    return nullptr;
  }
  nlohmann::json reply = nlohmann::json::parse(*line);
  EXPECT_EQ(reply["id"], id) << *line;
  return reply;
}

nlohmann::json PageHostProcess::value(const std::string& name, const nlohmann::json& args) {
  nlohmann::json reply = call(name, args);
  EXPECT_TRUE(reply.value("ok", false)) << name << ": " << reply;
  return reply["value"];
}

nlohmann::json PageHostProcess::control(const std::string& name, const nlohmann::json& args) {
  nlohmann::json reply = request("control", name, args);
  EXPECT_TRUE(reply.value("ok", false)) << name << ": " << reply;
  return reply["value"];
}

}  // namespace larkspire::testing
