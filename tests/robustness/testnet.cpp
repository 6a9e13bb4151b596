// Namespaces, veth pairs, bridge, nftables loss and vde delay for the fault tests.
#include "testnet.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

// Builds a small network out of shell commands and takes it down again. Each command reports only
// success or failure, its output being discarded, so a failed step shows up as false and not as a
// message. The constructor merely picks names; create must succeed before loss, delay or enter
// have namespaces to work on. Namespaces and files outlive the commands that made them, so the
// destructor removes them.
bool shell(const std::string& cmd) {
    std::string quiet = cmd + " >/dev/null 2>&1";
    return system(quiet.c_str()) == 0;
}

TestNet::TestNet() {
    tag = std::to_string(getpid() % 100000);
    srvns = "brmsrv" + tag;
    botns = "brmbot" + tag;
    netns = "brmnet" + tag;
    dir = "/tmp/brickmire-net-" + tag;
}

bool TestNet::create() {
    // The comma expression stores the reason first and then returns false.
    if (geteuid() != 0) return why = "needs root for network namespaces", false;
    for (const char* tool : {"ip", "nft", "vde_switch", "wirefilter", "setsid"})
        if (!shell(std::string("command -v ") + tool)) return why = std::string("needs ") + tool, false;
    // Keeps a handle on the original namespace, which home needs once the thread has moved
    // elsewhere.
    rootfd = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    if (rootfd < 0) return why = "cannot open this process's namespace", false;
    if (!shell("ip netns add " + srvns)) return why = "ip netns add was refused", false;
    // Set as soon as one namespace exists, so the destructor also clears up a set-up that fails
    // halfway.
    up = true;
    shell("mkdir -p " + dir);
    // Whatever happens to this process, the hosts go within five minutes.
    shell("setsid -f sh -c 'sleep 300; for n in " + netns + " " + srvns + " " + botns +
          "; do ip netns pids $n 2>/dev/null | xargs -r kill; ip netns del $n; done; rm -rf " + dir + "' </dev/null");
    bool ok = shell("ip netns add " + botns) && shell("ip netns add " + netns);
    std::string n = "ip -n " + netns + " ";
    // Each veth pair has one end on the bridge (s1, b1) and its peer created directly inside a
    // host's namespace (s0, b0).
    ok = ok && shell(n + "link add br0 type bridge") && shell(n + "link set br0 up") &&
         shell(n + "link add s1 type veth peer name s0 netns " + srvns) &&
         shell(n + "link add b1 type veth peer name b0 netns " + botns) &&
         shell(n + "link set s1 master br0") && shell(n + "link set b1 master br0") &&
         shell(n + "link set s1 up") && shell(n + "link set b1 up") && shell(n + "link set lo up");
    struct Host {
        std::string ns, dev, addr;
    };
    // Both addresses share one /24, so the hosts reach each other over the bridge without any
    // routes.
    for (const Host& h : {Host{srvns, "s0", srvaddr}, Host{botns, "b0", botaddr}}) {
        ok = ok && shell("ip -n " + h.ns + " addr add " + h.addr + "/24 dev " + h.dev) &&
             shell("ip -n " + h.ns + " link set " + h.dev + " up") && shell("ip -n " + h.ns + " link set lo up");
    }
    if (!ok) why = "could not build the test hosts";
    return ok;
}

bool TestNet::loss(int percent, int port) {
    std::string p = std::to_string(port), k = std::to_string(percent);
    // numgen yields 0 to 99, so a percent of 5 drops the values 0 to 4. Requests and replies are
    // drawn separately: at 10 percent, a packet and its answer both get through about 81 times in
    // 100.
    std::string rules = "table inet brloss {\n"
                        " chain in { type filter hook input priority 0; udp dport " + p + " numgen random mod 100 < " + k + " drop; }\n"
                        " chain out { type filter hook output priority 0; udp sport " + p + " numgen random mod 100 < " + k + " drop; }\n"
                        "}\n";
    std::string file = dir + "/loss.nft";
    FILE* f = fopen(file.c_str(), "w");
    if (!f) return false;
    fputs(rules.c_str(), f);
    fclose(f);
    return shell("ip netns exec " + srvns + " nft -f " + file);
}

bool TestNet::delay(int ms, int jitter) {
    // The server's link leaves the bridge for a bridge of its own with tap A; tap B sits on
    // the main bridge; a vde hub on A and wirefilter between the hub and B delay both ways.
    std::string n = "ip -n " + netns + " ";
    std::string x = "ip netns exec " + netns + " ";
    // s1 has to leave br0, or traffic would still have the direct path beside the delayed one.
    bool ok = shell(n + "link add br1 type bridge") && shell(n + "link set br1 up") &&
              shell(n + "tuntap add dev tA mode tap") && shell(n + "tuntap add dev tB mode tap") &&
              shell(n + "link set s1 nomaster") && shell(n + "link set s1 master br1") &&
              shell(n + "link set tA master br1") && shell(n + "link set tB master br0") &&
              shell(n + "link set tA up") && shell(n + "link set tB up");
    std::string sock = dir + "/hub";
    ok = ok && shell(x + "vde_switch --daemon --hub --tap tA --sock " + sock + " </dev/null >" + dir + "/switch.log 2>&1");
    // Waits up to a second (50 times 20 ms) for the hub's control socket, since wirefilter
    // connects to it next.
    for (int i = 0; ok && i < 50 && access((sock + "/ctl").c_str(), F_OK) != 0; i++) usleep(20000);
    // The sleep holds wirefilter's input open for 290 seconds, just under the 300 of the clean-up
    // timer. As setsid -f returns at once, success here means launched, not yet forwarding.
    ok = ok && shell(x + "setsid -f sh -c 'sleep 290 | wirefilter -v " + sock + ":tap://tB -d " + std::to_string(ms) + "+" +
                     std::to_string(jitter) + "' </dev/null >" + dir + "/wirefilter.log 2>&1");
    return ok;
}

bool TestNet::enter(const std::string& ns) {
    int fd = open(("/var/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = setns(fd, CLONE_NEWNET) == 0;
    // The thread stays in the namespace after the descriptor is closed.
    close(fd);
    return ok;
}

void TestNet::home() {
    if (rootfd >= 0) setns(rootfd, CLONE_NEWNET);
}

TestNet::~TestNet() {
    // Goes back first, so that this thread is not left in a namespace about to be deleted.
    home();
    if (up) {
        // Only processes inside these namespaces, all started by this test.
        for (const std::string& ns : {netns, srvns, botns}) shell("ip netns pids " + ns + " | xargs -r kill -9");
        // Comes after the kill, because deleting the name does not end a namespace that still has
        // processes in it.
        for (const std::string& ns : {netns, srvns, botns}) shell("ip netns del " + ns);
        shell("rm -rf " + dir);
    }
    if (rootfd >= 0) close(rootfd);
}
