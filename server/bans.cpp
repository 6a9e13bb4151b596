// bans.txt: parsing with line-numbered problems, atomic rewrite, lookup and expiry.
#include "server/bans.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "server/atomicfile.h"
#include "server/log.h"

// Turns the ban file's text into a list in memory and back, and tells whether an address is banned
// at a given second. Loading runs from bansload through bansparse and parseline to bansadd, which
// keeps one ban per address and cleans the reason. Adding, removing and expiring change only the
// list, so a caller must follow them with banssave for the change to last. A ban still holds in
// the very second of its expiry, and the parser, bansfind and bansexpire agree on that.
bool addressparse(const char* text, uint32_t& host) {
    struct in_addr a {};
    if (inet_pton(AF_INET, text, &a) != 1) return false;
    host = a.s_addr;
    return true;
}

std::string addresstext(uint32_t host) {
    struct in_addr a {};
    a.s_addr = host;
    char buf[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &a, buf, sizeof buf);
    return buf;
}

std::string expirytext(int64_t expiry) {
    if (expiry == BAN_NEVER) return "never";
    // An ISO time such as 2026-12-18T20:30:00Z has 20 characters, and the last byte is for the
    // terminator.
    char buf[21];
    isotime(expiry, buf);
    return buf;
}

// Moves at past the word, so repeated calls walk along the line; at the end of the line the word
// is empty.
static std::string word(const std::string& line, size_t& at) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) at++;
    size_t start = at;
    while (at < line.size() && line[at] != ' ' && line[at] != '\t') at++;
    return line.substr(start, at - start);
}

// One line: true with the ban, or false with the problem (an empty problem: a comment).
static bool parseline(const std::string& line, Ban& ban, std::string& problem) {
    size_t at = 0;
    std::string address = word(line, at);
    problem.clear();
    if (address.empty() || address[0] == '#') return false;
    if (!addressparse(address.c_str(), ban.host)) {
        problem = "'" + address + "' is not a dotted IPv4 address";
        return false;
    }
    std::string expiry = word(line, at);
    if (expiry.empty()) {
        problem = "no expiry after the address";
        return false;
    }
    // Only the word "never" may give BAN_NEVER. A time that parses to the same value is refused
    // below, or a dated ban would turn into a lasting one.
    if (expiry == "never") {
        ban.expiry = BAN_NEVER;
    } else if (!isotimeparse(expiry.c_str(), ban.expiry) || ban.expiry == BAN_NEVER) {
        problem = "unknown expiry '" + expiry + "' (UTC ISO 8601 like 2026-12-18T20:30:00Z, or never)";
        return false;
    }
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) at++;
    ban.reason = line.substr(at, BAN_REASON);
    return true;
}

void bansparse(BanList& list, const std::string& text, int64_t now, std::vector<std::string>& problems) {
    list.bans.clear();
    std::istringstream in(text);
    std::string line;
    // Comments and blank lines are counted too, so the number in a problem is the line's place in
    // the file.
    for (int number = 1; std::getline(in, line); number++) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        Ban ban{};
        std::string problem;
        if (parseline(line, ban, problem)) {
            // Going through bansadd means that the later of two lines for one address wins.
            if (ban.expiry == BAN_NEVER || ban.expiry >= now) bansadd(list, ban.host, ban.expiry, ban.reason);
        } else if (!problem.empty()) {
            problems.push_back("line " + std::to_string(number) + ": " + problem);
        }
    }
}

void bansload(BanList& list, const char* path, int64_t now, std::vector<std::string>& problems) {
    list.bans.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // A missing file is normal and stays silent; other reasons are reported, and the list is
        // empty either way.
        if (errno != ENOENT) problems.push_back(std::string("cannot be read: ") + strerror(errno));
        return;
    }
    std::ostringstream text;
    text << in.rdbuf();
    bansparse(list, text.str(), now, problems);
}

std::string banstext(const BanList& list) {
    std::string text = "# address, expiry (UTC ISO 8601 or never), reason\n";
    for (const Ban& b : list.bans) text += addresstext(b.host) + " " + expirytext(b.expiry) + " " + b.reason + "\n";
    return text;
}

bool banssave(const BanList& list, const char* path, std::string& error) {
    return writefileatomic(path, banstext(list), error);
}

void bansadd(BanList& list, uint32_t host, int64_t expiry, const std::string& reason) {
    bansremove(list, host);
    // One ban a line: a reason typed in chat may hold any byte, and no control character
    // may break the file's lines.
    std::string kept = reason.substr(0, BAN_REASON);
    for (char& c : kept)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
    list.bans.push_back(Ban{host, expiry, kept});
}

bool bansremove(BanList& list, uint32_t host) {
    auto it = std::remove_if(list.bans.begin(), list.bans.end(), [&](const Ban& b) { return b.host == host; });
    // This must be read before the erase, while the end of the list still lies behind the removed
    // entries.
    bool found = it != list.bans.end();
    list.bans.erase(it, list.bans.end());
    return found;
}

// Checks the time itself, so an expired ban that bansexpire has not yet dropped does not count.
// The pointer leads into the list and holds only until the list changes.
const Ban* bansfind(const BanList& list, uint32_t host, int64_t now) {
    for (const Ban& b : list.bans)
        if (b.host == host && (b.expiry == BAN_NEVER || now <= b.expiry)) return &b;
    return nullptr;
}

std::vector<uint32_t> bansexpire(BanList& list, int64_t now) {
    std::vector<uint32_t> ended;
    auto expired = [&](const Ban& b) { return b.expiry != BAN_NEVER && now > b.expiry; };
    // The addresses are collected before remove_if, which leaves the entries behind the kept ones
    // in no dependable state.
    for (const Ban& b : list.bans)
        if (expired(b)) ended.push_back(b.host);
    list.bans.erase(std::remove_if(list.bans.begin(), list.bans.end(), expired), list.bans.end());
    return ended;
}
