// A private folder for a test or a benchmark: made fresh under $TMPDIR (or /tmp) and removed
// with everything in it when its owner goes, unless kept for a look after a failure.
// mkdtemp can fail (a full or read-only temporary folder): path() is then empty and ok() false,
// so callers stop before writing anything relative to an empty path.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

// Makes TMPDIR/TAG-XXXXXX; its path, or "" when it could not be made.
inline std::string maketempfolder(const std::string& tag) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + tag + "-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    return mkdtemp(buf.data()) ? std::string(buf.data()) : std::string();
}

class TempFolder {
public:
    explicit TempFolder(const std::string& tag = "brickmire") : path_(maketempfolder(tag)) {}
    ~TempFolder() {
        std::error_code ec;
        if (!path_.empty() && !kept_) std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    bool ok() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    // Leaves the folder in place at the end (a failed run's files stay for a look).
    void keep() { kept_ = true; }
    // Writes text to the file name inside the folder; returns its path.
    std::string write(const std::string& name, const std::string& text) const {
        std::string file = path_ + "/" + name;
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }

private:
    std::string path_;
    bool kept_ = false;
};
