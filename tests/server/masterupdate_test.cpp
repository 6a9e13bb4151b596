// The player-count update: at most one message every 10 s, only after a change; the flag is
// cleared on schedule also when no master is connected.
#include <gtest/gtest.h>

#include "server/master.h"

TEST(MasterUpdate, FlagIsClearedOnScheduleWithoutAMaster) {
    struct Step {
        uint32_t now;
        int changed_before;  // a connection or removal happened just before this tick
        int flag_after;
        uint32_t next_after;
    };
    const Step steps[] = {
        {100, 1, 0, 110},  // first change: due at once (next update starts at 0)
        {105, 1, 1, 110},  // a change inside the interval waits
        {110, 0, 1, 110},  // still not past the next update time
        {111, 0, 0, 121},  // reported (here: dropped, no master) and rescheduled
        {130, 0, 0, 121},  // no change, nothing to do
    };
    MasterState m;
    for (const Step& s : steps) {
        if (s.changed_before) m.count_changed = 1;
        EXPECT_EQ(masterupdate(m, s.now, 3), 0) << s.now;  // nothing can be sent: no master
        EXPECT_EQ(m.count_changed, s.flag_after) << s.now;
        EXPECT_EQ(m.next_update, s.next_after) << s.now;
    }
}
