#pragma once
// A folder of its own for one benchmark program's store files, removed when it goes.

#include <filesystem>
#include <string>

namespace larkspire::bench {

class ScratchFolder {
 public:
  // Under the system's temporary folder, named after the prefix and the process id.
  explicit ScratchFolder(const std::string& prefix);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // A path inside the folder; nothing is created.
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  // A path not handed out before by this folder, with the given stem.
  std::string fresh_file(const std::string& stem);

 private:
  std::filesystem::path path_;
  unsigned long long handed_out_ = 0;
};

// Removes a SQLite database file with its journal, if any.
void remove_database(const std::string& path);

}  // namespace larkspire::bench
