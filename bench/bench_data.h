// What the benches that run the demo itself share: a copy of the demo's own data folder to work in,
// entered on creation and removed with it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

// The demo's data folder copied under the temporary folder and made the current folder, so that a
// bench may change its files; left and removed when it goes. A copy that cannot be entered ends the
// bench with a message.
class DataCopy {
  public:
    explicit DataCopy(const std::string& benchName)
        : folder(std::filesystem::temp_directory_path() / ("velkra-" + benchName + "-" + std::to_string(getpid()))) {
        std::filesystem::create_directories(folder);
        std::filesystem::copy(std::filesystem::path(VELKRA_SOURCE_DIR) / "data", folder,
                              std::filesystem::copy_options::recursive);
        if (chdir(folder.c_str()) != 0) {
            std::fprintf(stderr, "%s: cannot enter %s\n", benchName.c_str(), folder.c_str());
            std::exit(1);
        }
    }
    ~DataCopy() {
        std::error_code ignored;
        std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
        std::filesystem::remove_all(folder, ignored);
    }
    DataCopy(const DataCopy&) = delete;
    DataCopy& operator=(const DataCopy&) = delete;

    const std::filesystem::path& path() const { return folder; }

  private:
    std::filesystem::path folder;
};
