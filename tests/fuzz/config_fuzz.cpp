// Feeds arbitrary config.ini contents to every key reader; each result must stay within its
// key's limits and no read may go past a buffer.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/protocol/config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One in-memory file for the whole run, rewritten for each input.
    static int fd = memfd_create("config.ini", 0);
    static std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) abort();
    const char* p = path.c_str();

    char name[NAMELEN];
    confname(p, name);
    char host[CONFIG_VALUE];
    confmaster(p, host);
    if (strlen(name) > NAMELEN - 1 || strlen(host) > CONFIG_LINE) abort();
    if (confxres(p) > MAX_XRES || confyres(p) > MAX_YRES) abort();
    int vol = confvol(p), cap = confcaplimit(p), port = confport(p), mport = confmasterport(p);
    if (vol < 0 || vol > MAX_VOL || cap < MIN_CAPLIMIT || cap > MAX_CAPLIMIT) abort();
    if (port < 1 || port > 65535 || mport < 1 || mport > 65535) abort();
    if (confinverty(p) > 1 || conffullscreen(p) > 1) abort();
    return 0;
}
