// The page host's line protocol, through the real program.

#include <gtest/gtest.h>

#include "client/temp_folder.hpp"
#include "desktop/pagehost/pagehost_process.hpp"

namespace larkspire::testing {
namespace {

TEST(PageHostProtocol, EveryLineIsAnsweredWhole) {
  TempFolder folder("larkspire-pagehost");
  PageHostProcess host({"--data-dir", folder.file("data")});
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"id":1,"cmd":"platform"})", R"({"id":1,"ok":true,"value":"linux"})"},
      {R"({"id":2,"cmd":"platform","args":{"x":[1]}})", R"({"id":2,"ok":true,"value":"linux"})"},
      {R"({"id":3,"cmd":"parse_totp","args":{"input":"JBSWY3DPEHPK3PXP"}})",
       R"({"id":3,"ok":true,"value":{"secret":"SGVsbG8h3q2+7w==","algorithm":"SHA1","digits":6,"period":30}})"},
      {R"({"id":4,"cmd":"parse_totp","args":{}})",
       R"({"id":4,"ok":false,"error":"invalid args `input` for command `parse_totp`: command parse_totp missing required key input"})"},
      {R"({"id":5,"cmd":"Lock ","args":{}})",
       R"({"id":5,"ok":false,"error":"Command Lock  not found"})"},
      {R"({"id":6,"control":"press_hotkey","args":{"title":"x"}})",
       R"({"id":6,"ok":false,"error":"Control press_hotkey not found"})"},
      {"not json",
       R"({"id":null,"ok":false,"error":"the line is not JSON: expected ident at line 1 column 2"})"},
      {"[1]", R"({"id":null,"ok":false,"error":"the line is not a JSON object"})"},
      {R"({"cmd":"platform"})",
       R"({"id":null,"ok":false,"error":"the line has no integer \"id\""})"},
      {R"({"id":"7","cmd":"platform"})",
       R"({"id":null,"ok":false,"error":"the line has no integer \"id\""})"},
      {R"({"id":1.5,"cmd":"platform"})",
       R"({"id":null,"ok":false,"error":"the line has no integer \"id\""})"},
      {R"({"id":8})",
       R"({"id":8,"ok":false,"error":"the line needs one of \"cmd\" and \"control\""})"},
      {R"({"id":9,"cmd":"platform","control":"x"})",
       R"({"id":9,"ok":false,"error":"the line needs one of \"cmd\" and \"control\""})"},
      {R"({"id":10,"cmd":5})", R"({"id":10,"ok":false,"error":"\"cmd\" is not a text"})"},
      {R"({"id":11,"cmd":"platform","args":null})",
       R"({"id":11,"ok":false,"error":"\"args\" is not an object"})"},
      {R"({"id":-12,"cmd":"platform"})", R"({"id":-12,"ok":true,"value":"linux"})"},
  };
  for (const auto& [line, expected] : cases) {
    SCOPED_TRACE(line);
    host.send(line);
    EXPECT_EQ(host.read_line().value_or("(no line)"), expected);
  }
  host.close_input();
  EXPECT_EQ(host.wait_exit(), 0);
}

TEST(PageHostProtocol, RefusesToStartWithoutItsStore) {
  TempFolder folder("larkspire-pagehost");
  {
    PageHostProcess host({});
    EXPECT_EQ(host.wait_exit(), 2);
  }
  {
    // A data folder that cannot be made: a file stands where its parent should be.
    const std::string blocker = folder.file("file");
    std::FILE* file = std::fopen(blocker.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    PageHostProcess host({"--data-dir", blocker + "/data"});
    EXPECT_EQ(host.read_line(5000), std::nullopt);
    EXPECT_EQ(host.wait_exit(), 1);
  }
}

}  // namespace
}  // namespace larkspire::testing
