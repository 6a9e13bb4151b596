// A real headless Chromium for page tests, driven over its DevTools pipe (file descriptors
// 3 and 4, one JSON message per zero byte): open a page, evaluate script in it, take
// screenshots. The browser runs with a fresh profile and is always stopped at the end.
#pragma once
#include <sys/types.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

class Browser {
public:
    ~Browser();
    // Starts Chromium on `url`; the profile and the browser's log go into `dir`.
    bool start(const std::string& url, const std::string& dir);
    // The value of a script expression in the page (null on failure or after ms).
    nlohmann::json evaluate(const std::string& expression, int ms = 5000);
    // A PNG of the page shown at width x height CSS pixels (`mobile`: as a phone shows it).
    std::vector<uint8_t> screenshot(int width, int height, bool mobile);
    void stop();

private:
    nlohmann::json call(const std::string& method, const nlohmann::json& params, int ms = 10000);

    pid_t pid = -1;
    int to = -1, from = -1;
    int next = 1;
    std::string session;
    std::string pending;  // received bytes not yet split into messages
};

// Standard base64 (the screenshots arrive in it); nothing for malformed text.
std::vector<uint8_t> base64decode(const std::string& text);
