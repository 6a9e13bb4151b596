// Running the real client and server from a test or a benchmark: child processes in their
// own process groups, the server's port read from its log, a flat map for the server, a private copy of the
// client, and bots placed by position reports the server accepts.
#pragma once
#include <sys/types.h>

#include <array>
#include <string>
#include <vector>

struct Bot;
struct XServer;

constexpr int DRIVER_FLAT = 40;  // top solid level of the flat test map

// Starts args[0] in dir with stdin from /dev/null and stdout and stderr to log, plus env
// entries ("NAME=value"). The child leads its own process group.
pid_t spawnprocess(const std::vector<std::string>& args, const std::string& dir, const std::string& log,
                   const std::vector<std::string>& env = {});
// Starts the server from bin in dir on any free port (--port 0) with args after that, its
// output in log, and waits until it names the port it bound. The port, or 0 when the server
// ended or named none within ms (its log is then printed to stderr); pid is set either way.
int spawnserver(const std::string& bin, const std::string& dir, const std::string& log,
                const std::vector<std::string>& args, pid_t& pid, int ms = 10000);
// Starts the client copy in clientdir with argument arg on the X server x, its output in log,
// plus env entries.
pid_t spawnclient(const XServer& x, const std::string& clientdir, const std::string& arg, const std::string& log,
                  std::vector<std::string> env = {});
// Ends the process group (SIGTERM, then SIGKILL after 5 s) and reaps the child; pid becomes -1.
void stopprocess(pid_t& pid);
// Writes dir/vxl/flat.vxl: every column solid from DRIVER_FLAT down. 1 / 0.
int writeflatmap(const std::string& dir);
// A copy of bin/client in dir/client with bin's kv6, png and wav linked beside it and an
// empty vxl folder, so that what the client saves stays in dir. Returns that folder.
std::string clientcopy(const std::string& bin, const std::string& dir);
// Moves each bot's player to its target (x, y, z) by position reports of at most 1.9 units
// per axis, which the server accepts, all bots a step at a time; keeps servicing them.
void botsstandat(const std::vector<Bot*>& bots, const std::vector<std::array<float, 3>>& targets);
void botstandat(Bot& b, float x, float y, float z);
// Connects the bot to the local server on port (retrying while the server starts) with the
// digest of bin/client, downloads, joins team and waits for its spawn. 1, or 0 on a failure.
int botenter(Bot& b, int port, const std::string& bin, int team, const char* name);
// The slot of a live Green player other than the bot itself, or -1.
int greenplayer(const Bot& b);
